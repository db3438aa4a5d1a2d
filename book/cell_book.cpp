/*
 * Looks up or creates cells through one search of the store, unlinks a cell before destroying it,
 * and finds the used extent by walking all cells.
 */
#include "book/cell_book.h"

#include <algorithm>

#include "book/host.h"
#include "book/settings.h"
#include "book/texts.h"
#include "book/size_table.h"

CellBook::CellBook() : zoom(settings().zoom) {}

CellBook::~CellBook() { cells.clear(); }

Cell* CellBook::getCell(const CellAddress& address, bool create) {
    CellStore::Located l = cells.locate(address);
    if (l.found) return cells.at(l.position);
    if (!create) return &defaultCell;
    try {
        // The failed search already gave the place to insert at, so the store must not change in
        // between.
        return cells.insertNew(address, l.position);
    } catch (const std::bad_alloc&) {
        // The operation cannot complete; the book stays as it was and the caller's operation is
        // abandoned by the exception.
        userInterface().showMessage(texts::memoryFull());
        throw;
    }
}

void CellBook::removeCellAt(CellStore::Position position) {
    Cell* cell = cells.at(position);
    // The cells it reads point back to it; those pointers would dangle after the destruction
    // below.
    for (Cell* p : cell->precedents) p->dependents.remove(cell);
    rangeRefs.removeOwnedBy(cell);
    for (Cell* d : cell->dependents) d->precedents.clear();
    cells.destroyAt(position);
}

CellAddress CellBook::usedExtent() const {
    // Each axis has its own maximum: cells at column 5, row 1 and column 2, row 9 give column 5,
    // row 9. An empty book gives 1, 1, 1.
    CellAddress e{1, 1, 1};
    for (Cell* c : cells) {
        e.column = std::max(e.column, c->address.column);
        e.row = std::max(e.row, c->address.row);
        e.page = std::max(e.page, c->address.page);
    }
    return e;
}

void CellBook::setZoom(int percent) {
    zoom = percent;
    if (sizeTable) sizeTable->zoom = percent;
}
