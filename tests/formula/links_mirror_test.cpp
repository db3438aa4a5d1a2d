#include <gtest/gtest.h>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

// A cell's precedents and the dependents of the cells it reads must mirror each other through
// retyping, reloading and removal, or recalculation misses or repeats cells.
TEST(LinksMirror, RetypingReloadingAndRemovingKeepBothSidesInStep) {
    CellBook book;
    int pos = 0;
    Cell* a1 = book.getCell(1, 1, 1, true);
    for (int r = 2; r <= 6; ++r) {
        Cell* c = book.getCell(1, r, 1, true);
        setCellText(book, *c, "=$A$1+A1+B1", pos, kInputReplace, 0);
        setCellText(book, *c, "=$A$1+A1+B1", pos, kInputReplace, 0);
        setCellText(book, *c, "=$A$1+A1+B1", pos, kInputReload, 0);
    }
    EXPECT_EQ(a1->dependentCount(), 5);
    Cell* b1 = book.getCell(2, 1, 1, false);
    EXPECT_EQ(b1->dependentCount(), 5);

    book.removeCellAt(book.locateCell({2, 1, 1}).position);
    for (int r = 2; r <= 6; ++r) EXPECT_EQ(book.getCell(1, r, 1, false)->precedentCount(), 0);
    EXPECT_EQ(a1->dependentCount(), 0);

    // Recompiling after the removal links every reader once again.
    for (int r = 2; r <= 6; ++r) setCellText(book, *book.getCell(1, r, 1, false), "=$A$1+A1+B1", pos, kInputReplace, 0);
    EXPECT_EQ(a1->dependentCount(), 5);
    for (Cell* d : a1->dependents()) EXPECT_EQ(d->precedentCount(), 2);
}

// The evaluator finds a named cell through the formula's precedents when it can: a cell that
// took the place of a removed one, which no list names, must still be the one read.
TEST(LinksMirror, AFormulaReadsTheCellNowAtItsAddress) {
    CellBook book;
    int pos = 0;
    setCellText(book, *book.getCell(1, 1, 1, true), "5", pos, kInputReplace, 1);
    setCellText(book, *book.getCell(2, 1, 1, true), "6", pos, kInputReplace, 1);
    Cell* formula = book.getCell(3, 1, 1, true);
    setCellText(book, *formula, "=A1*10+B1", pos, kInputReplace, 1);
    waitUntilIdle(book);
    EXPECT_EQ(formula->value, 56.0);

    book.removeCellAt(book.locateCell({1, 1, 1}).position);
    Cell* again = book.getCell(1, 1, 1, true);
    again->kind = kKindNumber;
    again->value = 7;
    evaluateFormula(book, *formula);
    EXPECT_EQ(formula->value, 76.0);
}
