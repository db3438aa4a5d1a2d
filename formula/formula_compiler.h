#pragma once
#include <string>

class CellBook;
class Cell;

// Compiles a formula text (blanks already removed, at most 1,025 bytes; a NUL byte ends it) into
// cell.code and records the cell's links. The text is normalised in place (function names in
// their canonical capitals, column letters in upper case). Returns 0, or -1, -5, -6, -9 with
// errorPosition set to the byte offset where parsing stopped.
//
// The caller has normally released the cell's old code and links; links and range records the
// cell still has are kept, and new ones join them without duplicates.
//
// A failed compile leaves the cell without code (code null, codeLength 0) and the book's links as
// they were: it creates, links and registers nothing, so a cell handed over without links reads
// nothing until it gets new text. Nesting deeper than 256 expressions (parentheses or function
// arguments) fails with -5 at the innermost opening, or -1 at the function name inside a call.
int compileFormula(CellBook& book, Cell& cell, std::string& text, int& errorPosition);
