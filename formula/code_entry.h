#pragma once
// The compiled form of a formula: the entries the compiler writes and the evaluator runs, and the
// range records a formula reads. Part of the book model, since every cell carries its code.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "book/cell_address.h"

class Cell;

// Bits of a value's kind, as cells and the evaluator's values carry it; a negative kind is an
// error code. Kept with the model, so that every layer reads kinds by these names.
enum ValueKind : int32_t {
    kKindEmpty = 0,
    kKindNumber = 1,
    kKindString = 2,
    kKindRangeDerived = 4,
    kKindLiteral = 8,
};

// Error codes and the texts the cells show for them.
enum ErrorCode : int32_t {
    kErrorGeneral = -1,
    kErrorCharacter = -2,
    kErrorType = -3,
    kErrorDivideByZero = -4,
    kErrorSyntax = -5,
    kErrorFunctionName = -6,
    kErrorCycle = -7,
    kErrorMixedOperands = -8,
    kErrorRangeName = -9,
    kErrorNumberRange = -10,
};

// Kinds of a compiled formula's entries; the same record is the evaluator's value.
enum EntryKind : int32_t {
    kEntryNumber = 1,
    kEntryString = 10,
    kEntryReference = 102,
    kEntryAdd = 104,
    kEntrySubtract = 105,
    kEntryMultiply = 106,
    kEntryAsin = 108,
    kEntryAcos = 109,
    kEntryAtan = 110,
    kEntrySin = 111,
    kEntryCos = 112,
    kEntryTan = 113,
    kEntryRound = 114,
    kEntryOr = 116,
    kEntryNegate = 117,
    kEntryPower = 118,
    kEntryBitOr = 119,
    kEntryBitAnd = 120,
    kEntryModulo = 124,
    kEntryDivide = 125,
    kEntryEqual = 126,
    kEntryGreater = 127,
    kEntryLess = 128,
    kEntryAbs = 129,
    kEntryGreaterEqual = 130,
    kEntryLessEqual = 131,
    kEntryNot = 132,
    kEntryNotEqual = 133,
    kEntryAnd = 134,
    kEntrySum = 135,
    kEntrySumIf = 136,
    kEntrySumIfCal = 137,
    kEntryIf = 138,
    kEntryInt = 139,
    kEntryEnd = 140,
    kEntryAvg = 141,
    kEntryAvgIf = 142,
    kEntryAvgIfCal = 143,
    kEntryPickUp = 144,
    kEntryPlugin = 145,
    kEntryContains = 146,
    kEntryCount = 147,
    kEntryCountIf = 148,
    kEntryLeft = 150,
    kEntryRight = 151,
    kEntryMid = 152,
    kEntryKbUri = 154,
    kEntryKbKai = 155,
    kEntryKbHaba = 156,
};

// Bits of a parsed address.
enum RefFlags : int32_t {
    kRefValid = 1,
    kRefColumnFixed = 2,
    kRefRowFixed = 4,
    kRefPageFixed = 8,
};

using PluginFunction = double (*)(double, double);

// 24 bytes, aligned to 4: a number or a function's address is kept in two words, so that no
// member pads the entry to 8 bytes.
struct CodeEntry {
    int32_t kind = kEntryEnd;
    union {
        uint32_t words[2];             // kEntryNumber: number() or plugin()
        struct {                       // kEntryString: bytes of a text in its source
            int32_t length;
            int32_t start;
            CellAddress owner;
        } text;
        struct {                       // kEntryReference
            int32_t flags;
            CellAddress address;
        } ref;
    };
    CodeEntry() : words{0, 0} {}

    double number() const {
        double v;
        std::memcpy(&v, words, sizeof v);
        return v;
    }
    void setNumber(double v) { std::memcpy(words, &v, sizeof v); }
    // The kind-1 entry after kEntryPlugin.
    PluginFunction plugin() const {
        PluginFunction f;
        std::memcpy(&f, words, sizeof f);
        return f;
    }
    void setPlugin(PluginFunction f) { std::memcpy(words, &f, sizeof f); }
};
static_assert(sizeof(CodeEntry) == 24 && sizeof(double) == 8 && sizeof(PluginFunction) == 8);

