#pragma once
// CellAddress, a cell's column, row and page, and their order.
#include <compare>
#include <cstdint>

// A cell's place in a book. Ordered by page, then row, then column: the order of the cell store,
// of the native file and of a full recalculation.
struct CellAddress {
    int32_t column = 0;
    int32_t row = 0;
    int32_t page = 0;

    friend bool operator==(const CellAddress&, const CellAddress&) = default;
    friend std::strong_ordering operator<=>(const CellAddress& a, const CellAddress& b) {
        if (auto c = a.page <=> b.page; c != 0) return c;
        if (auto c = a.row <=> b.row; c != 0) return c;
        return a.column <=> b.column;
    }
};
