#pragma once
#include <string>
#include <string_view>

class CellBook;
class Cell;

enum CellInputMode { kInputReplace = 0, kInputReload = 4 };

// Puts a text into a cell: empty, plain text, or a number or formula to compile; queues the
// recalculation when recalc is nonzero. Returns 2 (text or emptied), a negative error code
// (errorPosition set), -7 for a cell inside a reference cycle, or the compile/evaluation result.
int setCellText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, int mode, int recalc);

// One text into every cell of the range (column, row, page, column, row, page) on its first page.
int fillRange(CellBook& book, std::string_view text, int& errorPosition, const int range[6], int flags);

// Drops blanks outside double quotes (see setCellText); at most capacity bytes.
std::string normaliseFormula(std::string_view source, size_t capacity);
