/*
 * Runs the commands that insert and delete rows, columns and pages against a scripted document and
 * checks what follows them: cells, formulas, sizes, tabs, the modified flag and the questions
 * asked. A test fills the book, usually sets questions.answer, runs a command on a selection, then
 * reads cells back at their new addresses. Loops that reuse one book wait until its thread is idle
 * before emptying the store, since that thread holds on to cells. Many tests finish by walking the
 * store to confirm that order and lookup still agree after the move.
 */
#include "editing/bands.h"

#include <map>

#include "editing/undo_history.h"
#include "editing_fixture.h"

class Bands : public EditingTest {
protected:
    void TearDown() override {
        // Some tests change the fill sizes in the settings, which outlive the test object, so they
        // go back to defaults before the base class tears down.
        settings() = Settings();
        EditingTest::TearDown();
    }
    // Keeps the store's own order, so a comparison with a literal list checks the order as well as
    // which cells are left.
    std::vector<CellAddress> addresses() {
        std::vector<CellAddress> all;
        for (Cell* c : doc.book.cells) all.push_back(c->address);
        return all;
    }
    // Every cell is found again at its address: the store's order and keys follow the moves.
    void expectStoreConsistent() {
        // Columns, rows and pages count from 1, so this start value lies below any address in the
        // table. The strict comparison in the loop also catches two cells with the same address.
        CellAddress previous{0, 0, 0};
        for (Cell* c : doc.book.cells) {
            EXPECT_LT(previous, c->address);
            // Compares pointers, not contents: a lookup that lands on another cell with equal text
            // would still fail.
            EXPECT_EQ(doc.book.findCell(c->address), c);
            EXPECT_TRUE(insideTable(c->address.column, c->address.row, c->address.page));
            previous = c->address;
        }
    }
};

