// The view's editing commands: copy, cut and the pastes, insertion and deletion, the desktop
// clipboard.
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "tests/grid/view_fixture.h"

namespace {

class CommandsTest : public ViewFixture {
protected:
    void select(CellAddress anchor, CellAddress cursor) {
        grid().setSelection(anchor, cursor, anchor != cursor);
    }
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
    grid().setSelection(CellAddress{1, 2, 1}, CellAddress{1, 2, 1});
    ctrlKey(Qt::Key_V);
    EXPECT_EQ(input(1, 2), "=B2*2");
    EXPECT_EQ(display(1, 2), "10");
    EXPECT_EQ(grid().entryText, "");
    EXPECT_TRUE(doc.isModified());
}

TEST_F(CommandsTest, CutEmptiesTheSourceAndPastesOnce) {
    put(1, 1, "moved");
    ctrlKey(Qt::Key_X);
    EXPECT_EQ(input(1, 1), "");
    grid().setSelection(CellAddress{3, 3, 1}, CellAddress{3, 3, 1});
    EXPECT_TRUE(view->runCommand(viewcmd::kPasteFormulas));
    EXPECT_EQ(input(3, 3), "moved");
}

TEST_F(CommandsTest, PasteValuesTakesTheDisplayedTexts) {
    put(2, 1, "4");
    put(1, 1, "=B1+1");
    select({1, 1, 1}, {2, 1, 1});
    view->copy();
    grid().setSelection(CellAddress{1, 5, 1}, CellAddress{1, 5, 1}, false);
    view->runCommand(viewcmd::kPasteValues);
    EXPECT_EQ(input(1, 5), "5");
    EXPECT_EQ(input(2, 5), "4");
}

TEST_F(CommandsTest, InsertAndDeleteRowsAndColumns) {
    put(1, 3, "row three");
    put(3, 1, "column C");
    select({1, 2, 1}, {1, 2, 1});
    view->runCommand(viewcmd::kInsertRows);
    EXPECT_EQ(input(1, 4), "row three");
    view->runCommand(viewcmd::kDeleteRows);
    EXPECT_EQ(input(1, 3), "row three");
    select({2, 1, 1}, {2, 1, 1});
    view->runCommand(viewcmd::kInsertColumns);
    EXPECT_EQ(input(4, 1), "column C");
    view->runCommand(viewcmd::kDeleteColumns);
    EXPECT_EQ(input(3, 1), "column C");
}

TEST_F(CommandsTest, InsertAndDeletePages) {
    put(1, 1, "on page 2", 2);
    grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 1, 1});
    view->runCommand(viewcmd::kInsertPage);
    EXPECT_EQ(input(1, 1, 3), "on page 2");
    view->runCommand(viewcmd::kDeletePage);
    EXPECT_EQ(input(1, 1, 2), "on page 2");
}

TEST_F(CommandsTest, ClipboardCopiesValuesOrFormulasAsUnicode) {
    put(1, 1, "日本");
    put(2, 1, "2");
    put(1, 2, "=B1*3");
    select({1, 1, 1}, {2, 2, 1});
    view->runCommand(viewcmd::kClipboardCopyValues);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("日本\t2\n6\t"));
    view->runCommand(viewcmd::kClipboardCopyFormulas);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("日本\t2\n=B1*3\t"));
}

TEST_F(CommandsTest, ClipboardPasteEntersFromTheCursor) {
    QApplication::clipboard()->setText(QStringLiteral("1\t表\r\n3\t=A2*2\r\n"));
    grid().setSelection(CellAddress{1, 2, 1}, CellAddress{1, 2, 1});
    view->runCommand(viewcmd::kClipboardPaste);
    EXPECT_EQ(input(1, 2), "1");
    EXPECT_EQ(input(2, 2), "表");
    EXPECT_EQ(input(1, 3), "3");
    EXPECT_EQ(display(2, 3), "=A2*2");  // pasted text is never compiled
}

TEST_F(CommandsTest, ClipboardPasteRefusesWhatTheCodePageCannotHold) {
    QApplication::clipboard()->setText(QString::fromUtf8("ok\t😀"));
    view->runCommand(viewcmd::kClipboardPaste);
    EXPECT_EQ(input(1, 1), "<none>");
    ASSERT_EQ(ui.messages.size(), 1u);

    QApplication::clipboard()->clear();
    const int beeps = ui.beeps;
    view->runCommand(viewcmd::kClipboardPaste);
    EXPECT_EQ(ui.beeps, beeps + 1);
}

TEST_F(CommandsTest, DialogCommandsArePresentAndDisabled) {
    EXPECT_FALSE(view->commandEnabled(viewcmd::kCellFormat));
    EXPECT_FALSE(view->commandEnabled(viewcmd::kRuledLines));
    EXPECT_FALSE(view->runCommand(viewcmd::kCellFormat));
    EXPECT_TRUE(view->commandEnabled(viewcmd::kRecalculate));
    int requested = 0;
    QObject::connect(view.get(), &CPlenxView::sheetNameRequested, [&](int p, const QString& name) {
        ++requested;
        EXPECT_EQ(p, 1);
        EXPECT_EQ(name, "1");
    });
    EXPECT_TRUE(view->runCommand(viewcmd::kPageTabSet));
    EXPECT_EQ(requested, 1);
    // A dialog that arrives enables its command.
    QObject::connect(view.get(), &CPlenxView::ruledLinesRequested, [&] { ++requested; });
    EXPECT_TRUE(view->runCommand(viewcmd::kRuledLines));
    EXPECT_EQ(requested, 2);
    EXPECT_FALSE(view->commandEnabled(viewcmd::kCellFormat));
}

}  // namespace
