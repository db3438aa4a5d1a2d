#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "book/cell_address.h"

class CellBook;
struct RangeReference;
class Cell;

// Reads one address at text[cursor]. Returns 0 and leaves cursor when there is none; otherwise
// the RefFlags (bit 0 set), moves cursor past it and upper-cases its column letters in text.
int parseCellAddress(std::string& text, size_t& cursor, int defaultPage, CellAddress& address);

// Reads address ":" address; the corners as written. Moves cursor only on success.
bool parseRange(std::string& text, size_t& cursor, int defaultPage, CellAddress& first, CellAddress& second,
                int* firstFlags = nullptr, int* secondFlags = nullptr);

// The text of an address as formulas write it; empty when it lies outside the table.
std::string formatCellAddress(const CellAddress& address, int flags, int currentPage);
// "A".."ZZ" for 1..702; empty outside.
std::string columnLetters(int column);

// A copy of a formula text with every address part that is not fixed moved by the offsets;
// with a threshold only the parts at or beyond its coordinates move.
std::string shiftFormulaText(std::string_view text, int dColumn, int dRow, int dPage, int parsePage,
                             int targetPage, const CellAddress* threshold = nullptr);

// Registers (or merges) a range read by cell's formula.
void addRangeReference(CellBook& book, Cell& cell, const RangeReference& range);
