// Selection, navigation, typed entry and pointing mode through the keys and the mouse of a view.
#include <QTest>

#include "tests/grid/view_fixture.h"

namespace {

// Drives a grid view with synthetic key, mouse and focus events, then checks the cursor, the text
// being typed, the cells and the texts the view reports for its boxes. Typed text stays in the
// grid's entry until a key or click commits it, adds a reference to it or drops it. Held modifiers
// are state in the grid: shiftDown and ctrlDown press the modifier key itself, and it counts as
// held for the keys that follow until its release or a loss of focus. Later cases call the view's
// own methods for committing an entry, going to an address or page, and storing positions.
class KeysTest : public ViewFixture {
protected:
    // A click is a press and a release, both delivered before the call returns, so the caller can
    // check the grid straight afterwards. A key sent without modifiers can still act as shifted
    // when shiftDown came before it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view.get(), k, m); }
    // Typed characters; those beyond ASCII arrive as key events without a key code.
    void type(const char* text) {
        // The loop goes by UTF-16 units. A character beyond U+FFFF would arrive as two halves in
        // two events, so such text has to go through typeRaw in one piece.
        for (QChar c : QString::fromUtf8(text)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(view.get(), c.toLatin1());
                continue;
            }
            typeRaw(QString(c));
        }
    }
    // Key code 0 leaves the view nothing but the text to go by, as with characters from an input
    // method. sendEvent delivers at once and does not take ownership, so the events can live on
    // the stack.
    void typeRaw(const QString& text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(view.get(), &release);
    }
    // Shift held across several keys, as the grid sees it.
    void shiftDown() { QTest::keyPress(view.get(), Qt::Key_Shift); }
    void shiftUp() { QTest::keyRelease(view.get(), Qt::Key_Shift); }
    void ctrlDown() { QTest::keyPress(view.get(), Qt::Key_Control); }
    void ctrlUp() { QTest::keyRelease(view.get(), Qt::Key_Control); }
    // The centre of a cell on the screen with the view at its first position.
    QPoint cellPoint(int column, int row) { return QPoint(50 + (column - 1) * 80 + 40, 24 + (row - 1) * 24 + 12); }
};

// Return writes the entry into all four cells of the selection and leaves the selection standing;
// C1, just outside it, stays empty.
TEST_F(KeysTest, TypingIntoASelectionFillsItAndKeepsIt) {
    shiftDown();
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    shiftUp();
    EXPECT_EQ(address, "A1:B2");
    type("abc");
    EXPECT_EQ(formula, "abc");
    EXPECT_EQ(input(1, 1), "<none>");  // nothing is committed while typing
    key(Qt::Key_Return);
    for (auto [c, r] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}}) EXPECT_EQ(input(c, r), "abc") << c << r;
    EXPECT_EQ(input(3, 1), "<none>");
    EXPECT_EQ(address, "A1:B2");
    EXPECT_TRUE(doc.isModified());
}

// "12" lands in A1, where it was typed, and the cursor then goes to A2. The formula text is empty
// again because A2 holds nothing.
TEST_F(KeysTest, AnArrowCommitsIntoTheCellItLeaves) {
    type("12");
    key(Qt::Key_Down);
    EXPECT_EQ(display(1, 1), "12");
    EXPECT_EQ(grid().cursor(), (CellAddress{1, 2, 1}));
    EXPECT_EQ(address, "A2");
    EXPECT_EQ(formula, "");
}

// With the anchor on A1 and the cursor on C1, a plain Right uses up its move on the collapse: the
// result is A1, neither B1 nor D1.
TEST_F(KeysTest, AMoveWithoutShiftCollapsesOntoTheAnchor) {
    shiftDown();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    shiftUp();
    EXPECT_EQ(address, "A1:C1");
    key(Qt::Key_Right);
    EXPECT_EQ(address, "A1");
    EXPECT_EQ(grid().cursor(), (CellAddress{1, 1, 1}));
}

