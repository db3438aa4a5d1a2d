/*
 * Copies rectangles of cells to text with TABs between columns and line feeds between rows, and
 * pastes such text back from a cursor cell. Copying takes values or formula texts, and reports
 * when the block is too small for the whole rectangle. Pasting splits lines and columns, turns
 * each piece into a cell's input and drops what falls outside the table.
 */
#include "editing/clipboard_text.h"

#include "editing_fixture.h"

using ClipboardText = EditingTest;

TEST_F(ClipboardText, CopiesValuesOrFormulasRowByRow) {
    put("A1", "1");
    put("B1", "x");
    put("B2", "=A1*2");
    waitUntilIdle(doc.book);
    EXPECT_EQ(copyToClipboard(select("A1", "B2"), false, &questions), "1\tx\n\t2");
    // The corners are given in reverse and the result keeps its order; true selects the formula
    // text.
    EXPECT_EQ(copyToClipboard(select("B2", "A1"), true, &questions), "1\tx\n\t=A1*2");
    EXPECT_EQ(copyToClipboard(select("C3"), true, &questions), "");
    EXPECT_EQ(copyToClipboard(select("C3", "D4"), true, &questions), "\t\n\t");
    EXPECT_TRUE(questions.shown.empty());
}

TEST_F(ClipboardText, WritesTabsAndLineBreaksInsideTextsUnchanged) {
    Cell* c = &edit("A1");
    c->input = "a\tb\nc";
    EXPECT_EQ(copyToClipboard(select("A1", "B1"), true, &questions), "a\tb\nc\t");
}

TEST_F(ClipboardText, StopsAtTheBlockSizeWithAMessage) {
    const std::string half(500, 'x');
    for (int row = 1; row <= 70; ++row)
        for (int column : {1, 2}) doc.book.getCell({column, row, 1}, true)->input = half;
    std::string text = copyToClipboard(select("A1", "B70"), true, &questions);
    EXPECT_EQ(questions.shown, std::vector<std::string>{sjis("メモリサイズを超える行はコピーされませんでした")});
    EXPECT_LE(text.size(), kClipboardBlock - 1);
    // 63 whole rows of two 500-byte texts, a TAB and a LF, then what of the 64th fits.
    EXPECT_EQ(text.size(), 63 * 1002u + 501u);
    EXPECT_EQ(text.substr(0, 1002), half + "\t" + half + "\n");
    EXPECT_EQ(text.substr(text.size() - 502), "\n" + half + "\t");
}

TEST_F(ClipboardText, PastesLinesFromTheCursorSkippingEmptyLines) {
    // The empty line uses up no row, so c lands in C6 and not in C7.
    pasteFromClipboard(select("C5"), "a\tb\r\n\r\nc");
    EXPECT_EQ(input("C5"), "a");
    EXPECT_EQ(input("D5"), "b");
    EXPECT_EQ(input("C6"), "c");
    EXPECT_EQ(cell("C7"), nullptr);
    EXPECT_TRUE(doc.isModified());
}

TEST_F(ClipboardText, DropsThousandsCommasFromNumbers) {
    pasteFromClipboard(select("A1"), "1,234\t56\n=A1+1");
    EXPECT_EQ(input("A1"), "1234");
    EXPECT_EQ(cell("A1")->kind & 1, 1);
    EXPECT_EQ(cell("A1")->value, 1234);
    EXPECT_EQ(input("B1"), "56");
    // A pasted formula is kept as a text behind an apostrophe and is not evaluated.
    EXPECT_EQ(input("A2"), "'=A1+1");
    EXPECT_EQ(cell("A2")->kind, 2);
}

TEST_F(ClipboardText, DropsWhatLiesOutsideTheTable) {
    std::string line;
    for (int k = 1; k <= 30; ++k) line += std::to_string(k) + (k < 30 ? "\t" : "");
    // Of three lines with 30 columns each, rows 2999 and 3000 and columns A to Z fit: 2 * 26 = 52
    // cells.
    pasteFromClipboard(select("A2999"), line + "\n" + line + "\n" + line);
    EXPECT_EQ(input("Z2999"), "26");
    EXPECT_EQ(input("Z3000"), "26");
    EXPECT_EQ(doc.book.cellCount(), 52);
    for (Cell* c : doc.book.cells) EXPECT_TRUE(insideTable(c->address.column, c->address.row, c->address.page));
}

TEST_F(ClipboardText, AnyBytesNeverReachOutsideTheTable) {
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        unsigned char b = static_cast<unsigned char>(state >> 16);
        // A zero byte is divisible by 7 and becomes a TAB, so the noise holds no NUL that would
        // end the paste early.
        noise += (b % 7 == 0) ? '\t' : (b % 11 == 0) ? '\n' : static_cast<char>(b);
    }
    pasteFromClipboard(select("X2990"), noise);
    pasteFromClipboard(select("A1"), std::string(5000, '\t') + std::string(3000, '7'));
    pasteFromClipboard(Selection(doc, CellAddress{0, 1, 1}), "x");
    pasteFromClipboard(Selection(doc, CellAddress{1, 1, 11}), "x");
    for (Cell* c : doc.book.cells) EXPECT_TRUE(insideTable(c->address.column, c->address.row, c->address.page));
    for (Cell* c : doc.book.cells) EXPECT_LE(c->input.size(), 1025u);
}

TEST_F(ClipboardText, TextEndsAtItsFirstNul) {
    // The explicit length 7 keeps the NUL and what follows it in the string; without it the
    // literal would already end after b.
    pasteFromClipboard(select("A1"), std::string("a\tb\0c\td", 7));
    EXPECT_EQ(input("A1"), "a");
    EXPECT_EQ(input("B1"), "b");
    EXPECT_EQ(cell("C1"), nullptr);
}
