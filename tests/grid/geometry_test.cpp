// Geometry and scrolling of the grid, without a window: hit testing, fitting, the scroll bar,
// the wheel, sliding, resizing and automatic scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/document.h"
#include "model/settings.h"
#include "grid/sheet_grid.h"

namespace {

// Records what the grid asks of its window.
struct RecordingHost : SheetGridHost {
    int redraws = 0;
    int barRedraws = 0;
    int total = 0;
    int position = 0;
    int wakes = 0;
    int changes = 0;
    void redraw(bool updateBars) override {
        ++redraws;
        if (updateBars) ++barRedraws;
    }
    void showFormulaText(const std::string&, int) override {}
    void showAddress(const std::string&, int) override {}
    void scrollBarChanged(int t, int p) override {
        total = t;
        position = p;
    }
    void beep() override {}
    void wakeAutoScroll() override { ++wakes; }
    void documentChanged() override { ++changes; }
};

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setTableSize(TableSize{});  // 26 columns, 3000 rows, 10 pages
        grid.setHost(&host);
        // The header row plus exactly 20 rows of 24 pixels; 8 columns of 80 after the row numbers.
        grid.setClientSize(50 + 8 * 80, 24 + 20 * 24);
        slideOrigin() = SlideOrigin{};
    }
    BookDocument doc;
    SheetGrid grid{doc};
    RecordingHost host;
};

struct HitCase {
    int x, y, leftColumn;
    HitKind kind;
    int column;  // -1: not checked
    int row;
};

TEST_F(GeometryTest, HitTestAtThePixelsOfTheDefaultSizes) {
    const HitCase cases[] = {
        {100, 30, 1, HitCell, 1, 1},          // inside A1
        {130, 30, 1, HitCell, 1, 1},          // the right border pixel still belongs to A
        {131, 30, 1, HitCell, 2, 1},          // ... and the next one to B
        {125, 10, 1, HitColumnHeader, 1, 0},  // 5 pixels left of A's border: A's letter box
        {126, 10, 1, HitColumnBorder, 1, 0},  // 126..134 are A's border zone
        {130, 15, 1, HitColumnBorder, 1, 1},  // the row reported in the letter row is y / 12
        {134, 10, 1, HitColumnBorder, 1, 0},
        {135, 10, 1, HitColumnHeader, 2, 0},
        {50, 10, 1, HitCorner, -1, 0},  // corner box whatever the first column
        {20, 10, 7, HitCorner, -1, 0},
        {51, 10, 1, HitColumnHeader, 1, 0},
        {20, 30, 1, HitRowHeader, 0, 1},
        {20, 48, 1, HitRowBorder, 0, 1},  // bottom of row 1 is y = 48
        {20, 44, 1, HitRowBorder, 0, 1},
        {20, 43, 1, HitRowHeader, 0, 1},
        {20, 53, 1, HitRowHeader, 0, 2},
        {50, 24, 1, HitCell, 0, 0},  // the boundary pixels name the column and row before
    };
    for (const HitCase& c : cases) {
        grid.leftColumn = c.leftColumn;
        const HitResult hit = grid.hitTest(c.x, c.y, false);
        SCOPED_TRACE("x=" + std::to_string(c.x) + " y=" + std::to_string(c.y));
        EXPECT_EQ(hit.kind, c.kind);
        if (c.column >= 0) { EXPECT_EQ(hit.address.column, c.column); }
        EXPECT_EQ(hit.address.row, c.row);
        EXPECT_EQ(hit.address.page, 1);
    }
}

TEST_F(GeometryTest, HitTestAtTheEndsOfTheTable) {
    grid.setClientSize(3000, 600);
    grid.leftColumn = 20;  // Z's right border at 50 + 7 * 80 = 610
    EXPECT_EQ(grid.hitTest(600, 10, false).kind, HitColumnHeader);
    EXPECT_EQ(grid.hitTest(600, 10, false).address.column, 26);
    EXPECT_EQ(grid.hitTest(610, 10, false).kind, HitColumnBorder);
    EXPECT_EQ(grid.hitTest(620, 10, false).kind, HitNone);
    // In the cell area a point right of the last column is in the last column.
    EXPECT_EQ(grid.hitTest(900, 40, false).address.column, 26);

    grid.topRow = 2995;  // row 3000 ends at 24 + 6 * 24 = 168
    EXPECT_EQ(grid.hitTest(20, 160, false).kind, HitRowHeader);
    EXPECT_EQ(grid.hitTest(20, 160, false).address.row, 3000);
    EXPECT_EQ(grid.hitTest(20, 300, false).kind, HitNone);
    const HitResult below = grid.hitTest(100, 300, false);
    EXPECT_EQ(below.kind, HitCell);
    EXPECT_EQ(below.address.row, 3000);
}

