#pragma once
// Cell input: a text into a cell (text, number or formula, compiled and queued for the
// recalculation), one text into a range, the whole book entered again after a read.
#include <string>
#include <string_view>

#include "model/cell_range.h"
#include "model/code_entry.h"
#include "model/host.h"

class CellBook;
class Cell;

// What setCellText does with what the cell held. kInputReplace: an input of the user (or of an
// edit) waits for the recalculation in flight, and the cell's old links go. kInputReload: a cell
// read from a file and entered again; its text is its own, so nothing is waited for or unlinked.
enum CellInputMode { kInputReplace, kInputReload };

// setCellText's result for a text or an emptied cell (a number or a formula gives its kind).
constexpr int kInputTextResult = kKindString;

// fillRange's flags: kFillDelete for the Delete key's emptying, with kFillResetColours (Ctrl) the
// cells' colours go as well.
enum FillFlags { kFillResetColours = 1, kFillDelete = 2 };

// The longest input a cell keeps, in bytes.
constexpr size_t kMaxInputLength = 1025;

// Puts a text into a cell: empty, plain text, or a number or formula to compile; queues the
// recalculation when recalc is set. Returns kInputTextResult (text or emptied), a negative error
// code (errorPosition set), kErrorCycle for a cell inside a reference cycle, or the
// compile/evaluation result.
// A text longer than kMaxInputLength bytes is cut (never inside a double-byte character);
// carriage returns and line feeds become blanks, as a cell holds one line.
int setCellText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, CellInputMode mode, bool recalc);

// One text into every cell of the range on its first page.
// An empty text empties existing cells only (flags holding kFillDelete and kFillResetColours also
// reset their colours).
// Returns the result of the last setCellText, or 0 when none was made.
int fillRange(CellBook& book, std::string_view text, int& errorPosition, const CellRange& range, int flags);

// Enters every cell of the book again in cell order (kInputReload), as the first showing of a book does
// so that formulas read from a file are compiled and evaluated, then queues the recalculation of
// all of them at once, in the order and with the cycle marks a request after each would give.
// Holds the book's lock throughout, so the recalculation thread starts on a complete queue.
void reenterEveryCell(CellBook& book, ProgressSink* progress = nullptr);
// The number of cells above which reenterEveryCell does the text work and the compile of its
// cells on worker threads (when the process may run on more than one core) and links and stores
// them in cell order; returns the one it replaces. Tests lower it to enter small books both ways;
// 0 also takes the workers on one core.
int32_t setParallelEntryThreshold(int32_t cells);

// Drops blanks outside double quotes, keeping double-byte characters whole; a text beginning
// with an apostrophe or a double-byte character is copied unchanged. The result holds at most
// capacity - 1 bytes (the room of a buffer of capacity bytes with its terminator).
std::string normaliseFormula(std::string_view source, size_t capacity);
// The position in source of the byte at position in its normalised form (an error position of
// the compiler, told back to the user in the text as typed); source's length past the end.
size_t sourcePosition(std::string_view source, size_t position);
