// The functions of the formula language: numbers, the range functions (Sum, Avg, Count and the
// conditional ones) and the one- and two-argument functions the evaluator calls.
#include "formula/functions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/cell_book.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/plugin_library.h"

namespace formula {

// ---------------------------------------------------------------------------------------------
// Numbers.

int32_t truncate32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

int32_t bitWord(double x) {
    if (x >= 2147483648.0 && x < 4294967296.0) return static_cast<int32_t>(static_cast<uint32_t>(x));
    return truncate32(x);
}

int64_t truncateSaturated(double x) {
    if (std::isnan(x)) return 0;
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(x);
}

// Adding 0.0 turns the -0 of ceil(-0.5) into the plain 0 an integer result should show.
double intFunction(double x) { return std::ceil(x) + 0.0; }

double roundFunction(double x) { return std::floor(x + 0.5); }

double absFunction(double x) {
    const int64_t t = truncate32(x);
    // The magnitude of INT32_MIN does not fit in 32 bits and stays INT32_MIN.
    return static_cast<double>(t == std::numeric_limits<int32_t>::min() ? t : (t < 0 ? -t : t));
}

// ---------------------------------------------------------------------------------------------
// Stock trades.

double tradeFee(double price, double shares) {
    const double d = price * shares;
    double fee;
    if (d <= 1000000.0)
        fee = d * 0.0115;
    else if (d <= 5000000.0)
        fee = 2500.0 + d * 0.009;
    else if (d <= 10000000.0)
        fee = 12500.0 + d * 0.007;
    else if (d <= 30000000.0)
        fee = 25000.0 + d * 0.00575;
    else if (d <= 50000000.0)
        fee = 85000.0 + d * 0.00375;
    else if (d <= 100000000.0)
        fee = 160000.0 + d * 0.00225;
    else if (d <= 300000000.0)
        fee = 185000.0 + d * 0.002;
    else if (d <= 500000000.0)
        fee = 415000.0 + d * 0.00125;
    else if (d <= 1000000000.0)
        fee = 535000.0 + d * 0.001;
    else
        fee = 535000.0 + d * 0.00075;
    if (fee < 2500.0) fee = 2500.0;
    return fee * 1.05;
}

double kbKai(double price, double shares) { return price * shares + tradeFee(price, shares); }

double kbUri(double price, double shares) {
    const double d = price * shares;
    return d - tradeFee(price, shares) - d * 0.01;
}

double kbHaba(double price, double shares) {
    double x = 0.0, previous = 0.0, next = 0.0;
    for (int i = 0; i < 10; ++i) {
        next = (tradeFee(price, shares) + tradeFee(price + x, shares) + (price + x) * shares * 0.01) / shares;
        if (std::trunc(next * 100.0) == std::trunc(previous * 100.0)) return next;
        previous = next;
        x = next;
    }
    return next;
}

// ---------------------------------------------------------------------------------------------
// Strings.

namespace {
Value part(const Value& s, int64_t from, int64_t count) {
    return Value{s.kind, static_cast<int32_t>(count), static_cast<int32_t>(s.start + from), 0.0, s.bytes + from};
}
Value emptyString() { return Value{kKindString, 0, 0, 0.0, nullptr}; }

// The cuts count bytes, but a double-byte character is never split: a character that a cut at
// byte `at` would split is left out of the part. These give the character boundary at or after
// `at`, and the one at or before it. A lead byte as a text's last byte is a character of its own.
int64_t boundaryAfter(const Value& s, int64_t at) {
    int64_t i = 0;
    while (i < at) i += isLeadByte(static_cast<unsigned char>(s.bytes[i])) && i + 1 < s.length ? 2 : 1;
    return i;
}
int64_t boundaryBefore(const Value& s, int64_t at) {
    const int64_t after = boundaryAfter(s, at);
    return after == at ? at : after - 2;
}
Value cut(const Value& s, int64_t from, int64_t to) {
    from = boundaryAfter(s, from);
    to = boundaryBefore(s, to);
    return part(s, from, std::max<int64_t>(0, to - from));
}
}  // namespace

Value leftString(const Value& s, double n) {
    if (!isString(s)) return emptyString();
    const int64_t k = std::clamp<int64_t>(truncateSaturated(n), 0, s.length);
    return cut(s, 0, k);
}

Value rightString(const Value& s, double n) {
    if (!isString(s)) return emptyString();
    const int64_t k = std::clamp<int64_t>(truncateSaturated(n), 0, s.length);
    return cut(s, s.length - k, s.length);
}

Value midString(const Value& s, double p, double n) {
    if (!isString(s)) return emptyString();
    int64_t j = truncateSaturated(p) - 1;
    if (j < 0 || j > s.length) j = 0;  // a start beyond the end reads from the beginning
    const int64_t k = std::clamp<int64_t>(truncateSaturated(n), 0, s.length - j);
    return cut(s, j, j + k);
}

// ---------------------------------------------------------------------------------------------
// Function calls of the machine.

int32_t Machine::skipExpression(int32_t position) const {
    int32_t pending = 1;  // end entries still to come
    while (position < length_) {
        switch (code_[position++].kind) {
        case kEntryEnd:
            if (--pending == 0) return position;
            break;
        case kEntrySum:
        case kEntryAvg:
        case kEntryCount: position += 2; break;
        case kEntrySumIf:
        case kEntryAvgIf:
        case kEntryCountIf:
            position += 2;
            pending += 1;
            break;
        case kEntrySumIfCal:
        case kEntryAvgIfCal:
        case kEntryPickUp:
            position += 2;
            pending += 2;
            break;
        case kEntryIf:
        case kEntryMid: pending += 3; break;
        case kEntryLeft:
        case kEntryRight:
        case kEntryKbKai:
        case kEntryKbUri:
        case kEntryKbHaba: pending += 2; break;
        case kEntryPlugin:
            position += 1;
            pending += 2;
            break;
        case kEntryInt:
        case kEntryRound:
        case kEntryAbs:
        case kEntrySin:
        case kEntryCos:
        case kEntryTan:
        case kEntryAsin:
        case kEntryAcos:
        case kEntryAtan: pending += 1; break;
        default: break;
        }
    }
    return length_;
}

int Machine::readCorners(int32_t& position, CellAddress& first, CellAddress& last) const {
    if (length_ - position < 2 || code_[position].kind != kEntryReference ||
        code_[position + 1].kind != kEntryReference)
        return kErrorGeneral;
    const CellAddress a = referenceAt(code_[position], delta_), b = referenceAt(code_[position + 1], delta_);
    position += 2;
    first = CellAddress{std::min(a.column, b.column), std::min(a.row, b.row), std::min(a.page, b.page)};
    last = CellAddress{std::max(a.column, b.column), std::max(a.row, b.row), std::max(a.page, b.page)};
    return 0;
}

namespace {

// A present cell of the box: its column and value, in the order the store holds them (rows
// before columns).
struct Present {
    int32_t column;
    double value;
};

// Adds the values of one page's present cells column by column, rows in order within each.
// rows: how many rows present holds cells of.
double addByColumns(const std::vector<Present>& present, int32_t firstColumn, int32_t lastColumn, size_t rows,
                    double sum) {
    thread_local std::vector<int32_t> starts;
    thread_local std::vector<double> ordered;
    const int64_t width = static_cast<int64_t>(lastColumn) - firstColumn + 1;
    if (width == 1 || present.size() < 2) {
        for (const Present& e : present) sum += e.value;
        return sum;
    }
    if (static_cast<uint64_t>(width) * rows == present.size()) {
        // Every row is full, so each column lies at the same place of every row.
        const size_t w = static_cast<size_t>(width);
        for (size_t column = 0; column < w; ++column)
            for (size_t i = column; i < present.size(); i += w) sum += present[i].value;
        return sum;
    }
    if (width > static_cast<int64_t>(present.size()) * 4) {
        // Few cells across many columns: sorting is cheaper than counting.
        thread_local std::vector<std::pair<int32_t, int32_t>> byColumn;  // column, place in present
        byColumn.clear();
        for (size_t i = 0; i < present.size(); ++i) byColumn.emplace_back(present[i].column, static_cast<int32_t>(i));
        std::sort(byColumn.begin(), byColumn.end());
        for (const auto& e : byColumn) sum += present[static_cast<size_t>(e.second)].value;
        return sum;
    }
    // A counting sort by column keeps the row order inside each column.
    starts.assign(static_cast<size_t>(width) + 1, 0);
    for (const Present& e : present) ++starts[static_cast<size_t>(e.column - firstColumn) + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    ordered.resize(present.size());
    for (const Present& e : present)
        ordered[static_cast<size_t>(starts[static_cast<size_t>(e.column - firstColumn)]++)] = e.value;
    for (double v : ordered) sum += v;
    return sum;
}

// Sum and count over the cells that exist in the box. The sum is built in the walking order,
// pages, then columns, then rows; absent cells are skipped, which leaves it unchanged: the sum
// starts at +0 and so can never be -0, and adding +0 to anything else changes nothing.
// A cell in an error state makes the whole range fail when errorsFail: returns the error of the
// first such cell in the walking order, else 0. Without it (Count) such a cell is only counted.
int sumPresent(const CellStore& cells, const CellAddress& first, const CellAddress& last, double& sum, int64_t& count,
               bool errorsFail) {
    thread_local std::vector<Present> present;
    // Where the box began on each of its pages the last time: the ranges of neighbouring formulas
    // (a column of running sums, a row of sums over the same cells of other pages) start next to
    // where the last one started, so each page's first row is found a few steps from there rather
    // than by halving the whole store once a page.
    constexpr int64_t kPageStarts = 32;
    thread_local CellStore::Position pageStarts[kPageStarts];
    const CellStore::Iterator end = cells.end();
    const bool oneColumn = first.column == last.column;
    int64_t p = first.page;
    while (p <= last.page) {
        const Cell* failed = nullptr;  // the first error of this page in the walking order
        const int64_t pageIndex = p - first.page;
        CellStore::Position spare = pageStarts[kPageStarts - 1];
        CellStore::Position& pageStart = pageIndex < kPageStarts ? pageStarts[pageIndex] : spare;
        const CellAddress pageFirst{first.column, first.row, static_cast<int32_t>(p)};
        const CellAddress pageLast{last.column, last.row, static_cast<int32_t>(p)};
        cells.findNear(pageFirst, pageStart);
        CellStore::Position stop;
        if (oneColumn) {
            // The walking order is the store's: added as they come.
            double s = sum;
            stop = cells.forEachInBox(pageStart, pageFirst, pageLast, [&](const Cell* in) {
                const int32_t kind = in->kind;
                s += in->value;
                if (kind != kKindEmpty) ++count;
                if (kind < 0 && errorsFail && !failed) failed = in;
            });
            if (failed) return failed->kind;
            sum = s;
        } else {
            present.clear();
            size_t rows = 0;
            int32_t lastRow = -1;
            stop = cells.forEachInBox(pageStart, pageFirst, pageLast, [&](const Cell* in) {
                // Coordinates lie far inside 32 bits (CellStore::kMaxCoordinate).
                const auto column = static_cast<int32_t>(in->address.column);
                const int32_t kind = in->kind;
                if (const auto row = static_cast<int32_t>(in->address.row); row != lastRow) {
                    lastRow = row;
                    ++rows;
                }
                present.push_back(Present{column, in->value});
                if (kind != kKindEmpty) ++count;
                if (kind < 0 && errorsFail && (!failed || column < failed->address.column)) failed = in;
            });
            if (failed) return failed->kind;
            sum = addByColumns(present, first.column, last.column, rows, sum);
        }
        const CellStore::Iterator next = cells.iteratorAt(stop);
        if (next == end) break;
        // Nothing on the pages before the next cell's.
        p = std::max<int64_t>(p + 1, (*next)->address.page);
    }
    return 0;
}

}  // namespace

int Machine::rangeFunction(int32_t kind, int32_t& position, Value& out) {
    CellAddress first, last;
    if (int s = readCorners(position, first, last); s < 0) return s;
    double sum = 0.0;
    int64_t count = 0;
    // Count tells how many cells hold anything, a failing one included; the sums fail with it.
    if (int s = sumPresent(book_.cells, first, last, sum, count, kind != kEntryCount); s < 0) return s;
    const int32_t resultKind = kKindNumber | kKindRangeDerived;
    switch (kind) {
    case kEntrySum: out = numberValue(sum, resultKind); break;
    case kEntryCount: out = numberValue(static_cast<double>(count), resultKind); break;
    default:
        if (count == 0) return kErrorDivideByZero;
        out = numberValue(sum / static_cast<double>(count), resultKind);
        break;
    }
    return 0;
}

bool Machine::simpleCondition(int32_t at, SimpleCondition& out) const {
    if (length_ - at < 4 || code_[at + 3].kind != kEntryEnd) return false;
    const int32_t comparison = code_[at + 2].kind;
    switch (comparison) {
    case kEntryGreater:
    case kEntryLess:
    case kEntryGreaterEqual:
    case kEntryLessEqual:
    case kEntryEqual:
    case kEntryNotEqual:
    case kEntryContains: break;
    default: return false;
    }
    const bool numberFirst = code_[at].kind == kEntryNumber;
    const CodeEntry& reference = code_[numberFirst ? at + 1 : at];
    const CodeEntry& number = code_[numberFirst ? at : at + 1];
    if (reference.kind != kEntryReference || number.kind != kEntryNumber) return false;
    if (reference.ref.flags & kRefRowFixed) return false;
    out =
        SimpleCondition{referenceAt(reference, delta_), reference.ref.flags, comparison, numberFirst, number.number()};
    return true;
}

// The walk of conditionByColumns over one column of the box, with what every column shares.
struct Machine::ConditionWalk {
    CellBook& book;
    CellStore::Position& near;
    const SimpleCondition& condition;
    const CellAddress& first;
    const CellAddress& last;
    double& sum;
    int64_t& count;
    int64_t rows = 0;
    Value number;
    bool emptyTruth = false;

