// Copy and paste inside the program: values, formulas with shifted addresses, attributes, bounds.
#include <climits>

#include "editing_fixture.h"
#include "formula/evaluator.h"

using CopyPaste = EditingTest;

// From A1 to B3 the paste moves one column right and two rows down, so B1 becomes C3. A $ holds
// its part still: $C$1 stays as it is, and in $D2 the column stays while the row goes to 4. The
// source cell keeps its input.
TEST_F(CopyPaste, MovesTheAddressesThatAreNotFixed) {
    put("A1", "=B1+$C$1+$D2");
    ASSERT_TRUE(copyCells(select("A1"), false));
    pasteCells(select("B3"), kPasteFormulas);
    EXPECT_EQ(input("B3"), "=C3+$C$1+$D4");
    EXPECT_EQ(input("A1"), "=B1+$C$1+$D2");
}

// A destination of one cell marks just the corner: the two copied rows fill C5 and C6, and C7
// stays empty. Both formulas move by two columns and four rows, so A3 becomes C7 and B9 becomes
// D13.
TEST_F(CopyPaste, SingleDestinationCellTakesTheCopiedSize) {
    put("A1", "=A3");
    put("A2", "=B9");
    copyCells(select("A1", "A2"), false);
    pasteCells(select("C5"), kPasteFormulas);
    EXPECT_EQ(input("C5"), "=C7");
    EXPECT_EQ(input("C6"), "=D13");
    EXPECT_EQ(input("C7"), "");
}

TEST_F(CopyPaste, LargerDestinationIsTiledFromItsFirstCell) {
    put("A1", "a");
    put("A2", "b");
    put("B1", "=A1");
    copyCells(select("A1", "B2"), false);
    pasteCells(select("D1", "H5"), kPasteFormulas);
    const char* columnD[][2] = {{"D1", "a"}, {"D2", "b"}, {"D3", "a"}, {"D4", "b"}, {"D5", "a"}};
    for (const auto& c : columnD) EXPECT_EQ(input(c[0]), c[1]) << c[0];
    // E1, G1, E3... come from B1, moved with their place.
    EXPECT_EQ(input("E1"), "=D1");
    EXPECT_EQ(input("G3"), "=F3");
    EXPECT_EQ(input("H1"), "a");
    // E2 stands for B2, which was never written, so the tile brings nothing there.
    EXPECT_EQ(input("E2"), "");
    EXPECT_EQ(cell("I1"), nullptr);
    EXPECT_EQ(cell("D6"), nullptr);
}

// A destination of two or more cells sets the size itself, even when it is smaller than the copied
// block. D4:E4 takes the first row, and the second row ("c", "d") is dropped without creating
// cells in row 5.
TEST_F(CopyPaste, SmallerDestinationGetsTheTopLeftPart) {
    put("A1", "a");
    put("B1", "b");
    put("A2", "c");
    put("B2", "d");
    copyCells(select("A1", "B2"), false);
    pasteCells(select("D4", "E4"), kPasteFormulas);
    EXPECT_EQ(input("D4"), "a");
    EXPECT_EQ(input("E4"), "b");
    EXPECT_EQ(cell("D5"), nullptr);
    EXPECT_EQ(cell("E5"), nullptr);
}

TEST_F(CopyPaste, ValuesPasteEntersTheDisplayedText) {
    put("A1", "1234.5");
    edit("A1").setFormat("%.2f\t");
    put("A1", "1234.5");
    ASSERT_EQ(display("A1"), "1234.50");
    put("B1", "=A1*2");
    waitUntilIdle(doc.book);
    copyCells(select("A1", "B1"), false);
    pasteCells(select("A3"), kPasteValues);
    // The text entered is the display with its two decimals, not the 1234.5 typed into A1. It
    // still reads as a number, which the lowest kind bit and the value below confirm.
    EXPECT_EQ(input("A3"), "1234.50");
    EXPECT_EQ(cell("A3")->kind & 1, 1);
    EXPECT_EQ(cell("A3")->value, 1234.5);
    // B1 holds =A1*2, but a values paste enters its result as text to be read again, so B3 has no
    // formula that could follow A1.
    EXPECT_EQ(input("B3"), display("B1"));
}

