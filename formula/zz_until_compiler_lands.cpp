// Stand-ins for the compiler and the evaluator while they are being written: numbers only.
// Weak, so the real definitions replace them; this file goes once those are in.
#include <cstdlib>
#include <string>

#include "book/cell_book.h"
#include "book/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"

__attribute__((weak)) int compileFormula(CellBook&, Cell& cell, std::string& text, int& errorPosition) {
    const char* start = text.c_str() + (text[0] == '=' ? 1 : 0);
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start || *end != '\0') {
        errorPosition = 0;
        return -1;
    }
    cell.kind = 1;
    cell.value = v;
    return 0;
}

__attribute__((weak)) int evaluateFormula(CellBook&, Cell& cell) { return cell.kind; }

__attribute__((weak)) const std::string& errorText(int) {
    static const std::string text = sjis("ｴﾗ-");
    return text;
}
