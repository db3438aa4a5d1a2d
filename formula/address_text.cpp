// Cell addresses and ranges in formula text: scanning numbers and addresses, writing them back,
// moving the addresses of a formula by a distance, and a cell's own list of the ranges it reads.
#include "formula/address_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/cell_book.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/code_entry.h"
#include "formula/compiler_scan.h"

namespace formula_scan {

size_t decimalEnd(const char* s, size_t n, size_t pos) {
    size_t i = pos;
    while (i < n && isDigit(s[i])) ++i;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && isDigit(s[j])) {
            i = j;
            while (i < n && isDigit(s[i])) ++i;
        }
    }
    return i;
}

namespace {
// Whether a number that does not fit a double is too large (true) or too small (false):
// the sign of its decimal order of magnitude decides, which is unambiguous that far out.
bool overflows(const char* s, size_t pos, size_t end) {
    int64_t magnitude = 0;
    bool seenPoint = false, seenNonZero = false;
    int64_t integerDigits = 0, leadingFractionZeros = 0;
    size_t i = pos;
    for (; i < end && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenNonZero && s[i] == '0') {
            if (seenPoint) ++leadingFractionZeros;
            continue;
        }
        if (!seenNonZero) seenNonZero = true;
        if (!seenPoint) ++integerDigits;
    }
    magnitude = integerDigits > 0 ? integerDigits : -leadingFractionZeros;
    if (i < end) {  // exponent, saturated well beyond any double
        ++i;
        bool negative = false;
        if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
        int64_t e = 0;
        for (; i < end; ++i) e = std::min<int64_t>(e * 10 + (s[i] - '0'), 1000000);
        magnitude += negative ? -e : e;
    }
    return magnitude > 0;
}
}  // namespace

double decimalValue(const char* s, size_t pos, size_t end) {
    if (end - pos <= 16) {  // plain digits that a double holds exactly: most rows and numbers
        int64_t whole = 0;
        size_t i = pos;
        for (; i < end && isDigit(s[i]); ++i) whole = whole * 10 + (s[i] - '0');
        if (i == end && end - pos <= 15) return static_cast<double>(whole);
        // A short fraction: its digits and the power of ten are exact doubles, and one division
        // rounds their quotient as correctly as reading the whole text would.
        if (i < end && s[i] == '.') {
            static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const size_t point = i++;
            for (; i < end && isDigit(s[i]); ++i) whole = whole * 10 + (s[i] - '0');
            if (i == end && end - pos - 1 <= 15) return static_cast<double>(whole) / kTens[end - point - 1];
        }
    }
    double value = 0.0;
    std::from_chars_result r = std::from_chars(s + pos, s + end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return overflows(s, pos, end) ? HUGE_VAL : 0.0;
    return value;
}

size_t hexEnd(const char* s, size_t n, size_t pos, double& value) {
    size_t i = pos + 2;
    value = 0.0;
    for (int d; i < n && (d = hexValue(s[i])) >= 0; ++i) value = value * 16 + d;
    return i;
}

namespace {
// A number read where an address wants a row or page: truncated, and inside 1..limit.
bool wholeInRange(double v, int limit, int32_t& out) {
    if (!(v >= 1.0 && v < static_cast<double>(limit) + 1.0)) return false;
    out = static_cast<int32_t>(v);
    return true;
}
int letterNumber(char c) { return asciiUpper(c) - 'A' + 1; }
}  // namespace

int scanAddress(const char* s, size_t n, size_t pos, int defaultPage, const TableSize& table, AddressScan& out) {
    auto at = [s, n](size_t i) { return i < n ? s[i] : '\0'; };
    size_t i = pos;
    int flags = kRefValid;
    bool dollar = false;
    if (at(i) == '$') {
        dollar = true;
        ++i;
    }
    int32_t page = defaultPage;
    if (isDigit(at(i))) {
        size_t e = decimalEnd(s, n, i);
        if (at(e) != '!') return 0;
        if (!wholeInRange(decimalValue(s, i, e), table.pages, page)) return 0;
        i = e + 1;
        if (dollar) flags |= kRefPageFixed;
        if (at(i) == '$') {
            flags |= kRefColumnFixed;
            ++i;
        }
    } else if (dollar) {
        flags |= kRefColumnFixed;
    }
    if (!isAsciiLetter(at(i))) return 0;
    out.letters = i;
    int32_t column = letterNumber(s[i++]);
    out.letterCount = 1;
    if (isAsciiLetter(at(i))) {
        column = 26 * column + letterNumber(s[i++]);
        out.letterCount = 2;
    }
    if (at(i) == '$') {
        flags |= kRefRowFixed;
        ++i;
    }
    if (!isDigit(at(i))) return 0;
    size_t e = decimalEnd(s, n, i);
    int32_t row = 0;
    if (!wholeInRange(decimalValue(s, i, e), table.rows, row)) return 0;
    if (column > table.columns || page < 1 || page > table.pages) return 0;
    if (at(e) == '(') return 0;
    out.flags = flags;
    out.address = CellAddress{column, row, page};
    out.end = e;
    return flags;
}

}  // namespace formula_scan

