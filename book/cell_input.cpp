#include "book/cell_input.h"

#include <cstdlib>

#include "book/cell_book.h"

// Placeholder until compilation and recalculation land: numbers and texts only.
int setCellText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, int, int) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    errorPosition = 0;
    cell.cycleMark = 0;
    if (text.size() > 1025) text = text.substr(0, 1025);
    cell.input = std::string(text);
    if (text.empty()) {
        cell.display.clear();
        cell.value = 0.0;
        cell.kind = 0;
        cell.textLength = 0;
        return 2;
    }
    char* end = nullptr;
    std::string t(text);
    double v = std::strtod(t.c_str(), &end);
    if (end && *end == '\0' && std::string("+-=0123456789").find(t[0]) != std::string::npos) {
        cell.kind = 1;
        cell.value = v;
        cell.display = book.formatNumber(cell);
        return 0;
    }
    cell.kind = 2;
    cell.value = 0.0;
    cell.textStart = t[0] == '\'' ? 1 : 0;
    cell.display = t.substr(cell.textStart);
    cell.textLength = static_cast<int>(cell.display.size());
    return 2;
}

int fillRange(CellBook&, std::string_view, int&, const int[6], int) { return 0; }

std::string normaliseFormula(std::string_view source, size_t) { return std::string(source); }
