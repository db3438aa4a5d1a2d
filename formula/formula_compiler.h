#pragma once
#include <string>

class CellBook;
class Cell;

// Compiles a formula text (blanks already removed, at most 1,025 bytes) into cell.code and
// records the cell's links. The text is normalised in place. Returns 0, or -1, -5, -6, -9 with
// errorPosition set to the byte offset where parsing stopped. The caller has released the
// cell's old code and links.
int compileFormula(CellBook& book, Cell& cell, std::string& text, int& errorPosition);