TEST_F(GeometryTest, HitTestRecordsTheBorderBeingDragged) {
    grid.leftColumn = 3;
    const HitResult hit = grid.hitTest(50 + 80 + 78, 5, true);
    EXPECT_EQ(hit.kind, HitColumnBorder);
    EXPECT_EQ(grid.resizeColumn, 4);
    EXPECT_EQ(grid.resizeColumnLeft, 130);
    grid.topRow = 10;
    grid.hitTest(10, 24 + 24 + 23, true);
    EXPECT_EQ(grid.resizeRow, 11);
    EXPECT_EQ(grid.resizeRowTop, 48);
}

// Every way of placing the selection keeps it on cells of the table; a jump shows its cell (or
// the corner given) at the top left.
TEST_F(GeometryTest, TheSelectionStaysInsideTheTable) {
    struct Case {
        const char* name;
        void (*place)(SheetGrid&);
        CellAddress anchor, cursor;
        int leftColumn, topRow;  // 0: not checked
    };
    const Case cases[] = {
        {"cursor beyond every end",
         [](SheetGrid& g) {
             g.setCursor({40, 5000, 12});
         },
         {1, 1, 1},
         {26, 3000, 10},
         0,
         0},
        {"selection before every start",
         [](SheetGrid& g) {
             g.setSelection({0, -3, 0}, {4, 0, 2});
         },
         {1, 1, 1},
         {4, 1, 2},
         0,
         0},
        {"page beyond the last", [](SheetGrid& g) { g.setSelectionPage(11); }, {1, 1, 10}, {1, 1, 10}, 0, 0},
        {"jump",
         [](SheetGrid& g) {
             g.jumpTo({3, 40, 2});
         },
         {3, 40, 2},
         {3, 40, 2},
         3,
         40},
        {"jump beyond the table",
         [](SheetGrid& g) {
             g.jumpTo({30, 3500, 0});
         },
         {26, 3000, 1},
         {26, 3000, 1},
         26,
         3000},
        {"jump with its corner",
         [](SheetGrid& g) {
             g.jumpTo({5, 9, 3}, 0, 4000);
         },
         {5, 9, 3},
         {5, 9, 3},
         1,
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetGrid g(doc);
        c.place(g);
        EXPECT_EQ(g.anchor(), c.anchor);
        EXPECT_EQ(g.cursor(), c.cursor);
        if (c.leftColumn) { EXPECT_EQ(g.leftColumn, c.leftColumn); }
        if (c.topRow) { EXPECT_EQ(g.topRow, c.topRow); }
    }
}

TEST_F(GeometryTest, FittingAndTheLastVisibleColumnAndRow) {
    EXPECT_TRUE(grid.columnsFit(8));
    EXPECT_FALSE(grid.columnsFit(9));
    EXPECT_TRUE(grid.columnsFit(0));  // nothing to fit
    EXPECT_TRUE(grid.rowsFit(20));
    EXPECT_FALSE(grid.rowsFit(21));
    EXPECT_EQ(grid.lastVisibleColumn(), 9);
    EXPECT_EQ(grid.lastVisibleRow(), 21);
    grid.leftColumn = 26;
    EXPECT_EQ(grid.lastVisibleColumn(), 26);
    grid.leftColumn = 20;
    EXPECT_EQ(grid.lastVisibleColumn(), 26);
}

TEST_F(GeometryTest, ScrollToCursorKeepsTheCursorVisible) {
    grid.setCursor({12, 30, 1});
    grid.scrollToCursor();
    EXPECT_EQ(grid.topRow, 11);  // rows 11..30 fill the window exactly
    EXPECT_EQ(grid.leftColumn, 5);
    grid.setCursor({2, 3, 1});
    grid.scrollToCursor();
    EXPECT_EQ(grid.topRow, 3);
    EXPECT_EQ(grid.leftColumn, 2);
}

TEST_F(GeometryTest, LineScrollingStopsWhereTheLastRowReachesTheBottom) {
    grid.topRow = 2990;
    grid.lineDown();
    // Rows 2981..3000 fit exactly; from 2980 on they no longer do.
    EXPECT_EQ(grid.topRow, 2980);
    EXPECT_EQ(host.position, 2980);
    grid.lineDown();
    EXPECT_EQ(grid.topRow, 2980);
    grid.lineUp();
    EXPECT_EQ(grid.topRow, 2979);
    grid.topRow = 1;
    grid.lineUp();
    EXPECT_EQ(grid.topRow, 1);
    EXPECT_GE(host.barRedraws, 4);
}

TEST_F(GeometryTest, ThumbAndTheGrowingRange) {
    grid.initialScrollBar();
    EXPECT_EQ(host.total, 1 + 300 + 1000);
    grid.thumbTrack(0);
    EXPECT_EQ(grid.topRow, 1);
    grid.thumbTrack(500);
    EXPECT_EQ(grid.topRow, 500);
    EXPECT_EQ(host.total, 1301);  // unchanged while dragging
    grid.thumbReleased();
    EXPECT_EQ(host.total, 1500);
    EXPECT_EQ(host.position, 500);
    grid.thumbTrack(5000);
    EXPECT_EQ(grid.topRow, 2980);
}

TEST_F(GeometryTest, WheelMovesTwelveRowsANotch) {
    struct Case {
        int top, delta, expected;
    } cases[] = {
        {1, -120, 13},      {5, 120, 1},   {100, 120, 88},  {100, -240, 124},
        {2975, -120, 2980}, {100, 5, 100}, {100, -15, 101},
    };
    for (const Case& c : cases) {
        grid.topRow = c.top;
        grid.wheel(c.delta);
        EXPECT_EQ(grid.topRow, c.expected) << c.top << " " << c.delta;
        EXPECT_EQ(host.total, c.expected + 1000);
    }
}

TEST_F(GeometryTest, PageScrolling) {
    grid.topRow = 1;
    EXPECT_EQ(grid.scrollPageDown(), -20);  // row 21 crosses the bottom edge
    EXPECT_EQ(grid.topRow, 21);
    EXPECT_EQ(host.total, 1021);
    EXPECT_EQ(grid.scrollPageUp(), 20);
    EXPECT_EQ(grid.topRow, 1);
    EXPECT_EQ(grid.scrollPageUp(), 0);
    grid.topRow = 2975;
    EXPECT_EQ(grid.scrollPageDown(), -5);
    EXPECT_EQ(grid.topRow, 2980);
}

TEST_F(GeometryTest, SlidingMovesARowPerHalfRowTravelled) {
    grid.mouseMode = HitCell;
    struct Case {
        int dy, expected;
    } cases[] = {{11, 1}, {12, 2}, {35, 2}, {36, 3}, {-30, 1}, {0, 1}};
    for (const Case& c : cases) {
        grid.topRow = 1;
        slideOrigin() = SlideOrigin{};
        grid.mouseMove(200, 300, kMouseLeft);  // fixes the origin
        grid.mouseMove(200, 300 - c.dy, kMouseLeft);
        EXPECT_EQ(grid.topRow, c.expected) << c.dy;
    }
    // Columns likewise, by half columns.
    grid.topRow = 1;
    slideOrigin() = SlideOrigin{};
    grid.mouseMove(400, 300, kMouseLeft);
    grid.mouseMove(400 - 40, 300, kMouseLeft);
    EXPECT_EQ(grid.leftColumn, 2);
    // Any other move makes the origin pending again.
    grid.mouseMove(400, 300, kMouseLeft | kMouseShift);
    EXPECT_TRUE(slideOrigin().pending);
}

TEST_F(GeometryTest, SlidingNeedsAPressOnACell) {
    grid.mouseMode = HitColumnHeader;
    grid.mouseMove(200, 300, kMouseLeft);
    grid.mouseMove(200, 200, kMouseLeft);
    EXPECT_EQ(grid.topRow, 1);
    EXPECT_EQ(host.changes, 0);
    EXPECT_FALSE(doc.isModified());
}

TEST_F(GeometryTest, ResizingStoresTheUnscaledSize) {
    doc.book.setZoom(130);
    grid.leftColumn = 1;
    // At zoom 130 the row numbers are 65 wide and column A 104: its border is at 169.
    grid.leftButtonDown(169, 10);
    ASSERT_EQ(grid.mouseMode, HitColumnBorder);
    EXPECT_EQ(grid.resizeColumnLeft, 65);
    grid.mouseMove(65 + 65, 10, kMouseLeft);
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 1), 50);
    grid.mouseMove(20, 10, kMouseLeft);
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 1), 1);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 2), 80);  // other pages keep theirs
}

