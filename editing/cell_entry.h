#pragma once
// Cell input as the grid, the formula box and the tool enter it: one step of the history each.
#include <string_view>

#include "files/document.h"
#include "model/cell.h"
#include "model/cell_range.h"

// The text into the cell at address, or into every cell of the range (fillRange's range and
// flags). Each is one step of the document's history and marks the document modified: the one
// place an entry does so. The results are those of setCellText and fillRange.
int enterCellText(BookDocument& document, const CellAddress& address, std::string_view text, int& errorPosition);
int fillCells(BookDocument& document, std::string_view text, int& errorPosition, const CellRange& range, int flags);
