#pragma once
// Byte scanners shared by the formula compiler and the address text helpers. They read a byte
// range [0, n) of a formula text and never look at or beyond n.
#include <cstddef>
#include <cstdint>

#include "model/cell_address.h"
#include "model/settings.h"
#include "model/code_entry.h"

namespace formula_scan {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
// 0..15 for a hexadecimal digit, -1 otherwise.
inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end of the unsigned decimal number (digits, optional fraction, optional exponent) that
// starts with the digit at s[pos]. An "e" not followed by digits is not part of the number.
size_t decimalEnd(const char* s, size_t n, size_t pos);
// The value of the number s[pos, end) as returned by decimalEnd; overflow gives an infinite
// value and underflow 0, never an error.
double decimalValue(const char* s, size_t pos, size_t end);
// The end of the "0x" hexadecimal number at s[pos] (s[pos] == '0', s[pos + 1] == 'x') and its value.
size_t hexEnd(const char* s, size_t n, size_t pos, double& value);

struct AddressScan {
    int32_t flags = 0;    // RefFlags
    CellAddress address;  // as written
    size_t end = 0;       // one past the address
    size_t letters = 0;   // position of the column letters
    int letterCount = 0;  // 1 or 2
};

// Reads one cell address at s[pos]; returns its RefFlags (0 when there is none there).
int scanAddress(const char* s, size_t n, size_t pos, int defaultPage, const TableSize& table, AddressScan& out);

// The range with first <= last in each dimension (owner kept).
RangeReference normalisedRange(const RangeReference& r);
// How a new normalised range joins the records a cell already owns (in list order): -1 when one
// of them contains it (nothing to add), the index of the first one it strictly encloses in
// columns and rows while covering its pages (to be widened to it), otherwise count (append).
int mergeRangeReference(const RangeReference* owned, int count, const RangeReference& range);

}  // namespace formula_scan
