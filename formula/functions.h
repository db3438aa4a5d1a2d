#pragma once
// The evaluator's machine and the functions of the formula language. Internal to formula/.
#include <atomic>
#include <cstdint>

#include "model/cell_address.h"
#include "model/cell_store.h"
#include "model/code_entry.h"

class CellBook;
class Cell;

namespace formula {

// One value of the evaluation stack. A string points straight at its bytes (in its source cell's
// input or the text the book keeps for it, which nothing changes during an evaluation); start is
// the byte offset in that source.
struct Value {
    int32_t kind;
    int32_t length;
    int32_t start;
    double number;
    const char* bytes;
};

inline bool isString(const Value& v) { return v.kind >= 0 && (v.kind & kKindString); }
inline bool isEmpty(const Value& v) { return v.kind >= 0 && (v.kind & (kKindNumber | kKindString)) == 0; }

inline Value numberValue(double n, int32_t kind = kKindNumber) { return Value{kind, 0, 0, n, nullptr}; }

struct Offset {
    int32_t column = 0, row = 0, page = 0;
    bool any() const { return column != 0 || row != 0 || page != 0; }
};

// Runs the code of one formula cell. Nested evaluations (function arguments, conditions,
// per-cell expressions) share one value stack: each uses the part above its caller's values, so
// code length + 10 values always suffice.
class Machine {
public:
    Machine(CellBook& book, const Cell& owner, Value* stack, int32_t capacity)
        : Machine(book, owner, owner.code().readFor(owner.address), stack, capacity) {}
    ~Machine() { lastNear_ = near_; }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs from position up to the first end entry at this level (or the end of the code); on
    // success position is past that end entry. Returns 1 with the result in out, 0 when nothing
    // was computed, or a negative error.
    int run(int32_t& position, const Offset& offset, Value& out);

    const Cell& owner() const { return owner_; }
    // For an evaluation on the recalculation thread of cell, the one it took last: checked
    // where the work has no bound in the formula's size (see CellBook::recalcMayGoOn).
    void mayGiveWay(Cell& cell) { recalcCell_ = &cell; }
    // For an evaluation on a worker thread beside the recalculation thread, which holds the book
    // for it: it gives way where mayGiveWay's would ask, once stop is set or anyone waits for
    // the book, as the recalculation thread cannot let them in while its workers read.
    void stopWhen(const std::atomic<bool>& stop) { stop_ = &stop; }

private:
    Machine(CellBook& book, const Cell& owner, const FormulaCode::Reading& code, Value* stack, int32_t capacity);
    // A nested run that must yield a value: an error kind as its result ends the evaluation.
    int argument(int32_t& position, const Offset& offset, Value& out);
    const Cell& cellAt(const CodeEntry& reference, const Offset& offset) const;
    Value readReference(const CodeEntry& reference, const Offset& offset) const;
    Value literal(const CodeEntry& entry) const;
    // Function cases; position is just past the function entry and is left after its call.
    int rangeFunction(int32_t kind, int32_t& position, Value& out);
    int conditionalFunction(int32_t kind, int32_t& position, Value& out);
    // A condition that compares one cell, moving down the rows with the cell tested, with a
    // number; found by simpleCondition, evaluated a column at a time by conditionByColumns.
    struct SimpleCondition {
        CellAddress cell;  // the cell compared, for the box's first cell
        int32_t flags;     // the reference's, for the coordinates that stay
        int32_t comparison;
        bool numberFirst;
        double number;
    };
    bool simpleCondition(int32_t position, SimpleCondition& out) const;
    // Whether a nested run of a comparison of two values would have the depth and the stack.
    bool roomForCondition() const;
    int conditionByColumns(bool withValue, const CellAddress& first, const CellAddress& last,
                           const SimpleCondition& condition, double& sum, int64_t& count);
    struct ConditionWalk;  // its steps
    // Where a conditional function's condition and expression start, and which it has.
    struct ConditionSpots {
        int32_t conditionAt;
        int32_t expressionAt;
        bool withValue;
        bool withExpression;
    };
    int conditionCellByCell(int32_t kind, const CellAddress& first, const CellAddress& last,
                            const ConditionSpots& spots, double& sum, int64_t& count, bool& found, Value& out);
    int callFunction(int32_t kind, int32_t& position, const Offset& offset, Value& out);
    // Any function entry: gives way first when the evaluation must, then the function's case.
    int functionEntry(int32_t kind, int32_t& position, const Offset& offset, Value& out);
    int readCorners(int32_t& position, CellAddress& first, CellAddress& last) const;
    // The position after the expression starting at position (after its own end entry).
    int32_t skipExpression(int32_t position) const;
    // Whether the evaluation goes on; false when it must end with kEvaluationGaveWay.
    bool goOn() const;

