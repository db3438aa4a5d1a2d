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

// A formula's entries and their count, together. Empty for a cell without a formula. The count
// lives in a header before the entries, so that the code costs a cell one pointer.
class FormulaCode {
public:
    FormulaCode() = default;
    // A copy of count entries; empty when entries is null or count is not positive.
    FormulaCode(const CodeEntry* entries, int32_t count) {
        if (!entries || count <= 0) return;
        void* raw = ::operator new(kHeader + sizeof(CodeEntry) * static_cast<size_t>(count));
        block_.reset(static_cast<Header*>(raw));
        block_->count = count;
        std::copy(entries, entries + count, first());
    }
    FormulaCode(FormulaCode&&) noexcept = default;
    FormulaCode& operator=(FormulaCode&&) noexcept = default;

    int32_t size() const { return block_ ? block_->count : 0; }
    bool empty() const { return !block_; }
    const CodeEntry* data() const { return block_ ? first() : nullptr; }
    CodeEntry* data() { return block_ ? first() : nullptr; }
    const CodeEntry& operator[](int32_t i) const { return first()[i]; }
    CodeEntry& operator[](int32_t i) { return first()[i]; }
    const CodeEntry* begin() const { return data(); }
    const CodeEntry* end() const { return data() + size(); }

private:
    struct Header {
        int32_t count;
    };
    struct Release {
        void operator()(Header* h) const { ::operator delete(h); }
    };
    static constexpr size_t kHeader = alignof(CodeEntry) > sizeof(Header) ? alignof(CodeEntry) : sizeof(Header);
    CodeEntry* first() const {
        return reinterpret_cast<CodeEntry*>(reinterpret_cast<char*>(block_.get()) + kHeader);
    }
    std::unique_ptr<Header, Release> block_;
};

// A range read by a formula (a range function's box, or what a reference inside a condition or
// per-cell expression sweeps). first <= last in each dimension.
struct RangeReference {
    Cell* owner = nullptr;
    int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0, firstPage = 0, lastPage = 0;
};
