#pragma once
// Sorting the rows (or columns) of a range by the values of up to three of its columns (rows).
#include <vector>

#include "editing/selection.h"

// One key: the column (when sorting rows) or the row (when sorting columns) whose values order
// the lines, as a coordinate of the table, and the direction.
struct SortKey {
    int line = 1;
    bool descending = false;
};

struct SortSpec {
    static constexpr int kMaxKeys = 3;
    std::vector<SortKey> keys;  // the first decides, the next ones break its ties
    bool heading = false;       // the range's first row (column) stays where it is
    bool columns = false;       // sort the columns left to right by rows, not the rows
};

enum class SortOutcome {
    kSorted,    // the lines moved: one step of the history
    kInOrder,   // they were in order already: nothing changed
    kBadKeys,   // no key, more than kMaxKeys, or a key outside the range
    kBadRange,  // no part of the range lies in the table
};

// Sorts the lines of every page of the range by the keys: numbers before texts (texts by their
// code page 932 bytes), error values after them, empty cells last whatever the direction, and
// lines with equal keys in the order they had. Each line takes everything its cells hold; a
// formula that moves keeps what it reads: its references to cells of the range follow them to
// where they go (a range only when all of it moves by one distance), the others stay. Formulas
// outside the range keep their addresses. Waits for the recalculation to finish first (call it
// without holding the book's mutex); the recalculation it starts is queued.
SortOutcome sortCells(BookDocument& document, const CellRange& range, const SortSpec& spec);
