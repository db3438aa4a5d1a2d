// SizeTable: the stored column widths and row heights, looked up and scaled by the zoom.
#include "model/size_table.h"

#include <algorithm>
#include <tuple>

namespace {
// Page first, then row, then column: this is the sort order of entries_, and lookup and insertion
// both depend on it.
auto key(int column, int row, int page) { return std::make_tuple(page, row, column); }
}  // namespace

SizeTable::SizeTable() { setColumnWidth(0, 0, 50); }

// Binary search for the first entry whose key is not below the wanted one. Without a match, the
// position is where an insertion keeps the order, and it may equal the size of entries_.
std::pair<bool, size_t> SizeTable::locate(int column, int row, int page) const {
    auto k = key(column, row, page);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), k,
                               [](const Entry& e, const auto& k2) { return key(e.column, e.row, e.page) < k2; });
    bool found = it != entries_.end() && key(it->column, it->row, it->page) == k;
    return {found, static_cast<size_t>(it - entries_.begin())};
}

// The reference holds only until the next insertion, which may move the vector's storage.
SizeTable::Entry& SizeTable::findOrCreate(int column, int row, int page) {
    auto [found, pos] = locate(column, row, page);
    if (!found) entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), Entry{column, row, page, 0});
    return entries_[pos];
}

int SizeTable::storedRowHeight(int row, int page) const {
    auto [found, pos] = locate(-1, row, page);
    return found ? entries_[pos].size : defaultRowHeight.size;
}

int SizeTable::storedColumnWidth(int column, int page) const {
    auto [found, pos] = locate(column, -1, page);
    return found ? entries_[pos].size : defaultColumnWidth.size;
}

// The product is formed before the division, which truncates: 24 at zoom 75 gives 18, and 25 at
// zoom 75 gives 18 as well.
int SizeTable::rowHeight(int row, int page) const { return storedRowHeight(row, page) * zoom / 100; }
int SizeTable::columnWidth(int column, int page) const { return storedColumnWidth(column, page) * zoom / 100; }

void SizeTable::setRowHeight(int row, int page, int height) { findOrCreate(-1, row, page).size = height; }
void SizeTable::setColumnWidth(int column, int page, int width) { findOrCreate(column, -1, page).size = width; }
