#pragma once
#include <string>

class CellBook;
class Cell;

// Evaluates cell.code and stores the result into the cell (kind, value, display, textStart,
// textLength). Returns the resulting kind (an error code when negative).
int evaluateFormula(CellBook& book, Cell& cell);

// The display text of an error code -1..-10 (code page 932).
const std::string& errorText(int code);
