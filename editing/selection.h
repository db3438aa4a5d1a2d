#pragma once
// CellRange and Selection, the cells an editing command works on.
#include <algorithm>

#include "model/cell_address.h"

class BookDocument;
class UserInterface;

// A box of cells, first <= last in each of column, row and page.
struct CellRange {
    CellAddress first{1, 1, 1};
    CellAddress last{1, 1, 1};

    CellRange() = default;
    // The box between two corners given in any order.
    CellRange(const CellAddress& a, const CellAddress& b)
        : first{std::min(a.column, b.column), std::min(a.row, b.row), std::min(a.page, b.page)},
          last{std::max(a.column, b.column), std::max(a.row, b.row), std::max(a.page, b.page)} {}

    int columns() const { return last.column - first.column + 1; }
    int rows() const { return last.row - first.row + 1; }
    int pages() const { return last.page - first.page + 1; }
    bool singleCell() const { return first.column == last.column && first.row == last.row; }
    bool contains(const CellAddress& a) const {
        return a.column >= first.column && a.column <= last.column && a.row >= first.row && a.row <= last.row &&
               a.page >= first.page && a.page <= last.page;
    }
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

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
