// The selection's sum: a walk through the rows of a box, resumable after any row.
#include "editing/selection_sum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/cell_book.h"
#include "model/settings.h"
#include "editing/texts.h"

// Adds up the numeric cells of a box in slices. start clips the box and sets the place to its
// first row; each step takes up the sum at the page and row the last one reached, under a lock
// held for that step alone. summarize drives the steps to the end in one call, and summaryText
// turns the result into a line of text.
void SelectionSummer::start(const CellRange& range) {
    const TableSize& t = tableSize();
    range_.first = {std::max(range.first.column, 1), std::max(range.first.row, 1), std::max(range.first.page, 1)};
    range_.last = {std::min(range.last.column, t.columns), std::min(range.last.row, t.rows),
                   std::min(range.last.page, t.pages)};
    page_ = range_.first.page;
    row_ = range_.first.row;
    summary_ = {};
    compensation_ = 0.0;
    // A box wholly outside the table turns inside out when clipped (columns 120 to 130 of 100
    // become 120 to 100): it is done at once, with sum 0.
    done_ = range_.first.column > range_.last.column || range_.first.row > range_.last.row ||
            range_.first.page > range_.last.page;
}

bool SelectionSummer::step(CellBook& book, int budget) {
    if (done_) return true;
    CellBook::EditLock lock(book);
    const CellStore& cells = book.cells;
    int spent = 0;
    // The budget is looked at between rows only, so a step may overrun it by one row's cells, but
    // no row is left half summed.
    while (spent < budget) {
        // An empty row costs one too, or a box without cells would be walked in one step.
        ++spent;
        for (auto it = cells.lowerBound({range_.first.column, row_, page_}); it != cells.end(); ++it) {
            const Cell* c = *it;
            if (c->address.page != page_ || c->address.row != row_ || c->address.column > range_.last.column) break;
            ++spent;
            if (!c->isNumeric()) continue;
            // Kahan's summation: a column of many small amounts keeps its cents.
            const double y = c->value - compensation_;
            const double t = summary_.sum + y;
            // Must come before the sum is overwritten. At 1e16, adding 1 leaves 1e16 and a
            // compensation of -1; the next 1 then goes in as 2.
            compensation_ = (t - summary_.sum) - y;
            summary_.sum = t;
            ++summary_.numbers;
        }
        if (++row_ > range_.last.row) {
            row_ = range_.first.row;
            if (++page_ > range_.last.page) {
                done_ = true;
                break;
            }
        }
    }
    return done_;
}

SelectionSummary summarize(CellBook& book, const CellRange& range) {
    SelectionSummer summer;
    summer.start(range);
    while (!summer.step(book)) {}
    return summer.summary();
}

namespace {
// Negative zero compares equal to 0.0 and so prints as 0, not -0.
std::string number(double value) {
    char text[40];
    // Fifteen digits, as many as a double holds for sure: 0.1 + 0.2 shows 0.3.
    std::snprintf(text, sizeof text, "%.15g", value == 0.0 ? 0.0 : value);
    return text;
}
}  // namespace

std::string summaryText(const SelectionSummary& summary) {
    std::string out;
    out += texts::selectionSum() + ": " + number(summary.sum) + "  ";
    if (summary.numbers > 0) out += texts::selectionAverage() + ": " + number(summary.average()) + "  ";
    out += texts::selectionCount() + ": " + std::to_string(summary.numbers);
    return out;
}
