#pragma once
// Compiling a formula text (formula/formula_compiler.cpp, no book involved) and linking the result
// into a book (formula/formula_linker.cpp); compileFormula does both.
#include <string>
#include <vector>

#include "model/cell_address.h"
#include "model/settings.h"
#include "model/code_entry.h"

class CellBook;
class Cell;

// What compiling a formula text yields, before anything is linked.
struct CompiledFormula {
    FormulaCode code;                    // empty after a failure
    std::vector<CellAddress> links;      // the single cells read, in order of appearance; never the owner
    std::vector<RangeReference> ranges;  // the ranges read, in order of appearance; owner null until linked
    int errorPosition = 0;               // after a failure, the byte offset where parsing stopped
    // After compileFormulaEntries, the entries in the compiling thread's buffer (good until its
    // next compile), while code stays empty.
    const CodeEntry* entries = nullptr;
    int32_t count = 0;
};

// Compiles a formula text (blanks already removed, at most 1,025 bytes; a NUL byte ends it) for the
// cell at owner in a table of the given size. The text is normalised in place (function names in
// their canonical capitals, column letters in upper case). Returns 0, or -1, -5, -6, -9 with
// errorPosition set and nothing in the code or the lists. Nesting deeper than 256 expressions
// (parentheses or function arguments) fails with -5 at the innermost opening, or -1 at the
// function name inside a call. The lists of out are reused; what they held is dropped.
int compileFormulaText(std::string& text, const CellAddress& owner, const TableSize& table, CompiledFormula& out);
// compileFormulaText without a code of its own: out.entries and out.count name the entries, so that
// a formula that can share the code of the cell above costs no block (linkFormula takes either).
int compileFormulaEntries(std::string& text, const CellAddress& owner, const TableSize& table, CompiledFormula& out);

// Gives cell the compiled code and records what it reads: each single cell (created where absent)
// as a precedent, each range as one of the book's range readers. Links and range records the cell
// still has are kept, and new ones join them without duplicates. compiled's code is taken; its
// ranges get cell as their owner.
void linkFormula(CellBook& book, Cell& cell, CompiledFormula& compiled);

// Compiles a formula text into cell.code() (for a table of tableSize()) and records the cell's
// links. Returns 0, or an error of compileFormulaText with errorPosition set.
//
// The caller has normally released the cell's old code and links; links and range records the
// cell still has are kept, and new ones join them without duplicates.
//
// A failed compile leaves the cell without code and the book's links as they were: it creates,
// links and registers nothing, so a cell handed over without links reads nothing until it gets
// new text.
int compileFormula(CellBook& book, Cell& cell, std::string& text, int& errorPosition);
