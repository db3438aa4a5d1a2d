// Applying the cell format dialog's values and ruled-line patterns to rectangles of cells.
#include "editing/cell_format.h"
#include "editing_fixture.h"
#include "formula/evaluator.h"

namespace {
class CellFormatTest : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        saved = settings();
        settings().fontFace = sjis("ＭＳ Ｐゴシック");
        // Registers the font that untouched() asks for, at size 12, so that applying those values
        // can reuse an entry instead of adding one.
        doc.book.fonts.registerFont(measure, 12, settings().fontFace, 0);
    }
    void TearDown() override {
        // Puts back the settings copied in SetUp, since the font face set there would otherwise
        // reach later tests.
        settings() = saved;
        EditingTest::TearDown();
    }
    // The values the dialog has when opened on a range and confirmed at once.
    static CellFormatValues untouched() {
        // The changed flags stay unset, so alignment and thousands mode are left alone by default;
        // the font size also keeps its default, which the tests expect to be 12.
        CellFormatValues v;
        v.fontFace = sjis("ＭＳ Ｐゴシック");
        v.printfFormat = "%f";
        return v;
    }
    // The cell must exist, because its pointer is dereferenced without a check; tests call this
    // after the format has been applied.
    const FontTable::Entry& fontOf(const std::string& address) { return doc.book.fonts[cell(address)->fontIndex()]; }

    FixedMeasure measure;
    Settings saved;
};
}  // namespace

// Colours and font are written without any flag, so B2 loses both colours, while its alignment and
// thousands mode survive because their flags are unset. The three absent cells of the rectangle
// are created, and D4 just outside it is not.
TEST_F(CellFormatTest, UntouchedValuesOnARangeGiveTheFontAndResetColoursOfExistingCells) {
    put("B2", "x");
    Cell& b2 = edit("B2");
    b2.setTextColor(0x0000FF);
    b2.setBackColor(0x00FF00);
    b2.setAlignment(2);
    b2.setThousandsMode(1);
    doc.setModified(false);
    const int before = doc.book.fonts.count();
    applyCellFormat(doc, range("B2", "C3"), untouched(), measure);

    for (const char* a : {"B2", "B3", "C2", "C3"}) {
        ASSERT_NE(cell(a), nullptr) << a;
        EXPECT_EQ(fontOf(a).size, 12) << a;
        EXPECT_EQ(fontOf(a).face, sjis("ＭＳ Ｐゴシック")) << a;
        EXPECT_EQ(cell(a)->textColor(), -1) << a;
        EXPECT_EQ(cell(a)->backColor(), -1) << a;
        EXPECT_TRUE(cell(a)->format().empty()) << a;
    }
    EXPECT_EQ(doc.book.fonts.count(), before);  // the same entry, not a new one
    EXPECT_EQ(cell("B2")->alignment(), 2);
    EXPECT_EQ(cell("B2")->thousandsMode(), 1);
    EXPECT_EQ(cell("D4"), nullptr);
    EXPECT_TRUE(doc.isModified());
    EXPECT_GT(view.repaints(), 0);
}

TEST_F(CellFormatTest, MarkedAttributesReachAbsentCellsToo) {
    CellFormatValues v = untouched();
    // Only the text colour is marked, so the background still comes out as -1. The font has no
    // flag: its size and face are simply applied.
    v.textColor = 0x123456;
    v.textColorChanged = true;
    v.alignment = 1;
    v.alignmentChanged = true;
    v.thousandsMode = 0;
    v.thousandsChanged = true;
    v.fontSize = 20;
    v.fontFace = sjis("ＭＳ 明朝");
    applyCellFormat(doc, range("A1", "A2"), v, measure);
    for (const char* a : {"A1", "A2"}) {
        ASSERT_NE(cell(a), nullptr);
        EXPECT_EQ(cell(a)->textColor(), 0x123456);
        EXPECT_EQ(cell(a)->backColor(), -1);
        EXPECT_EQ(cell(a)->alignment(), 1);
        EXPECT_EQ(cell(a)->thousandsMode(), 0);
        EXPECT_EQ(fontOf(a).size, 20);
        EXPECT_EQ(fontOf(a).face, sjis("ＭＳ 明朝"));
    }
}

TEST_F(CellFormatTest, TheFontSizeIsTheChosenOneAtAnyZoom) {
    // A size scaled by the zoom would give 13 here instead of 10.
    doc.book.setZoom(130);
    CellFormatValues v = untouched();
    v.fontSize = 10;
    applyCellFormat(doc, range("A1", "A1"), v, measure);
    EXPECT_EQ(fontOf("A1").size, 10);
}

