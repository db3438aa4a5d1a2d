#pragma once
// A full standard book (10 pages x 3000 rows x 26 columns): numbers, texts and formulas, given
// as inputs only, the way a file reader leaves them.
#include <memory>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/text_encoding.h"

namespace fullbook {

constexpr int kPages = 10, kRows = 3000, kColumns = 26;

inline std::unique_ptr<BookDocument> makeFullBook() {
    auto doc = std::make_unique<BookDocument>();
    const std::string label = sjis("品目");
    for (int p = 1; p <= kPages; ++p)
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                Cell* cell = doc->book.getCell(c, r, p, true);
                const std::string row = std::to_string(r);
                switch (c % 3) {
                case 0: cell->input = label + row; break;
                case 1: cell->input = std::to_string(r * 7 + c) + ".25"; break;
                default: cell->input = "=A" + row + "*" + std::to_string(c) + "+1"; break;
                }
                if (c == 2) cell->setBackColor(0xE0F0FF);
            }
    return doc;
}

// One page of the editing benchmarks, entered through cell input without recalculation: numbers
// in the left half of each row, formulas reading them in the right half.
inline void fillEditingPage(BookDocument& doc, int page) {
    auto enter = [&doc](const CellAddress& a, const std::string& text) {
        int errorPosition = 0;
        setCellText(doc.book, *doc.book.getCell(a, true), text, errorPosition, kInputReplace, 0);
    };
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= 13; ++column) enter({column, row, page}, std::to_string(row * column));
        for (int column = 14; column <= kColumns; ++column)
            enter({column, row, page}, "=A" + std::to_string(row) + "+" + std::string(1, char('A' + column - 14)) +
                                           std::to_string(row) + "*2");
    }
}

}  // namespace fullbook
