// The evaluator's machine (operators, references, literals), its value stack, storing a result
// into a cell, and the text a cell shows.
#include "formula/evaluator.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "model/cell_book.h"
#include "formula/functions.h"

namespace formula {

namespace {

// The longest precedent list cellAt looks through before it searches the store.
constexpr int32_t kPrecedentsScanned = 4;

// Deeper than any formula of at most 1,025 bytes can nest calls, shallow enough for any thread.
constexpr int32_t kMaxDepth = 1024;

bool stringComparable(const Value& l, const Value& r) {
    return (isString(l) && (isString(r) || isEmpty(r))) || (isString(r) && isEmpty(l));
}

bool sameBytes(const Value& l, const Value& r) {
    return l.length == r.length && (l.length == 0 || std::memcmp(l.bytes, r.bytes, static_cast<size_t>(l.length)) == 0);
}

bool equalValues(const Value& l, const Value& r) {
    if (stringComparable(l, r)) return sameBytes(l, r);
    bool lNumber = l.kind >= 0 && (l.kind & kKindNumber), rNumber = r.kind >= 0 && (r.kind & kKindNumber);
    if ((isString(l) && rNumber) || (isString(r) && lNumber)) return false;
    return l.number == r.number;
}

bool containsValue(const Value& l, const Value& r) {
    if (!stringComparable(l, r)) return false;
    if (r.length == 0) return true;
    if (l.length < r.length) return false;
    std::string_view haystack(l.bytes, static_cast<size_t>(l.length)), needle(r.bytes, static_cast<size_t>(r.length));
    return haystack.find(needle) != std::string_view::npos;
}

inline double truth(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

double compareForCondition(int32_t kind, const Value& l, const Value& r) {
    const double a = l.number, b = r.number;
    switch (kind) {
    case kEntryGreater: return truth(a > b);
    case kEntryLess: return truth(a < b);
    case kEntryGreaterEqual: return truth(a >= b);
    case kEntryLessEqual: return truth(a <= b);
    case kEntryEqual: return truth(equalValues(l, r));
    case kEntryNotEqual: return truth(!equalValues(l, r));
    default: return truth(containsValue(l, r));
    }
}

bool Machine::roomForCondition() const { return depth_ < kMaxDepth && top_ + 2 <= capacity_; }

Machine::Machine(CellBook& book, const Cell& owner, const FormulaCode::Reading& code, Value* stack, int32_t capacity)
    : book_(book), owner_(owner), code_(code.entries), length_(code.count), delta_(code.delta), stack_(stack),
      capacity_(capacity) {}

thread_local CellStore::Position Machine::lastNear_;

bool Machine::goOn() const {
    if (stop_) return !stop_->load(std::memory_order_relaxed) && !book_.othersWaiting();
    return !recalcCell_ || book_.recalcMayGoOn(*recalcCell_);
}

const Cell& Machine::cellAt(const CodeEntry& reference, const Offset& offset) const {
    CellAddress a = referenceAt(reference, delta_);
    if (offset.any()) {
        const int32_t flags = reference.ref.flags;
        int64_t column = a.column, row = a.row, page = a.page;
        if (!(flags & kRefColumnFixed)) column += offset.column;
        if (!(flags & kRefRowFixed)) row += offset.row;
        if (!(flags & kRefPageFixed)) page += offset.page;
        constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        if (column < lo || column > hi || row < lo || row > hi || page < lo || page > hi) return book_.defaultCell;
        a = CellAddress{static_cast<int32_t>(column), static_cast<int32_t>(row), static_cast<int32_t>(page)};
    }
    // The cells a formula names one by one are its precedents, linked when it was entered: a
    // short list finds the cell without a search of the store. Another cell at that address
    // cannot exist, as a cell's address is unique and a removed cell leaves every list.
    // Every precedent is stored, so its key tells it, and an address no store takes is none of them.
    const CellList& named = owner_.precedents();
    uint64_t key;
    if (named.size() <= kPrecedentsScanned && CellStore::keyFor(a, key))
        for (Cell* p : named)
            if (CellStore::keyOf(p) == key) return *p;
    const Cell* c = book_.cells.findNear(a, near_);
    return c ? *c : book_.defaultCell;
}

Value Machine::readReference(const CodeEntry& reference, const Offset& offset) const {
    const Cell& c = cellAt(reference, offset);
    const int32_t kind = c.kind;
    if (kind >= 0 && (kind & kKindString)) {
        const std::string_view text = book_.cellText(c);
        return Value{kind, static_cast<int32_t>(text.size()), 0, 0.0, text.data()};
    }
    return Value{kind, 0, 0, c.value, nullptr};
}

Value Machine::literal(const CodeEntry& entry) const {
    const std::string_view text = owner_.input.plainView();
    const int64_t size = static_cast<int64_t>(text.size());
    int64_t start = entry.text.start, length = entry.text.length;
    if (start < 0 || start > size) start = size;
    if (length < 0) length = 0;
    if (length > size - start) length = size - start;
    return Value{kEntryString, static_cast<int32_t>(length), static_cast<int32_t>(start), 0.0, text.data() + start};
}

int Machine::argument(int32_t& position, const Offset& offset, Value& out) {
    int s = run(position, offset, out);
    if (s < 0) return s;
    if (s == 0) {
        out = numberValue(0.0, kKindEmpty);
        return 0;
    }
    return out.kind < 0 ? out.kind : 0;
}

namespace {

// The entries that call a function, which take their arguments from the code after them.
constexpr std::array<bool, kEntryKbHaba + 1> kFunctionEntries = [] {
    std::array<bool, kEntryKbHaba + 1> calls{};
    for (int32_t kind :
         {kEntrySum,      kEntryAvg,    kEntryCount, kEntrySumIf,  kEntryAvgIf, kEntryCountIf, kEntrySumIfCal,
          kEntryAvgIfCal, kEntryPickUp, kEntryIf,    kEntryInt,    kEntryRound, kEntryAbs,     kEntrySin,
          kEntryCos,      kEntryTan,    kEntryAsin,  kEntryAcos,   kEntryAtan,  kEntryLeft,    kEntryRight,
          kEntryMid,      kEntryKbKai,  kEntryKbUri, kEntryKbHaba, kEntryPlugin})
        calls[static_cast<size_t>(kind)] = true;
    return calls;
}();

bool callsFunction(int32_t kind) {
    return kind >= 0 && kind < static_cast<int32_t>(kFunctionEntries.size()) &&
           kFunctionEntries[static_cast<size_t>(kind)];
}

// A two-operand operator on slot[0] and slot[1], its result left in slot[0]; 0 or the error.
// Every operator of every formula passes here, so it is compiled into the machine's loop.
[[gnu::always_inline]] inline int applyOperator(int32_t kind, Value* slot) {
    const Value& l = slot[0];
    const Value& r = slot[1];
    const double a = l.number, b = r.number;
    double x = 0.0;
    switch (kind) {
    case kEntryAdd: x = a + b; break;
    case kEntrySubtract: x = a - b; break;
    case kEntryMultiply: x = a * b; break;
    case kEntryDivide:
        if (b == 0.0) return kErrorDivideByZero;
        x = a / b;
        break;
    case kEntryModulo: x = std::fmod(a, b); break;
    case kEntryPower: x = std::pow(a, b); break;
    case kEntryBitAnd: x = static_cast<double>(bitWord(a) & bitWord(b)); break;
    case kEntryBitOr: x = static_cast<double>(bitWord(a) | bitWord(b)); break;
    case kEntryAnd: x = truth(a != 0.0 && b != 0.0); break;
    case kEntryOr: x = truth(a != 0.0 || b != 0.0); break;
    case kEntryGreater: x = truth(a > b); break;
    case kEntryLess: x = truth(a < b); break;
    case kEntryGreaterEqual: x = truth(a >= b); break;
    case kEntryLessEqual: x = truth(a <= b); break;
    case kEntryEqual: x = truth(equalValues(l, r)); break;
    case kEntryNotEqual: x = truth(!equalValues(l, r)); break;
    default: x = truth(containsValue(l, r)); break;
    }
    slot->kind = kKindNumber;
    slot->number = x;
    return 0;
}

// Once a range-derived value is on the stack, everything this evaluation computes is.
[[gnu::always_inline]] inline void carryRangeDerived(Value& pushed, bool& ranged) {
    if (pushed.kind < 0) return;
    if (pushed.kind & kKindRangeDerived)
        ranged = true;
    else if (ranged)
        pushed.kind |= kKindRangeDerived;
}

}  // namespace

int Machine::functionEntry(int32_t kind, int32_t& position, const Offset& offset, Value& out) {
    // A function over a range costs what the range holds: between two the waiting readers get
    // the book and an edit stops the evaluation.
    if (!goOn()) return kEvaluationGaveWay;
    switch (kind) {
    case kEntrySum:
    case kEntryAvg:
    case kEntryCount: return rangeFunction(kind, position, out);
    case kEntrySumIf:
    case kEntryAvgIf:
    case kEntryCountIf:
    case kEntrySumIfCal:
    case kEntryAvgIfCal:
    case kEntryPickUp: return conditionalFunction(kind, position, out);
    default: return callFunction(kind, position, offset, out);
    }
}

// The interpreter's loop, one case for each kind of entry. The operands, references and
// operators are handled here, inlined, as every entry of every formula passes; a function entry
// costs a call anyway, so it is dispatched by functionEntry.
int Machine::run(int32_t& position, const Offset& offset, Value& out) {
    if (depth_ >= kMaxDepth) return kErrorGeneral;
    ++depth_;
    const int32_t base = top_;
    bool ranged = false;
    int status = 0;
    int32_t pos = position;
    while (pos < length_) {
        const CodeEntry& e = code_[pos++];
        const int32_t kind = e.kind;
        if (kind == kEntryEnd) break;
        // Every entry pushes one value, after taking its operands: the value is built in its
        // slot, never copied.
        Value* slot;
        switch (kind) {
        case kEntryNumber:
            if (top_ >= capacity_) goto malformed;
            slot = &stack_[top_];
            *slot = numberValue(e.number());
            break;
        case kEntryString:
            if (top_ >= capacity_) goto malformed;
            slot = &stack_[top_];
            *slot = literal(e);
            break;
        case kEntryReference:
            if (top_ >= capacity_) goto malformed;
            slot = &stack_[top_];
            *slot = readReference(e, offset);
            // A cell in an error state fails every formula that reads it, with its own error.
            if (slot->kind < 0) {
                status = slot->kind;
                goto failed;
            }
            break;

        case kEntryNegate:
        case kEntryNot: {
            if (top_ - base < 1) goto malformed;
            slot = &stack_[--top_];
            const double x = slot->number;
            *slot = numberValue(kind == kEntryNegate ? -x : truth(x == 0.0));
            break;
        }

        case kEntryAdd:
        case kEntrySubtract:
        case kEntryMultiply:
        case kEntryDivide:
        case kEntryModulo:
        case kEntryPower:
        case kEntryBitAnd:
        case kEntryBitOr:
        case kEntryAnd:
        case kEntryOr:
        case kEntryGreater:
        case kEntryLess:
        case kEntryGreaterEqual:
        case kEntryLessEqual:
        case kEntryEqual:
        case kEntryNotEqual:
        case kEntryContains:
            if (top_ - base < 2) goto malformed;
            top_ -= 2;
            slot = &stack_[top_];
            status = applyOperator(kind, slot);
            if (status < 0) goto failed;
            break;

        default: {
            if (!callsFunction(kind)) goto malformed;
            Value v;
            status = functionEntry(kind, pos, offset, v);
            if (status < 0) goto failed;
            if (top_ >= capacity_) goto malformed;
            slot = &stack_[top_];
            *slot = v;
            break;
        }
        }
        carryRangeDerived(*slot, ranged);
        ++top_;
    }
    status = 0;
    if (top_ > base) {
        out = stack_[top_ - 1];
        status = 1;
    }
    position = pos;
    goto finished;
malformed:
    status = kErrorGeneral;
failed:
finished:
    top_ = base;
    --depth_;
    return status;
}

}  // namespace formula

using formula::Machine;
using formula::Offset;
using formula::Value;

namespace {

constexpr int32_t kLocalValues = 64;

// A value stack on the thread's own stack for the usual formula; a long formula borrows the
// thread's spare buffer, which grows once and is kept (a fresh heap block only if it is in use).
class ValueStack {
public:
    explicit ValueStack(int32_t codeSize) : capacity_(codeSize + 10) {
        if (capacity_ <= kLocalValues) return;
        if (!spareInUse_) {
            spareInUse_ = true;
            borrowed_ = true;
            if (spare_.size() < static_cast<size_t>(capacity_)) spare_.resize(static_cast<size_t>(capacity_));
            data_ = spare_.data();
        } else {
            heap_.reset(new Value[static_cast<size_t>(capacity_)]);
            data_ = heap_.get();
        }
    }
    ~ValueStack() {
        if (borrowed_) spareInUse_ = false;
    }
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    Value* data() { return data_; }
    int32_t capacity() const { return capacity_; }

private:
    static thread_local std::vector<Value> spare_;
    static thread_local bool spareInUse_;
    int32_t capacity_;
    bool borrowed_ = false;
    Value local_[kLocalValues];
    Value* data_ = local_;
    std::unique_ptr<Value[]> heap_;
};

thread_local std::vector<Value> ValueStack::spare_;
thread_local bool ValueStack::spareInUse_ = false;

void storeResult(CellBook& book, Cell& cell, const Value& v) {
    cell.setKind(v.kind);
    if (v.kind >= 0 && (v.kind & kKindString)) {
        cell.value = 0.0;
        cell.setTextLength(v.length);
        // A literal of the cell's own formula is read from there; any other text is kept by the
        // book (the bytes may be the cell's own kept text: the store takes them before it lets
        // the old go).
        const std::string_view own = cell.input.plainView();
        const std::less_equal<const char*> atOrBefore;
        if (v.length == 0 ||
            (atOrBefore(own.data(), v.bytes) && atOrBefore(v.bytes + v.length, own.data() + own.size()))) {
            book.dropResultText(cell);
            cell.setTextStart(static_cast<int32_t>(v.length == 0 ? v.start : v.bytes - own.data()));
        } else {
            book.setResultText(cell, std::string_view(v.bytes, static_cast<size_t>(v.length)));
        }
        return;
    }
    book.dropResultText(cell);
    if (v.kind >= 0) cell.value = v.number;
}

}  // namespace

int evaluateFormula(CellBook& book, Cell& cell, bool onRecalcThread) {
    const FormulaCode& code = cell.code();
    if (code.empty()) return cell.kind;
    ValueStack stack(code.size());
    Machine machine(book, cell, stack.data(), stack.capacity());
    if (onRecalcThread) machine.mayGiveWay(cell);
    int32_t position = 0;
    Value v;
    return formula::storeOutcome(book, cell, machine.run(position, Offset{}, v), v);
}

int formula::computeFormula(CellBook& book, const Cell& cell, const std::atomic<bool>& stop, Value& out) {
    const FormulaCode& code = cell.code();
    if (code.empty()) return 0;
    ValueStack stack(code.size());
    Machine machine(book, cell, stack.data(), stack.capacity());
    machine.stopWhen(stop);
    int32_t position = 0;
    return machine.run(position, Offset{}, out);
}

int formula::storeOutcome(CellBook& book, Cell& cell, int s, const Value& v) {
    if (cell.code().empty()) return cell.kind;
    if (s == kEvaluationGaveWay) return s;  // the cell stays as it was, waiting again
    if (s < 0) {
        // The failure is the cell's state, so that its readers fail too; its last value stays
        // behind but is read by nobody while the kind is an error.
        cell.setKind(s);
        book.dropResultText(cell);
        return s;
    }
    if (s == 0) return cell.kind;
    storeResult(book, cell, v);
    return v.kind;
}

std::string shownText(const CellBook& book, const Cell& cell) {
    if (cell.kind < 0) return errorText(cell.kind);
    if (cell.kind & kKindNumber) return book.formatNumber(cell);
    if (cell.kind & kKindString) return std::string(book.cellText(cell));
    return std::string();
}

int evaluate(CellBook& book, const Cell& owner, int32_t& position, Cell& resultCell, const CellAddress& offset) {
    if (owner.code().empty()) return resultCell.kind;
    if (position < 0) return kErrorGeneral;
    ValueStack stack(owner.code().size());
    Machine machine(book, owner, stack.data(), stack.capacity());
    Value v;
    int s = machine.run(position, Offset{offset.column, offset.row, offset.page}, v);
    if (s < 0) return s;
    if (s == 0) return resultCell.kind;
    storeResult(book, resultCell, v);
    return v.kind;
}

std::string_view stringChars(const CellBook& book, const CodeEntry& value) {
    if (value.kind < 0 || !(value.kind & kKindString)) return {};
    const Cell* source = book.findCell(value.text.owner);
    if (!source) source = &book.defaultCell;
    const std::string_view text = (value.kind & kKindLiteral) ? source->input.plainView() : book.cellText(*source);
    const int64_t size = static_cast<int64_t>(text.size());
    int64_t start = value.text.start, length = value.text.length;
    if (start < 0 || start > size) return {};
    if (length < 0) length = 0;
    if (length > size - start) length = size - start;
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}
