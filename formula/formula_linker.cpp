// The link step of a compiled formula: the cell takes its code, and the cells and ranges it reads
// are tied into the book (created where absent). compileFormula is the compiler and this together.
#include <vector>

#include "book/cell_book.h"
#include "book/settings.h"
#include "formula/address_text.h"
#include "formula/compiler_scan.h"
#include "formula/formula_compiler.h"

void linkFormula(CellBook& book, Cell& cell, CompiledFormula& compiled) {
    // The recalculation thread may be reading this cell's code and the link lists.
    CellBook::EditLock lock(book);
    cell.setCode(std::move(compiled.code));
    for (const CellAddress& a : compiled.links) {
        Cell* read = book.getCell(a, true);
        // The two lists mirror each other, so the cell's own short list decides for both; searching
        // the read cell's list would make a book of many formulas reading one cell quadratic.
        if (cell.precedents.addUnique(read)) read->dependents.push_back(&cell);
    }
    if (compiled.ranges.empty()) return;
    for (RangeReference& r : compiled.ranges) r.owner = &cell;
    if (book.rangeRefs.ownsAny(&cell)) {  // records the caller kept: merge with them one by one
        for (const RangeReference& r : compiled.ranges) addRangeReference(book, cell, r);
        return;
    }
    // Merged among themselves first, so the book's list takes each record once.
    thread_local std::vector<RangeReference> merged;
    merged.clear();
    for (const RangeReference& r : compiled.ranges) {
        int at = formula_scan::mergeRangeReference(merged.data(), static_cast<int>(merged.size()), r);
        if (at < 0) continue;
        if (at == static_cast<int>(merged.size())) merged.push_back(r);
        else merged[at] = r;
    }
    for (const RangeReference& r : merged) book.rangeRefs.append(r);
}

int compileFormula(CellBook& book, Cell& cell, std::string& text, int& errorPosition) {
    thread_local CompiledFormula compiled;
    const int r = compileFormulaText(text, cell.address, tableSize(), compiled);
    CellBook::EditLock lock(book);
    cell.releaseCode();
    errorPosition = compiled.errorPosition;
    if (r == 0) linkFormula(book, cell, compiled);
    return r;
}