TEST_F(GeometryTest, ResizingCoversTheSelectedSpan) {
    grid.setSelection({4, 3, 1}, {2, 5, 1});
    grid.leftButtonDown(50 + 3 * 80, 10);  // right border of C, inside B..D
    ASSERT_EQ(grid.mouseMode, HitColumnBorder);
    grid.mouseMove(50 + 2 * 80 + 40, 10, kMouseLeft);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(doc.sizes.storedColumnWidth(k, 1), 40) << k;
    EXPECT_EQ(doc.sizes.storedColumnWidth(5, 1), 80);
}

TEST_F(GeometryTest, RowResizingOutsideTheSelection) {
    grid.leftButtonDown(20, 24 + 2 * 24);  // bottom of row 2, selection A1
    ASSERT_EQ(grid.mouseMode, HitRowBorder);
    grid.mouseMove(20, 24 + 24 + 50, kMouseLeft);
    EXPECT_EQ(doc.sizes.storedRowHeight(2, 1), 50);
    EXPECT_EQ(doc.sizes.storedRowHeight(1, 1), 24);
}

TEST_F(GeometryTest, CursorShapeFollowsTheBorders) {
    grid.mouseMove(130, 10, 0);
    EXPECT_EQ(grid.cursorShape, kCursorSizeColumns);
    grid.mouseMove(20, 48, 0);
    EXPECT_EQ(grid.cursorShape, kCursorSizeRows);
    grid.mouseMove(200, 200, kMouseLeft);  // a button held keeps the shape
    EXPECT_EQ(grid.cursorShape, kCursorSizeRows);
    grid.mouseMove(200, 200, 0);
    EXPECT_EQ(grid.cursorShape, kCursorNone);
}