// A values paste gives the value that is shown, of the same kind: a number whose display carries
// digit grouping or its format's suffix is still that number, and a text that reads like a
// formula or a number is still that text.
TEST_F(CopyPaste, ValuesPasteKeepsNumbersNumbersAndTextsTexts) {
    struct Case {
        const char* what;
        const char* entered;
        // The part after the tab is written behind the number, as "kg" in "12.0kg", and is left
        // out when the number is pasted. Text in front of the number, as in "$%.0f", is not left
        // out and turns the whole display into a text.
        const char* format;
        // 1 groups the digits and 0 leaves them ungrouped. The text cases use -1, the mode that a
        // newly pasted cell is found to have in the attributes test below.
        int thousands;
        const char* shown;   // the source's display
        const char* pasted;  // the input the paste gives
        int kind;            // its kind bits: 1 number, 2 text
    };
    const Case cases[] = {
        {"grouped", "1234.5", "", 1, "1,234.5", "1234.5", 1},
        {"grouped negative", "-1234567", "%.0f\t", 1, "-1,234,567", "-1234567", 1},
        {"grouped with a suffix", "1234567", "%.0f\t円", 1, "1,234,567円", "1234567", 1},
        {"suffix only", "12", "%.1f\tkg", 0, "12.0kg", "12.0", 1},
        {"decimals kept", "1234.5", "%.2f\t", 0, "1234.50", "1234.50", 1},
        {"a formula's number", "=1000*3", "", 1, "3,000", "3000", 1},
        {"a prefix makes it a text", "1500", "$%.0f\t円", 1, "$1,500円", "$1,500円", 2},
        {"a text that reads as a sum", "'1-2", "", -1, "1-2", "'1-2", 2},
        {"a text that reads as a date", "'2000/1/2", "", -1, "2000/1/2", "'2000/1/2", 2},
        {"a text with grouping", "'1,234", "", -1, "1,234", "'1,234", 2},
        {"a formula's text", "=Left$(\"12-3\",4)", "", -1, "12-3", "'12-3", 2},
        {"a plain text", "abc", "", -1, "abc", "abc", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A1 and B1 serve all the cases in turn, so format and grouping are set each time, even to
        // "" or -1. Otherwise the looks of the case before would still shape this display.
        edit("A1").setFormat(sjis(c.format));
        edit("A1").setThousandsMode(static_cast<int8_t>(c.thousands));
        put("A1", c.entered);
        waitUntilIdle(doc.book);
        ASSERT_EQ(display("A1"), c.shown);
        copyCells(select("A1"), false);
        pasteCells(select("B1"), kPasteValues);
        waitUntilIdle(doc.book);
        EXPECT_EQ(input("B1"), c.pasted);
        EXPECT_EQ(cell("B1")->kind & 3, c.kind);
        // A number is compared by value, since "1,234,567円" and 1234567 are the same number in
        // different writing. Exact equality holds because the formats in the number cases round
        // nothing away. A text is compared by its display, where the leading apostrophe of an
        // input like '1-2 does not appear.
        if (c.kind == 1)
            EXPECT_EQ(cell("B1")->value, cell("A1")->value);
        else
            EXPECT_EQ(display("B1"), c.shown);
    }
}

// The text begins with something that reads as an address. If the shift were applied to texts too,
// the move by three columns and six rows would turn it into "E8 meeting".
TEST_F(CopyPaste, TextsAreNotRewritten) {
    put("C3", "B2 meeting");
    copyCells(select("C3"), false);
    pasteCells(select("F9"), kPasteFormulas);
    EXPECT_EQ(input("F9"), "B2 meeting");
}

// One column to the right, the addresses in the ranges and in the SumIf condition all move, while
// the quoted "A1" is a string and must survive although it looks just like an address.
TEST_F(CopyPaste, StringLiteralsAndFunctionNamesStay) {
    put("A1", "=Sum(A2:B3)+SumIf(A2:A4,A2>0)&\"A1\"");
    copyCells(select("A1"), false);
    pasteCells(select("B1"), kPasteFormulas);
    EXPECT_EQ(input("B1"), "=Sum(B2:C3)+SumIf(B2:B4,B2>0)&\"A1\"");
}

// The page is shifted like column and row. From A5 on page 1 to B7 on page 2 the move is one
// column, two rows and one page, so 3!C$3 becomes 4!D$3 with its row held, and A1, having no page
// part, becomes a plain B3.
TEST_F(CopyPaste, ToAnotherPageMovesThePageParts) {
    put("A5", "=A1+3!C$3");
    copyCells(select("A5"), false);
    pasteCells(select("B7", "", 2), kPasteFormulas);
    EXPECT_EQ(input("B7", 2), "=B3+4!D$3");
}

TEST_F(CopyPaste, CutEmptiesTheSourceAndKeepsReferencesToIt) {
    put("A1", "1");
    put("A2", "=A1+1");
    put("A3", "three");
    put("C1", "=A1+A2");
    for (const char* a : {"A1", "A2", "A3"}) {
        Cell* c = &edit(a);
        c->setTextColor(0x0000FF);
        c->setBackColor(0x00FF00);
        c->setLineBits(0x1234);
        c->setTopLineColor(0x7F112233);
        c->setLeftLineColor(0x01445566);
        c->setFontIndex(3);
        c->setAlignment(2);
        c->setThousandsMode(1);
        c->setFormat("%.1f\t");
    }
    // The recalculation thread also calls the view. It has to be through before the view is
    // cleared, or a late repaint of its own could pass for the one expected from the cut.
    waitUntilIdle(doc.book);
    view.clear();
    ASSERT_TRUE(copyCells(select("A1", "A3"), true));
    EXPECT_TRUE(doc.isModified());
    EXPECT_GT(view.repaints(), 0);
    // A cut empties the cells but leaves them in the book. Text, kind, code and colours go, while
    // font, alignment, grouping and format stay. Of the line bits the low byte is cleared, so
    // 0x1234 leaves 0x1200, and of each line colour the lower three bytes, so 0x7F112233 leaves
    // 0x7F000000.
    for (const char* a : {"A1", "A2", "A3"}) {
        const Cell* c = cell(a);
        ASSERT_NE(c, nullptr) << a;
        EXPECT_EQ(c->input, "") << a;
        EXPECT_EQ(shownText(doc.book, *c), "") << a;
        EXPECT_EQ(c->kind, 0) << a;
        EXPECT_EQ(c->code().size(), 0) << a;
        EXPECT_EQ(c->textColor(), -1);
        EXPECT_EQ(c->backColor(), -1);
        EXPECT_EQ(c->lineBits(), 0x1200u);
        EXPECT_EQ(c->topLineColor(), 0x7F000000u);
        EXPECT_EQ(c->leftLineColor(), 0x01000000u);
        EXPECT_EQ(c->fontIndex(), 3);
        EXPECT_EQ(c->alignment(), 2);
        EXPECT_EQ(c->thousandsMode(), 1);
        EXPECT_EQ(c->format().str(), "%.1f\t");
    }
    // The buffer still holds the cells as they were before the cut emptied them. The formula from
    // A2 moves to B2 as =B1+1 and gives 2, but C1 does not follow the moved cells: it goes on
    // reading the emptied A1 and A2 and gives 0.
    pasteCells(select("B1"), kPasteFormulas);
    EXPECT_EQ(input("B1"), "1");
    EXPECT_EQ(input("B2"), "=B1+1");
    EXPECT_EQ(input("B3"), "three");
    EXPECT_EQ(input("C1"), "=A1+A2");
    EXPECT_EQ(cell("C1")->value, 0);
    EXPECT_EQ(cell("B2")->value, 2);
    EXPECT_EQ(display("B2"), "2");
}

TEST_F(CopyPaste, CopyChangesNothing) {
    put("A1", "=B1");
    // The recalculation started by the entry must end before the flag and the view are reset, so
    // that whatever is recorded afterwards comes from the copy.
    waitUntilIdle(doc.book);
    doc.setModified(false);
    view.clear();
    copyCells(select("A1", "B2"), false);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(view.repaints(), 0);
    EXPECT_EQ(input("A1"), "=B1");
}

TEST_F(CopyPaste, BufferHoldsPlainCopiesWithoutCodeOrLinks) {
    put("B1", "5");
    put("A1", "=B1*2");
    copyCells(select("A1", "B1"), false);
    EXPECT_EQ(copiedRange(), range("A1", "B1"));
    // Copied cells are kept under their source addresses with the input as typed. The shift is
    // worked out at each paste, which is why one copy can be pasted to several places.
    const Cell* copy = copyBuffer().findCell(at("A1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->input, "=B1*2");
    EXPECT_EQ(copy->code().size(), 0);
    EXPECT_TRUE(copy->code().empty());
    EXPECT_TRUE(copy->precedents().empty());
    // In the book B1 has A1 as a dependent, because A1 reads it. The copy must not carry that
    // link.
    EXPECT_TRUE(copyBuffer().findCell(at("B1"))->dependents().empty());
    EXPECT_EQ(copyBuffer().cellCount(), 2);
}

TEST_F(CopyPaste, CopyEmptiesTheBufferFirst) {
    put("A1", "x");
    put("A2", "y");
    copyCells(select("A1", "A2"), false);
    // C1:C2 holds no cells, yet this is still a copy of two rows. The buffer ends up with no
    // cells, and the paste at A1 empties A1 and A2 alike instead of bringing back x and y.
    copyCells(select("C1", "C2"), false);
    EXPECT_EQ(copyBuffer().cellCount(), 0);
    pasteCells(select("A1"), kPasteFormulas);
    EXPECT_EQ(input("A1"), "");
    EXPECT_EQ(input("A2"), "");
}

TEST_F(CopyPaste, ACellNeverWrittenInTheOtherBookPastesEmpty) {
    BookDocument other;
    put("A1", "first");
    put("A2", "x");
    copyCells(select("A1", "A2"), false);
    put(other, "A1", "only");
    // A2 was never written in this book, while the earlier copy had "x" at the same address. If
    // that cell were left in the buffer, D2 would receive it; instead D2 loses its "old".
    copyCells(Selection(other, at("A1"), at("A2")), false);
    put("D2", "old");
    pasteCells(select("D1"), kPasteFormulas);
    EXPECT_EQ(input("D1"), "only");
    EXPECT_EQ(input("D2"), "");
}

TEST_F(CopyPaste, PastesIntoAnotherBookAndCanRepeat) {
    BookDocument other;
    put("A1", "=B1+1");
    copyCells(select("A1"), false);
    pasteCells(Selection(other, at("C1")), kPasteFormulas);
    // The second paste starts from the copied formula again, not from the first result: A1 to C2
    // is two columns and one row, which gives =D2+1.
    pasteCells(Selection(other, at("C2")), kPasteFormulas);
    EXPECT_EQ(input(other, "C1"), "=D1+1");
    EXPECT_EQ(input(other, "C2"), "=D2+1");
    EXPECT_TRUE(other.isModified());
}

TEST_F(CopyPaste, NothingCopiedPastesTheEmptyFirstCell) {
    put("B2", "x");
    put("C3", "y");
    // The fixture has cleared the buffer, so the paste acts like that of a single empty cell
    // repeated over B2:C3. It empties the cells that exist and does not create the others.
    pasteCells(select("B2", "C3"), kPasteFormulas);
    EXPECT_EQ(input("B2"), "");
    EXPECT_EQ(input("C3"), "");
    EXPECT_EQ(cell("B3"), nullptr) << "an absent destination stays absent";
}

TEST_F(CopyPaste, AttributesFormCopiesColoursFontAndLinesOnly) {
    put("A1", "=B1");
    Cell* source = &edit("A1");
    source->setTextColor(0x112233);
    source->setBackColor(0x445566);
    source->setFontIndex(1);
    source->setLineBits(0x2211);
    source->setTopLineColor(0x778899);
    source->setLeftLineColor(0xAABBCC);
    source->setAlignment(2);
    source->setThousandsMode(1);
    source->setFormat("%.3f");
    // Index 1, given to the source above, refers to the second entry here. The table must be
    // filled before the paste, because the attributes form finds the font by its entry, as the
    // next test shows.
    doc.book.fonts.appendEntry({0, 12, "a", 10});
    doc.book.fonts.appendEntry({0, 14, "b", 12});
    copyCells(select("A1"), false);

    // Each case names a paste form and the groups of attributes expected to arrive. Without them
    // the new cell shows the defaults: colours -1, font 0, no lines. Alignment, grouping and
    // format come with neither form.
    struct Case {
        int form;
        bool colours, font, lines;
    } cases[] = {{kPasteFormulas, false, false, false}, {kPasteAttributes, true, true, true}};
    for (const Case& c : cases) {
        clearCopyBuffer();
        copyCells(select("A1"), false);
        pasteCells(select("C1"), c.form);
        const Cell* to = cell("C1");
        ASSERT_NE(to, nullptr);
        EXPECT_EQ(sjisToUtf8(to->input.str()), "=D1") << c.form;
        EXPECT_EQ(to->textColor(), c.colours ? 0x112233 : -1) << c.form;
        EXPECT_EQ(to->backColor(), c.colours ? 0x445566 : -1) << c.form;
        EXPECT_EQ(to->fontIndex(), c.font ? 1 : 0) << c.form;
        EXPECT_EQ(to->lineBits(), c.lines ? 0x2211u : 0u) << c.form;
        EXPECT_EQ(to->topLineColor(), c.lines ? 0x778899u : 0u) << c.form;
        EXPECT_EQ(to->leftLineColor(), c.lines ? 0xAABBCCu : 0u) << c.form;
        EXPECT_EQ(to->alignment(), -1);
        EXPECT_EQ(to->thousandsMode(), -1);
        EXPECT_TRUE(to->format().empty());
        // The cell is taken out of the book so that the next form also starts from an absent
        // destination and no attribute is left over from this round.
        doc.book.removeCellAt(doc.book.locateCell(at("C1")).position);
    }
}

TEST_F(CopyPaste, AttributesFormFindsTheFontInTheReceivingBook) {
    BookDocument other;
    doc.book.fonts.appendEntry({0, 12, "a", 10});
    doc.book.fonts.appendEntry({0, 14, "b", 12});
    other.book.fonts.appendEntry({0, 14, "b", 12});
    put("A1", "x");
    put("A2", "y");
    edit("A1").setFontIndex(1);
    edit("A2").setFontIndex(0);
    copyCells(select("A1", "A2"), false);
    // A font index means something just within its own book. "b" is entry 1 in the source book but
    // already entry 0 in the receiving one, so A1 gets 0. "a" is missing there, is appended as
    // entry 1, and A2 gets that index.
    pasteCells(Selection(other, at("A1")), kPasteAttributes);
    EXPECT_EQ(cell(other, "A1")->fontIndex(), 0);
    ASSERT_EQ(other.book.fonts.count(), 2);
    EXPECT_EQ(cell(other, "A2")->fontIndex(), 1);
    EXPECT_EQ(other.book.fonts[1].face, "a");
}

TEST_F(CopyPaste, ShowsPastingThenReady) {
    put("A1", "1");
    copyCells(select("A1"), false);
    waitUntilIdle(doc.book);
    view.clear();
    pasteCells(select("B1"), kPasteFormulas);
    // The pasting flag is down as soon as the call returns, even if the recalculation that the
    // paste started is still running.
    EXPECT_EQ(doc.book.busyFlags & kBusyPasting, 0);
    // Whichever of the paste and the recalculation it started ends last shows "ﾚﾃﾞｨ".
    waitUntilIdle(doc.book);
    std::vector<std::string> status = view.status();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), sjis("貼付け中...."));
    EXPECT_EQ(status.back(), sjis("ﾚﾃﾞｨ"));
}

TEST_F(CopyPaste, LeavesReadyToWhoeverIsStillBusy) {
    copyCells(select("A1"), false);
    // With another busy flag up, neither the paste nor its recalculation may announce that the
    // program is ready, and both must leave that flag as it was.
    doc.book.busyFlags |= kBusyInitialising;
    view.clear();
    pasteCells(select("B1"), kPasteFormulas);
    waitUntilIdle(doc.book);
    for (const std::string& s : view.status()) EXPECT_NE(s, sjis("ﾚﾃﾞｨ"));
    EXPECT_EQ(doc.book.busyFlags.load(), kBusyInitialising);
    // The flag was raised by hand, so nothing else in this test would lower it.
    doc.book.busyFlags = 0;
}

TEST_F(CopyPaste, DestinationPastTheTableIsCut) {
    put("A1", "a");
    put("B1", "b");
    put("A2", "c");
    put("B2", "d");
    copyCells(select("A1", "B2"), false);
    pasteCells(select("Z3000"), kPasteFormulas);
    EXPECT_EQ(input("Z3000"), "a");
    // Z is the last column and 3000 the last row, so of the four copied cells just "a" has a
    // place: four source cells and one new one make five.
    EXPECT_EQ(doc.book.cellCount(), 5);
    for (Cell* c : doc.book.cells) EXPECT_TRUE(insideTable(c->address.column, c->address.row, c->address.page));
}

TEST_F(CopyPaste, SelectionsOutsideTheTableNeverReachOutsideCells) {
    put("A1", "a");
    put("B1", "b");
    put("C1", "c");
    // The part of a source range that lies outside is cut off, which leaves A1:C1. A range wholly
    // outside, by its page or its columns, is refused, and the earlier copy with its range stays
    // in force.
    ASSERT_TRUE(copyCells(Selection(doc, CellAddress{-5, 1, 1}, at("C1")), false));
    EXPECT_EQ(copiedRange(), range("A1", "C1"));
    ASSERT_FALSE(copyCells(Selection(doc, CellAddress{1, 1, 11}, CellAddress{3, 3, 11}), false));
    ASSERT_FALSE(copyCells(Selection(doc, CellAddress{27, 1, 1}, CellAddress{INT_MAX, INT_MAX, 1}), false));
    EXPECT_EQ(copiedRange(), range("A1", "C1"));

    // A destination starting left of the table keeps its tiling: column 1 is its third column.
    pasteCells(Selection(doc, CellAddress{-1, 2, 1}, CellAddress{1, 2, 1}), kPasteFormulas);
    EXPECT_EQ(input("A2"), "c");
    // These corners strain the arithmetic. A one-cell destination at INT_MAX widened to the three
    // copied columns would pass the largest int, and the last range is wider than an int can count
    // while still covering real rows from 2999 on.
    const CellAddress far[][2] = {{{INT_MAX, INT_MAX, 1}, {INT_MAX, INT_MAX, 1}},
                                  {{INT_MIN, INT_MIN, 1}, {INT_MIN, INT_MIN, 1}},
                                  {{1, 1, 0}, {1, 1, 0}},
                                  {{1, 1, INT_MAX}, {1, 1, INT_MAX}},
                                  {{INT_MIN, 2999, 1}, {INT_MAX, INT_MAX, 1}}};
    for (const auto& d : far) pasteCells(Selection(doc, d[0], d[1]), kPasteValues);
    for (Cell* c : doc.book.cells) EXPECT_TRUE(insideTable(c->address.column, c->address.row, c->address.page));
    EXPECT_EQ(doc.book.busyFlags & kBusyPasting, 0);
}

TEST_F(CopyPaste, ABookThatCannotGrowKeepsWhatWasPastedAndEndsThePaste) {
    put("A1", "x");
    copyCells(select("A1"), false);
    waitUntilIdle(doc.book);
    // The book holds one cell and may grow by two. B1 and B2 are created, and B3 is the one that
    // throws. The cells already pasted stay, and the exception must still lower the pasting flag
    // and bring back the ready text.
    doc.book.cells.setLimit(doc.book.cellCount() + 2);
    view.clear();
    EXPECT_THROW(pasteCells(select("B1", "B5"), kPasteFormulas), CellStoreFull);
    EXPECT_EQ(doc.book.busyFlags & kBusyPasting, 0);
    EXPECT_EQ(input("B1"), "x");
    EXPECT_EQ(input("B2"), "x");
    EXPECT_EQ(cell("B3"), nullptr);
    EXPECT_EQ(view.status().back(), sjis("ﾚﾃﾞｨ"));
}
