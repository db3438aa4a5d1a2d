#pragma once
// Selection, the cells an editing command works on.
#include "model/cell_address.h"
#include "model/cell_range.h"

class BookDocument;
class UserInterface;

// What the editing commands act on: a document and the selection of the view (or command) that
// gives the command. The cursor is the active cell; the anchor the fixed corner of the selection.
// The commands of one page (copy, paste, clipboard text, row and column sizes) use the first page
// of the selection, which is the page shown.
struct Selection {
    BookDocument& document;
    CellAddress cursor;
    CellAddress anchor;

    Selection(BookDocument& d, const CellAddress& c) : document(d), cursor(c), anchor(c) {}
    Selection(BookDocument& d, const CellAddress& c, const CellAddress& a) : document(d), cursor(c), anchor(a) {}
    Selection(BookDocument& d, const CellRange& r) : document(d), cursor(r.first), anchor(r.last) {}

    CellRange range() const { return CellRange(cursor, anchor); }
    int page() const { return range().first.page; }
};