    CellBook& book_;
    const Cell& owner_;
    const CodeEntry* code_;
    int32_t length_;
    CellAddress delta_;  // from the cell the code was compiled for to the owner
    Value* stack_;
    int32_t capacity_;
    int32_t top_ = 0;
    int32_t depth_ = 0;
    Cell* recalcCell_ = nullptr;  // see mayGiveWay
    const std::atomic<bool>* stop_ = nullptr;  // see stopWhen
    // Where the last cell read was found: the reads of a range mostly step forward from there,
    // and the cells of a recalculation in address order read cells near those of the one before.
    // Only a hint, so one left by another book's evaluation costs no more than a search.
    static thread_local CellStore::Position lastNear_;
    mutable CellStore::Position near_ = lastNear_;
};

// evaluateFormula in two steps, for cells evaluated on worker threads while the recalculation
// thread holds the book, their results stored afterwards in queue order. computeFormula runs the
// cell's code and writes nothing (a string result points into the book, which stays as it is
// until the result is stored); it returns what Machine::run does, kEvaluationGaveWay included.
// storeOutcome stores that into the cell as evaluateFormula would have and returns what
// evaluateFormula would have.
int computeFormula(CellBook& book, const Cell& cell, const std::atomic<bool>& stop, Value& out);
int storeOutcome(CellBook& book, Cell& cell, int status, const Value& v);

// A formula that is exactly one Sum over a box of one column on one page (=Sum(A1:A20000)),
// which sumColumnWindows can evaluate together with others over the same column.
struct ColumnWindow {
    int32_t column, page, firstRow, lastRow;
};
bool columnWindowSum(const Cell& cell, ColumnWindow& out);
constexpr int kWindowsTogether = 8;
// What computeFormula gives for each of count (1 to kWindowsTogether) such formulas whose
// windows share their column and page: statuses and values, computed in one walk.
void sumColumnWindows(const CellStore& cells, const ColumnWindow* windows, int count, int* statuses, Value* values);

// What a comparison entry (kEntryGreater ... kEntryContains) gives for l and r: 1 or 0.
double compareForCondition(int32_t kind, const Value& l, const Value& r);

// Numeric helpers shared by the operators and the functions.
// Toward zero to 32 bits; a value that does not fit (or NaN) gives INT32_MIN, as the processor's
// conversion does.
int32_t truncate32(double x);
// An operand of "&" and "|": toward zero to a 32-bit word, so that the hexadecimal words from
// 0x80000000 to 0xffffffff wrap to their signed values; other values as truncate32.
int32_t bitWord(double x);
// Toward zero, saturated to the 32-bit range; NaN gives 0.
int64_t truncateSaturated(double x);

double intFunction(double x);
double roundFunction(double x);
double absFunction(double x);

// The stock-trade fee with consumption tax, and the three stock functions.
double tradeFee(double price, double shares);
double kbKai(double price, double shares);
double kbUri(double price, double shares);
double kbHaba(double price, double shares);

// Substrings of a string value by bytes, leaving out a double-byte character the cut would split;
// a value that is not a string gives an empty string.
Value leftString(const Value& s, double n);
Value rightString(const Value& s, double n);
Value midString(const Value& s, double p, double n);

}  // namespace formula