using namespace formula_scan;

int parseCellAddress(std::string& text, size_t& cursor, int defaultPage, CellAddress& address) {
    AddressScan a;
    if (cursor >= text.size() || !scanAddress(text.data(), text.size(), cursor, defaultPage, tableSize(), a)) return 0;
    for (int k = 0; k < a.letterCount; ++k) text[a.letters + k] = asciiUpper(text[a.letters + k]);
    address = a.address;
    cursor = a.end;
    return a.flags;
}

bool parseRange(std::string& text, size_t& cursor, int defaultPage, CellAddress& first, CellAddress& second,
                int* firstFlags, int* secondFlags) {
    size_t at = cursor;
    CellAddress a, b;
    int fa = parseCellAddress(text, at, defaultPage, a);
    if (!fa || at >= text.size() || text[at] != ':') return false;
    ++at;
    int fb = parseCellAddress(text, at, a.page, b);
    if (!fb) return false;
    first = a;
    second = b;
    if (firstFlags) *firstFlags = fa;
    if (secondFlags) *secondFlags = fb;
    cursor = at;
    return true;
}

std::string columnLetters(int column) {
    std::string out;
    appendColumnLetters(out, column);
    return out;
}

bool appendColumnLetters(std::string& out, int column) {
    if (column < 1 || column > 702) return false;
    int n = column - 1;
    if (n / 26) out += static_cast<char>('A' + n / 26 - 1);
    out += static_cast<char>('A' + n % 26);
    return true;
}

bool appendCellAddress(std::string& out, const CellAddress& a, int flags, int currentPage) {
    const TableSize& t = tableSize();
    if (a.column < 1 || a.column > t.columns || a.column > 702 || a.row < 1 || a.row > t.rows || a.page < 1 ||
        a.page > t.pages)
        return false;
    char buffer[48];
    char* p = buffer;
    auto putNumber = [&p](int32_t v) { p = std::to_chars(p, p + 12, v).ptr; };
    if (a.page != currentPage) {
        if (flags & kRefPageFixed) *p++ = '$';
        putNumber(a.page);
        *p++ = '!';
    }
    if (flags & kRefColumnFixed) *p++ = '$';
    int n = a.column - 1;
    if (n / 26) *p++ = static_cast<char>('A' + n / 26 - 1);
    *p++ = static_cast<char>('A' + n % 26);
    if (flags & kRefRowFixed) *p++ = '$';
    putNumber(a.row);
    out.append(buffer, p);
    return true;
}

std::string formatCellAddress(const CellAddress& address, int flags, int currentPage) {
    std::string out;
    appendCellAddress(out, address, flags, currentPage);
    return out;
}

