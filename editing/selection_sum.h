#pragma once
// The sum, average and count of the numbers in a selection, worked out a slice at a time.
#include <cstdint>
#include <string>

#include "editing/selection.h"

class CellBook;

struct SelectionSummary {
    double sum = 0.0;
    int64_t numbers = 0;  // the cells holding a number (typed or calculated)
    double average() const { return numbers ? sum / double(numbers) : 0.0; }
};

// Sums the numbers of a box (every page of it) in slices, so that a selection of whole columns of
// a full book never holds up the user interface: each step takes the book's lock for a bounded
// number of rows and cells.
class SelectionSummer {
public:
    // Begins again on the box (clipped to the table).
    void start(const CellRange& range);
    // Gives up the sum under way: done, with nothing summed.
    void stop() { *this = SelectionSummer(); }
    // Goes on through at most about budget rows and cells; true once the whole box is summed.
    bool step(CellBook& book, int budget = kDefaultBudget);
    bool done() const { return done_; }
    const CellRange& range() const { return range_; }
    const SelectionSummary& summary() const { return summary_; }

    static constexpr int kDefaultBudget = 20000;

private:
    CellRange range_;
    int page_ = 1;
    int row_ = 1;
    bool done_ = true;
    SelectionSummary summary_;
    double compensation_ = 0.0;  // what the running sum lost to rounding
};

// The whole box at once (for the command line and the tests).
SelectionSummary summarize(CellBook& book, const CellRange& range);

// "合計: 6  平均: 2  データの個数: 3" in code page 932; the average is left out with no number.
std::string summaryText(const SelectionSummary& summary);
