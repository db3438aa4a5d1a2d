// Undo and redo through the window: the edit menu's commands and the grid's keys, the enabled
// states, the modified mark in the caption and the cursor on the changed cells.
#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>

#include "editing/cell_format.h"
#include "files/document.h"
#include "grid/grid_fonts.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/main_frame.h"
#include "shell/plenx_doc.h"
#include "shell_support.h"

using namespace shelltest;

// Makes changes in a running window, takes them back and repeats them, and checks the cells, the
// commands' states, the caption mark and the selection after each step. Changes come from typed
// keys, from view commands or from direct formatting calls; undo and redo come from the menu
// actions or the grid's keys. Both ways act on the one history of the open document, so the steps
// inside a test build on each other. Cell addresses are given as column, row, page: {2, 5, 1} is
// B5 on page 1.
class UndoWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithBook());
        // The main frame exists only once the program has been started, so this has to follow
        // startWithBook().
        main = app->mainFrame();
        view->setFocus();
    }
    BookDocument& document() { return view->document(); }
    // Types a text into the cursor cell and commits it with Enter, as the user does.
    void type(const QString& text) {
        view->setFocus();
        // The character travels as the event's text under an unknown key code, so any character
        // can be typed without a key of its own.
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(view, Qt::Key_Return);
        settle();
    }
    std::string input(const CellAddress& a) {
        waitUntilIdle(document().book);
        const Cell* c = document().book.findCell(a);
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    bool enabled(int id) {
        // Action states are brought up to date first; otherwise the answer could be the one from
        // before the last change.
        main->refreshState();
        return CommandRegistry::action(id)->isEnabled();
    }
    bool captionMarked() {
        main->refreshState();
        return main->isWindowModified();
    }
    void moveTo(const CellAddress& a) {
        view->grid().setSelection(a, a);
        view->setFocus();
    }

    CMainFrame* main = nullptr;
};

TEST_F(UndoWindowTest, TheMenuCommandsFollowTheHistory) {
    EXPECT_FALSE(enabled(cmd::EditUndo));
    EXPECT_FALSE(enabled(cmd::EditRedo));
    type("12");
    EXPECT_EQ(input({1, 1, 1}), "12");
    EXPECT_TRUE(enabled(cmd::EditUndo));
    EXPECT_FALSE(enabled(cmd::EditRedo));
    EXPECT_TRUE(captionMarked());

    CommandRegistry::action(cmd::EditUndo)->trigger();
    settle();
    EXPECT_EQ(input({1, 1, 1}), "");
    // Typing a text and pressing Enter is one step, so one undo empties the history.
    EXPECT_FALSE(enabled(cmd::EditUndo));
    EXPECT_TRUE(enabled(cmd::EditRedo));
    // Back at the state the book started in, the modified mark goes away too.
    EXPECT_FALSE(captionMarked());

    CommandRegistry::action(cmd::EditRedo)->trigger();
    settle();
    EXPECT_EQ(input({1, 1, 1}), "12");
    EXPECT_TRUE(captionMarked());
}

TEST_F(UndoWindowTest, TheGridKeysUndoAndRedo) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    } cases[] = {
        {"Ctrl+Z undoes", Qt::Key_Z, Qt::ControlModifier, "1"},
        {"Ctrl+Y redoes", Qt::Key_Y, Qt::ControlModifier, "2"},
        {"Ctrl+Z again", Qt::Key_Z, Qt::ControlModifier, "1"},
        {"Ctrl+Shift+Z redoes", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "2"},
    };
    type("1");
    // Puts the second text into A1 as well, wherever Enter left the cursor. The history then holds
    // two steps on one cell.
    moveTo({1, 1, 1});
    type("2");
    // The cases depend on their order: each starts from the value the one before left, so A1 goes
    // 1, 2, 1, 2.
    for (const Case& c : cases) {
        QTest::keyClick(view, c.key, c.modifiers);
        settle();
        EXPECT_EQ(input({1, 1, 1}), c.expected) << c.what;
    }
}

// Ctrl+Z in the middle of typing takes back what was typed, not the change before it.
TEST_F(UndoWindowTest, UndoWhileTypingDropsOnlyTheTyping) {
    type("1");
    moveTo({1, 1, 1});
    // Sent without Enter, so the text is still being typed when Ctrl+Z arrives.
    for (QChar c : QStringLiteral("75"))
        QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(input({1, 1, 1}), "1");
    // The earlier entry of 1 is still in the history; only the unfinished 75 was dropped.
    EXPECT_TRUE(enabled(cmd::EditUndo));
    type("2");  // nothing of the dropped typing is left to join it
    EXPECT_EQ(input({1, 1, 1}), "2");
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(input({1, 1, 1}), "1");
}

