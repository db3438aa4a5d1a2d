#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "book/cell_address.h"
#include "formula/code_entry.h"

class CellBook;
class Cell;

// Bits of a value's kind; a negative kind is an error code.
enum ValueKind : int32_t {
    kKindEmpty = 0,
    kKindNumber = 1,
    kKindString = 2,
    kKindRangeDerived = 4,
    kKindLiteral = 8,
};

// Error codes and the texts the cells show for them.
enum ErrorCode : int32_t {
    kErrorGeneral = -1,
    kErrorCharacter = -2,
    kErrorType = -3,
    kErrorDivideByZero = -4,
    kErrorSyntax = -5,
    kErrorFunctionName = -6,
    kErrorCycle = -7,
    kErrorMixedOperands = -8,
    kErrorRangeName = -9,
    kErrorNumberRange = -10,
};

// Evaluates the whole of cell.code and stores the result into the cell: kind and value, for a
// string textStart, textLength and display, for a number display = book.formatNumber(cell), for
// an empty result an empty display. An evaluation error, also one read from a cell in an error
// state, becomes the cell's kind and its text the display (value keeps its last number, which
// nothing reads while the kind is an error). Returns the result kind, or the negative error
// code. A cell without code is left alone and its kind returned. The caller holds the book's
// mutex.
int evaluateFormula(CellBook& book, Cell& cell);

// The same without building a number's display text (the caller formats it when it needs it).
int evaluateFormulaValue(CellBook& book, Cell& cell);

// Nested evaluation: runs owner's code from position up to its first end entry (or the end of
// the code) with every reference that is not fixed displaced by offset, and stores the result
// into resultCell as evaluateFormula does (no display for numbers). On success position is moved
// past that end entry. Returns the result kind or an error; with nothing computed resultCell is
// left alone and its kind returned.
int evaluate(CellBook& book, const Cell& owner, int32_t& position, Cell& resultCell, const CellAddress& offset);

// The bytes a string value designates: its source cell's input for a literal (kind bit 8), the
// source cell's display otherwise. Empty for a value that is not a string.
std::string_view stringChars(const CellBook& book, const CodeEntry& value);

// The display text of an error code -1..-10 (code page 932); "ｴﾗ-" for any other negative code,
// empty for a code that is not an error.
const std::string& errorText(int code);
