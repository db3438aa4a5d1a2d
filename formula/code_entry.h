#pragma once
#include <cstdint>

#include "book/cell_address.h"

class Cell;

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

struct CodeEntry {
    int32_t kind = kEntryEnd;
    union {
        double number;                 // kEntryNumber
        struct {                       // kEntryString: bytes of a text in its source
            int32_t length;
            int32_t start;
            CellAddress owner;
        } text;
        struct {                       // kEntryReference
            int32_t flags;
            CellAddress address;
        } ref;
        PluginFunction plugin;         // the kind-1 entry after kEntryPlugin
    };
    CodeEntry() : number(0.0) {}
};

// A range read by a formula (a range function's box, or what a reference inside a condition or
// per-cell expression sweeps). first <= last in each dimension.
struct RangeReference {
    Cell* owner = nullptr;
    int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0, firstPage = 0, lastPage = 0;
};
