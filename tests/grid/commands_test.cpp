// The view's editing commands: copy, cut and the pastes, insertion and deletion, the desktop
// clipboard.
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "tests/grid/view_fixture.h"

namespace {

// Drives the view's editing commands on a live view and document, then reads the result back
// through the cells, the desktop clipboard or the fake user interface's counters. Cells are filled
// with put, a selection is placed on the grid, and the command arrives either through runCommand
// or as key events, so both routes get exercised. input gives a cell's entered text and display
// its shown text, which tells a formula from its value. Selection and clipboard carry state from
// one step to the next, so the order of steps within a test matters.
class CommandsTest : public ViewFixture {
protected:
    void select(CellAddress anchor, CellAddress cursor) { grid().setSelection(anchor, cursor, anchor != cursor); }
    // Control is sent as a key event of its own around the letter, as a keyboard would do it, so
    // the view also sees the bare modifier going down and up.
    void ctrlKey(Qt::Key k) {
        QTest::keyPress(view.get(), Qt::Key_Control);
        QTest::keyClick(view.get(), k, Qt::ControlModifier);
        QTest::keyRelease(view.get(), Qt::Key_Control);
    }
};

TEST_F(CommandsTest, CtrlCAndCtrlVCopyFormulasWithTheirAddressesMoved) {
    put(2, 1, "3");
    put(1, 1, "=B1*2");
    put(2, 2, "5");
    ctrlKey(Qt::Key_C);
    // One row below the source, so the relative B1 becomes B2, and B2 holds 5: 5*2 shows 10. An
    // unmoved formula would show 6.
    grid().setSelection(CellAddress{1, 2, 1}, CellAddress{1, 2, 1});
    ctrlKey(Qt::Key_V);
    EXPECT_EQ(input(1, 2), "=B2*2");
    EXPECT_EQ(display(1, 2), "10");
    // The C and V keystrokes must act as commands and leave no letter in the entry text.
    EXPECT_EQ(grid().entryText, "");
    EXPECT_TRUE(doc.isModified());
}

TEST_F(CommandsTest, CutEmptiesTheSourceAndPastesOnce) {
    put(1, 1, "moved");
    ctrlKey(Qt::Key_X);
    EXPECT_EQ(input(1, 1), "");
    grid().setSelection(CellAddress{3, 3, 1}, CellAddress{3, 3, 1});
    EXPECT_TRUE(view->runCommand(cmd::PasteFormulas));
    EXPECT_EQ(input(3, 3), "moved");
}

TEST_F(CommandsTest, PasteValuesTakesTheDisplayedTexts) {
    put(2, 1, "4");
    put(1, 1, "=B1+1");
    select({1, 1, 1}, {2, 1, 1});
    view->runCommand(cmd::EditCopy);
    grid().setSelection(CellAddress{1, 5, 1}, CellAddress{1, 5, 1}, false);
    view->runCommand(cmd::PasteValuesOnly);
    // A1 shows 4+1, so the text 5 arrives. A formula paste would have left =B5+1 here.
    EXPECT_EQ(input(1, 5), "5");
    EXPECT_EQ(input(2, 5), "4");
}

TEST_F(CommandsTest, InsertAndDeleteRowsAndColumns) {
    put(1, 3, "row three");
    put(3, 1, "column C");
    select({1, 2, 1}, {1, 2, 1});
    view->runCommand(cmd::InsertRows);
    // With row 2 selected, one row goes in above row 3 and its text moves to row 4; the deletion
    // then has to bring it back to exactly row 3.
    EXPECT_EQ(input(1, 4), "row three");
    view->runCommand(cmd::DeleteRows);
    EXPECT_EQ(input(1, 3), "row three");
    select({2, 1, 1}, {2, 1, 1});
    view->runCommand(cmd::InsertColumns);
    EXPECT_EQ(input(4, 1), "column C");
    view->runCommand(cmd::DeleteColumns);
    EXPECT_EQ(input(3, 1), "column C");
}

TEST_F(CommandsTest, InsertAndDeletePages) {
    put(1, 1, "on page 2", 2);
    grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 1, 1});
    view->runCommand(cmd::InsertPage);
    // The cursor is on page 1, so the inserted page pushes page 2 to 3.
    EXPECT_EQ(input(1, 1, 3), "on page 2");
    view->runCommand(cmd::DeletePage);
    EXPECT_EQ(input(1, 1, 2), "on page 2");
}