    bool test(const Value& cell) const {
        return (condition.numberFirst ? compareForCondition(condition.comparison, number, cell)
                                      : compareForCondition(condition.comparison, cell, number)) != 0.0;
    }
    // As a reference reads a cell.
    Value valueOf(const Cell& in) const {
        const int32_t kind = in.kind;
        if (kind >= 0 && (kind & kKindString)) {
            const std::string_view text = book.cellText(in);
            return Value{kind, static_cast<int32_t>(text.size()), 0, 0.0, text.data()};
        }
        return Value{kind, 0, 0, in.value, nullptr};
    }
    // A cell that holds no text against a number: the comparison of the two numbers (no
    // contained text).
    uint8_t numeric(double x) const {
        const double k = condition.number;
        const double a = condition.numberFirst ? k : x, b = condition.numberFirst ? x : k;
        switch (condition.comparison) {
        case kEntryGreater: return a > b;
        case kEntryLess: return a < b;
        case kEntryGreaterEqual: return a >= b;
        case kEntryLessEqual: return a <= b;
        case kEntryEqual: return a == b;
        case kEntryNotEqual: return a != b;
        default: return 0;
        }
    }

    // The condition's cells lie in the rows of the values: one walk over both columns, each row
    // settled once its cells are read (the condition's first, as when each cell is tested in
    // turn). holdsFor(x) is a number cell's test, decided once for the walk.
    template <typename HoldsFor>
    int walkBeside(int32_t valueColumn, int32_t testColumn, int32_t page, HoldsFor holdsFor) {
        const CellAddress from{std::min(valueColumn, testColumn), first.row, page};
        const CellAddress to{std::max(valueColumn, testColumn), last.row, from.page};
        int64_t row = -1, settledRows = 0, holding = 0;
        bool holds = emptyTruth;
        const Cell* value = nullptr;
        int failed = 0;
        double s = sum;
        auto settle = [&] {
            if (row < 0 || failed) return;
            ++settledRows;
            if (!holds) return;
            ++holding;
            if (!value) return;
            if (value->kind < 0)
                failed = value->kind;
            else
                s += value->value;
        };
        const CellStore& cells = book.cells;
        CellStore::Position at = near;
        cells.findNear(from, at);
        near = cells.forEachInBox(at, from, to, [&](const Cell* in) {
            if (failed) return;
            const uint64_t key = CellStore::keyOf(in);
            const int64_t inRow = static_cast<int64_t>((key >> 21) & ((1u << 21) - 1));
            if (inRow != row) {
                settle();
                if (failed) return;
                row = inRow;
                holds = emptyTruth;
                value = nullptr;
            }
            const int32_t columnAt = static_cast<int32_t>(key & ((1u << 21) - 1));
            if (columnAt == testColumn) {
                const int32_t kind = in->kind;
                if (kind < 0) {
                    failed = kind;
                    return;
                }
                holds = (kind & kKindString) ? test(valueOf(*in)) : holdsFor(in->value);
            }
            if (columnAt == valueColumn) value = in;
        });
        settle();
        if (failed) return failed;
        sum = s;
        count += holding + (emptyTruth ? rows - settledRows : 0);
        return 0;
    }