// The cell a reference entry reads when the code is run for a cell delta away from the cell it
// was compiled for: the coordinates that are not fixed move by delta.
inline CellAddress referenceAt(const CodeEntry& e, const CellAddress& delta) {
    CellAddress a = e.ref.address;
    if (!(e.ref.flags & kRefColumnFixed)) a.column += delta.column;
    if (!(e.ref.flags & kRefRowFixed)) a.row += delta.row;
    if (!(e.ref.flags & kRefPageFixed)) a.page += delta.page;
    return a;
}

// A formula's entries and their count, together. Empty for a cell without a formula. The count
// lives in a header before the entries, so that the code costs a cell one pointer.
//
// Cells whose formulas have the same relative form (a column of =A1*2 copied down) hold one
// block: the entries as compiled for the cell at base(), read by any other holder through
// referenceAt with delta(its address). Every holder of a block belongs to one book and is changed
// under the book's lock, so the count of holders needs no atomics. Writing through data() gives
// the holder a block of its own first.
class FormulaCode {
public:
    FormulaCode() = default;
    // A copy of count entries; empty when entries is null or count is not positive. Until
    // anchorAt, the entries are read as they are by whichever cell holds them.
    FormulaCode(const CodeEntry* entries, int32_t count) {
        if (!entries || count <= 0) return;
        void* raw = ::operator new(kHeader + sizeof(CodeEntry) * static_cast<size_t>(count));
        block_ = static_cast<Header*>(raw);
        block_->count = count;
        block_->holders = 1;
        block_->anchored = 0;
        block_->base = {};
        std::copy(entries, entries + count, first());
    }
    FormulaCode(FormulaCode&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    FormulaCode& operator=(FormulaCode&& o) noexcept {
        if (this != &o) {
            release();
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }
    FormulaCode(const FormulaCode&) = delete;
    FormulaCode& operator=(const FormulaCode&) = delete;
    ~FormulaCode() { release(); }

    // Another holder of the same block.
    FormulaCode share() const {
        FormulaCode other;
        other.block_ = block_;
        if (block_) ++block_->holders;
        return other;
    }
    bool shared() const { return block_ && block_->holders > 1; }
    const CellAddress& base() const { return block_->base; }
    // Marks the entries as compiled for the cell at base.
    void anchorAt(const CellAddress& base) {
        own();
        if (!block_) return;
        block_->anchored = 1;
        block_->base = base;
    }
    bool anchored() const { return block_ && block_->anchored; }
    // How far the cell at owner lies from the one the entries were compiled for.
    CellAddress delta(const CellAddress& owner) const {
        if (!anchored()) return {};
        return CellAddress{owner.column - block_->base.column, owner.row - block_->base.row,
                           owner.page - block_->base.page};
    }

    int32_t size() const { return block_ ? block_->count : 0; }
    bool empty() const { return !block_; }
    const CodeEntry* data() const { return block_ ? first() : nullptr; }
    CodeEntry* data() {
        own();
        return block_ ? first() : nullptr;
    }
    const CodeEntry& operator[](int32_t i) const { return first()[i]; }
    CodeEntry& operator[](int32_t i) { return data()[i]; }
    const CodeEntry* begin() const { return data(); }
    const CodeEntry* end() const { return data() + size(); }

private:
    struct Header {
        int32_t count;
        int32_t holders;
        int32_t anchored;
        CellAddress base;
    };
    static constexpr size_t kHeader = sizeof(Header);
    static_assert(sizeof(Header) % alignof(CodeEntry) == 0);
    CodeEntry* first() const { return reinterpret_cast<CodeEntry*>(reinterpret_cast<char*>(block_) + kHeader); }
    void release() {
        if (block_ && --block_->holders == 0) ::operator delete(block_);
        block_ = nullptr;
    }
    void own() {
        if (!shared()) return;
        FormulaCode copy(first(), block_->count);
        copy.block_->anchored = block_->anchored;
        copy.block_->base = block_->base;
        *this = std::move(copy);
    }
    Header* block_ = nullptr;
};

// A range read by a formula (a range function's box, or what a reference inside a condition or
// per-cell expression sweeps). first <= last in each dimension.
struct RangeReference {
    Cell* owner = nullptr;
    int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0, firstPage = 0, lastPage = 0;
};