TEST_F(CommandsTest, ClipboardCopiesValuesOrFormulasAsUnicode) {
    put(1, 1, "日本");
    put(2, 1, "2");
    put(1, 2, "=B1*3");
    select({1, 1, 1}, {2, 2, 1});
    view->runCommand(cmd::ClipboardCopyValues);
    // Tabs part the columns and a line feed the rows, with none after the last row. The empty B2
    // still gets its column, hence the trailing tab; A2 shows 2*3.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("日本\t2\n6\t"));
    view->runCommand(cmd::ClipboardCopyFormulas);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("日本\t2\n=B1*3\t"));
}

TEST_F(CommandsTest, ClipboardPasteEntersFromTheCursor) {
    // Here rows end in CR LF, the last one too, unlike the line feeds that copying writes.
    QApplication::clipboard()->setText(QStringLiteral("1\t表\r\n3\t=A2*2\r\n"));
    grid().setSelection(CellAddress{1, 2, 1}, CellAddress{1, 2, 1});
    view->runCommand(cmd::ClipboardPaste);
    EXPECT_EQ(input(1, 2), "1");
    EXPECT_EQ(input(2, 2), "表");
    EXPECT_EQ(input(1, 3), "3");
    // A2 holds 1, so a compiled formula would display 2 instead of its own text.
    EXPECT_EQ(display(2, 3), "=A2*2");  // pasted text is never compiled
}

TEST_F(CommandsTest, ClipboardPasteRefusesWhatTheCodePageCannotHold) {
    QApplication::clipboard()->setText(QString::fromUtf8("ok\t😀"));
    view->runCommand(cmd::ClipboardPaste);
    // The unencodable character sits in the second column, yet "ok" is not entered either: the
    // paste is refused as a whole, with one message.
    EXPECT_EQ(input(1, 1), "<none>");
    ASSERT_EQ(ui.messages.size(), 1u);

    QApplication::clipboard()->clear();
    // Counted after the refusal, so the difference belongs to the empty clipboard alone.
    const int beeps = ui.beeps;
    view->runCommand(cmd::ClipboardPaste);
    EXPECT_EQ(ui.beeps, beeps + 1);
}

// A grid outside the window has the menus' keys of its commands; Shift changes a letter's command
// only where a key of its own says so (Ctrl+Shift+Z), and an empty history beeps as the menu would.
TEST_F(CommandsTest, WithoutTheWindowTheMenuKeysActInTheGrid) {
    const int beeps = ui.beeps;
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ui.beeps, beeps + 1);

    QTest::keyClicks(view.get(), "7");
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(input(1, 1), "7");
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CellAddress cursor;
        const char* a1;
        const char* b2;
    };
    // The cases build on each other and must stay in this order: undo removes the 7, redo restores
    // it, copy takes it from A1, and paste puts it into B2.
    const Case cases[] = {
        {"Ctrl+Z undoes", Qt::Key_Z, Qt::ControlModifier, {1, 1, 1}, "<none>", "<none>"},
        {"Ctrl+Shift+Z redoes", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {1, 1, 1}, "7", "<none>"},
        {"Ctrl+Shift+C copies", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, {1, 1, 1}, "7", "<none>"},
        {"Ctrl+Alt+V pastes", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, {2, 2, 1}, "7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid().setSelection(c.cursor, c.cursor);
        QTest::keyPress(view.get(), Qt::Key_Control);
        QTest::keyClick(view.get(), c.key, c.modifiers);
        QTest::keyRelease(view.get(), Qt::Key_Control);
        EXPECT_EQ(input(1, 1), c.a1);
        EXPECT_EQ(input(2, 2), c.b2);
    }
    EXPECT_EQ(grid().entryText, "");
}

TEST_F(CommandsTest, DialogCommandsArePresentAndDisabled) {
    EXPECT_FALSE(view->commandEnabled(cmd::CellFormat));
    EXPECT_FALSE(view->commandEnabled(cmd::RuledLines));
    EXPECT_FALSE(view->runCommand(cmd::CellFormat));
    EXPECT_TRUE(view->commandEnabled(cmd::Recalculate));
    // Counts the requests of both signals connected below: 1 after the page name, 2 after the
    // ruled lines.
    int requested = 0;
    QObject::connect(view.get(), &CPlenxView::sheetNameRequested, [&](int p, const QString& name) {
        ++requested;
        EXPECT_EQ(p, 1);
        EXPECT_EQ(name, "1");
    });
    EXPECT_TRUE(view->runCommand(cmd::PageTabSet));
    EXPECT_EQ(requested, 1);
    // A dialog that arrives enables its command.
    QObject::connect(view.get(), &CPlenxView::ruledLinesRequested, [&] { ++requested; });
    EXPECT_TRUE(view->runCommand(cmd::RuledLines));
    EXPECT_EQ(requested, 2);
    // Connecting the ruled lines signal enables that command only; the cell format still has no
    // receiver.
    EXPECT_FALSE(view->commandEnabled(cmd::CellFormat));
}

}  // namespace
