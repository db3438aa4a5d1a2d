// What the painter leaves on the view's surface, checked at chosen pixels and against texts
// drawn alone into a picture of their own.
#include <QPainter>
#include <QTest>

#include "model/font_table.h"
#include "grid/grid_fonts.h"
#include "grid/grid_painter.h"
#include "tests/grid/view_fixture.h"

namespace {

// Paints a view onto its surface and examines the result in two ways: single pixels are compared
// with the grid's colours, and whole cell interiors with the same text drawn alone. paint() lets
// the recalculation finish before it redraws, so values are settled when pixels are read. Many
// cases first move the selection to J10, because its frame would otherwise cover the edges and
// interiors they check. Positions assume a row header 50 wide, a column header 24 high and cells
// of 80 by 24. The last tests check line drawing and font mapping without a view.
QColor rgb(uint32_t bgr) { return gridColor(bgr); }

// Holds the tools for reading the surface. Comparing pictures works only when both are cut from
// the same place, which is why inside() and alone() take the same rectangle.
class PaintTest : public ViewFixture {
protected:
    // Counts in image pixels, which match the grid's coordinates as long as the surface has a
    // device pixel ratio of 1.
    QColor at(int x, int y) { return view->surface().pixelColor(x, y); }
    // The rectangle of a cell with the view at its first position.
    QRect cell(int column, int row, int spanColumns = 1) {
        return QRect(50 + (column - 1) * 80, 24 + (row - 1) * 24, 80 * spanColumns, 24);
    }
    // The cell's inside, without the grid edge along its top and left sides.
    QImage inside(const QRect& r) { return view->surface().copy(r.adjusted(2, 2, 0, 0)); }
    // A text drawn alone the way a cell draws it, in the book's font 0.
    QImage alone(const QString& text, const QRect& r, int alignment, uint32_t colour = 0) {
        // As large as the surface, so the text can be drawn at the cell's own coordinates and both
        // pictures are cut alike.
        QImage image(view->surface().size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        GridFonts::Made& f = fonts.font(doc.book.fonts, 0, 120);
        p.setFont(f.font);
        GridPainter::drawCellText(p, text, colour, 0xFFFFFF, r, alignment, f);
        // The painter has to let go of the image before the picture is cut from it.
        p.end();
        return image.copy(r.adjusted(2, 2, 0, 0));
    }
    // Both ends of the rectangle are included, as QRect counts them. The test is a plain function
    // pointer, so a capturing lambda cannot be passed.
    int countPixels(const QRect& r, bool (*test)(const QColor&)) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (test(at(x, y))) ++n;
        return n;
    }
    void paint() {
        // Without the wait the redraw could show a cell whose formula has not been evaluated yet.
        waitUntilIdle(doc.book);
        view->redraw(true);
    }
    GridFonts fonts;
};

// A range instead of one exact colour, so pixels of a glyph blended with the background can count
// as well.
bool isDark(const QColor& c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }
bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }

TEST_F(PaintTest, TheSurfaceFollowsTheWindow) {
    // Undoes the device pixel ratio, since the grid's client size is in logical units.
    auto logical = [this] { return view->surface().deviceIndependentSize().toSize(); };
    EXPECT_EQ(logical(), QSize(grid().clientWidth, grid().clientHeight));
    view->resize(1500, 1000);
    view->redraw(true);
    EXPECT_EQ(logical().width(), grid().clientWidth);
    EXPECT_GT(grid().clientWidth, 1400);
    EXPECT_EQ(logical().height(), 1000);
}

// The white line lies on the cell's edge with the frame colour on both sides as far as 2 pixels,
// and at 3 it has ended. On the right the edge is x 130, so 128 and 132 carry the colour.
TEST_F(PaintTest, SelectionFrameIsVioletBlueWithAWhiteMiddle) {
    paint();
    const QRect a1 = cell(1, 1);
    const int midX = a1.center().x();
    EXPECT_EQ(at(midX, a1.top()), rgb(0xFFFFFF));
    EXPECT_EQ(at(midX, a1.top() - 2), rgb(gridcolors::kSelectionFrame));
    EXPECT_EQ(at(midX, a1.top() + 2), rgb(gridcolors::kSelectionFrame));
    EXPECT_NE(at(midX, a1.top() + 3), rgb(gridcolors::kSelectionFrame));
    EXPECT_EQ(at(a1.right() + 1, a1.center().y()), rgb(0xFFFFFF));
    EXPECT_EQ(at(a1.right() - 1, a1.center().y()), rgb(gridcolors::kSelectionFrame));
    EXPECT_EQ(at(a1.right() + 3, a1.center().y()), rgb(gridcolors::kSelectionFrame));
}