// A1 has no neighbour to the left or above, so neither arrow moves. Since a commit comes with the
// move, "7" also stays an uncommitted entry.
TEST_F(KeysTest, ArrowAtTheEdgeDoesNothing) {
    type("7");
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    EXPECT_EQ(input(1, 1), "<none>");
    EXPECT_EQ(grid().entryText, "7");
}

// An arrow after an operator picks a cell instead of committing. From C5, Right writes D5 into the
// formula, and Down with Shift widens that same reference to D5:D6 rather than adding a second
// one.
TEST_F(KeysTest, PointingWritesReferencesIntoTheFormula) {
    grid().setSelection(CellAddress{3, 5, 1}, CellAddress{3, 5, 1});
    type("=");
    key(Qt::Key_Right);
    EXPECT_TRUE(grid().pointing);
    EXPECT_EQ(grid().pointOrigin, (CellAddress{3, 5, 1}));
    EXPECT_EQ(grid().cursor(), (CellAddress{4, 5, 1}));
    EXPECT_EQ(formula, "=D5");
    shiftDown();
    key(Qt::Key_Down);
    shiftUp();
    EXPECT_EQ(formula, "=D5:D6");
    // A further operator fixes the reference and sends the cursor back to the origin C5, from
    // where another reference could be picked.
    type("+");
    EXPECT_FALSE(grid().pointing);
    EXPECT_EQ(grid().cursor(), (CellAddress{3, 5, 1}));
    EXPECT_EQ(formula, "=D5:D6+");
    // The formula goes into the origin although it is incomplete; its text is kept as typed, and
    // the cell pointed at gets nothing.
    key(Qt::Key_Return);
    EXPECT_EQ(input(3, 5), "=D5:D6+");
    EXPECT_EQ(input(4, 5), "<none>");
    EXPECT_EQ(grid().cursor(), (CellAddress{3, 5, 1}));
    EXPECT_EQ(address, "C5");
}

// The entry began on page 1, so a reference picked on page 2 needs the prefix "2!". It stays while
// the arrow moves the pick from A1 to B1 on that page.
TEST_F(KeysTest, PointingOnAnotherPageNamesThePage) {
    type("=");
    view->stepPage(+1);
    EXPECT_TRUE(grid().pointing);
    EXPECT_EQ(formula, "=2!A1");
    key(Qt::Key_Right);
    EXPECT_EQ(formula, "=2!B1");
}

// "5*" ends in an operator, so the click on B2 appends its address instead of moving the entry
// there. Return still commits into A1, where the typing began.
TEST_F(KeysTest, AClickWhileTypingAnOperatorPoints) {
    type("5*");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 2));
    EXPECT_EQ(formula, "5*B2");
    EXPECT_TRUE(grid().pointing);
    key(Qt::Key_Return);
    EXPECT_EQ(input(1, 1), "5*B2");
}

// "55" leaves no place for a reference, so the click drops the entry and moves to B2. The Down
// that follows has nothing to commit, which is why both A1 and B2 stay empty.
TEST_F(KeysTest, AClickAbandonsAnEntryWithoutOperator) {
    type("55");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 2));
    EXPECT_FALSE(grid().pointing);
    EXPECT_EQ(grid().entryText, "");
    EXPECT_EQ(grid().cursor(), (CellAddress{2, 2, 1}));
    key(Qt::Key_Down);
    EXPECT_EQ(input(1, 1), "<none>");
    EXPECT_EQ(input(2, 2), "<none>");
}

