// The link step of a compiled formula: the cell takes its code, and the cells and ranges it reads
// are tied into the book (created where absent). compileFormula is the compiler and this together.
#include <algorithm>
#include <vector>

#include "model/cell_book.h"
#include "model/settings.h"
#include "formula/address_text.h"
#include "formula/compiler_scan.h"
#include "formula/formula_compiler.h"

namespace {

// Whether mine, compiled for the cell at owner, reads exactly what theirs reads when run for that
// cell: the same entries, each reference moved by the same distance in its free coordinates. A
// text's entry names its own cell, so code with texts is never shared.
bool sameRelativeForm(const CodeEntry* mine, int32_t count, const FormulaCode& theirs, const CellAddress& owner) {
    if (count != theirs.size() || !theirs.anchored()) return false;
    const CellAddress delta = theirs.delta(owner);
    for (int32_t i = 0; i < count; ++i) {
        const CodeEntry& a = mine[i];
        const CodeEntry& b = theirs[i];
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case kEntryString: return false;
        case kEntryNumber:
            if (a.words[0] != b.words[0] || a.words[1] != b.words[1]) return false;
            break;
        case kEntryReference: {
            if (a.ref.flags != b.ref.flags) return false;
            const int32_t flags = a.ref.flags;
            auto same = [](int32_t mineAt, int32_t theirsAt, int32_t by, bool fixed) {
                return int64_t{mineAt} == int64_t{theirsAt} + (fixed ? 0 : by);
            };
            if (!same(a.ref.address.column, b.ref.address.column, delta.column, flags & kRefColumnFixed) ||
                !same(a.ref.address.row, b.ref.address.row, delta.row, flags & kRefRowFixed) ||
                !same(a.ref.address.page, b.ref.address.page, delta.page, flags & kRefPageFixed))
                return false;
            break;
        }
        default: break;  // the other entries carry nothing but their kind
        }
    }
    return true;
}

}  // namespace

void linkFormula(CellBook& book, Cell& cell, CompiledFormula& compiled) {
    // The recalculation thread may be reading this cell's code and the link lists.
    CellBook::EditLock lock(book);
    const FormulaCode& own = compiled.code;
    const CodeEntry* entries = own.empty() ? compiled.entries : own.data();
    const int32_t count = own.empty() ? compiled.count : own.size();
    // A formula copied down a column has the form of the one above: one code serves them all.
    // Formulas entered in address order look up cells one after the other: start from the last.
    thread_local CellStore::Position aboveHint;
    const CellAddress at = cell.address;
    const Cell* above =
        at.row > 0 ? book.cells.findNear(CellAddress{at.column, at.row - 1, at.page}, aboveHint) : nullptr;
    if (above && !above->code().empty() && sameRelativeForm(entries, count, above->code(), cell.address)) {
        cell.setCode(above->code().share());
    } else {
        if (own.empty()) compiled.code = FormulaCode(entries, count);
        compiled.code.anchorAt(cell.address);
        cell.setCode(std::move(compiled.code));
    }
    // The k-th cell read by a formula lies next to the k-th read by the formula entered before it
    // (a row or a column of formulas of one form): each is looked up from there.
    constexpr size_t kLinkHints = 4;
    thread_local CellStore::Position linkHints[kLinkHints];
    size_t k = 0;
    for (const CellAddress& a : compiled.links) {
        Cell* read = book.cells.findNear(a, linkHints[std::min(k++, kLinkHints - 1)]);
        if (!read) read = book.getCell(a, true);
        // The two lists mirror each other, so the cell's own short list decides for both; searching
        // the read cell's list would make a book of many formulas reading one cell quadratic.
        if (cell.addPrecedent(read)) read->dependents().push_back(&cell);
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
        int slot = formula_scan::mergeRangeReference(merged.data(), static_cast<int>(merged.size()), r);
        if (slot < 0) continue;
        if (slot == static_cast<int>(merged.size()))
            merged.push_back(r);
        else
            merged[slot] = r;
    }
    for (const RangeReference& r : merged) book.rangeRefs.append(r);
}

int compileFormula(CellBook& book, Cell& cell, std::string& text, int& errorPosition) {
    thread_local CompiledFormula compiled;
    const int r = compileFormulaEntries(text, cell.address, tableSize(), compiled);
    CellBook::EditLock lock(book);
    cell.releaseCode();
    errorPosition = compiled.errorPosition;
    if (r == 0) linkFormula(book, cell, compiled);
    return r;
}
