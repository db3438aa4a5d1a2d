#pragma once
#include <string>
#include <string_view>

class CellBook;
class Cell;

enum CellInputMode { kInputReplace = 0, kInputReload = 4 };

// The longest input a cell keeps, in bytes.
constexpr size_t kMaxInputLength = 1025;

// Puts a text into a cell: empty, plain text, or a number or formula to compile; queues the
// recalculation when recalc is nonzero. Returns 2 (text or emptied), a negative error code
// (errorPosition set), -7 for a cell inside a reference cycle, or the compile/evaluation result.
// A text longer than kMaxInputLength bytes is cut (never inside a double-byte character);
// carriage returns and line feeds become blanks, as a cell holds one line.
int setCellText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, int mode, int recalc);

// One text into every cell of the range (column, row, page, column, row, page) on its first page.
// An empty text empties existing cells only (flags with bits 0 and 1 also reset their colours).
// Returns the result of the last setCellText, or 0 when none was made.
int fillRange(CellBook& book, std::string_view text, int& errorPosition, const int range[6], int flags);

// Enters every cell of the book again in cell order (mode 4), as the first showing of a book does
// so that formulas read from a file are compiled and evaluated, then queues the recalculation of
// all of them at once, in the order and with the cycle marks a request after each would give.
// Holds the book's lock throughout, so the recalculation thread starts on a complete queue.
void reenterEveryCell(CellBook& book);

// Drops blanks outside double quotes, keeping double-byte characters whole; a text beginning
// with an apostrophe or a double-byte character is copied unchanged. The result holds at most
// capacity - 1 bytes (the room of a buffer of capacity bytes with its terminator).
std::string normaliseFormula(std::string_view source, size_t capacity);
// The position in source of the byte at position in its normalised form (an error position of
// the compiler, told back to the user in the text as typed); source's length past the end.
size_t sourcePosition(std::string_view source, size_t position);