// The selection starts nine rows above the window, so its top side is drawn along the header's
// lower edge at y 24 instead of being left out.
TEST_F(PaintTest, AFrameBeginningAboveTheWindowStartsOnTheHeader) {
    grid().setSelection(CellAddress{1, 1, 1}, CellAddress{2, 300, 1});
    grid().topRow = 10;
    paint();
    EXPECT_EQ(at(90, 24), rgb(0xFFFFFF));
    EXPECT_EQ(at(90, 22), rgb(gridcolors::kSelectionFrame));
    EXPECT_EQ(at(50, 300), rgb(0xFFFFFF));  // the left side runs down the whole window
    EXPECT_EQ(at(52, 300), rgb(gridcolors::kSelectionFrame));
    // Scrolled past the selection: no frame at all.
    grid().topRow = 400;
    paint();
    EXPECT_EQ(at(52, 300), rgb(0xFFFFFF));
}

// While pointing, two frames are visible: the origin C5 keeps the selection colour and the picked
// D5 has a colour of its own. C5 is sampled near its lower left corner, well away from the side it
// shares with D5.
TEST_F(PaintTest, PointingFramesTheOriginAndThePickedRange) {
    grid().setSelection(CellAddress{3, 5, 1}, CellAddress{3, 5, 1});
    QTest::keyClick(view.get(), '=');
    QTest::keyClick(view.get(), Qt::Key_Right);
    ASSERT_TRUE(grid().pointing);
    paint();
    const QRect c5 = cell(3, 5), d5 = cell(4, 5);
    EXPECT_EQ(at(c5.left() + 10, c5.bottom() + 2), rgb(gridcolors::kSelectionFrame));
    EXPECT_EQ(at(d5.center().x(), d5.top() - 1), rgb(gridcolors::kPointingFrame));
    EXPECT_EQ(at(d5.center().x(), d5.top()), rgb(0xFFFFFF));
}

// The selection is B3:C5. The headers directly beside it, rows 2 and 6 and columns A and D, have
// to stay grey, which catches a range that is off by one.
TEST_F(PaintTest, SelectedRowsAndColumnsHaveGreenHeaders) {
    grid().setSelection(CellAddress{2, 3, 1}, CellAddress{3, 5, 1});
    paint();
    const QColor green = rgb(gridcolors::kSelectedHeader), grey = rgb(0xC0C0C0);
    for (int r = 3; r <= 5; ++r) EXPECT_EQ(at(4, cell(1, r).top() + 4), green) << r;
    EXPECT_EQ(at(4, cell(1, 2).top() + 4), grey);
    EXPECT_EQ(at(4, cell(1, 6).top() + 4), grey);
    EXPECT_EQ(at(cell(2, 1).left() + 4, 4), green);
    EXPECT_EQ(at(cell(3, 1).left() + 4, 4), green);
    EXPECT_EQ(at(cell(4, 1).left() + 4, 4), grey);
    EXPECT_EQ(at(cell(1, 1).left() + 4, 4), grey);
}

TEST_F(PaintTest, AreasBeyondTheTable) {
    grid().leftColumn = 20;  // Z ends at 50 + 7 * 80 = 610
    grid().topRow = 2990;    // row 3000 ends at 24 + 11 * 24 = 288
    grid().setSelection(CellAddress{20, 2990, 1}, CellAddress{20, 2990, 1});
    paint();
    EXPECT_EQ(at(700, 5), rgb(gridcolors::kBeyondLastColumn));
    // Right of the last column and below the last row at once: here the colour of the area beyond
    // the columns wins.
    EXPECT_EQ(at(700, 500), rgb(gridcolors::kBeyondLastColumn));
    EXPECT_EQ(at(300, 400), rgb(gridcolors::kBelowLastRow));
    EXPECT_EQ(at(300, 288), rgb(gridcolors::kEdgeShadow));  // etched top edge of the grey area
}