    int besideValues(int32_t valueColumn, int32_t testColumn, int32_t page) {
        const double k = condition.number;
        // x against the number, the operands turned round where the number comes first (the
        // same for every number, NaN included).
        int32_t comparison = condition.comparison;
        if (condition.numberFirst) {
            switch (comparison) {
            case kEntryGreater: comparison = kEntryLess; break;
            case kEntryLess: comparison = kEntryGreater; break;
            case kEntryGreaterEqual: comparison = kEntryLessEqual; break;
            case kEntryLessEqual: comparison = kEntryGreaterEqual; break;
            default: break;
            }
        }
        switch (comparison) {
        case kEntryGreater: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x > k; });
        case kEntryLess: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x < k; });
        case kEntryGreaterEqual: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x >= k; });
        case kEntryLessEqual: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x <= k; });
        case kEntryEqual: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x == k; });
        case kEntryNotEqual: return walkBeside(valueColumn, testColumn, page, [k](double x) { return x != k; });
        default: return walkBeside(valueColumn, testColumn, page, [](double) { return false; });
        }
    }

    // The condition's cells elsewhere: their truths first, in one walk down their column, then
    // the values' column (with a value) in another. Returns the first failure in the walking
    // order, or 0 with sum and count taken on.
    int apart(bool withValue, int64_t c, int64_t column, int64_t page, int64_t p) {
        thread_local std::vector<uint8_t> truths;
        truths.assign(static_cast<size_t>(rows), emptyTruth ? 1 : 0);
        int64_t failedRow = rows;  // the first row whose condition fails, as its place in the box
        int failedKind = 0;
        markTruths(truths, column, page, failedRow, failedKind);
        if (withValue) {
            if (int failedValue = sumWhereTrue(truths, c, p, failedRow)) return failedValue;
        }
        if (failedRow < rows) return failedKind;
        for (uint8_t t : truths) count += t;
        return 0;
    }

    void markTruths(std::vector<uint8_t>& truths, int64_t column, int64_t page, int64_t& failedRow, int& failedKind) {
        constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        if (!(column >= lo && column <= hi && page >= lo && page <= hi)) return;
        const int64_t top = condition.cell.row;
        const CellAddress from{static_cast<int32_t>(column), static_cast<int32_t>(top), static_cast<int32_t>(page)};
        const CellAddress to{from.column, static_cast<int32_t>(std::min(hi, top + rows - 1)), from.page};
        const CellStore& cells = book.cells;
        CellStore::Position at = near;
        cells.findNear(from, at);
        near = cells.forEachInBox(at, from, to, [&](const Cell* in) {
            const int64_t i = int64_t{in->address.row} - top;
            const int32_t kind = in->kind;
            if (kind < 0) {
                if (i < failedRow) {
                    failedRow = i;
                    failedKind = kind;
                }
                return;
            }
            truths[static_cast<size_t>(i)] = (kind & kKindString) ? test(valueOf(*in)) : numeric(in->value);
        });
    }

    // The values of column c in the rows whose condition holds, up to the first failing one.
    int sumWhereTrue(const std::vector<uint8_t>& truths, int64_t c, int64_t p, int64_t failedRow) {
        int failedValue = 0;
        bool stopped = false;
        const CellAddress from{static_cast<int32_t>(c), first.row, static_cast<int32_t>(p)};
        const CellAddress to{from.column, last.row, from.page};
        const CellStore& cells = book.cells;
        CellStore::Position at = near;
        cells.findNear(from, at);
        double s = sum;
        near = cells.forEachInBox(at, from, to, [&](const Cell* in) {
            if (stopped) return;
            const int64_t i = int64_t{in->address.row} - first.row;
            if (i >= failedRow) {
                stopped = true;
                return;
            }
            if (!truths[static_cast<size_t>(i)]) return;
            if (in->kind < 0) {
                failedValue = in->kind;
                stopped = true;
                return;
            }
            s += in->value;
        });
        if (failedValue) return failedValue;
        sum = s;
        return 0;
    }
};

