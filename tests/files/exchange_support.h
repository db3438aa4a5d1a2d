#pragma once
// Books for the exchange tests: cells entered as a user types them, calculated.
#include <sstream>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"
#include "tests/files/file_test_support.h"

namespace exchangetest {

// Enters a UTF-8 text into a cell as typing it does, without waiting for the calculation.
inline void enter(BookDocument& doc, const CellAddress& a, const std::string& utf8) {
    int position = 0;
    setCellText(doc.book, *doc.book.getCell(a, true), sjis(utf8), position, kInputReplace, 1);
}

// What a window does with a book it shows: every cell entered again, calculated.
inline void calculate(BookDocument& doc) {
    reenterEveryCell(doc.book);
    waitUntilIdle(doc.book);
}

inline std::string written(const BookDocument& doc, const std::string& name) {
    std::ostringstream out;
    EXPECT_TRUE(doc.write(out, name));
    return out.str();
}

inline ForeignReadResult readBack(BookDocument& doc, const std::string& bytes, ForeignFormat format,
                                  std::vector<CachedValue>* cached = nullptr) {
    std::istringstream in(bytes);
    return readForeignBook(doc, in, format, cached);
}

}  // namespace exchangetest