// Two columns end at x 210 and ten rows at y 264, both inside the window, so all the limits have
// to come from the table size.
TEST_F(PaintTest, ASmallTableEndsInsideTheWindow) {
    setTableSize(TableSize{2, 10, 3});
    grid().setSelection(CellAddress{2, 10, 1}, CellAddress{2, 10, 1});
    paint();
    EXPECT_EQ(at(50 + 160 + 20, 100), rgb(gridcolors::kBeyondLastColumn));
    EXPECT_EQ(at(100, 24 + 240 + 20), rgb(gridcolors::kBelowLastRow));
    // The last visible row is the table's last, not the last that would fit in the window. A point
    // in the row header below it hits nothing.
    EXPECT_EQ(grid().lastVisibleRow(), 10);
    EXPECT_EQ(grid().hitTest(20, 24 + 240 + 20, false).kind, HitNone);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(grid().cursor(), (CellAddress{2, 10, 1}));
    // The whole table is already visible, so there is nothing to scroll and the cursor stays in
    // row 10.
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(grid().cursor().row, 10);
    EXPECT_EQ(grid().topRow, 1);
}

// The first pixel line along the top and left sides is the shadow and the second the highlight;
// inside() leaves out just these two.
TEST_F(PaintTest, GridEdgeIsTwoTone) {
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    const QRect b2 = cell(2, 2);
    EXPECT_EQ(at(b2.center().x(), b2.top()), rgb(gridcolors::kEdgeShadow));
    EXPECT_EQ(at(b2.center().x(), b2.top() + 1), rgb(gridcolors::kEdgeHighlight));
    EXPECT_EQ(at(b2.left(), b2.center().y()), rgb(gridcolors::kEdgeShadow));
    EXPECT_EQ(at(b2.left() + 1, b2.center().y()), rgb(gridcolors::kEdgeHighlight));
}

// Twenty digits do not fit into 80 pixels. Cutting them would show a wrong number, so 35 "#" take
// their place, aligned to the right like the number.
TEST_F(PaintTest, NumbersAreRightAlignedAndTooWideOnesShowTheFill) {
    put(1, 1, "123");
    put(2, 2, "12345678901234567890");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    EXPECT_EQ(inside(cell(1, 1)), alone(QStringLiteral("123"), cell(1, 1), 1));
    EXPECT_EQ(inside(cell(2, 2)), alone(QString(35, QLatin1Char('#')), cell(2, 2), 1));
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 1), 80);  // the widening is off
}

// Both columns are too narrow, but one paint widens only the first; the second follows at the next
// paint.
TEST_F(PaintTest, WideningTakesOneColumnAPaint) {
    settings().autoColumnWidth = 1;
    put(1, 1, "12345678901234567890");
    put(2, 1, "98765432109876543210");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    const int widened = doc.sizes.storedColumnWidth(1, 1);
    EXPECT_GT(widened, 80);
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 1), 80);
    // B1 has moved right with the widened column A and still shows the fill in its old width.
    const QRect b1(50 + widened, 24, 80, 24);
    EXPECT_EQ(inside(b1), alone(QString(35, QLatin1Char('#')), b1, 1));
    paint();
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 1), widened);
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 1), widened);  // the same digit count
}

// The text starts in A1 and runs on over B1 and C1 while they are empty. Once B1 has content, it
// draws its own edge and text again.
TEST_F(PaintTest, TextSpillsIntoEmptyNeighboursOnly) {
    put(1, 1, "a text that runs over two more columns");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    const QRect b1 = cell(2, 1);
    EXPECT_GT(countPixels(b1.adjusted(2, 2, -2, -2), isDark), 0);
    // The covered cell draws no grid edge of its own.
    EXPECT_EQ(at(b1.left(), b1.top() + 3), rgb(0xFFFFFF));
    EXPECT_EQ(inside(cell(1, 1, 3)), alone(QStringLiteral("a text that runs over two more columns"), cell(1, 1, 3), 0));

    put(2, 1, "b");
    paint();
    EXPECT_EQ(at(b1.left(), b1.top() + 3), rgb(gridcolors::kEdgeShadow));
    EXPECT_EQ(inside(cell(2, 1)), alone(QStringLiteral("b"), cell(2, 1), 0));
}

// The text needs two columns, so it is centred over A1:B1 rather than within A1.
TEST_F(PaintTest, CentredTextIsCentredOverItsSpan) {
    Cell& c = put(1, 1, "centred, 2 cols");
    c.setAlignment(2);
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    const QFontMetrics& m = fonts.font(doc.book.fonts, 0, 120).metrics;
    const int width = m.horizontalAdvance(QStringLiteral("centred, 2 cols"));
    // The width depends on the installed font. Outside 81 to 160 pixels the span would not be two
    // columns, and the comparison would test something else.
    ASSERT_GT(width, 80);
    ASSERT_LE(width, 160);
    EXPECT_EQ(inside(cell(1, 1, 2)), alone(QStringLiteral("centred, 2 cols"), cell(1, 1, 2), 2));
}

