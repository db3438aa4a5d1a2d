#pragma once
// Formulas typed into cells of a book, compiled and evaluated as the recalculation would.
#include <gtest/gtest.h>

#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"

// What a formula must give: its kind and number, or its display text (UTF-8) when given.
struct Expect {
    const char* formula;
    int kind;
    double value;
    const char* display = nullptr;
};

class FormulaFixture : public ::testing::Test {
protected:
    Cell& at(const std::string& name) {
        // "B3" or "2!B3": enough for the tests' own addresses.
        std::string s(name);
        int page = 1;
        if (size_t bang = s.find('!'); bang != std::string::npos) {
            page = std::stoi(s.substr(0, bang));
            s = s.substr(bang + 1);
        }
        return *book.getCell(CellAddress{s[0] - 'A' + 1, std::stoi(s.substr(1)), page}, true);
    }
    // Enters a text into a cell and evaluates it, as the recalculation would; returns the kind.
    int put(const std::string& name, const std::string& utf8) {
        Cell& c = at(name);
        int position = 0;
        int r = setCellText(book, c, *utf8ToSjis(utf8), position, kInputReplace, 0);
        if (r < 0) return r;
        return recalculateCell(book, c);
    }
    CellBook book;
};