TEST_F(KeysTest, BackspaceAndEscape) {
    put(1, 1, "old");
    // The cell was filled behind the view's back, so the formula text follows only once the view
    // is redrawn.
    view->redraw(true);
    EXPECT_EQ(formula, "old");
    key(Qt::Key_Backspace);  // no entry in progress: the box empties, the cell stays
    EXPECT_EQ(formula, "");
    EXPECT_EQ(input(1, 1), "old");
    // Typing starts from the emptied box, not from "old": after "ab" and one Backspace the text is
    // "a", not "olda".
    type("ab");
    key(Qt::Key_Backspace);
    EXPECT_EQ(formula, "a");
    type("あ");  // a double-byte character goes whole
    // The entry is counted in bytes: one for "a" and two for "あ". Backspace has to take both of
    // the latter, or half a character would remain.
    EXPECT_EQ(grid().entryText.size(), 3u);
    key(Qt::Key_Backspace);
    EXPECT_EQ(formula, "a");
    // Escape drops the entry and shows the cell's own text again. The Down afterwards proves that
    // nothing was left over to be committed.
    key(Qt::Key_Escape);
    EXPECT_EQ(formula, "old");
    EXPECT_FALSE(grid().entryActive);
    key(Qt::Key_Down);
    EXPECT_EQ(input(1, 1), "old");
}

// Plain Delete empties the text of the cells but keeps the cells and their colours; with Ctrl the
// colours go back to -1, the value for none set.
TEST_F(KeysTest, DeleteKeepsColoursCtrlDeleteResetsThem) {
    Cell& a = put(1, 1, "x");
    a.setTextColor(0x0000FF);
    a.setBackColor(0x00FFFF);
    Cell& b = put(1, 2, "y");
    b.setTextColor(0x0000FF);
    b.setBackColor(0x00FFFF);
    const int before = doc.book.cellCount();
    shiftDown();
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // A1:A3, A3 does not exist
    shiftUp();
    key(Qt::Key_Delete);
    EXPECT_EQ(input(1, 1), "");
    EXPECT_EQ(input(1, 2), "");
    EXPECT_EQ(a.backColor(), 0x00FFFF);
    EXPECT_EQ(a.textColor(), 0x0000FF);
    // An unchanged count shows two things: emptied cells are not removed, and the missing A3 is
    // not created just because it lay in the selection.
    EXPECT_EQ(doc.book.cellCount(), before);

    // Now A2 alone is selected, so A1 serves as the control: its back colour has to survive the
    // Ctrl+Delete.
    grid().setSelection(CellAddress{1, 2, 1}, CellAddress{1, 2, 1});
    ctrlDown();
    key(Qt::Key_Delete, Qt::ControlModifier);
    ctrlUp();
    EXPECT_EQ(b.backColor(), -1);
    EXPECT_EQ(b.textColor(), -1);
    EXPECT_EQ(a.backColor(), 0x00FFFF);
    EXPECT_EQ(doc.book.cellCount(), before);
}

// Once the focus is gone, the key releases go to another window. If the grid kept its flags, the
// next plain key after coming back would still act as if Shift or Ctrl were held.
TEST_F(KeysTest, KeysHeldWhenTheFocusLeavesAreLetGo) {
    ctrlDown();
    shiftDown();
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_FALSE(grid().ctrlDown);
    EXPECT_FALSE(grid().shiftDown);
}

// Page Down goes towards lower page numbers and Page Up towards higher ones. With ten pages, Down
// from 1 wraps to 10, and Up then leads to 1 and 2.
TEST_F(KeysTest, CtrlPagingWraps) {
    ctrlDown();
    key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(grid().cursor().page, 10);
    EXPECT_EQ(page, 10);
    EXPECT_EQ(shownPage, 10);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(grid().cursor().page, 1);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(grid().cursor().page, 2);
    ctrlUp();
    // stepPage wraps by the same rule: from page 2, two steps back give 1 and then 10, and one
    // step forward returns to 1.
    view->stepPage(-1);
    view->stepPage(-1);
    EXPECT_EQ(grid().cursor().page, 10);
    view->stepPage(+1);
    EXPECT_EQ(grid().cursor().page, 1);
}

