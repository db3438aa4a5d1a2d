// Cell input that needs no compiler: plain texts, emptying, cutting and normalising.
#include <gtest/gtest.h>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {

// Each test gets a fresh book. The helpers default to one cell on page 1, so tests that loop over
// cases enter every case over the one before and also check that nothing of the old entry is left
// behind.
class CellInputText : public ::testing::Test {
protected:
    // The destructor's body runs before the members are destroyed, so the wait ends while the book
    // still exists.
    ~CellInputText() override { waitUntilIdle(book); }
    Cell& cell(int column = 2, int row = 3) { return *book.getCell(column, row, 1, true); }
    // The position that setCellText takes by reference is dropped here; only its result code goes
    // back to the test.
    int put(Cell& c, std::string_view text, CellInputMode mode = kInputReplace) {
        int position = -1;
        return setCellText(book, c, text, position, mode, 1);
    }
    CellBook book;
};

TEST_F(CellInputText, PlainTextsAreStoredAsTheyAre) {
    struct Case {
        std::string text;
        std::string display;
        // Offset in the input of the first shown byte: "'123" keeps its apostrophe in the input
        // and is shown from offset 1.
        int textStart;
    };
    const std::string kanji = sjis("漢字");
    const Case cases[] = {
        {"abc", "abc", 0},  {" 123", " 123", 0},  // a leading blank makes a text, not a number
        {"'123", "123", 1}, {"'", "", 1},        {kanji + "1", kanji + "1", 0}, {"*5", "*5", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Cell& c = cell();
        EXPECT_EQ(put(c, k.text), 2);
        EXPECT_EQ(c.kind, 2);
        EXPECT_EQ(c.value, 0.0);
        EXPECT_EQ(c.input, k.text);
        EXPECT_EQ(shownText(book, c), k.display);
        EXPECT_EQ(c.textStart, k.textStart);
        // Lengths are bytes, not characters: the two kanji and "1" count 5. A lone "'" has length
        // 0 although its input holds one byte.
        EXPECT_EQ(c.textLength, static_cast<int>(k.display.size()));
        EXPECT_EQ(c.code().size(), 0);
    }
}

// The looks are set after the first text, so it is the emptying entry itself that must leave them
// alone.
TEST_F(CellInputText, EmptyTextKeepsTheLooks) {
    Cell& c = cell();
    put(c, "abc");
    c.setTextColor(0x0000FF);
    c.setBackColor(0x00FF00);
    c.setFontIndex(2);
    c.setLineBits(0x11);
    c.setFormat("#,##0");
    // The result is 2 for an emptied cell too, while its kind drops to 0; the two numbers are
    // independent.
    EXPECT_EQ(put(c, ""), 2);
    EXPECT_EQ(c.kind, 0);
    EXPECT_TRUE(c.input.empty());
    EXPECT_TRUE(shownText(book, c).empty());
    EXPECT_EQ(c.textLength, 0);
    EXPECT_EQ(c.textColor(), 0x0000FF);
    EXPECT_EQ(c.backColor(), 0x00FF00);
    EXPECT_EQ(c.fontIndex(), 2);
    EXPECT_EQ(c.lineBits(), 0x11u);
    EXPECT_EQ(c.format().str(), "#,##0");
}

// The limit counts bytes and is odd: 'a' plus n double-byte characters makes 1 + 2n bytes and
// fills it exactly.
TEST_F(CellInputText, LongInputIsCutWithoutSplittingACharacter) {
    Cell& c = cell();
    put(c, std::string(2000, 'x'));
    EXPECT_EQ(c.input.size(), kMaxInputLength);
    // 'a' then double-byte characters: byte 1025 would be the lead byte of one.
    const std::string kanji = sjis("漢");
    std::string text = "a";
    while (text.size() < 1100) text += kanji;
    put(c, text);
    EXPECT_EQ(c.input.size(), kMaxInputLength);
    // With two single bytes in front the whole characters end at 2 + 2n, so the limit falls inside
    // one. That character is dropped whole and one byte stays unused.
    text = "ab";
    while (text.size() < 1100) text += kanji;
    put(c, text);
    EXPECT_EQ(c.input.size(), kMaxInputLength - 1);
    EXPECT_EQ(c.input.str().back(), kanji.back());
}

// Each CR, LF or TAB becomes one blank of its own, so "\r\n" gives two and the length does not
// change. This holds inside a formula's quotes as well.
TEST_F(CellInputText, LineBreaksAndTabsBecomeBlanks) {
    struct Case {
        std::string text;
        std::string input;
    };
    const Case cases[] = {
        {"one\r\ntwo\nthree\r", "one  two three "},
        {"a\tb\t", "a b "},
        {"\t12", " 12"},  // a text then, not a number
        {"=\"a\tb\"", "=\"a b\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Cell& c = cell();
        put(c, k.text);
        EXPECT_EQ(c.input, k.input);
        // A formula shows its result rather than its input, so only the other cases are compared
        // this way.
        if (!k.input.starts_with('=')) { EXPECT_EQ(shownText(book, c), c.input); }
        EXPECT_EQ(c.input.str().find_first_of("\r\n\t"), std::string::npos);
    }
}

// Starting at 0, 37, 74 and so on to 222 gives seven inputs with different first bytes. Whether an
// input is taken is left open; that no line break or TAB gets stored is not.
TEST_F(CellInputText, AnyBytesAreAccepted) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (size_t start = 0; start < bytes.size(); start += 37) {
        Cell& c = cell();
        int r = put(c, bytes.substr(start));
        EXPECT_TRUE(r == 2 || r <= 0);
        EXPECT_EQ(c.input.str().find_first_of("\r\n\t"), std::string::npos);
    }
    // These last two entries have no expectation of their own: the calls only have to return. The
    // explicit lengths matter, since "\0" converted from a literal would be an empty string.
    put(cell(), std::string("\x81", 1));  // a lone lead byte
    put(cell(), std::string(1, '\0'));
}

// Asking for an absent cell without creating it yields the book's one default cell. A text stored
// there would turn up wherever an absent cell is looked up.
TEST_F(CellInputText, TheDefaultCellNeverTakesInput) {
    Cell* absent = book.getCell(7, 7, 1, false);
    ASSERT_TRUE(book.isDefault(absent));
    put(*absent, "abc");
    EXPECT_TRUE(book.defaultCell.input.empty());
    EXPECT_EQ(book.defaultCell.kind, 0);
}

// The range spans 4 columns and 5 rows, 20 positions, of which only two hold cells. Emptying
// touches those two and must not make the other 18.
TEST_F(CellInputText, FillRangeWithEmptyTextCreatesNoCells) {
    put(cell(2, 2), "x");
    Cell& kept = cell(3, 4);
    put(kept, "y");
    kept.setTextColor(5);
    kept.setBackColor(5);
    int position = 0;
    const CellRange range({4, 5, 1}, {1, 1, 1});  // given back to front
    // Flags 3 sets both bits, which resets the text and back colours to -1; the next test passes 1
    // and keeps them.
    EXPECT_EQ(fillRange(book, "", position, range, 3), 2);
    EXPECT_EQ(book.cellCount(), 2);
    // An emptied cell stays in the book, so findCell still returns it.
    EXPECT_TRUE(book.findCell({2, 2, 1})->input.empty());
    EXPECT_EQ(kept.textColor(), -1);
    EXPECT_EQ(kept.backColor(), -1);
}

TEST_F(CellInputText, FillRangeColoursStayUnlessBothFlagsAreSet) {
    Cell& kept = cell(1, 1);
    put(kept, "y");
    kept.setTextColor(5);
    kept.setBackColor(5);
    int position = 0;
    const CellRange range({1, 1, 1}, {1, 1, 1});
    fillRange(book, "", position, range, 1);
    EXPECT_EQ(kept.textColor(), 5);
    EXPECT_EQ(kept.backColor(), 5);
}

// The corners name pages 3 and 2, and the lower one counts as the first page. Two columns by three
// rows make the 6 cells, all on page 2.
TEST_F(CellInputText, FillRangeWritesEveryCellOfTheFirstPage) {
    int position = 0;
    const CellRange range({1, 1, 3}, {2, 3, 2});
    EXPECT_EQ(fillRange(book, "abc", position, range, 0), 2);
    EXPECT_EQ(book.cellCount(), 6);
    for (Cell* c : book.cells) {
        EXPECT_EQ(c->address.page, 2);
        EXPECT_EQ(shownText(book, *c), "abc");
    }
    const CellRange outside({100, 1, 1}, {200, 5, 1});
    // Nothing is written for columns 100 to 200: the result is 0 rather than 2 and the count stays
    // at 6.
    EXPECT_EQ(fillRange(book, "abc", position, outside, 0), 0);
    EXPECT_EQ(book.cellCount(), 6);
}

// Blanks go only from a source that starts with "=", and only outside quotes. A quote that is
// never closed keeps its blanks to the end.
TEST(CellInputNormalise, DropsBlanksOutsideQuotes) {
    const std::string kanji = sjis("漢");
    struct Case {
        std::string source, expected;
    } cases[] = {
        {"= A1 + B1", "=A1+B1"},
        {"=\"a b\" ~ \" b\"", "=\"a b\"~\" b\""},
        {"=\"open  ", "=\"open  "},
        {"'a b", "'a b"},
        {kanji + " x", kanji + " x"},
        {"= \"" + kanji + " \"", "=\"" + kanji + " \""},
        {"=1" + std::string("\x81", 1), "=1" + std::string("\x81", 1)},
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(normaliseFormula(k.source, 1026), k.expected) << k.source;
}

// In "=1 + * 2" the normalised text is "=1+*2", whose byte 3 is the "*"; two dropped blanks before
// it move it to byte 5 of the source.
TEST(CellInputNormalise, PositionsGoBackToTheTextAsTyped) {
    const std::string kanji = sjis("漢");
    struct Case {
        std::string source;
        size_t position;  // in the normalised text
        size_t expected;  // in the source
    } cases[] = {
        {"=1 + (2 *", 6, 9},          // the end
        {"=1 + * 2", 3, 5},           // the "*"
        {"= \"a b\" * ", 6, 8},       // blanks inside quotes are kept
        {"= " + kanji + " +", 3, 5},  // a double-byte character counts two
        {"'a b", 2, 2},
        {"=1+2", 9, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source);
        // A position equal to the normalised length maps to the end of the source, and one beyond
        // it is held there: 9 in "=1+2" gives 4.
        EXPECT_EQ(sourcePosition(k.source, k.position), k.expected);
        // The byte found is the one the normalised text has there.
        const std::string normalised = normaliseFormula(k.source, 1026);
        // End positions have no byte to compare, hence the guard.
        if (k.position < normalised.size()) { EXPECT_EQ(k.source[k.expected], normalised[k.position]); }
    }
}

// The size includes one byte beyond the text, so 4 leaves room for three: "=12". The same limit
// holds for texts that are not formulas.
TEST(CellInputNormalise, StaysWithinTheBuffer) {
    EXPECT_EQ(normaliseFormula("=123456", 4), "=12");
    EXPECT_EQ(normaliseFormula("'123456", 4), "'12");
    const std::string kanji = sjis("漢");
    EXPECT_EQ(normaliseFormula("=1" + kanji, 4), "=1") << "a character that does not fit whole is left out";
    // Size 0 lacks room even for that extra byte and must still give an empty text.
    EXPECT_EQ(normaliseFormula("=1", 0), "");
}

}  // namespace