// The condition's cells of one column of the box are read in one walk down their column, and
// the box's cells in another: what testing each cell in turn gives, without a search for each.
// The first failing condition in the walking order, or the first failing cell the sum reads
// before it, ends the function with its error, as the test of each cell in turn would.
int Machine::conditionByColumns(bool withValue, const CellAddress& first, const CellAddress& last,
                                const SimpleCondition& condition, double& sum, int64_t& count) {
    ConditionWalk walk{book_,
                       near_,
                       condition,
                       first,
                       last,
                       sum,
                       count,
                       int64_t{last.row} - first.row + 1,
                       numberValue(condition.number)};
    // An absent cell reads as the shared default cell, and so does an address beyond any book.
    walk.emptyTruth = walk.test(walk.valueOf(book_.defaultCell));
    for (int64_t p = first.page; p <= last.page; ++p) {
        for (int64_t c = first.column; c <= last.column; ++c) {
            const int64_t column = condition.cell.column + ((condition.flags & kRefColumnFixed) ? 0 : c - first.column);
            const int64_t page = condition.cell.page + ((condition.flags & kRefPageFixed) ? 0 : p - first.page);
            const int64_t top = condition.cell.row;
            const bool beside =
                withValue && page == p && top == first.row && column >= 0 && column <= CellStore::kMaxCoordinate;
            const int status = beside ? walk.besideValues(static_cast<int32_t>(c), static_cast<int32_t>(column),
                                                          static_cast<int32_t>(p))
                                      : walk.apart(withValue, c, column, page, p);
            if (status) return status;
        }
    }
    return 0;
}