// Home goes to A1 of the current page, here page 3, and scrolls back to the first row and column.
// With Ctrl it also goes to page 1.
TEST_F(KeysTest, HomeAndCtrlHome) {
    grid().setSelection(CellAddress{5, 40, 3}, CellAddress{5, 40, 3});
    grid().topRow = 30;
    grid().leftColumn = 4;
    key(Qt::Key_Home);
    EXPECT_EQ(grid().cursor(), (CellAddress{1, 1, 3}));
    EXPECT_EQ(grid().topRow, 1);
    EXPECT_EQ(grid().leftColumn, 1);
    grid().setSelection(CellAddress{5, 40, 3}, CellAddress{5, 40, 3});
    ctrlDown();
    key(Qt::Key_Home, Qt::ControlModifier);
    ctrlUp();
    EXPECT_EQ(grid().cursor(), (CellAddress{1, 1, 1}));
    EXPECT_EQ(grid().anchor(), (CellAddress{1, 1, 1}));
}

TEST_F(KeysTest, PageKeysScrollAndMoveTheCursor) {
    // With row 1 on top this is the distance from the first to the last visible row. If row 24
    // were the last one, it would be 23, and Page Down would make row 24 the top row.
    const int rowsShown = grid().lastVisibleRow() - 1;
    key(Qt::Key_PageDown);
    EXPECT_EQ(grid().topRow, rowsShown + 1);
    EXPECT_EQ(grid().cursor().row, rowsShown + 1);
    key(Qt::Key_PageUp);
    EXPECT_EQ(grid().topRow, 1);
    EXPECT_EQ(grid().cursor().row, 1);
    // Near the end of the table Page Down can reach the last row.
    grid().topRow = 2990;
    grid().setSelection(CellAddress{1, 2995, 1}, CellAddress{1, 2995, 1});
    key(Qt::Key_PageDown);
    EXPECT_LE(grid().cursor().row, 3000);
    // The cursor moves by as many rows as the view really scrolled. Starting at 2995, it stays
    // inside the table only if the top row moves by 5 at most.
    EXPECT_EQ(grid().cursor().row, 2995 + (grid().topRow - 2990));
}

// The first point lies in the column header above B: x 170 is in the second column and y 12 is
// above the rows. The second, at y 84, lies in the row header beside row 3.
TEST_F(KeysTest, HeaderClicksSelectWholeColumnsAndRows) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50 + 80 + 40, 12));
    EXPECT_EQ(address, "B1:B3000");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 24 + 2 * 24 + 12));
    EXPECT_EQ(address, "A3:Z3");
    key(Qt::Key_Down);  // collapses onto the anchor
    EXPECT_EQ(address, "A3");
}

// A key pressed with Ctrl still brings a text, its control code, such as 0x03 for C. The entry has
// to stay "1" through all of them.
TEST_F(KeysTest, CtrlLettersCopyCutAndPasteInsteadOfTyping) {
    type("1");
    ctrlDown();
    QKeyEvent copyKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QApplication::sendEvent(view.get(), &copyKey);
    ctrlUp();
    EXPECT_EQ(grid().entryText, "1");
    // Letters without a command type nothing: their control codes are no text.
    for (const auto& [letter, code] : {std::pair{Qt::Key_B, "\x02"},
                                       {Qt::Key_E, "\x05"},
                                       {Qt::Key_Q, "\x11"},
                                       {Qt::Key_W, "\x17"},
                                       {Qt::Key_M, "\r"},
                                       {Qt::Key_I, "\t"}}) {
        ctrlDown();
        QKeyEvent press(QEvent::KeyPress, letter, Qt::ControlModifier, QString::fromLatin1(code));
        QApplication::sendEvent(view.get(), &press);
        ctrlUp();
        EXPECT_EQ(grid().entryText, "1") << code;
    }
    key(Qt::Key_Return);
    EXPECT_EQ(input(1, 1), "1");
}

// Select-all first commits the pending entry into B1, then selects. In the other order "x" would
// fill all 26 x 3000 cells of the page, which the cell count of 1 rules out.
TEST_F(KeysTest, CtrlASelectsTheWholePage) {
    key(Qt::Key_PageUp, Qt::ControlModifier);  // page 2
    ASSERT_EQ(grid().cursor().page, 2);
    key(Qt::Key_Right);
    type("x");
    ctrlDown();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(view.get(), &press);
    ctrlUp();
    EXPECT_EQ(address, "A1:Z3000");
    EXPECT_EQ(grid().anchor(), (CellAddress{1, 1, 2}));
    EXPECT_EQ(grid().cursor(), (CellAddress{26, 3000, 2}));
    EXPECT_EQ(input(2, 1, 2), "x");  // the entry went where it was typed
    EXPECT_EQ(grid().entryText, "");
    EXPECT_EQ(doc.book.cellCount(), 1);
    key(Qt::Key_Up);  // collapses onto the anchor
    EXPECT_EQ(address, "A1");
}

