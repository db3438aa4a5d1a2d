#include <cstdio>

#include "book/cell_book.h"
#include "book/settings.h"

// Placeholder until the format parser lands: the plain "%f" display with trailing zeros removed.
std::string CellBook::formatNumber(const Cell& cell) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", cell.value);
    std::string t = buf;
    while (t.size() > 2 && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

std::string CellBook::groupDigits(const std::string& text) { return text; }
