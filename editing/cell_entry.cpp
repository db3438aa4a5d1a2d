// Cell input as one step of the undo history each, the document marked modified.
#include "editing/cell_entry.h"

#include "book/cell_input.h"
#include "editing/undo_history.h"
#include "model/cell_book.h"

// Turns one entry into one undo step: setCellText or fillRange runs in a block that holds the
// book's edit lock and an undo record, and the document is marked modified once both have ended.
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

int fillCells(BookDocument& document, std::string_view text, int& errorPosition, const CellRange& range, int flags) {
    CellBook& book = document.book;
    const int page = range.first.page;
    int result;
    {
        CellBook::EditLock lock(book);
        // Both corners take range.first's page, so the step covers one page. Being declared after
        // the lock, the record ends while the lock is still held.
        UndoRecord record(document, CellRange({range.first.column, range.first.row, page},
                                              {range.last.column, range.last.row, page}));
        result = fillRange(book, text, errorPosition, range, flags);
    }
    document.setModified();
    return result;
}