TEST_F(KeysTest, ControlCodesAreNeverTyped) {
    // However they arrive (a keyboard or an input method without Ctrl held), only Backspace acts.
    type("ab");
    for (const char* code : {"\x01", "\x1b", "\x7f", "\x1f", "\x00"}) {
        // The length is given because the last code is a zero byte: without it the string would
        // end before its first character and nothing would be sent.
        typeRaw(QString::fromLatin1(code, 1));
        EXPECT_EQ(grid().entryText, "ab") << static_cast<int>(code[0]);
    }
    // The literal is split so that the "d" is not read as a further hex digit of the escape. The
    // code in the middle is dropped, while the letters on both sides of it are typed.
    typeRaw(
        QStringLiteral("c\x02"
                       "d"));
    EXPECT_EQ(grid().entryText, "abcd");
    typeRaw(QStringLiteral("\b"));
    EXPECT_EQ(grid().entryText, "abc");
}

// Each case types "7" and tabs away. Either the entry is committed and the cursor moves one
// column, or at the edge both stay as they were.
TEST_F(KeysTest, TabCommitsAndMovesOneCellSideways) {
    struct Case {
        const char* name;
        CellAddress from;
        bool shift;
        CellAddress to;
        bool committed;  // a move at the edge of the table does nothing at all
    };
    const Case cases[] = {
        {"Tab", {2, 3, 1}, false, {3, 3, 1}, true},
        {"Shift+Tab", {2, 3, 1}, true, {1, 3, 1}, true},
        {"Shift+Tab in column A", {1, 3, 1}, true, {1, 3, 1}, false},
        {"Tab in the last column", {26, 3, 1}, false, {26, 3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.book.cells.clear();
        grid().setSelection(c.from, c.from, false);
        type("7");
        if (c.shift) {
            shiftDown();
            // Qt reports Shift+Tab as the key Backtab, not as Tab with a modifier.
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            shiftUp();
        } else {
            key(Qt::Key_Tab);
        }
        EXPECT_EQ(grid().cursor(), c.to);
        EXPECT_EQ(grid().anchor(), c.to);  // Shift+Tab moves, it does not extend
        EXPECT_EQ(grid().entryText.find('\t'), std::string::npos);
        if (c.committed) {
            EXPECT_EQ(input(c.from.column, c.from.row), "7");
            EXPECT_FALSE(grid().entryActive);
        } else {
            EXPECT_EQ(grid().entryText, "7");
            // The refused move left "7" in the entry; dropping it here keeps it out of the next
            // case.
            key(Qt::Key_Escape);
        }
    }
}

// Tab counts from the origin, not from the picked cell: the formula goes into A1 and the cursor to
// B1. Counting from the picked B1 would have led to C1.
TEST_F(KeysTest, TabEndsPointingAndCommitsTheFormula) {
    put(2, 1, "4");
    grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 1, 1});
    type("=");
    key(Qt::Key_Right);
    EXPECT_EQ(formula, "=B1");
    key(Qt::Key_Tab);
    EXPECT_EQ(input(1, 1), "=B1");
    EXPECT_EQ(display(1, 1), "4");
    EXPECT_EQ(grid().cursor(), (CellAddress{2, 1, 1}));
}

