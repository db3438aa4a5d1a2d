#pragma once
// SizeTable, the column widths and row heights of a book.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Column widths and row heights per page, stored (unscaled, pixels at zoom 100) only where they
// differ from the defaults; lookups scale by the zoom.
class SizeTable {
public:
    struct Entry {
        int32_t column = 0;  // -1 for a row-height entry
        int32_t row = 0;     // -1 for a column-width entry
        int32_t page = 0;
        int32_t size = 0;
    };

    // A new document's table: the row-number column (column 0 of page 0) is 50 wide.
    SizeTable();

    int zoom = 100;
    Entry defaultRowHeight{-1, 0, 0, 24};
    Entry defaultColumnWidth{0, -1, 0, 80};

    int rowHeight(int row, int page) const;
    int columnWidth(int column, int page) const;
    // Unscaled sizes (what the file stores).
    int storedRowHeight(int row, int page) const;
    int storedColumnWidth(int column, int page) const;
    void setRowHeight(int row, int page, int height);
    void setColumnWidth(int column, int page, int width);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& mutableEntries() { return entries_; }
    // Drops every entry (a file being read replaces the table).
    void clear() { entries_.clear(); }

private:
    // (found, position) by page, row, column.
    std::pair<bool, size_t> locate(int column, int row, int page) const;
    Entry& findOrCreate(int column, int row, int page);
    std::vector<Entry> entries_;
};
