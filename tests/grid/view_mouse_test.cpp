// The view's window side: the scroll bar, the wheel, the two-button gesture with its automatic
// scrolling, the cursor shapes and the right-click menu.
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "tests/grid/view_fixture.h"

namespace {

// Events are built by hand and delivered straight to the view, so a test does not depend on a real
// pointer or on window focus. Positions are in pixels of the view.
class ViewMouseTest : public ViewFixture {
protected:
    // As in Qt, button is the one that changed and held is the set still down after the event: a
    // press includes its own button in held, a release leaves it out, and a move passes NoButton.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, modifiers);
        QApplication::sendEvent(view.get(), &e);
    }
    void wheel(int delta) {
        // Only the angle is filled in, and Qt counts 120 to a notch; a negative delta turns the
        // wheel towards the user and scrolls down.
        QWheelEvent e(QPointF(200, 200), QPointF(view->mapToGlobal(QPoint(200, 200))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }
    // Null if the view has no scroll bar, which is why the first test asserts it before use.
    QScrollBar* bar() { return view->findChild<QScrollBar*>(); }
};

TEST_F(ViewMouseTest, ScrollBarLinesPagesAndThumb) {
    QScrollBar* b = bar();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->maximum(), 1 + 300 + 1000);
    b->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid().topRow, 2);
    EXPECT_EQ(b->value(), 2);
    b->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(grid().topRow, 1);
    // Read before paging, because a page step brings the last visible row to the top, leaving one
    // row of overlap. Paging back then returns to row 1.
    const int last = grid().lastVisibleRow();
    b->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid().topRow, last);
    EXPECT_EQ(b->maximum(), last + 1000);
    b->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(grid().topRow, 1);
    EXPECT_EQ(address, "A1");  // the bars follow each scroll
}

TEST_F(ViewMouseTest, WheelNotches) {
    wheel(-120);
    // One notch moves 12 rows: 1 + 12 = 13, and the scroll bar's maximum stays 1000 ahead of the
    // top row.
    EXPECT_EQ(grid().topRow, 13);
    EXPECT_EQ(bar()->value(), 13);
    EXPECT_EQ(bar()->maximum(), 1013);
    // Set directly to be closer to the top than one notch: 5 - 12 would be -7, and the view has to
    // stop at row 1.
    grid().topRow = 5;
    wheel(120);
    EXPECT_EQ(grid().topRow, 1);
}