namespace {
// What an address that a shift moves out of the table becomes: a text that never compiles, so
// the formula shows an error instead of silently reading something else.
const char kLostAddress[] = "#REF!";

// A coordinate moved by an offset; out-of-range sums become 0, which no table holds.
int32_t moved(int32_t v, int d) {
    int64_t r = static_cast<int64_t>(v) + d;
    return (r < INT32_MIN || r > INT32_MAX) ? 0 : static_cast<int32_t>(r);
}

// One coordinate of an address after a shift by d: it stays where the address fixes it or where
// it lies before the threshold's.
int32_t shiftedCoordinate(int32_t v, int d, bool fixed, const CellAddress* threshold, int32_t CellAddress::*part) {
    if (fixed || (threshold && v < threshold->*part)) return v;
    return moved(v, d);
}

// Where the text copied whole from s[i] ends: a number literal or a plug-in name, so that the
// letters and digits inside them (1e5, 0xA1, @f2x) are never taken for an address; else one byte.
size_t wholeTokenEnd(const char* s, size_t n, size_t i) {
    const char c = s[i];
    size_t e = i + 1;
    if (c == '0' && i + 1 < n && s[i + 1] == 'x') {
        double ignored;
        e = hexEnd(s, n, i, ignored);
    } else if (isDigit(c)) {
        e = decimalEnd(s, n, i);
    } else if (c == '@') {
        while (e < n && s[e] != '(') ++e;
    }
    return e;
}

// Whether the cell a coordinate names stays the one it names after a band change moved the cells
// at or beyond the threshold's by d (deleting the -d before it when d is negative).
bool followsCell(int32_t v, int d, bool fixed, const CellAddress* threshold, int32_t CellAddress::*part) {
    if (d == 0 || !threshold) return true;
    const int32_t t = threshold->*part;
    if (v >= t) return !fixed;
    return d > 0 || int64_t{v} < int64_t{t} + d;
}
// Copies what no reference can stand in: a double-byte character, or a byte of a quoted text with
// its quotes. True where it copied something, i then past it.
bool copyPlain(const char* s, size_t n, size_t& i, bool& inString, std::string& out) {
    const char c = s[i];
    if (isLeadByte(static_cast<unsigned char>(c))) {
        const size_t e = i + 2 <= n ? i + 2 : n;
        out.append(s + i, s + e);
        i = e;
        return true;
    }
    if (!inString && c != '"') return false;
    out += c;
    if (c == '"') inString = !inString;
    ++i;
    return true;
}

}  // namespace

std::string shiftFormulaText(std::string_view text, int dColumn, int dRow, int dPage, int parsePage, int targetPage,
                             const CellAddress* threshold, bool* followsCells) {
    std::string out;
    shiftFormulaTextInto(out, text, dColumn, dRow, dPage, parsePage, targetPage, threshold, followsCells);
    return out;
}

void shiftFormulaTextInto(std::string& out, std::string_view text, int dColumn, int dRow, int dPage, int parsePage,
                          int targetPage, const CellAddress* threshold, bool* followsCells) {
    const char* s = text.data();
    const size_t n = text.size();
    const TableSize& table = tableSize();
    out.clear();
    out.reserve(n + 16);
    bool inString = false;
    // The second corner of a range lies on the first corner's page unless it names its own, so
    // it is read on the first corner's page, goes where that corner's page went (a fixed page
    // holds both) and is written relative to it.
    size_t cornerEnd = std::string::npos;
    int cornerPage = parsePage, cornerMovedPage = targetPage;
    size_t i = 0;
    while (i < n) {
        if (copyPlain(s, n, i, inString, out)) continue;
        const char c = s[i];
        AddressScan a;
        const bool secondCorner = i > 0 && cornerEnd == i - 1 && s[i - 1] == ':';
        if (scanAddress(s, n, i, secondCorner ? cornerPage : parsePage, table, a)) {
            CellAddress m = a.address;
            const bool ownPage = isDigit(c) || (c == '$' && i + 1 < n && isDigit(s[i + 1]));
            m.column = shiftedCoordinate(m.column, dColumn, a.flags & kRefColumnFixed, threshold, &CellAddress::column);
            m.row = shiftedCoordinate(m.row, dRow, a.flags & kRefRowFixed, threshold, &CellAddress::row);
            m.page = secondCorner && !ownPage
                         ? cornerMovedPage
                         : shiftedCoordinate(m.page, dPage, a.flags & kRefPageFixed, threshold, &CellAddress::page);
            // A "$" page stays written even on the formula's own page: dropped, the address
            // would follow the formula to other pages.
            const int writtenFor = (a.flags & kRefPageFixed) ? 0 : secondCorner ? cornerMovedPage : targetPage;
            if (!appendCellAddress(out, m, a.flags, writtenFor)) {
                out += kLostAddress;
                if (followsCells) *followsCells = false;
            }
            if (followsCells &&
                !(followsCell(a.address.column, dColumn, a.flags & kRefColumnFixed, threshold, &CellAddress::column) &&
                  followsCell(a.address.row, dRow, a.flags & kRefRowFixed, threshold, &CellAddress::row) &&
                  followsCell(a.address.page, dPage, a.flags & kRefPageFixed, threshold, &CellAddress::page)))
                *followsCells = false;
            cornerEnd = secondCorner ? std::string::npos : a.end;
            cornerPage = a.address.page;
            cornerMovedPage = m.page;
            i = a.end;
            continue;
        }
        const size_t e = wholeTokenEnd(s, n, i);
        out.append(s + i, s + e);
        i = e;
    }
}