TEST_F(CellFormatTest, FormatIsWrittenUnlessTheCellAlreadyHoldsTheShownOne) {
    // A stored format is prefix and number format, a tab, then the suffix. If the shown text
    // equals the stored one, the separate fields are ignored and the format stays. If nothing is
    // shown and both prefix and suffix are empty, it stays too, but a suffix of kg alone turns
    // %.2f into %.1f with kg. Showing %f over %.2f replaces it, and 1500.00 becomes 1500.
    struct Case {
        const char* what;
        const char* stored;  // the cell's format before
        const char* shown;   // combined text of the dialog
        const char* prefix;
        const char* printf;
        const char* suffix;
        int grouping;        // thousandsMode of the cell
        const char* format;  // the cell's format after
        const char* display;
    } cases[] = {
        {"prefix and suffix", "", "$%.0f円", "$", "%.0f", "円", -1, "$%.0f\t円", "$1500円"},
        {"grouped", "", "$%.0f円", "$", "%.0f", "円", 1, "$%.0f\t円", "$1,500円"},
        {"the shown format kept", "$%.0f\t円", "$%.0f\t円", "", "%f", "", -1, "$%.0f\t円", "$1500円"},
        {"nothing shown keeps the format", "%.2f\t", "", "", "%f", "", -1, "%.2f\t", "1500.00"},
        {"a suffix alone is written", "%.2f\t", "", "", "%.1f", "kg", -1, "%.1f\tkg", "1500.0kg"},
        {"standard format", "%.2f\t", "%f", "", "%f", "", -1, "%f\t", "1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("A1", "1500");
        Cell& a1 = edit("A1");
        a1.setFormat(sjis(c.stored));
        a1.setThousandsMode(static_cast<int8_t>(c.grouping));
        CellFormatValues v = untouched();
        v.shownFormat = sjis(c.shown);
        v.prefix = sjis(c.prefix);
        v.printfFormat = sjis(c.printf);
        v.suffix = sjis(c.suffix);
        applyCellFormat(doc, range("A1", "A1"), v, measure);
        // Compared as UTF-8, because the cell holds Shift JIS while the literals in the table do
        // not.
        EXPECT_EQ(sjisToUtf8(cell("A1")->format().str()), c.format);
        EXPECT_EQ(display("A1"), c.display);
    }
}

TEST_F(CellFormatTest, GroupingFormatsNumbersAgainButNotTexts) {
    put("A1", "1234567");
    // Text that ends in digits: grouping must not put commas into it.
    put("A2", "x1234567");
    CellFormatValues v = untouched();
    v.thousandsMode = 1;
    v.thousandsChanged = true;
    applyCellFormat(doc, range("A1", "A2"), v, measure);
    EXPECT_EQ(display("A1"), "1,234,567");
    EXPECT_EQ(display("A2"), "x1234567");
}

// A table with no room left says so once for the rectangle; the cells still take what else was
// chosen.
TEST_F(CellFormatTest, AFullFontTableIsReportedOnceForTheWholeRectangle) {
    ScriptedQuestions ui;
    setUserInterface(&ui);
    // Fills the table up to its limit with sizes from 100 upwards, so the size 99 asked for below
    // finds no match and would need a new entry.
    for (int i = doc.book.fonts.count(); i < FontTable::kMaxEntries; ++i)
        doc.book.fonts.appendEntry({0, 100 + i, "f", 1});
    CellFormatValues v = untouched();
    v.fontSize = 99;
    v.textColor = 0x0000FF;
    v.textColorChanged = true;
    applyCellFormat(doc, range("A1", "C4"), v, measure);
    // Unset before the checks, because a failing ASSERT returns from the test at once and would
    // leave the pointer to a local object that is gone.
    setUserInterface(nullptr);
    EXPECT_EQ(ui.shown.size(), 1u);
    ASSERT_NE(cell("C4"), nullptr);
    EXPECT_EQ(cell("C4")->textColor(), 0x0000FF);
    // With no entry to be had, the new cell keeps font index 0 but still takes the text colour.
    EXPECT_EQ(cell("C4")->fontIndex(), 0);
}

TEST_F(CellFormatTest, OnlyTheFirstPageOfTheRectangleIsVisited) {
    // The rectangle spans pages 2 and 3, and only the page of its first corner gets cells.
    applyCellFormat(doc, CellRange(at("A1", 2), at("A1", 3)), untouched(), measure);
    EXPECT_NE(cell("A1", 2), nullptr);
    EXPECT_EQ(cell("A1", 3), nullptr);
}

namespace {
// In lineBits the lowest four bits hold the top line's width and the next four the left line's;
// the two groups above hold their styles in the same order. A cell stores only these two lines, so
// a bottom edge is the top line of the row below and a right edge is the left line of the next
// column.
struct LineCell {
    const char* address;
    uint32_t lineBits;
    uint32_t topColour;
    uint32_t leftColour;
};
}  // namespace

class RuledLinesTest : public EditingTest {
protected:
    void expectCells(std::initializer_list<LineCell> cells) {
        for (const LineCell& c : cells) {
            const Cell* found = cell(c.address);
            ASSERT_NE(found, nullptr) << c.address;
            EXPECT_EQ(found->lineBits(), c.lineBits) << c.address;
            EXPECT_EQ(found->topLineColor(), c.topColour) << c.address;
            EXPECT_EQ(found->leftLineColor(), c.leftColour) << c.address;
        }
    }
    static RuledLinePattern outline(int width, int style = 0, uint32_t colour = 0) {
        RuledLinePattern p;
        p.top = p.bottom = p.left = p.right = true;
        p.width = width;
        p.style = style;
        p.colour = colour;
        return p;
    }
};

TEST_F(RuledLinesTest, OutlineCreatesTheRowBelowAndTheColumnToTheRight) {
    // Width 3 gives 0x33 at the corner B2, 0x03 where only a top line runs and 0x30 where only a
    // left one does. Row 4 and column D are created to carry the bottom and right edges. D4 is
    // created as well but gets no line, which makes nine cells.
    applyRuledLines(doc, range("B2", "C3"), outline(3, 0, 0x0000FF), true);
    expectCells({
        {"B2", 0x33, 0x0000FF, 0x0000FF},
        {"C2", 0x03, 0x0000FF, 0},
        {"B3", 0x30, 0, 0x0000FF},
        {"C3", 0x00, 0, 0},
        {"B4", 0x03, 0x0000FF, 0},
        {"C4", 0x03, 0x0000FF, 0},
        {"D2", 0x30, 0, 0x0000FF},
        {"D3", 0x30, 0, 0x0000FF},
        {"D4", 0x00, 0, 0},
    });
    EXPECT_EQ(doc.book.cellCount(), 9);
    EXPECT_TRUE(doc.isModified());
}

TEST_F(RuledLinesTest, InnerLinesAndStylesKeepTheOtherBits) {
    Cell& c3 = edit("C3");
    // Shows what an inner line leaves alone. The top width 15 is replaced by 2, but bit 0x10000
    // survives, giving 0x15522 with style 5 on both lines. In the colour only the low 24 bits
    // change, so 0xAB stays in front.
    c3.setLineBits(0x1000F);  // a top line and an unused bit
    c3.setTopLineColor(0xAB000000);
    RuledLinePattern p;
    p.innerHorizontal = p.innerVertical = true;
    p.width = 2;
    p.style = 5;
    p.colour = 0x00FF00;
    applyRuledLines(doc, range("B2", "C3"), p, true);
    expectCells({
        {"B2", 0, 0, 0},
        {"C2", 0x5020, 0, 0x00FF00},
        {"B3", 0x502, 0x00FF00, 0},
        {"C3", 0x15522, 0xAB00FF00, 0x00FF00},
    });
}

TEST_F(RuledLinesTest, WidthsKeepTheirLowFourBits) {
    // Width 16 has no low bits set and draws nothing, while -1 becomes 15; neither may spill into
    // the left line's bits.
    for (int width : {0, 15, 16, -1}) {
        SCOPED_TRACE(width);
        RuledLinePattern p;
        p.top = true;
        p.width = width;
        applyRuledLines(doc, range("A1", "A1"), p, true);
        EXPECT_EQ(cell("A1")->lineBits(), static_cast<uint32_t>(width) & 0xF);
    }
}

TEST_F(RuledLinesTest, EraseClearsWidthsOfExistingCellsOnly) {
    RuledLinePattern all = outline(4, 2, 0x123456);
    all.innerHorizontal = all.innerVertical = true;
    // Erasing in an empty book must not create cells, in contrast to the drawing call below.
    applyRuledLines(doc, range("B2", "C3"), all, false);
    EXPECT_EQ(doc.book.cellCount(), 0);

    applyRuledLines(doc, range("B2", "C3"), all, true);
    // Only the edge is named; erasing does not need the width, style or colour of the lines it
    // removes.
    RuledLinePattern left;
    left.left = true;
    applyRuledLines(doc, range("B2", "C3"), left, false);
    // The left edge goes, its style and colour stay; the top line of B2 stays.
    expectCells({{"B2", 0x2204, 0x123456, 0x123456}, {"B3", 0x2204, 0x123456, 0x123456}});
}

TEST_F(RuledLinesTest, EdgesBeyondTheLastColumnOrRowAreNotDrawn) {
    // Four columns, five rows and two pages, so D5 is the last cell of its page and the edges to
    // its right and below have no cell to hold them.
    setTableSize(TableSize{4, 5, 2});
    RuledLinePattern p;
    p.right = p.bottom = true;
    p.width = 1;
    applyRuledLines(doc, range("C4", "D5"), p, true);
    // The four cells of the rectangle are still created, though no line is stored in them.
    EXPECT_EQ(doc.book.cellCount(), 4);
    for (const char* a : {"C4", "D4", "C5", "D5"}) EXPECT_EQ(cell(a)->lineBits(), 0u) << a;
    EXPECT_EQ(ruledLineExtent(range("C4", "D5")), range("C4", "D5"));
    // Away from the table's end the extent grows by one column and one row, the cells that carry
    // the right and bottom edges.
    EXPECT_EQ(ruledLineExtent(range("A1", "B2")), range("A1", "C3"));
}