// The flag is an output that is written both ways: it starts true and must become false, then true
// again. Shift held with the right button does not suppress the menu.
TEST_F(KeysTest, RightClickWithTheLeftButtonHeldOpensNoMenu) {
    bool open = true;
    grid().rightButtonDown(kMouseLeft | kMouseRight, open);
    EXPECT_FALSE(open);
    grid().rightButtonDown(kMouseRight, open);
    EXPECT_TRUE(open);
    grid().rightButtonDown(kMouseRight | kMouseShift, open);
    EXPECT_TRUE(open);
}

TEST_F(KeysTest, CharactersOutsideTheCodePageAreRefused) {
    type("a");
    // The emoji is two UTF-16 units and comes in one event. One message that names U+1F600 shows
    // that the halves were joined before the check.
    typeRaw(QString::fromUtf8("😀"));
    EXPECT_EQ(grid().entryText, "a");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("U+1F600"), std::string::npos);
}

// ---- the formula bar's side of the view ------------------------------------------------------

TEST_F(KeysTest, FormulaBoxCommit) {
    EXPECT_EQ(view->commitEntry(QStringLiteral("ab\r\ncd")), 2);
    EXPECT_EQ(input(1, 1), "abcd");
    EXPECT_EQ(formula, "abcd");
    EXPECT_TRUE(doc.isModified());
}

TEST_F(KeysTest, AFaultyEntryBeepsAndShowsItsError) {
    type("=1+");
    key(Qt::Key_Return);
    EXPECT_EQ(ui.beeps, 1);
    // The recalculation runs on a thread of its own, so the cell's kind is read after it is done.
    // The text stays in the cell, and a negative kind marks the error.
    waitUntilIdle(doc.book);
    const Cell* c = doc.book.findCell(CellAddress{1, 1, 1});
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->kind, 0);
    EXPECT_EQ(input(1, 1), "=1+");
}

TEST_F(KeysTest, FormulaBoxErrorsAndCycles) {
    // A negative result reports the failure. A faulty formula stays in the box without a message;
    // the cycle below does raise one.
    const int result = view->commitEntry(QStringLiteral("=1+*2"));
    EXPECT_LT(result, 0);
    EXPECT_EQ(formula, "=1+*2");
    EXPECT_GE(formulaSelection, 1);
    EXPECT_TRUE(ui.messages.empty());

    put(2, 2, "=C2");
    grid().setSelection(CellAddress{3, 2, 1}, CellAddress{3, 2, 1});
    // B2 already reads C2, so a formula in C2 that reads B2 closes the circle. The result is -7,
    // and the message says that such values are shown in parentheses.
    EXPECT_EQ(view->commitEntry(QStringLiteral("=B2+1")), -7);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "循環参照に関連するセルです（発見されたセルの値は括弧で表示されます）\n値は再計算の度に更新されます");
}

TEST_F(KeysTest, PageAndAddressBoxes) {
    // Pages run from 1 to 10. The numbers just outside are refused with a beep each, and the page
    // stays.
    EXPECT_FALSE(view->setPage(0));
    EXPECT_FALSE(view->setPage(11));
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(view->setPage(4));
    EXPECT_EQ(grid().cursor().page, 4);
    EXPECT_EQ(grid().anchor().page, 4);

    // An address without a page stays on the current page, here 4. The cell becomes the top left
    // one of the window: column 2, row 3.
    EXPECT_TRUE(view->gotoAddress(QStringLiteral("b3")));
    EXPECT_EQ(grid().cursor(), (CellAddress{2, 3, 4}));
    EXPECT_EQ(grid().leftColumn, 2);
    EXPECT_EQ(grid().topRow, 3);
    EXPECT_TRUE(view->gotoAddress(QStringLiteral("2!A1\r\n")));
    EXPECT_EQ(grid().cursor(), (CellAddress{1, 1, 2}));
    // Of a range, the first corner is taken, on the page reached by the step before.
    EXPECT_TRUE(view->gotoAddress(QStringLiteral("B3:C9")));
    EXPECT_EQ(grid().cursor(), (CellAddress{2, 3, 2}));
    const int beeps = ui.beeps;
    EXPECT_FALSE(view->gotoAddress(QStringLiteral("A1(")));
    EXPECT_FALSE(view->gotoAddress(QStringLiteral("ZZ1")));
    EXPECT_FALSE(view->gotoAddress(QStringLiteral("hello")));
    EXPECT_EQ(ui.beeps, beeps + 3);
    EXPECT_EQ(address, "B3");
}