TEST_F(UndoWindowTest, UndoGoesToTheChangedCellsAndPastTheSavedState) {
    moveTo({2, 5, 1});
    type("x");
    moveTo({3, 7, 1});
    view->runCommand(cmd::InsertRows);
    settle();
    // The rows go in at row 7, below B5, so the x does not move.
    EXPECT_EQ(input({2, 5, 1}), "x");
    dialogs.saveNames = {path("saved.vlb")};
    CommandRegistry::action(cmd::FileSave)->trigger();  // never saved: save asks for a name
    settle();
    EXPECT_FALSE(captionMarked());

    // Leaves for page 2, so that the undo has to bring both the page and the cursor back.
    moveTo({1, 1, 2});
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
    // Undoing past the save makes the book differ from its file, so the mark appears although a
    // change was taken away.
    EXPECT_TRUE(captionMarked());
    EXPECT_EQ(view->grid().cursor().page, 1);
    EXPECT_EQ(view->grid().cursor().row, 7);  // the rows that were inserted
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(input({2, 5, 1}), "");
    EXPECT_EQ(view->grid().cursor(), (CellAddress{2, 5, 1}));

    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    // Two redos match the two undos and reach the saved state again, which clears the mark.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(captionMarked());
}

TEST_F(UndoWindowTest, DeletingAPageTabIsUndone) {
    moveTo({1, 1, 2});
    ASSERT_TRUE(document().tabs.findTab(2).exists);
    view->runCommand(cmd::PageTabDelete);
    settle();
    EXPECT_FALSE(document().tabs.findTab(2).exists);
    ASSERT_TRUE(enabled(cmd::EditUndo));
    CommandRegistry::action(cmd::EditUndo)->trigger();
    settle();
    EXPECT_TRUE(document().tabs.findTab(2).exists);
    // The tab bar is checked as well as the document, since the two could differ.
    EXPECT_EQ(frame->pageTabBar()->tabCount(), 3);
}

// After undo and redo the step's cells are selected: the frame round what the step changed,
// the address box from the top-left corner, however the range was selected.
TEST_F(UndoWindowTest, TheStepsRangeIsSelectedFromItsTopLeftCorner) {
    struct Case {
        const char* name;
        CellAddress anchor, cursor;  // the selection the step is made on
        std::function<void()> change;
        const char* address;
        CellRange selected;
    };
    auto formatRight = [this] {
        CellFormatValues v;
        v.alignment = 1;
        v.alignmentChanged = true;
        v.fontSize = 0;
        // The range is built from the cursor and the anchor in whichever order they lie, so a
        // selection made upwards covers the same cells.
        v.shownFormat = v.cellFormat();
        GridFonts measure;
        applyCellFormat(document(), CellRange(view->grid().cursor(), view->grid().anchor()), v, measure);
    };
    auto outline = [this] {
        RuledLinePattern p;
        p.top = p.bottom = p.left = p.right = true;
        applyRuledLines(document(), CellRange(view->grid().cursor(), view->grid().anchor()), p, true);
    };
    // The first case is anchored at I3 with the cursor on H2, yet H2:I3 is expected with the
    // cursor on H2. The four ranges do not overlap, which matters because all cases work on the
    // same book and each leaves its change in place.
    const Case cases[] = {
        {"a fill selected from its bottom right",
         {9, 3, 1},
         {8, 2, 1},
         [this] { type("5"); },
         "H2:I3",
         CellRange({8, 2, 1}, {9, 3, 1})},
        {"a format selected upwards", {1, 6, 1}, {1, 5, 1}, formatRight, "A5:A6", CellRange({1, 5, 1}, {1, 6, 1})},
        {"an outline", {8, 6, 1}, {9, 7, 1}, outline, "H6:I7", CellRange({8, 6, 1}, {9, 7, 1})},
        {"one cell", {4, 4, 1}, {4, 4, 1}, [this] { type("1"); }, "D4", CellRange({4, 4, 1}, {4, 4, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->grid().setSelection(c.anchor, c.cursor, !(c.anchor == c.cursor));
        view->setFocus();
        c.change();
        settle();
        // A20 lies outside every range used here, so the selection found below can only come from
        // the undo or redo.
        moveTo({1, 20, 1});
        // Undo has to run first, since redo needs a step that was taken back. Both must select the
        // same range.
        for (int command : {cmd::EditUndo, cmd::EditRedo}) {
            CommandRegistry::action(command)->trigger();
            settle();
            EXPECT_EQ(frame->formulaBar()->addressBox->text(), QString::fromLatin1(c.address)) << command;
            EXPECT_EQ(view->grid().selectionRange(), c.selected) << command;
            EXPECT_EQ(view->grid().cursor(), c.selected.first) << command;
        }
    }
}
