#pragma once
// CellRange, a box of cells: what an entry fills, a selection spans and an editing command works on.
#include <algorithm>

#include "model/cell_address.h"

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