TEST_F(GeometryTest, TwoButtonDragAsksToScrollAndExtends) {
    grid.leftButtonDown(100, 30);  // A1
    ASSERT_EQ(grid.mouseMode, HitCell);
    // Below the last visible row (21): row 23 asks for 23 - 21 + 1 rows a pass.
    grid.mouseMove(100, 24 + 22 * 24 + 5, kMouseLeft | kMouseRight);
    EXPECT_EQ(grid.scrollStepY, 3);
    EXPECT_EQ(grid.scrollStepX, -1);  // the first visible column asks to go left, column 1 cannot
    EXPECT_EQ(host.wakes, 1);
    EXPECT_EQ(grid.cursor().row, 23);
    EXPECT_EQ(grid.anchor().row, 1);
    EXPECT_TRUE(grid.extending());
    EXPECT_EQ(grid.autoScrollPass(), 1);
    EXPECT_EQ(grid.topRow, 4);
    EXPECT_EQ(grid.cursor().row, 26);
    EXPECT_EQ(grid.leftColumn, 1);

    // Over the column-letter row: one row up a pass until row 1 is at the top.
    grid.mouseMove(100, 5, kMouseLeft | kMouseRight);
    EXPECT_LT(grid.scrollStepY, 0);
    int passes = 0;
    while (grid.autoScrollPass() != 0) ++passes;
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(grid.topRow, 1);

    // Over the row-number column: leftwards; a horizontal pass reports itself.
    grid.leftColumn = 3;
    grid.mouseMove(20, 100, kMouseLeft | kMouseRight);
    EXPECT_LT(grid.scrollStepX, 0);
    EXPECT_EQ(grid.autoScrollPass(), 2);
    EXPECT_EQ(grid.leftColumn, 2);

    // Releasing the left button ends it.
    grid.leftButtonUp();
    EXPECT_EQ(grid.autoScrollPass(), 0);
}

TEST_F(GeometryTest, HeaderDragsExtendWholeColumnsAndRows) {
    grid.leftButtonDown(50 + 80 + 40, 10);  // letter B
    EXPECT_EQ(grid.cursor().column, 2);
    EXPECT_EQ(grid.cursor().row, 3000);
    EXPECT_EQ(grid.anchor().row, 1);
    grid.mouseMove(50 + 3 * 80 + 40, 100, kMouseLeft | kMouseRight);
    EXPECT_EQ(grid.cursor().column, 4);
    EXPECT_EQ(grid.cursor().row, 3000);
    EXPECT_EQ(grid.anchor().column, 2);
}

}  // namespace