std::string moveFormulaReferences(std::string_view text, int parsePage,
                                  const std::function<bool(CellAddress& first, CellAddress* second)>& move) {
    const char* s = text.data();
    const size_t n = text.size();
    const TableSize& table = tableSize();
    std::string out;
    out.reserve(n + 8);
    // Writes an address that move changed, with its page part only where the text had one.
    auto put = [&out](const CellAddress& a, const AddressScan& scan, bool ownPage) {
        appendCellAddress(out, a, scan.flags, ownPage ? 0 : a.page);
    };
    auto hasOwnPage = [s, n](size_t i) { return isDigit(s[i]) || (s[i] == '$' && i + 1 < n && isDigit(s[i + 1])); };
    bool inString = false;
    size_t i = 0;
    while (i < n) {
        if (copyPlain(s, n, i, inString, out)) continue;
        AddressScan a;
        if (scanAddress(s, n, i, parsePage, table, a)) {
            const bool firstOwnPage = hasOwnPage(i);
            AddressScan b;
            const bool range =
                a.end + 1 < n && s[a.end] == ':' && scanAddress(s, n, a.end + 1, a.address.page, table, b);
            CellAddress first = a.address, second = range ? b.address : CellAddress{};
            const size_t end = range ? b.end : a.end;
            if (!move(first, range ? &second : nullptr)) {
                out.append(s + i, s + end);
            } else {
                put(first, a, firstOwnPage);
                if (range) {
                    out += ':';
                    put(second, b, hasOwnPage(a.end + 1));
                }
            }
            i = end;
            continue;
        }
        const size_t e = wholeTokenEnd(s, n, i);
        out.append(s + i, s + e);
        i = e;
    }
    return out;
}

namespace formula_scan {
namespace {
bool contains(const RangeReference& outer, const RangeReference& inner) {
    return outer.firstColumn <= inner.firstColumn && inner.lastColumn <= outer.lastColumn &&
           outer.firstRow <= inner.firstRow && inner.lastRow <= outer.lastRow && outer.firstPage <= inner.firstPage &&
           inner.lastPage <= outer.lastPage;
}
bool strictlyEncloses(const RangeReference& outer, const RangeReference& inner) {
    return outer.firstColumn < inner.firstColumn && inner.lastColumn < outer.lastColumn &&
           outer.firstRow < inner.firstRow && inner.lastRow < outer.lastRow && outer.firstPage <= inner.firstPage &&
           inner.lastPage <= outer.lastPage;
}
}  // namespace

RangeReference normalisedRange(const RangeReference& r) {
    RangeReference n = r;
    if (n.firstColumn > n.lastColumn) std::swap(n.firstColumn, n.lastColumn);
    if (n.firstRow > n.lastRow) std::swap(n.firstRow, n.lastRow);
    if (n.firstPage > n.lastPage) std::swap(n.firstPage, n.lastPage);
    return n;
}

int mergeRangeReference(const RangeReference* owned, int count, const RangeReference& range) {
    for (int i = 0; i < count; ++i)
        if (contains(owned[i], range)) return -1;
    for (int i = 0; i < count; ++i)
        if (strictlyEncloses(range, owned[i])) return i;
    return count;
}

}  // namespace formula_scan

void addRangeReference(CellBook& book, Cell& cell, const RangeReference& range) {
    RangeReference r = normalisedRange(range);
    r.owner = &cell;
    RangeReaders& list = book.rangeRefs;
    const std::vector<int32_t> owned = list.ownedBy(&cell);
    for (int32_t i : owned)
        if (contains(list[i], r)) return;
    for (int32_t i : owned) {
        if (strictlyEncloses(r, list[i])) {
            list.setBounds(i, r);
            return;
        }
    }
    list.append(r);
}
