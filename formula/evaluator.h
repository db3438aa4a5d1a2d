#pragma once
// The evaluator: runs a formula's code on a stack machine and stores the result into the cell.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/cell_address.h"
#include "model/code_entry.h"

class CellBook;
class Cell;

// Evaluates the whole of cell.code() and stores the result into the cell: kind and value, for a
// string textStart and textLength with its bytes (in the cell's own input for one of its
// literals, else kept by the book). An evaluation error, also one read from a cell in an error
// state, becomes the cell's kind (value keeps its last number, which nothing reads while the kind
// is an error). Returns the result kind, or the negative error code. A cell without code is left
// alone and its kind returned. The caller holds the book's mutex.
//
// onRecalcThread: the book's recalculation thread evaluates the cell it took last from the queue.
// Such an evaluation lets waiting readers of the book in as it goes, and gives way to a waiting
// edit (CellBook::recalcMayGoOn): then nothing is written, the cell waits at the head of the
// queue again, and kEvaluationGaveWay is returned.
int evaluateFormula(CellBook& book, Cell& cell, bool onRecalcThread = false);

// What evaluateFormula returns for an evaluation that gave way; never a cell's kind.
constexpr int kEvaluationGaveWay = -1000;

// The text a cell shows, made when asked so that it always follows the settings and the cell's
// format: the error's text, the number formatted, a string's bytes, empty for an empty cell.
// The caller holds the book's mutex.
std::string shownText(const CellBook& book, const Cell& cell);

// Nested evaluation: runs owner's code from position up to its first end entry (or the end of
// the code) with every reference that is not fixed displaced by offset, and stores the result
// into resultCell as evaluateFormula does. On success position is moved past that end entry. Returns the result kind or an error; with nothing computed resultCell is
// left alone and its kind returned.
int evaluate(CellBook& book, const Cell& owner, int32_t& position, Cell& resultCell, const CellAddress& offset);

// The bytes a string value designates: its source cell's input for a literal (kind bit 8), the
// source cell's text (CellBook::cellText) otherwise; valid until that cell's text changes. Empty
// for a value that is not a string.
std::string_view stringChars(const CellBook& book, const CodeEntry& value);

// The display text of an error code -1..-10 (code page 932); "ｴﾗ-" for any other negative code,
// empty for a code that is not an error.
const std::string& errorText(int code);