// The condition run for each cell of the box in turn (and the expression, or the cell's value,
// where it holds). Returns 0, or the status that ends the function.
int Machine::conditionCellByCell(int32_t kind, const CellAddress& first, const CellAddress& last,
                                 const ConditionSpots& spots, double& sum, int64_t& count, bool& found, Value& out) {
    Value v;
    for (int64_t p = first.page; p <= last.page && !found; ++p) {
        for (int64_t c = first.column; c <= last.column && !found; ++c) {
            for (int64_t r = first.row; r <= last.row; ++r) {
                if (!goOn()) return kEvaluationGaveWay;
                const Offset offset{static_cast<int32_t>(c - first.column), static_cast<int32_t>(r - first.row),
                                    static_cast<int32_t>(p - first.page)};
                int32_t at = spots.conditionAt;
                if (int s = argument(at, offset, v); s < 0) return s;
                if (v.number == 0.0) continue;
                if (spots.withValue) {
                    const Cell* cell = book_.cells.findNear(
                        CellAddress{static_cast<int32_t>(c), static_cast<int32_t>(r), static_cast<int32_t>(p)}, near_);
                    if (cell && cell->kind < 0) return cell->kind;
                    if (cell) sum += cell->value;
                } else if (spots.withExpression) {
                    at = spots.expressionAt;
                    if (int s = argument(at, offset, v); s < 0) return s;
                    if (kind == kEntryPickUp) {
                        out = v;
                        found = true;
                        break;
                    }
                    sum += v.number;
                }
                ++count;
            }
        }
    }
    return 0;
}

