// Cell input as one step of the undo history each, the document marked modified.
#include "editing/cell_entry.h"

#include <algorithm>

#include "book/cell_input.h"
#include "editing/undo_history.h"
#include "model/cell_book.h"

int enterCellText(BookDocument& document, const CellAddress& address, std::string_view text, int& errorPosition) {
    CellBook& book = document.book;
    int result;
    {
        CellBook::EditLock lock(book);
        UndoRecord record(document, CellRange(address, address));
        result = setCellText(book, *book.getCell(address, true), text, errorPosition, kInputReplace, true);
    }
    document.setModified();
    return result;
}

int fillCells(BookDocument& document, std::string_view text, int& errorPosition, const int range[6], int flags) {
    CellBook& book = document.book;
    const int page = std::min(range[2], range[5]);
    int result;
    {
        CellBook::EditLock lock(book);
        UndoRecord record(document, CellRange({range[0], range[1], page}, {range[3], range[4], page}));
        result = fillRange(book, text, errorPosition, range, flags);
    }
    document.setModified();
    return result;
}
