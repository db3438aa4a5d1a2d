#pragma once
// Filling a range from its first row or column, with a series of numbers, or onto other pages.
#include <optional>

#include "editing/selection.h"

// Down (right): the first row (column) of the range copied through its other rows (columns) on
// each of its pages, as a paste of it would: formulas moved by the distance, and every look of
// the cells (colours, font, ruled lines, number format, alignment, digit grouping) with them.
// False, changing nothing, when the range has a single row (column) or lies outside the table.
bool fillDown(BookDocument& document, const CellRange& range);
bool fillRight(BookDocument& document, const CellRange& range);

// A series down each column of the range (along each row when the range is one row), on each of
// its pages: from the number in the first cell, stepping by step, or by the difference of the
// first two cells when step is not given (by 1 when the second is not a number). With stop, the
// cells whose value would pass it are left as they are. A column whose first cell holds no number
// is left. The numbers replace the cells' inputs; their looks stay. False when nothing changed.
bool fillSeries(BookDocument& document, const CellRange& range, std::optional<double> step = std::nullopt,
                std::optional<double> stop = std::nullopt);

// The cells of the range's first page copied to the same place on the pages firstPage..lastPage
// (the source page itself left out), as a paste onto each page would: addresses of other pages
// move with the page, a "$" page stays. False when no such page lies in the table.
bool fillPages(BookDocument& document, const CellRange& range, int firstPage, int lastPage);