// showTab takes an index from zero, so 1 is the tab of page 2, whereas findTab goes by the page
// number. Deleting the page tab then removes the one of the current page 2.
TEST_F(KeysTest, TabStripPositions) {
    ASSERT_EQ(doc.tabs.count(), 3);
    grid().setSelection(CellAddress{4, 7, 2}, CellAddress{4, 7, 2});
    grid().topRow = 5;
    view->storeTabPosition();
    grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 1, 1});
    view->showTab(1);
    EXPECT_EQ(grid().cursor(), (CellAddress{4, 7, 2}));
    EXPECT_EQ(grid().anchor(), (CellAddress{4, 7, 2}));
    EXPECT_EQ(grid().topRow, 5);
    view->showTab(7);  // no such tab: nothing
    EXPECT_EQ(grid().cursor(), (CellAddress{4, 7, 2}));
    view->runCommand(cmd::PageTabDelete);
    EXPECT_EQ(doc.tabs.count(), 2);
    EXPECT_FALSE(doc.tabs.findTab(2).exists);
}

TEST_F(KeysTest, FirstLayoutTakesTheSavedPosition) {
    BookDocument other;
    // In order: column, row, page, left column and top row, as the checks below read them back.
    other.view.savedCursor = {3, 40, 2, 2, 30};
    // Declared after the document it shows, so it is destroyed first. The connection has to come
    // before firstLayout, or the status texts sent during it would be missed.
    CPlenxView second(other);
    QStringList status;
    QObject::connect(&second, &CPlenxView::statusTextChanged, [&](const QString& t) { status << t; });
    second.firstLayout();
    EXPECT_EQ(status, (QStringList{"初期化中...", "ﾚﾃﾞｨ"}));
    EXPECT_EQ(second.grid().cursor(), (CellAddress{3, 40, 2}));
    EXPECT_EQ(second.grid().anchor(), (CellAddress{3, 40, 2}));
    EXPECT_EQ(second.grid().topRow, 30);
    EXPECT_EQ(second.grid().leftColumn, 2);
    EXPECT_EQ(second.currentAddress(), "C40");
    ASSERT_EQ(other.tabs.count(), 3);
    EXPECT_EQ(other.tabs.tabName(3), "3");
    ASSERT_GE(other.book.fonts.count(), 1);
    EXPECT_EQ(sjisToUtf8(other.book.fonts[0].face), "ＭＳ Ｐゴシック");
    EXPECT_EQ(other.book.fonts[0].size, 12);
    EXPECT_EQ(other.book.view.load() != nullptr, true);
}

// Two views share one document, and the position saved is that of the view shown last. When that
// view is destroyed, the role falls back to the first one, and with no view left the book's
// pointer is null.
TEST_F(KeysTest, TheViewShownLastGivesTheSavedPosition) {
    grid().setSelection(CellAddress{4, 9, 2}, CellAddress{4, 9, 2});
    grid().topRow = 7;
    {
        CPlenxView second(doc);  // a second window starts where the book was saved
        second.firstLayout();
        EXPECT_EQ(second.grid().cursor(), (CellAddress{1, 1, 1}));
        second.grid().setCursor(CellAddress{2, 2, 3});
        CPlenxView::storeViewPosition(doc);
        EXPECT_EQ(doc.view.savedCursor, (ViewPosition{2, 2, 3, 1, 1}));
    }
    // The second window is gone: the first one takes the book's repaints over again.
    ASSERT_NE(doc.book.view.load(), nullptr);
    CPlenxView::storeViewPosition(doc);
    EXPECT_EQ(doc.view.savedCursor, (ViewPosition{4, 9, 2, 1, 7}));
    view.reset();
    EXPECT_EQ(doc.book.view.load(), nullptr);
}

}  // namespace
