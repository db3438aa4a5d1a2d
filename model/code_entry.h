#pragma once
// The compiled form of a formula: the entries the compiler writes and the evaluator runs, and the
// range records a formula reads. Part of the book model, since every cell carries its code.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/cell_address.h"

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
        uint32_t words[2];  // kEntryNumber: number() or plugin()
        struct {            // kEntryString: bytes of a text in its source
            int32_t length;
            int32_t start;
            CellAddress owner;
        } text;
        struct {  // kEntryReference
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
// lives in a header before the entries, and the code names its block by a 32-bit number (see
// blockOf), so that the code costs a cell four bytes.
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
    // anchorAt, the entries are read as they are by whichever cell holds them. Throws
    // std::bad_alloc when no room or no number is left for the block.
    FormulaCode(const CodeEntry* entries, int32_t count) {
        if (!entries || count <= 0) return;
        void* raw = ::operator new(kHeader + sizeof(CodeEntry) * static_cast<size_t>(count));
        Header* b = static_cast<Header*>(raw);
        b->count = count;
        b->holders = 1;
        b->anchored = 0;
        b->base = {};
        std::copy(entries, entries + count, reinterpret_cast<CodeEntry*>(reinterpret_cast<char*>(b) + kHeader));
        try {
            number_ = numberFor(b);
        } catch (...) {
            ::operator delete(raw);
            throw;
        }
    }
    FormulaCode(FormulaCode&& o) noexcept : number_(o.number_) { o.number_ = 0; }
    FormulaCode& operator=(FormulaCode&& o) noexcept {
        if (this != &o) {
            release();
            number_ = o.number_;
            o.number_ = 0;
        }
        return *this;
    }
    FormulaCode(const FormulaCode&) = delete;
    FormulaCode& operator=(const FormulaCode&) = delete;
    ~FormulaCode() { release(); }

    // Another holder of the same block.
    FormulaCode share() const {
        FormulaCode other;
        other.number_ = number_;
        if (number_) ++block()->holders;
        return other;
    }
    bool shared() const { return number_ && block()->holders > 1; }
    const CellAddress& base() const { return block()->base; }
    // Marks the entries as compiled for the cell at base.
    void anchorAt(const CellAddress& base) {
        own();
        if (!number_) return;
        block()->anchored = 1;
        block()->base = base;
    }
    bool anchored() const { return number_ && block()->anchored; }
    // How far the cell at owner lies from the one the entries were compiled for.
    CellAddress delta(const CellAddress& owner) const {
        if (!anchored()) return {};
        const Header* b = block();
        return CellAddress{owner.column - b->base.column, owner.row - b->base.row, owner.page - b->base.page};
    }

    // The entries, their count and delta(owner) from one look at the block, for a reader that
    // wants all three on every evaluation.
    struct Reading {
        const CodeEntry* entries = nullptr;
        int32_t count = 0;
        CellAddress delta{};
    };
    Reading readFor(const CellAddress& owner) const {
        if (!number_) return {};
        const Header* b = block();
        Reading r{reinterpret_cast<const CodeEntry*>(reinterpret_cast<const char*>(b) + kHeader), b->count, {}};
        if (b->anchored)
            r.delta = CellAddress{owner.column - b->base.column, owner.row - b->base.row, owner.page - b->base.page};
        return r;
    }

    int32_t size() const { return number_ ? block()->count : 0; }
    bool empty() const { return !number_; }
    const CodeEntry* data() const { return number_ ? first() : nullptr; }
    CodeEntry* data() {
        own();
        return number_ ? first() : nullptr;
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

    // The blocks by number, in chunks that never move nor go (code_entry.cpp), so that a number
    // read under a book's lock finds its block on any thread. A number's slot is written under
    // the table's own mutex before the number reaches any holder.
    static constexpr uint32_t kChunkBits = 12;
    static constexpr uint32_t kMaxChunks = 1u << 14;
    static std::atomic<Header**> chunks_[kMaxChunks];
    static Header* blockOf(uint32_t number) {
        return chunks_[number >> kChunkBits].load(std::memory_order_acquire)[number & ((1u << kChunkBits) - 1)];
    }
    // A free number (never 0) now naming b; throws std::bad_alloc when none is left.
    static uint32_t numberFor(Header* b);
    static void freeNumber(uint32_t number) noexcept;

    Header* block() const { return blockOf(number_); }
    CodeEntry* first() const { return reinterpret_cast<CodeEntry*>(reinterpret_cast<char*>(block()) + kHeader); }
    void release() {
        if (number_) {
            Header* b = block();
            if (--b->holders == 0) {
                freeNumber(number_);
                ::operator delete(b);
            }
        }
        number_ = 0;
    }
    void own() {
        if (!shared()) return;
        const Header* b = block();
        FormulaCode copy(first(), b->count);
        copy.block()->anchored = b->anchored;
        copy.block()->base = b->base;
        *this = std::move(copy);
    }
    uint32_t number_ = 0;
};

// A range read by a formula (a range function's box, or what a reference inside a condition or
// per-cell expression sweeps). first <= last in each dimension.
struct RangeReference {
    Cell* owner = nullptr;
    int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0, firstPage = 0, lastPage = 0;
};