int Machine::conditionalFunction(int32_t kind, int32_t& position, Value& out) {
    CellAddress first, last;
    if (int s = readCorners(position, first, last); s < 0) return s;
    const bool withExpression = kind == kEntrySumIfCal || kind == kEntryAvgIfCal || kind == kEntryPickUp;
    const bool withValue = kind == kEntrySumIf || kind == kEntryAvgIf;
    const int32_t conditionAt = position;
    int32_t expressionAt = skipExpression(conditionAt);
    const int32_t after = withExpression ? skipExpression(expressionAt) : expressionAt;

    double sum = 0.0;
    int64_t count = 0;
    bool found = false;
    // Long columns tested against a number: a walk of each column instead of a search per cell.
    constexpr int64_t kMostRowsWalked = int64_t{1} << 22;
    SimpleCondition simple;
    bool tested = false;
    if ((withValue || kind == kEntryCountIf) && int64_t{last.row} - first.row < kMostRowsWalked && roomForCondition() &&
        simpleCondition(conditionAt, simple)) {
        if (int s = conditionByColumns(withValue, first, last, simple, sum, count); s < 0) return s;
        tested = true;
    }
    if (!tested) {
        const ConditionSpots spots{conditionAt, expressionAt, withValue, withExpression};
        if (int s = conditionCellByCell(kind, first, last, spots, sum, count, found, out); s != 0) return s;
    }
    position = after;
    if (kind == kEntryPickUp) {
        if (!found) out = numberValue(-1.0);
        return 0;
    }
    const int32_t resultKind = kKindNumber | kKindRangeDerived;
    switch (kind) {
    case kEntrySumIf:
    case kEntrySumIfCal: out = numberValue(sum, resultKind); break;
    case kEntryCountIf: out = numberValue(static_cast<double>(count), resultKind); break;
    default:
        if (count == 0) return kErrorDivideByZero;
        out = numberValue(sum / static_cast<double>(count), resultKind);
        break;
    }
    return 0;
}

