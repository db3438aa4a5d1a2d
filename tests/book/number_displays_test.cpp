// The shown texts of numbers follow a change of the standard format and grouping at once.
#include <gtest/gtest.h>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {

// settings() hands out one object shared by the whole program, so the fixture keeps a copy and
// puts it back for later tests.
class NumberDisplaysTest : public ::testing::Test {
protected:
    void SetUp() override { saved = settings(); }
    void TearDown() override {
        // Calculation has to finish first, so that it does not read the settings while they are
        // being assigned.
        waitUntilIdle(book);
        settings() = saved;
    }
    Cell& put(int column, int row, const std::string& text) {
        Cell* c = book.getCell(CellAddress{column, row, 1}, true);
        int errorPosition = 0;
        // The text is converted to Shift JIS before it is entered.
        setCellText(book, *c, sjis(text), errorPosition, kInputReplace, 1);
        waitUntilIdle(book);
        return *c;
    }
    Settings saved;
    CellBook book;
};

TEST_F(NumberDisplaysTest, NumbersTakeTheNewFormatAndGroupingTextsAndErrorsStay) {
    settings().digitGrouping = 1;
    settings().numberFormat = "%f";
    Cell& plain = put(1, 1, "=1234567.5");
    Cell& own = put(1, 2, "=2");
    own.setFormat("%.3f\t");
    Cell& ungrouped = put(1, 3, "=1234567");
    ungrouped.setThousandsMode(0);
    Cell& text = put(1, 4, "'1234567");
    Cell& error = put(1, 5, "=1/0");
    const std::string errorText = shownText(book, error);
    ASSERT_EQ(shownText(book, plain), "1,234,567.5");

    // No cell is entered again after this point, so the new texts must come from formatting the
    // stored values: 1234567.5 turns from "1,234,567.5" into "1234567.50", while the cell with its
    // own "%.3f" gives "2.000".
    settings().digitGrouping = 0;
    settings().numberFormat = "%.2f";
    CellBook::EditLock lock(book);
    EXPECT_EQ(shownText(book, plain), "1234567.50");
    EXPECT_EQ(shownText(book, own), "2.000");
    EXPECT_EQ(shownText(book, ungrouped), "1234567.00");
    EXPECT_EQ(shownText(book, text), "1234567");
    EXPECT_EQ(shownText(book, error), errorText);
}

}  // namespace