TEST_F(ViewMouseTest, TwoButtonGestureScrollsUntilTheLeftButtonGoesUp) {
    // The centre of A1: 50 + 40 across and 24 + 12 down.
    const QPoint a1(90, 36);
    // The order of the presses makes the gesture: the right button goes down while the left one is
    // held. A right press alone opens the menu instead.
    send(QEvent::MouseButtonPress, a1, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonPress, a1, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    // Below the window, where the mouse held by the view still reports.
    const QPoint below(90, grid().clientHeight + 30);
    send(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(grid().extending());
    EXPECT_GT(grid().scrollStepY, 0);
    // The scrolling runs without further mouse events, so the event loop has to turn while
    // waiting. The wait ends as soon as the top row passes 3, and 5 seconds is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([this] { return grid().topRow > 3; }, 5000));
    // The range keeps its start at A1 although that row has scrolled out of view; only the cursor
    // end moves on.
    EXPECT_EQ(grid().anchor(), (CellAddress{1, 1, 1}));
    EXPECT_GT(grid().cursor().row, 3);
    // The right button is still held here, so it is the left one alone that ends the scrolling.
    send(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::RightButton);
    EXPECT_EQ(grid().scrollStepY, 0);
    // The first wait lets anything already queued run out; the top row must then stay the same
    // over the second.
    QTest::qWait(100);
    const int stopped = grid().topRow;
    QTest::qWait(100);
    EXPECT_EQ(grid().topRow, stopped);
}

TEST_F(ViewMouseTest, RightClickAloneOpensTheFloatMenu) {
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton);
    QMenu* menu = nullptr;
    // The menu is polled for while events are processed, so the test passes whether it opens
    // during the press or a little later.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        2000));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Float Menu");
    // The popup must be gone before the second half, which checks that none is active.
    menu->close();
    QCoreApplication::processEvents();

    // With the left button already down, the right press belongs to the two-button gesture and
    // must not open a menu.
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    send(QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::RightButton);
}

TEST_F(ViewMouseTest, FloatMenuItemsAndSeparators) {
    // The menu is created without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QMenu> menu(view->createFloatMenu(nullptr));
    QStringList shown;
    for (QAction* a : menu->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The labels are compared character by character, so the half-width kana and the different
    // dash characters in them count, as does the order.
    const QStringList expected = {
        "挿入",
        "削除",
        "-",
        "ｺﾋﾟ-",
        "切り取り",
        "貼付け",
        "指定形式で貼付け",
        "-",
        "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに値をｺﾋﾟｰ",
        "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに式をｺﾋﾟｰ",
        "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け",
        "-",
        "罫線",
        "-",
        "選択範囲の設定",
        "ペ－ジタブの設定",
    };
    EXPECT_EQ(shown, expected);
    // Gives null for a label that is not in the menu, so it should be asked only for labels in the
    // list above.
    auto find = [&](const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    QStringList removeItems;
    for (QAction* a : find("削除")->menu()->actions()) removeItems << a->text();
    EXPECT_EQ(removeItems, (QStringList{"行削除", "列削除", "頁削除", "切り取り"}));
    // These entries are told apart by the command number stored in their data, which is checked
    // here instead of their texts.
    QList<int> pastes;
    for (QAction* a : find("指定形式で貼付け")->menu()->actions()) pastes << a->data().toInt();
    EXPECT_EQ(pastes, (QList<int>{cmd::PasteValuesOnly, cmd::PasteAttributes, cmd::PasteFormulas}));
    EXPECT_FALSE(find("罫線")->isEnabled());
    EXPECT_FALSE(find("選択範囲の設定")->isEnabled());
    EXPECT_FALSE(find("ペ－ジタブの設定")->isEnabled());  // no sheet name dialog is connected
    EXPECT_TRUE(find("ｺﾋﾟ-")->isEnabled());
}

TEST_F(ViewMouseTest, CursorShapesOverBorders) {
    // Column A ends at 50 + 80 = 130, and a y of 10 lies in the strip of column letters, which is
    // 24 high.
    send(QEvent::MouseMove, QPoint(130, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
    // Row 1 ends at 24 + 24 = 48, and an x of 20 lies in the row numbers, which are 50 wide.
    send(QEvent::MouseMove, QPoint(20, 48), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor);
    send(QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ViewMouseTest, DraggingABorderResizesAndMarksTheDocument) {
    send(QEvent::MouseButtonPress, QPoint(130, 10), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(170, 10), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(170, 10), Qt::LeftButton, Qt::NoButton);
    // The border moved from 130 to 170, so the width grows by 40 from 80 to 120.
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 1), 120);
    EXPECT_TRUE(doc.isModified());
}

TEST_F(ViewMouseTest, OneDragOfABorderIsOneUndoStep) {
    // The second value picks which size is compared, 1 for the column's width and 0 for the row's
    // height. The starting points are the borders of column A and row 1.
    const std::vector<std::pair<QPoint, int>> drags = {{{130, 10}, 1}, {{20, 48}, 0}};  // a column, a row
    for (const auto& [start, isColumn] : drags) {
        const int before = isColumn ? doc.sizes.storedColumnWidth(1, 1) : doc.sizes.storedRowHeight(1, 1);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Four moves in one drag, so an undo entry for each move would show: a single Ctrl+Z would
        // then take back only the last 10 pixels. The diagonal path serves both borders, as each
        // follows just one of the two directions.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start + QPoint(10 * step, 10 * step), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
        const int after = isColumn ? doc.sizes.storedColumnWidth(1, 1) : doc.sizes.storedRowHeight(1, 1);
        EXPECT_NE(after, before);
        QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(isColumn ? doc.sizes.storedColumnWidth(1, 1) : doc.sizes.storedRowHeight(1, 1), before);
        // Redo has to bring back the final size in one step too. It also leaves both drags applied
        // when the loop ends.
        QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(isColumn ? doc.sizes.storedColumnWidth(1, 1) : doc.sizes.storedRowHeight(1, 1), after);
    }
    // A click on a border that does not move it changes nothing to undo.
    send(QEvent::MouseButtonPress, QPoint(130, 10), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(130, 10), Qt::LeftButton, Qt::NoButton);
    // The row's drag is the newest step and the column's lies beneath it, so two undos bring the
    // width back from 120 to 80. One extra step on top would leave it at 120.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.sizes.storedColumnWidth(1, 1), 80);
}

TEST_F(ViewMouseTest, RecalculateCommand) {
    put(1, 1, "2");
    put(1, 2, "=A1*3");
    EXPECT_EQ(display(1, 2), "6");
    // An input made without recalculation: only the command brings the formula up to date.
    int errorPosition = 0;
    // The final 0 stores the input without recalculating. display() waits for the book to be idle,
    // so the 6 that follows is a settled value and not one read too early.
    setCellText(doc.book, *doc.book.getCell(CellAddress{1, 1, 1}, false), "5", errorPosition, kInputReplace, 0);
    EXPECT_EQ(display(1, 2), "6");
    EXPECT_TRUE(view->runCommand(cmd::Recalculate));
    EXPECT_EQ(display(1, 2), "15");
    // The same again through the key: F9 has to do what the command did, giving 7 * 3 = 21.
    setCellText(doc.book, *doc.book.getCell(CellAddress{1, 1, 1}, false), "7", errorPosition, kInputReplace, 0);
    QTest::keyClick(view.get(), Qt::Key_F9);
    EXPECT_EQ(display(1, 2), "21");
}

}  // namespace

namespace {

// A Shift+click selects the clicked cell as a range of its own, which reads as that cell; ranges
// extended with Shift and the arrows read from their top-left corner whichever way they grew.
struct ShiftSelectCase {
    CellAddress from;
    CellAddress clicked;  // {0, 0, 0}: no click
    int right, down;      // Shift+arrow steps after it (negative: left, up)
    // The text expected in the address box; it also names the case in a failure.
    const char* address;
};

void PrintTo(const ShiftSelectCase& c, std::ostream* os) { *os << c.address; }

class ShiftSelect : public ViewMouseTest, public ::testing::WithParamInterface<ShiftSelectCase> {};

TEST_P(ShiftSelect, TheAddressBoxReadsFromTheTopLeftCorner) {
    const ShiftSelectCase c = GetParam();
    // Cells are 80 x 24 from the row numbers' 50 and the letters' 24.
    auto centre = [](const CellAddress& a) {
        // For G8 this gives 50 + 480 + 40 = 570 and 24 + 168 + 12 = 204. It holds only while the
        // sheet is unscrolled and the sizes are the default ones, and the cell must lie inside the
        // 800 x 600 view.
        return QPoint(50 + 80 * (a.column - 1) + 40, 24 + 24 * (a.row - 1) + 12);
    };
    grid().jumpTo(c.from, 1, 1);
    view->redraw(true);
    QTest::keyPress(view.get(), Qt::Key_Shift);
    if (c.clicked.column > 0) {
        // The modifier is passed along with each event, since a hand-made event carries only the
        // state it is given.
        send(QEvent::MouseButtonPress, centre(c.clicked), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        send(QEvent::MouseButtonRelease, centre(c.clicked), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    }
    // The sign picks the key and the absolute value the number of presses; 0 sends none.
    for (int i = 0; i < std::abs(c.right); ++i)
        QTest::keyClick(view.get(), c.right > 0 ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
    for (int i = 0; i < std::abs(c.down); ++i)
        QTest::keyClick(view.get(), c.down > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyRelease(view.get(), Qt::Key_Shift, Qt::ShiftModifier);
    // The address from the last signal and the one the view gives when asked must agree.
    EXPECT_EQ(address, QString::fromLatin1(c.address));
    EXPECT_EQ(view->currentAddress(), QString::fromLatin1(c.address));
}

// The last cases grow in different directions. From C8, two right and three up ends at E5, and
// from E5, two left and three down ends at C8: both must read C5:E8, although C5 is neither the
// start nor the end of either selection. The second case shows that a Shift+click on G8 does not
// extend from E5.
INSTANTIATE_TEST_SUITE_P(Corners, ShiftSelect,
                         ::testing::Values(ShiftSelectCase{{5, 5, 1}, {5, 5, 1}, 0, 0, "E5"},
                                           ShiftSelectCase{{5, 5, 1}, {7, 8, 1}, 0, 0, "G8"},
                                           ShiftSelectCase{{5, 5, 1}, {5, 5, 1}, 2, 3, "E5:G8"},
                                           ShiftSelectCase{{5, 5, 1}, {0, 0, 0}, -2, -2, "C3:E5"},
                                           ShiftSelectCase{{3, 8, 1}, {0, 0, 0}, 2, -3, "C5:E8"},
                                           ShiftSelectCase{{5, 5, 1}, {0, 0, 0}, -2, 3, "C5:E8"},
                                           ShiftSelectCase{{5, 5, 1}, {0, 0, 0}, 1, -1, "E4:F5"}));

}  // namespace
