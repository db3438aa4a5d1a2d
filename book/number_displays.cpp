// Formatting every number's display text of a book again.
#include "book/number_displays.h"

#include "book/cell_book.h"

void refreshNumberDisplays(CellBook& book) {
    CellBook::EditLock lock(book);
    for (Cell* c : book.cells)
        if (c->isNumeric()) c->display = book.formatNumber(*c);
}