int Machine::callFunction(int32_t kind, int32_t& position, const Offset& offset, Value& out) {
    Value a, b, c;
    PluginFunction plugin = nullptr;
    if (kind == kEntryPlugin) {
        if (position >= length_ || code_[position].kind != kEntryNumber) return kErrorGeneral;
        plugin = code_[position++].plugin();
        if (!isPluginFunction(plugin)) return kErrorGeneral;
    }
    if (int s = argument(position, offset, a); s < 0) return s;
    switch (kind) {
    case kEntryInt: out = numberValue(intFunction(a.number)); return 0;
    case kEntryRound: out = numberValue(roundFunction(a.number)); return 0;
    case kEntryAbs: out = numberValue(absFunction(a.number)); return 0;
    case kEntrySin: out = numberValue(std::sin(a.number)); return 0;
    case kEntryCos: out = numberValue(std::cos(a.number)); return 0;
    case kEntryTan: out = numberValue(std::tan(a.number)); return 0;
    case kEntryAsin: out = numberValue(std::asin(a.number)); return 0;
    case kEntryAcos: out = numberValue(std::acos(a.number)); return 0;
    case kEntryAtan: out = numberValue(std::atan(a.number)); return 0;
    default: break;
    }
    if (int s = argument(position, offset, b); s < 0) return s;
    switch (kind) {
    case kEntryLeft: out = leftString(a, b.number); return 0;
    case kEntryRight: out = rightString(a, b.number); return 0;
    case kEntryKbKai: out = numberValue(kbKai(a.number, b.number)); return 0;
    case kEntryKbUri: out = numberValue(kbUri(a.number, b.number)); return 0;
    case kEntryKbHaba: out = numberValue(kbHaba(a.number, b.number)); return 0;
    case kEntryPlugin: out = numberValue(plugin(a.number, b.number)); return 0;
    default: break;
    }
    if (int s = argument(position, offset, c); s < 0) return s;
    if (kind == kEntryMid) {
        out = midString(a, b.number, c.number);
        return 0;
    }
    // If: the chosen argument's number; a chosen text is passed on as it is.
    const Value& chosen = a.number != 0.0 ? b : c;
    out = isString(chosen) ? chosen : numberValue(chosen.number);
    return 0;
}