// The setting applies to cells without an alignment of their own. An explicit 0 is a choice, left,
// and has to win over the setting's 1, right.
TEST_F(PaintTest, TextsWithoutAlignmentFollowTheSettings) {
    settings().alignment = 1;
    put(2, 2, "right");
    Cell& left = put(2, 3, "left");
    left.setAlignment(0);
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    EXPECT_EQ(inside(cell(2, 2)), alone(QStringLiteral("right"), cell(2, 2), 1));
    EXPECT_EQ(inside(cell(2, 3)), alone(QStringLiteral("left"), cell(2, 3), 0));
}

TEST_F(PaintTest, ErrorsAreRed) {
    Cell* e = doc.book.getCell(CellAddress{2, 2, 1}, true);
    // The error is set directly, so the painter is tested without any formula being evaluated.
    e->kind = kErrorSyntax;
    put(2, 3, "plain");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    EXPECT_GT(countPixels(cell(2, 2).adjusted(2, 2, 0, 0), isRed), 10);
    EXPECT_EQ(countPixels(cell(2, 3).adjusted(2, 2, 0, 0), isRed), 0);
    // Right-aligned like a number, in the cell only.
    EXPECT_EQ(inside(cell(2, 2)), alone(QStringLiteral("ｴﾗ-構文"), cell(2, 2), 1, gridcolors::kErrorText));
}