TEST_F(Bands, InsertingAsksBeforeRemovingWhatIsPushedOut) {
    // Two rows (columns, pages) inserted at the second; the cells at the end go on OK only.
    struct Case {
        bool (*command)(const Selection&, UserInterface*);
        const char* question;
        // Addresses are column, row, page. The selection runs from insertAt to {3, 3, 3}, two
        // lines on whichever axis the command uses, so both last and nextToLast are pushed out,
        // while the reader moves by two, for example from row 10 to row 12. nextToLast sits on
        // another page or column to show that the whole band counts.
        CellAddress last, nextToLast, reader, readerAfter, insertAt;
    } cases[] = {
        {insertRows, "はみ出る行を削除します", {1, 3000, 1}, {3, 2999, 4}, {1, 10, 1}, {1, 12, 1}, {2, 2, 1}},
        {insertColumns, "はみ出る列を削除します", {26, 1, 1}, {25, 3, 4}, {5, 1, 1}, {7, 1, 1}, {2, 2, 1}},
        {insertPages, "はみ出る頁を削除します", {1, 1, 10}, {3, 3, 9}, {1, 1, 5}, {1, 1, 7}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        for (bool ok : {false, true}) {
            waitUntilIdle(doc.book);  // the thread lets go of the cells first
            doc.book.cells.clear();
            doc.setModified(false);
            int errorPosition = 0;
            setCellText(doc.book, *doc.book.getCell(c.last, true), "a", errorPosition, kInputReplace, 1);
            setCellText(doc.book, *doc.book.getCell(c.nextToLast, true), "b", errorPosition, kInputReplace, 1);
            setCellText(doc.book, *doc.book.getCell(c.reader, true), "r", errorPosition, kInputReplace, 1);
            questions.answer = ok;
            questions.asked.clear();
            // The command returns the user's answer: false means that it was refused and nothing
            // moved.
            EXPECT_EQ(c.command(Selection(doc, c.insertAt, CellAddress{3, 3, 3}), &questions), ok) << c.question;
            ASSERT_EQ(questions.asked, std::vector<std::string>{sjis(c.question)});
            waitUntilIdle(doc.book);
            EXPECT_EQ(doc.book.findCell(c.last) != nullptr, !ok) << c.question;
            EXPECT_EQ(doc.book.findCell(c.nextToLast) != nullptr, !ok) << c.question;
            const Cell* reader = doc.book.findCell(ok ? c.readerAfter : c.reader);
            ASSERT_NE(reader, nullptr) << c.question;
            EXPECT_EQ(reader->input, "r");
            // After OK only the reader is left of the three cells; after a refusal all three are.
            EXPECT_EQ(doc.book.cellCount(), ok ? 1 : 3);
            // The flag was cleared before the cells were written straight into the book, so it can
            // only be set here by a command that went through.
            EXPECT_EQ(doc.isModified(), ok);
            expectStoreConsistent();
        }
    }
}

TEST_F(Bands, InsertedRowMovesCellsAndTheFormulasThatReadThem) {
    put("A5", "7");
    put("A2", "1");
    put("B1", "=A5+A2");
    // Plain text that happens to contain an address. It moves down with its row, but its wording
    // must stay, because only formulas are rewritten.
    put("B3", "B2 meeting");
    // Mixes the three kinds of reference. Inserting one row at row 3 leaves A$5 alone because its
    // row is fixed, while $A5 fixes only the column and becomes $A6, and A4 becomes A5.
    put("C4", "=A$5+$A5+A4");
    // On page 2, to show that a row inserted from page 1 moves the cells there too, along with
    // references to their own page.
    put("D9", "=A5", 2);
    ASSERT_TRUE(insertRows(select("D3"), &questions));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(input("A5"), "");
    EXPECT_EQ(input("A6"), "7");
    EXPECT_EQ(input("B1"), "=A6+A2");
    // A6 holds 7 and A2 holds 1, so the sum is still 8 after the rewrite.
    EXPECT_EQ(cell("B1")->value, 8);
    EXPECT_EQ(display("B1"), "8");
    EXPECT_EQ(input("B4"), "B2 meeting");
    EXPECT_EQ(input("C5"), "=A$5+$A6+A5");
    EXPECT_EQ(input("D10", 2), "=A6");
    EXPECT_TRUE(doc.isModified());
    expectStoreConsistent();
}

TEST_F(Bands, DeletingRowsMovesLaterAddressesUpAndKeepsTheOthers) {
    // One reference behind the deleted rows 3 and 4, one inside them and one before them. A6 moves
    // up two to A4, the deleted A4 keeps its text, and A2 is untouched.
    put("B1", "=A6+A4+A2");
    put("A4", "4");
    put("A6", "6");
    questions.answer = true;
    ASSERT_TRUE(deleteRows(select("A3", "C4"), &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{sjis("行を削除します")});
    EXPECT_EQ(input("B1"), "=A4+A4+A2");
    // Both A4 terms now read the cell that came up from row 6, and A2 is empty: 6 + 6 + 0 = 12.
    EXPECT_EQ(cell("B1")->value, 12);
    EXPECT_EQ(input("A4"), "6");
    EXPECT_EQ(cell("A6"), nullptr);
    expectStoreConsistent();
}

TEST_F(Bands, DeletingRowsThatHoldNoCellAsksNothing) {
    put("A1", "=A9");
    put("A9", "9");
    // Rows 3 and 4 are empty, so no consent is needed, yet the rows behind them still move: A9
    // becomes A7 in the store and in the formula.
    ASSERT_TRUE(deleteRows(select("A3", "A4"), &questions));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(input("A1"), "=A7");
    EXPECT_EQ(input("A7"), "9");
}

TEST_F(Bands, ACellOfTheRowsOnAnyPageAsks) {
    // The only cell of the selected rows lies on page 7 and in the last column, far from the
    // selection on page 1. It still counts as content that would be lost.
    put("Z4", "z", 7);
    questions.answer = false;
    EXPECT_FALSE(deleteRows(select("A3", "A4"), &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{sjis("行を削除します")});
    EXPECT_EQ(input("Z4", 7), "z");
}

TEST_F(Bands, RowsAreSharedByEveryPage) {
    // The first, second and last page stand for the rest. The selection names page 1 only, and row
    // 3 must come up to row 2 on each of them.
    for (int page : {1, 2, 10}) {
        put("A2", "two", page);
        put("A3", "three", page);
    }
    ASSERT_TRUE(deleteRows(select("A2"), &questions));
    for (int page : {1, 2, 10}) {
        EXPECT_EQ(input("A2", page), "three") << page;
        EXPECT_EQ(cell("A3", page), nullptr) << page;
    }
}

TEST_F(Bands, CancellingADeletionChangesNothing) {
    struct Case {
        bool (*command)(const Selection&, UserInterface*);
        const char* question;
    } cases[] = {{deleteRows, "行を削除します"}, {deleteColumns, "列を削除します"}, {deletePages, "頁を削除します"}};
    for (const Case& c : cases) {
        waitUntilIdle(doc.book);  // the thread lets go of the cells first
        doc.book.cells.clear();
        doc.setModified(false);
        put("B2", "x");
        // Reads one cell inside the band and one behind it, so a partial change would show either
        // as a lost B2 or as a shifted C3.
        put("A1", "=B2+C3");
        put("C3", "3");
        questions.answer = false;
        questions.asked.clear();
        // B2 lies in row 2, column 2 and page 1, so the same selection serves all three commands.
        EXPECT_FALSE(c.command(select("B2"), &questions));
        EXPECT_EQ(questions.asked, std::vector<std::string>{sjis(c.question)});
        EXPECT_EQ(input("B2"), "x");
        EXPECT_EQ(input("A1"), "=B2+C3");
        EXPECT_EQ(input("C3"), "3");
        EXPECT_FALSE(doc.isModified());
    }
}

TEST_F(Bands, DeletedRowsTakeTheirHeightsOnEveryPage) {
    // The fill height is given to rows that come in at the end of the table after a deletion. It
    // differs from 24, the height of a row with no stored size, so the two cases can be told
    // apart.
    settings().fillRowHeight = 33;
    doc.book.setZoom(130);
    doc.sizes.setRowHeight(3, 1, 30);
    doc.sizes.setRowHeight(5, 1, 50);
    doc.sizes.setRowHeight(3000, 1, 40);
    doc.sizes.setRowHeight(5, 2, 55);
    doc.sizes.setRowHeight(4, 3, 44);
    // A column with the same number as a deleted row: widths must not be taken for heights.
    doc.sizes.setColumnWidth(4, 1, 44);
    ASSERT_TRUE(deleteRows(select("A3", "A4"), &questions));
    // Rows 3 and 4 go, so on page 1 the 50 of row 5 moves to row 3 and the 40 of row 3000 to row
    // 2998, while the old 30 vanishes. Rows 2999 and 3000 are new and get 33, even on page 10,
    // where no size was set. On page 3 the deleted row's 44 must not survive.
    struct Case {
        int row, page, height;
    } cases[] = {
        {3, 1, 50}, {4, 1, 24}, {5, 1, 24},    {2998, 1, 40}, {2999, 1, 33}, {3000, 1, 33},
        {3, 2, 55}, {5, 2, 24}, {2999, 2, 33}, {3, 3, 24},    {4, 3, 24},    {3000, 10, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.sizes.storedRowHeight(c.row, c.page), c.height) << "row " << c.row << " of page " << c.page;
    // Stored heights do not depend on the zoom, but rowHeight applies it: 50 at 130 percent is 65.
    EXPECT_EQ(doc.sizes.rowHeight(3, 1), 65);
    EXPECT_EQ(doc.sizes.storedColumnWidth(4, 1), 44);
    EXPECT_EQ(doc.sizes.storedColumnWidth(0, 0), 50);
}

TEST_F(Bands, InsertedRowsAndColumnsPushTheSizesOfEveryPage) {
    doc.sizes.setRowHeight(5, 1, 50);
    doc.sizes.setRowHeight(1, 2, 31);
    doc.sizes.setRowHeight(2, 2, 32);
    doc.sizes.setRowHeight(2999, 3, 70);  // pushed past the last row
    doc.sizes.setColumnWidth(2, 1, 90);
    doc.sizes.setColumnWidth(26, 4, 99);  // pushed past the last column
    ASSERT_TRUE(insertRows(select("A2", "A3"), &questions));
    ASSERT_TRUE(insertColumns(select("A2"), &questions));
    // Two rows come in at row 2, so row 5 goes to 7 and row 2 to 4, row 1 stays, and the new rows
    // 2 and 3 have the plain 24. Row 2999 would become 3001, so its 70 is dropped and does not
    // stick to row 3000.
    struct Case {
        int row, page, height;
    } rows[] = {
        {5, 1, 24}, {7, 1, 50}, {1, 2, 31}, {2, 2, 24}, {3, 2, 24}, {4, 2, 32}, {3000, 3, 24},
    };
    for (const Case& c : rows)
        EXPECT_EQ(doc.sizes.storedRowHeight(c.row, c.page), c.height) << "row " << c.row << " of page " << c.page;
    // One column came in at column 1, so the old first column, which had no width of its own, is
    // now here, and the 90 went on to column 3.
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 1), 80);
    EXPECT_EQ(doc.sizes.storedColumnWidth(3, 1), 90);
    EXPECT_EQ(doc.sizes.storedColumnWidth(26, 4), 80);
    EXPECT_EQ(doc.sizes.storedColumnWidth(0, 0), 50);  // the row numbers' column stays
    // A column of -1 marks an entry for a row height. Walking the raw entries finds sizes left
    // beyond the table's end, which the lookups above would not show.
    for (const SizeTable::Entry& e : doc.sizes.entries())
        EXPECT_TRUE(e.column == -1 ? e.row <= 3000 : e.column <= 26) << e.column << " " << e.row << " " << e.page;
}

TEST_F(Bands, SizesFollowTheirCellsAndUndoTakesThemBack) {
    // A tall row on two pages, each with its cell: wherever the cell goes, its height goes.
    put("A5", "one");
    put("A5", "two", 2);
    put("E1", "wide", 3);
    doc.sizes.setRowHeight(5, 1, 60);
    doc.sizes.setRowHeight(5, 2, 40);
    doc.sizes.setColumnWidth(5, 3, 120);
    const std::vector<SizeTable::Entry> before = doc.sizes.entries();
    // Each step shifts only one axis: deleting row 2 takes row 5 to 4, inserting at row 1 takes it
    // to 6. The column steps work at B and C, so the texts in column A stay in place and can be
    // looked up by row alone.
    struct Step {
        const char* what;
        bool (*change)(const Selection&, UserInterface*);
        const char* from;
        int row, column;  // where the cells of A5 and E1 are afterwards
    } steps[] = {
        {"delete rows", deleteRows, "A2", 4, 5},
        {"insert rows", insertRows, "A1", 6, 5},
        {"delete columns", deleteColumns, "B1", 5, 4},
        {"insert columns", insertColumns, "C1", 5, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.change(select(s.from), &questions));
        const int row = s.row, column = s.column;
        EXPECT_EQ(input("A" + std::to_string(row)), "one");
        EXPECT_EQ(doc.sizes.storedRowHeight(row, 1), 60);
        EXPECT_EQ(doc.sizes.storedRowHeight(row, 2), 40);
        EXPECT_EQ(doc.sizes.storedColumnWidth(column, 3), 120);
        // Only when the row really moved can its old place fall back to the default height.
        if (row != 5) {
            EXPECT_EQ(doc.sizes.storedRowHeight(5, 2), 24);
        }
        if (column != 5) {
            EXPECT_EQ(doc.sizes.storedColumnWidth(5, 3), 80);
        }
        undoHistory(doc).undo(doc);
        EXPECT_EQ(input("A5"), "one");
        EXPECT_EQ(doc.sizes.entries().size(), before.size());
        EXPECT_EQ(doc.sizes.storedRowHeight(5, 2), 40);
        EXPECT_EQ(doc.sizes.storedColumnWidth(5, 3), 120);
        undoHistory(doc).redo(doc);
        EXPECT_EQ(doc.sizes.storedRowHeight(row, 2), 40);
        EXPECT_EQ(doc.sizes.storedColumnWidth(column, 3), 120);
        // A second undo after the redo, so the next step starts again from cells at A5 and E1.
        undoHistory(doc).undo(doc);
    }
}

TEST_F(Bands, InsertingColumnsMovesCellsRightAndAsksAboutTheLastColumns) {
    put("A1", "=B1+$B1+A1+C2");
    put("C2", "c");
    put("Z7", "z", 3);
    questions.answer = true;
    // B to C is two columns wide, and the rows of the selection play no part. B1 becomes D1 and C2
    // becomes E2, while $B1 keeps its fixed column. Z7 is in the last column on page 3, which is
    // enough to raise the question.
    ASSERT_TRUE(insertColumns(select("B1", "C9"), &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{sjis("はみ出る列を削除します")});
    EXPECT_EQ(input("A1"), "=D1+$B1+A1+E2");
    EXPECT_EQ(input("E2"), "c");
    EXPECT_EQ(cell("Z7", 3), nullptr);
    expectStoreConsistent();
}

TEST_F(Bands, DeletingColumnsMovesLaterColumnsAndTheirWidths) {
    settings().fillColumnWidth = 70;
    // Columns B and C go. E1 moves to C1, the deleted B1 keeps its text, and $E$1 stays as written
    // although the cell it named has moved.
    put("A1", "=E1+B1+$E$1");
    put("B1", "b");
    put("E1", "e");
    doc.sizes.setColumnWidth(5, 1, 120);
    doc.sizes.setColumnWidth(5, 2, 130);
    ASSERT_TRUE(deleteColumns(select("B1", "C1"), &questions));
    EXPECT_EQ(input("A1"), "=C1+B1+$E$1");
    EXPECT_EQ(input("C1"), "e");
    EXPECT_EQ(input("E1"), "");
    EXPECT_EQ(doc.sizes.storedColumnWidth(3, 1), 120);
    EXPECT_EQ(doc.sizes.storedColumnWidth(5, 1), 80);
    // Two columns came in at the end, 25 and 26, and take the fill width of 70; column 5 is an
    // ordinary column without a stored width and reads 80.
    EXPECT_EQ(doc.sizes.storedColumnWidth(25, 1), 70);
    EXPECT_EQ(doc.sizes.storedColumnWidth(26, 1), 70);
    EXPECT_EQ(doc.sizes.storedColumnWidth(3, 2), 130);  // every page's widths move
    EXPECT_EQ(doc.sizes.storedColumnWidth(5, 2), 80);
    EXPECT_EQ(doc.sizes.storedColumnWidth(26, 2), 70);
    expectStoreConsistent();
}

TEST_F(Bands, RemoveBandRemovesOnlyTheBandAndAsksOnce) {
    put("A1", "a");
    put("B5", "b", 2);
    put("C5", "c", 3);
    // Stays at row 6 afterwards: removeBand empties the band but does not close the gap, unlike
    // deleteRows.
    put("C6", "=C5", 3);
    EXPECT_TRUE(removeBand(doc.book, {Band::kRows, 5, 5}, "sure?", &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{"sure?"});
    EXPECT_EQ(addresses(), (std::vector<CellAddress>{{1, 1, 1}, {3, 6, 3}}));
    questions.asked.clear();
    // The only cell of column 2 was B5, which the first call removed. An empty band succeeds
    // without a question.
    EXPECT_TRUE(removeBand(doc.book, {Band::kColumns, 2, 2}, "sure?", &questions));
    EXPECT_TRUE(questions.asked.empty());
}

TEST_F(Bands, SelectionsOutsideTheTableAreCutOrRefused) {
    put("A1", "=A2999");
    put("A2999", "x");
    // These four selections lie wholly outside the table, beyond its end or before row 1. The
    // commands refuse them without asking and leave the formula alone.
    EXPECT_FALSE(insertRows(Selection(doc, CellAddress{1, 3001, 1}, CellAddress{1, 5000, 1}), &questions));
    EXPECT_FALSE(deleteRows(Selection(doc, CellAddress{1, -4, 1}, CellAddress{1, 0, 1}), &questions));
    EXPECT_FALSE(insertColumns(Selection(doc, CellAddress{27, 1, 1}, CellAddress{INT32_MAX, 1, 1}), &questions));
    EXPECT_FALSE(deletePages(Selection(doc, CellAddress{1, 1, 11}, CellAddress{1, 1, 12}), &questions));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(input("A1"), "=A2999");
    // Rows 2998 to 3000 of the table: the cut selection deletes three rows.
    ASSERT_TRUE(deleteRows(Selection(doc, CellAddress{1, 2998, 1}, CellAddress{1, INT32_MAX, 1}), &questions));
    EXPECT_EQ(input("A2999"), "");
    // Inserting as many rows as the table has pushes every cell out.
    ASSERT_TRUE(insertRows(Selection(doc, CellAddress{1, INT32_MIN, 1}, CellAddress{1, 3000, 1}), &questions));
    EXPECT_EQ(doc.book.cellCount(), 0);
}

TEST_F(Bands, InsertedPagesMoveLaterPagesTheirFormulasAndTabs) {
    put("A1", "one", 1);
    // On page 3, which becomes page 5. The reference 3!A1 follows to the formula's own new page
    // and so loses its page number, $3 is fixed and stays, and 1!C1 lies before the insertion.
    put("A1", "=3!A1+A2+$3!B1+1!C1", 3);
    put("A2", "=5!A1", 1);
    put("B2", "x", 9);
    put("C3", "y", 10);
    doc.tabs.insertTab(0, {1, 1, 1}, 1, 1, "first");
    doc.tabs.insertTab(1, {2, 3, 3}, 1, 1, "third");
    // Page 9 would become page 11 of a ten-page table, so this tab goes with its page, while the
    // tab on page 3 moves to page 5 with its cursor's column and row unchanged.
    doc.tabs.insertTab(2, {1, 1, 9}, 1, 1, "ninth");
    doc.sizes.setColumnWidth(2, 3, 99);
    questions.answer = true;
    ASSERT_TRUE(insertPages(Selection(doc, CellAddress{1, 1, 2}, CellAddress{1, 1, 3}), &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{sjis("はみ出る頁を削除します")});
    EXPECT_EQ(input("A1", 1), "one");
    EXPECT_EQ(input("A2", 1), "=7!A1");
    EXPECT_EQ(cell("A1", 3), nullptr);
    EXPECT_EQ(input("A1", 5), "=A1+A2+$3!B1+1!C1");
    EXPECT_EQ(cell("B2", 9), nullptr);
    EXPECT_EQ(cell("C3", 10), nullptr);
    ASSERT_EQ(doc.tabs.count(), 2);
    EXPECT_EQ(doc.tabs.tabAt(0)->name, "first");
    EXPECT_EQ(doc.tabs.tabAt(0)->cursor.page, 1);
    EXPECT_EQ(doc.tabs.tabAt(1)->name, "third");
    EXPECT_EQ(doc.tabs.tabAt(1)->cursor, (CellAddress{2, 3, 5}));
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 5), 99);
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 3), 80);
    expectStoreConsistent();
}

TEST_F(Bands, DeletedPagesTakeTheirCellsTabsAndSizesAlong) {
    // Pages 2 and 3 are deleted: 4!A1 becomes 2!A1, while 2!B2 named a deleted cell and keeps its
    // text.
    put("A1", "=4!A1+A2+2!B2", 1);
    put("B2", "two", 2);
    put("A1", "=A2+1!A1", 4);
    put("A2", "four", 4);
    doc.tabs.insertTab(0, {1, 1, 2}, 1, 1, "two");
    doc.tabs.insertTab(1, {1, 1, 4}, 1, 1, "four");
    doc.sizes.setRowHeight(7, 4, 70);
    // The 20 belongs to a deleted page. Page 4 then takes its place as page 2, so the 70 must be
    // found there and not the 20.
    doc.sizes.setRowHeight(7, 2, 20);
    questions.answer = true;
    ASSERT_TRUE(deletePages(Selection(doc, CellAddress{3, 3, 2}, CellAddress{1, 1, 3}), &questions));
    EXPECT_EQ(questions.asked, std::vector<std::string>{sjis("頁を削除します")});
    EXPECT_EQ(input("A1", 1), "=2!A1+A2+2!B2");
    EXPECT_EQ(input("A1", 2), "=A2+1!A1");
    EXPECT_EQ(input("A2", 2), "four");
    EXPECT_EQ(cell("A1", 4), nullptr);
    ASSERT_EQ(doc.tabs.count(), 1);
    EXPECT_EQ(doc.tabs.tabAt(0)->name, "four");
    EXPECT_EQ(doc.tabs.tabAt(0)->cursor.page, 2);
    EXPECT_EQ(doc.sizes.storedRowHeight(7, 2), 70);
    EXPECT_EQ(doc.sizes.storedRowHeight(7, 4), 24);
    expectStoreConsistent();
}

TEST_F(Bands, PagesWithoutCellsAreDeletedWithoutAQuestion) {
    put("A1", "=5!A1", 1);
    put("A1", "five", 5);
    ASSERT_TRUE(deletePages(Selection(doc, CellAddress{1, 1, 3}), &questions));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(input("A1", 1), "=4!A1");
    EXPECT_EQ(input("A1", 4), "five");
}

TEST_F(Bands, FormulasKeepTheirValuesWhenTheCellsTheyReadMove) {
    // Random books of numbers and formulas over three pages; after each command every formula
    // whose cells were not deleted shows what it showed before.
    struct Command {
        bool (*run)(const Selection&, UserInterface*);
        Band::Axis axis;
        bool deletes;
    } commands[] = {{insertRows, Band::kRows, false},      {insertColumns, Band::kColumns, false},
                    {insertPages, Band::kPages, false},    {deleteRows, Band::kRows, true},
                    {deleteColumns, Band::kColumns, true}, {deletePages, Band::kPages, true}};
    // A fixed seed gives the same books on each run, so a failure can be repeated.
    unsigned seed = 7;
    size_t compared = 0;
    auto next = [&seed](int n) {
        // Unsigned arithmetic wraps without undefined behaviour. The result uses the upper half
        // because the low bits of such a generator repeat after short periods; it lies from 0 to n
        // - 1.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (const Command& command : commands) {
        for (int round = 0; round < 4; ++round) {
            waitUntilIdle(doc.book);  // the thread lets go of the cells first
            doc.book.cells.clear();
            doc.book.rangeRefs.clear();
            std::vector<CellAddress> numbers;
            for (int i = 0; i < 60; ++i) {
                // Numbers use columns 1 to 8 and formulas 9 to 16, so a formula never overwrites a
                // number that others read. Repeated addresses are harmless, as the later text
                // replaces the earlier one.
                CellAddress a{1 + next(8), 1 + next(30), 1 + next(3)};
                int errorPosition = 0;
                setCellText(doc.book, *doc.book.getCell(a, true), std::to_string(1 + next(1000)), errorPosition,
                            kInputReplace, 1);
                numbers.push_back(a);
            }
            std::map<CellAddress, std::vector<CellAddress>> formulas;  // the cells each formula reads
            for (int i = 0; i < 40; ++i) {
                CellAddress a{9 + next(8), 1 + next(30), 1 + next(3)};
                CellAddress x = numbers[next(60)], y = numbers[next(60)];
                CellAddress below{x.column, x.row + 2, x.page};
                std::string text = "=";
                text += formatCellAddress(x, 1, a.page);
                text += "+";
                text += formatCellAddress(y, 1, a.page);
                text += "*2+Sum(";
                text += formatCellAddress(x, 1, a.page);
                text += ":";
                // Formatted against x's own page, unlike the first corner, which is formatted
                // against the page of the formula.
                text += formatCellAddress(below, 1, x.page);
                text += ")";
                int errorPosition = 0;
                setCellText(doc.book, *doc.book.getCell(a, true), text, errorPosition, kInputReplace, 1);
                // The Sum spans three rows, so the middle cell is listed too; losing any of the
                // three may change the total.
                formulas[a] = {x, y, {x.column, x.row + 1, x.page}, below};
            }
            waitUntilIdle(doc.book);
            // Keeps the band inside the part of the table that the random cells fill, so that
            // commands meet cells often.
            const int limit = command.axis == Band::kRows ? 30 : command.axis == Band::kColumns ? 16 : 3;
            Band band{command.axis, 1 + next(limit), 0};
            band.last = std::min(band.first + next(2), limit);
            // Keyed by cell pointer, because a command changes the addresses but keeps the cell
            // objects.
            std::map<const Cell*, double> expected;
            for (const auto& [at, reads] : formulas) {
                // Only deletions can change a value. A formula is left out if it is deleted itself
                // or if a cell it reads is.
                bool touched = command.deletes && band.contains(at);
                for (const CellAddress& r : reads) touched = touched || (command.deletes && band.contains(r));
                const Cell* c = doc.book.findCell(at);
                if (!touched && c && c->isNumeric()) expected[c] = c->value;
            }
            // Both corners start at {1, 1, 1}, and only the coordinate on the command's axis is
            // replaced by the band's ends.
            CellAddress first{1, 1, 1}, last{1, 1, 1};
            (command.axis == Band::kRows      ? first.row
             : command.axis == Band::kColumns ? first.column
                                              : first.page) = band.first;
            (command.axis == Band::kRows      ? last.row
             : command.axis == Band::kColumns ? last.column
                                              : last.page) = band.last;
            ASSERT_TRUE(command.run(Selection(doc, first, last), &questions));
            waitUntilIdle(doc.book);
            expectStoreConsistent();
            size_t checked = 0;
            for (Cell* c : doc.book.cells) {
                auto it = expected.find(c);
                if (it == expected.end() || !c->input.starts_with('=')) continue;
                EXPECT_EQ(c->value, it->second) << c->input << " at page " << c->address.page;
                ++checked;
            }
            // A formula missing from the store would merely be skipped by the loop, so the count
            // has to match as well.
            EXPECT_EQ(checked, expected.size());
            compared += checked;
        }
    }
    EXPECT_GT(compared, 300u) << "the random books should hold formulas that survive";
}

TEST_F(Bands, AFormulaReadingALaterCellGetsItsValueAfterTheChange) {
    // A1 reads A2, which the deletion changes: evaluated in address order only, A1 would keep
    // A2's old value.
    struct Case {
        bool (*command)(const Selection&, UserInterface*);
        const char* at;
        const char* reader;
        const char* expected;
    } cases[] = {
        {deleteRows, "A5", "A1", "0"},
        {deleteColumns, "E1", "A1", "0"},
    };
    for (const Case& c : cases) {
        waitUntilIdle(doc.book);
        doc.book.rangeRefs.clear();
        waitUntilIdle(doc.book);  // the thread lets go of the cells first
        doc.book.cells.clear();
        // The second case is the first one turned on its side: the sum runs along row 1 instead of
        // down column A.
        const bool rows = c.command == deleteRows;
        put("A1", rows ? "=A2" : "=B1");
        put(rows ? "A2" : "B1", rows ? "=SUM(A3:A10)" : "=SUM(C1:J1)");
        put(c.at, "7");
        // Confirms that the chain is evaluated before the change; once the 7 is deleted the sum is
        // 0, and the reader has to show that.
        ASSERT_EQ(display(c.reader), "7");
        questions.answer = true;
        ASSERT_TRUE(c.command(select(c.at), &questions));
        EXPECT_EQ(display(c.reader), c.expected) << c.at;
    }
}