bool columnWindowSum(const Cell& cell, ColumnWindow& out) {
    const FormulaCode::Reading code = cell.code().readFor(cell.address);
    if (code.count != 4 || code.entries[0].kind != kEntrySum || code.entries[1].kind != kEntryReference ||
        code.entries[2].kind != kEntryReference || code.entries[3].kind != kEntryEnd)
        return false;
    const CellAddress a = referenceAt(code.entries[1], code.delta), b = referenceAt(code.entries[2], code.delta);
    if (a.column != b.column || a.page != b.page) return false;
    out = ColumnWindow{a.column, a.page, std::min(a.row, b.row), std::max(a.row, b.row)};
    return true;
}

namespace {

// K windows of one column summed in one walk over the rows they cover together. Each window's
// sum takes its own cells in the store's order, from +0, as a walk of that window alone would
// (a cell outside a window adds +0 to it, which changes no sum that started at +0); the sums
// are K chains of additions side by side instead of one after the other.
template <int K>
void sumWindows(const CellStore& cells, const ColumnWindow* w, double* sums, int* failures) {
    int32_t top = w[0].firstRow, bottom = w[0].lastRow;
    for (int k = 1; k < K; ++k) {
        top = std::min(top, w[k].firstRow);
        bottom = std::max(bottom, w[k].lastRow);
    }
    double s[K];
    uint64_t lo[K], span[K];  // a row r is in window k when r - lo[k] <= span[k], as unsigned
    const Cell* failed[K];
    for (int k = 0; k < K; ++k) {
        s[k] = 0.0;
        lo[k] = static_cast<uint64_t>(int64_t{w[k].firstRow});
        span[k] = static_cast<uint64_t>(int64_t{w[k].lastRow} - w[k].firstRow);
        failed[k] = nullptr;
    }
    thread_local CellStore::Position at;
    const CellAddress first{w[0].column, top, w[0].page}, last{w[0].column, bottom, w[0].page};
    cells.findNear(first, at);
    cells.forEachInBox(at, first, last, [&](const Cell* in) {
        const uint64_t row = static_cast<uint64_t>(int64_t{in->address.row});
        const double v = in->value;
        for (int k = 0; k < K; ++k) s[k] += row - lo[k] <= span[k] ? v : 0.0;
        if (in->kind < 0) [[unlikely]]
            for (int k = 0; k < K; ++k)
                if (row - lo[k] <= span[k] && !failed[k]) failed[k] = in;
    });
    for (int k = 0; k < K; ++k) {
        sums[k] = s[k];
        failures[k] = failed[k] ? failed[k]->kind : 0;
    }
}

}  // namespace

void sumColumnWindows(const CellStore& cells, const ColumnWindow* windows, int count, int* statuses, Value* values) {
    double sums[kWindowsTogether];
    int failures[kWindowsTogether];
    switch (count) {
    case 1: sumWindows<1>(cells, windows, sums, failures); break;
    case 2: sumWindows<2>(cells, windows, sums, failures); break;
    case 3: sumWindows<3>(cells, windows, sums, failures); break;
    case 4: sumWindows<4>(cells, windows, sums, failures); break;
    case 5: sumWindows<5>(cells, windows, sums, failures); break;
    case 6: sumWindows<6>(cells, windows, sums, failures); break;
    case 7: sumWindows<7>(cells, windows, sums, failures); break;
    default: sumWindows<kWindowsTogether>(cells, windows, sums, failures); break;
    }
    for (int k = 0; k < count; ++k) {
        // As Machine::run leaves a Sum that is the whole formula: its value, or its first error.
        statuses[k] = failures[k] < 0 ? failures[k] : 1;
        values[k] = numberValue(sums[k], kKindNumber | kKindRangeDerived);
    }
}

}  // namespace formula