// The failure is passed on: B3 does not divide by zero itself but reads B2, and it shows the same
// error text.
TEST_F(PaintTest, FormulasFailingAtEvaluationAndTheirReadersAreRed) {
    put(1, 1, "0");
    put(2, 2, "=1/A1");
    put(2, 3, "=B2+1");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    for (int row : {2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_GT(countPixels(cell(2, row).adjusted(2, 2, 0, 0), isRed), 10);
        EXPECT_EQ(inside(cell(2, row)), alone(QStringLiteral("ｴﾗ-0除算"), cell(2, row), 1, gridcolors::kErrorText));
    }
    // Now B2 is 0.25 and B3 is 1.25, so the red has to go without either formula being entered
    // again.
    put(1, 1, "4");
    paint();
    EXPECT_EQ(countPixels(cell(2, 3).adjusted(2, 2, 0, 0), isRed), 0) << "recovered with its cause";
}

// The mark is set by hand on cells that are in no cycle. Both carry the same -7, so the difference
// in the result comes from the kind of content alone.
TEST_F(PaintTest, CycleNumbersAreInParenthesesTextsAreNot) {
    Cell& n = put(2, 2, "12");
    n.cycleMark = -7;
    Cell& t = put(2, 4, "text");
    t.cycleMark = -7;
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    EXPECT_EQ(inside(cell(2, 2)), alone(QStringLiteral("(12)"), cell(2, 2), 1));
    EXPECT_EQ(inside(cell(2, 4)), alone(QStringLiteral("text"), cell(2, 4), 0));
}

// Colours are numbers with red in the lowest byte, so 0x00FFFF is red plus green, yellow, and
// 0xFF0000 is blue.
TEST_F(PaintTest, CellColoursAndDefaults) {
    Cell& c = put(2, 2, "x");
    c.setBackColor(0x00FFFF);  // yellow
    c.setTextColor(0xFF0000);  // blue
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    // Near the right end, clear of the left-aligned "x", so that pure background is sampled.
    EXPECT_EQ(at(cell(2, 2).right() - 2, cell(2, 2).top() + 4), rgb(0x00FFFF));
    EXPECT_EQ(inside(cell(2, 2)).pixelColor(60, 10), rgb(0x00FFFF));
    EXPECT_EQ(at(cell(3, 2).right() - 2, cell(3, 2).top() + 4), rgb(0xFFFFFF));
}

// The bits hold the top line's width from bit 0, the left line's width from bit 4 and the top
// line's style from bit 8. The two cells thus get 0x12 and 0x503.
TEST_F(PaintTest, RuledLinesReplaceTheGridEdge) {
    Cell& both = *doc.book.getCell(CellAddress{2, 2, 1}, true);
    both.setLineBits(2 | (1 << 4));  // top 2 wide, left 1 wide, both solid
    both.setTopLineColor(0xFF0000);
    both.setLeftLineColor(0x00FF00);
    Cell& top = *doc.book.getCell(CellAddress{2, 4, 1}, true);
    top.setLineBits(3 | (5 << 8));  // a double top line 3 wide
    top.setTopLineColor(0x000000);
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    const QRect b2 = cell(2, 2), b4 = cell(2, 4);
    EXPECT_EQ(at(b2.center().x(), b2.top()), rgb(0xFF0000));
    EXPECT_EQ(at(b2.center().x(), b2.top() + 1), rgb(0xFF0000));
    EXPECT_EQ(at(b2.left(), b2.center().y()), rgb(0x00FF00));
    // The ruled left line is 1 wide, and the second pixel is plain background: the grid edge is
    // replaced as a whole, not just painted over.
    EXPECT_EQ(at(b2.left() + 1, b2.center().y()), rgb(0xFFFFFF));  // no etched highlight
    EXPECT_EQ(at(b4.center().x(), b4.top()), rgb(0x000000));
    EXPECT_EQ(at(b4.center().x(), b4.top() + 1), rgb(0xFFFFFF));
    EXPECT_EQ(at(b4.center().x(), b4.top() + 2), rgb(0x000000));
    // A ruled line replaces the edge on its own side only; B4 has none on the left.
    EXPECT_EQ(at(b4.left(), b4.center().y()), rgb(gridcolors::kEdgeShadow));  // its edge stays
}

// Rows 2 and 3 both need the letter height, yet one paint grows only the first of them, just as
// with the column widths.
TEST_F(PaintTest, RowsGrowForLargeFontsOneAPaint) {
    const int big = doc.book.fonts.registerFont(fonts, 30, sjis("ＭＳ Ｐゴシック"), 0);
    const int letter = doc.book.fonts[big].letterHeight;
    // If the installed font were no taller than a standard row, nothing would grow and the checks
    // below would prove nothing.
    ASSERT_GT(letter, 24);
    put(1, 2, "big").setFontIndex(big);
    put(1, 3, "big").setFontIndex(big);
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    paint();
    EXPECT_EQ(doc.sizes.storedRowHeight(2, 1), letter);
    EXPECT_EQ(doc.sizes.storedRowHeight(3, 1), 24);
    paint();
    EXPECT_EQ(doc.sizes.storedRowHeight(3, 1), letter);
}

// At 130 percent the fractions are cut off: the header 24 becomes 31 (31.2) and the font size 12
// becomes 15 (15.6), while 50 and 80 give exactly 65 and 104.
TEST_F(PaintTest, ZoomScalesSizesAndFonts) {
    put(1, 1, "zoomed");
    view->setZoom(130);
    EXPECT_EQ(doc.view.zoom, 130);
    EXPECT_EQ(doc.sizes.zoom, 130);
    const QRect a1(65, 31, 104, 31);
    EXPECT_EQ(at(a1.center().x(), a1.top() - 2), rgb(gridcolors::kSelectionFrame));
    ASSERT_GE(doc.view.headerFontIndex, 0);
    EXPECT_EQ(doc.book.fonts[doc.view.headerFontIndex].size, 15);
}

// Painting only reads the document: the header font is the book's already at the new zoom.
TEST_F(PaintTest, PaintingAfterAZoomAddsNoFont) {
    view->setZoom(150);
    const int registered = doc.view.headerFontIndex;
    ASSERT_GE(registered, 0);
    EXPECT_EQ(doc.book.fonts[registered].size, 18);
    // Taken after setZoom, which registers the header font for the new zoom, so a font added by
    // the paint itself would show as a difference.
    const int fontsBefore = doc.book.fonts.count();
    paint();
    EXPECT_EQ(doc.book.fonts.count(), fontsBefore);
    EXPECT_EQ(doc.view.headerFontIndex, registered);
}

TEST_F(PaintTest, EveryPaintSelectsThePageTab) {
    // No page has the number 0, so a value of 3 afterwards can only come from a new report by the
    // view.
    shownPage = 0;
    view->setPage(3);
    EXPECT_EQ(shownPage, 3);
    shownPage = 0;
    view->redraw(false);
    EXPECT_EQ(shownPage, 3);
}

TEST_F(PaintTest, RepaintsOfTheRecalculationThreadArriveQueued) {
    ASSERT_NE(doc.book.view.load(), nullptr);
    shownPage = 0;
    // The request is made on the window's own thread here, and even so it is only queued: the
    // paint comes when the events are processed.
    doc.book.view.load()->repaintRequest();
    EXPECT_EQ(shownPage, 0);  // not painted on the caller's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(shownPage, 1);
}

// A paint covers every repaint the recalculation thread asked for before it: an entry that
// paints at once is not painted a second time by a recalculation that finished first.
TEST_F(PaintTest, APaintCoversTheRepaintsRequestedBeforeIt) {
    struct Case {
        const char* what;
        bool paintInBetween;
        int paints;
    } cases[] = {{"a request alone", false, 1}, {"a request, then a paint", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int paints = 0;
        QMetaObject::Connection counting =
            QObject::connect(view.get(), &CPlenxView::pageShown, [&paints](int) { ++paints; });
        doc.book.view.load()->repaintRequest();
        // This paint already counts as one. The queued request is still delivered afterwards, and
        // it has to see that it is covered, or the count would be 2.
        if (c.paintInBetween) view->redraw(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(paints, c.paints);
        // A request after the paint paints again.
        doc.book.view.load()->repaintRequest();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints, c.paints + 1);
        // The lambda refers to the counter of this pass, which ends with the loop body; a
        // connection left in place would write to a dead variable.
        QObject::disconnect(counting);
    }
}

// ---- DrawRuledLine on its own ----------------------------------------------------------------

struct LineCase {
    int style, width;
    int x1, y1, x2, y2;
    std::vector<QPoint> coloured;
    std::vector<QPoint> white;
};

// Horizontal lines run to x2 + width - 1: from 0 to 20 with width 3 the last pixel is 22. Vertical
// ones stop at y2 - 1, so from 0 to 10 the last is 9.
TEST(DrawRuledLineTest, StylesWidthsAndTheDoubleMiddle) {
    testApplication();
    const LineCase cases[] = {
        {0, 1, 0, 5, 10, 5, {{0, 5}, {10, 5}}, {{11, 5}, {0, 6}}},  // x2 grows by the width
        {0, 2, 0, 5, 10, 5, {{0, 5}, {0, 6}, {11, 6}}, {{12, 5}, {0, 7}}},
        {0, 3, 4, 0, 4, 10, {{4, 0}, {6, 9}}, {{4, 10}, {7, 5}}},             // vertical: grows right
        {5, 3, 0, 5, 20, 5, {{0, 5}, {0, 7}, {22, 7}}, {{0, 6}, {22, 6}}},    // white middle line
        {5, 2, 0, 5, 20, 5, {{0, 5}, {0, 6}}, {{0, 7}}},                      // too thin for the middle
        {1, 1, 0, 5, 60, 5, {{0, 5}, {17, 5}, {24, 5}}, {{18, 5}, {23, 5}}},  // dashed 18 on, 6 off
        {2, 1, 0, 5, 60, 5, {{0, 5}, {2, 5}, {6, 5}}, {{3, 5}, {5, 5}}},      // dotted 3 on, 3 off
        {6, 4, 0, 5, 60, 5, {}, {{0, 5}, {10, 6}}},                           // no such style
    };
    // Each case gets a fresh white image, so pixels from one line cannot pass for those of
    // another. An unknown style has to leave it untouched.
    for (const LineCase& c : cases) {
        QImage image(80, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawRuledLine(p, c.style, c.width, 0xFF0000, c.x1, c.y1, c.x2, c.y2);
        p.end();
        SCOPED_TRACE("style " + std::to_string(c.style) + " width " + std::to_string(c.width));
        for (QPoint q : c.coloured) EXPECT_EQ(image.pixelColor(q), gridColor(0xFF0000)) << q.x() << "," << q.y();
        for (QPoint q : c.white) EXPECT_EQ(image.pixelColor(q), QColor(Qt::white)) << q.x() << "," << q.y();
    }
}

}  // namespace

namespace {
// The book keeps face names in Shift-JIS, hence the conversion before the lookup. A face such as
// Courier comes back under its own name.
TEST(GridFontsTest, WindowsFacesMapToTheInstalledJapaneseFaces) {
    testApplication();
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {
        {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"Courier", "Courier"},
    };
    for (const Case& c : cases) EXPECT_EQ(desktopFaceName(sjis(c.face)), QString::fromLatin1(c.family)) << c.face;
    // Points on a 96-dots-per-inch surface: 12 points are 16 pixels.
    const QFont f = makeGridFont(sjis("ＭＳ Ｐゴシック"), 120, 0);
    EXPECT_EQ(f.pixelSize(), 16);
    // QFontInfo tells which font was really matched, so this check also fails when the mapped face
    // is not installed.
    EXPECT_EQ(QFontInfo(f).family(), "IPAPGothic");
}
}  // namespace
