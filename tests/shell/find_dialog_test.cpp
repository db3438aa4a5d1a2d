// The find dialog and the selection's sum on a started program: the keys and the tool bar button
// that open the dialog, stepping through the matches across pages, replacing, and the status
// bar's sum following the selection and the cells.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>

#include "editing/find_replace.h"
#include "editing/cell_entry.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/recalc.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/find_dialog.h"
#include "shell/plenx_doc.h"
#include "shell/selection_sum_pane.h"
#include "shell/status_text.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// Tests call startWithBook() first, as the helpers work on the view and main window it provides.
// put() fills cells, search() and click() work the dialog through its real widgets, found by
// object name, and cursor(), input() and sum() read back what happened. The helpers that change
// something let pending events run before they return, so a check can follow at once.
class FindDialogTest : public ShellTest {
protected:
    // The last search is reached through a free function and outlives a test, so it is reset here.
    // Otherwise the text or options of one test would carry over into the next.
    void SetUp() override {
        ShellTest::SetUp();
        lastSearch() = LastSearch{};
    }
    // Enters the text as Shift-JIS, waits for the calculation and redraws, so that the next check
    // sees results and not just inputs. The page counts when the address names none. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void put(const char* address, const char* text, int page = 1) {
        std::string a = address;
        size_t at = 0;
        CellAddress where;
        ASSERT_NE(parseCellAddress(a, at, page, where), 0);
        int errorPosition = 0;
        enterCellText(view->document(), where, sjis(text), errorPosition);
        waitUntilIdle(view->document().book);
        view->redraw(true);
        settle();
    }
    // Gives what was entered, not the result: "=A1*3" stays "=A1*3". A cell that does not exist
    // and an empty one both give an empty string.
    std::string input(const CellAddress& a) {
        waitUntilIdle(view->document().book);
        const Cell* c = view->document().book.findCell(a);
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    CFindDialog* dialog() { return app->mainFrame()->findChild<CFindDialog*>(QStringLiteral("findDialog")); }
    template <class W>
    W* part(const char* name) {
        // The type has to fit as well as the name, otherwise the result is null. The dialog itself
        // must exist.
        return dialog()->findChild<W*>(QString::fromLatin1(name));
    }
    void click(const char* button) {
        QTest::mouseClick(part<QPushButton>(button), Qt::LeftButton);
        settle();
    }
    // Types the text to look for and presses a button.
    void search(const char* text, const char* button = "findNext") {
        part<QLineEdit>("findText")->setText(u8(text));
        click(button);
    }
    // An address on page 1 comes out bare, as C3, and one on another page with its number, as
    // 2!B2. The expected texts rely on this.
    std::string cursor() const { return formatCellAddress(view->grid().cursor(), 0, 1); }
    QString sum() const { return app->mainFrame()->selectionSumPane()->text(); }
};

// Empty when the variable is not set, and then the picture test is skipped.
QString saveFolder() { return qEnvironmentVariable("VELMOR_SCREENSHOTS"); }
}  // namespace

TEST_F(FindDialogTest, KeysAndTheMagnifierOpenTheDialogWithoutHoldingTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    view->setFocus();
    settle();
    ASSERT_NE(dialog(), nullptr);
    // The dialog exists from the start and is only shown and hidden, so the tests ask whether it
    // is visible, not whether it is there.
    EXPECT_FALSE(dialog()->isVisible());
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->isModal());
    EXPECT_FALSE(dialog()->replaceSide());
    EXPECT_FALSE(part<QPushButton>("replaceAll")->isVisible());
    EXPECT_EQ(dialog()->windowTitle(), u8("検索"));
    dialog()->close();

    // Closing the dialog need not give the keys back to the view, so window and focus are set
    // before the next shortcut is sent.
    app->mainFrame()->activateWindow();
    view->setFocus();
    settle();
    QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(dialog()->replaceSide());
    EXPECT_TRUE(part<QPushButton>("replaceAll")->isVisible());
    EXPECT_FALSE(part<QComboBox>("lookIn")->isEnabled()) << "only inputs are replaced";
    dialog()->close();

    QAction* magnifier = CommandRegistry::action(cmd::Magnifier);
    ASSERT_TRUE(app->mainFrame()->toolBar()->actions().contains(magnifier));
    ASSERT_TRUE(magnifier->isEnabled());
    magnifier->trigger();
    settle();
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->replaceSide());
    // The window goes on taking keys while the dialog is open.
    view->activateWindow();
    view->setFocus();
    QTest::keyClicks(view, "7");
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_EQ(input(CellAddress{1, 1, 1}), "7");
}

TEST_F(FindDialogTest, NextAndPreviousCrossPagesAndGoRound) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    // Two cells match "apple" when case is ignored, C3 and 2!B2. The third cell holds a formula
    // whose input has no 6 but whose result is 6.
    put("C3", "Apple");
    put("B2", "apple pie", 2);
    put("D4", "=2*3", 3);
    CommandRegistry::action(cmd::EditFind)->trigger();
    settle();
    part<QComboBox>("scope")->setCurrentIndex(2);  // the book
    search("apple");
    EXPECT_EQ(cursor(), "C3");
    click("findNext");
    EXPECT_EQ(cursor(), "2!B2");
    EXPECT_EQ(view->currentPage(), 2) << "the page shown follows the match";
    click("findNext");
    EXPECT_EQ(cursor(), "C3");
    EXPECT_EQ(dialog()->message(), u8("最後まで検索しました。先頭から続けます"));
    EXPECT_EQ(statusPaneText(), dialog()->message());
    // From C3, the first match of the book, going back passes the beginning and lands on the last
    // match, with the message for that direction.
    click("findPrevious");
    EXPECT_EQ(cursor(), "2!B2");
    EXPECT_EQ(dialog()->message(), u8("先頭まで検索しました。末尾から続けます"));

    // Case and whole cell.
    part<QCheckBox>("matchCase")->setChecked(true);
    // With case observed "apple pie" drops out, which leaves C3 as the only match.
    search("Apple");
    EXPECT_EQ(cursor(), "C3");
    click("findNext");
    EXPECT_EQ(cursor(), "C3") << "the only match is found again";
    part<QCheckBox>("matchCase")->setChecked(false);
    part<QCheckBox>("wholeCell")->setChecked(true);
    // The whole input has to equal the text, but case is ignored again, so "APPLE PIE" finds
    // "apple pie".
    search("APPLE PIE");
    EXPECT_EQ(cursor(), "2!B2");
    part<QCheckBox>("wholeCell")->setChecked(false);

    // Shown texts: the result of a formula.
    search("6");
    EXPECT_NE(cursor(), "3!D4");
    EXPECT_EQ(dialog()->message(), u8("検索する文字列が見つかりません"));
    // Index 0 looks in the inputs and index 1 in the shown texts. D4 holds =2*3, so 6 turns up
    // only with the second.
    part<QComboBox>("lookIn")->setCurrentIndex(1);
    search("6");
    EXPECT_EQ(cursor(), "3!D4");

    // F3 and Shift+F3 in the window repeat the search.
    part<QComboBox>("lookIn")->setCurrentIndex(0);
    search("apple");
    dialog()->close();
    view->activateWindow();
    view->setFocus();
    settle();
    // With two matches in the book, one step forward must leave the cell and one step back must
    // return to it, whichever of the two it is.
    const std::string from = cursor();
    QTest::keyClick(view, Qt::Key_F3);
    settle();
    EXPECT_NE(cursor(), from);
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(cursor(), from);
}

TEST_F(FindDialogTest, ASelectionStaysTheScopeWhileTheCursorStepsThroughIt) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    put("A1", "x");
    put("B2", "x");
    put("C3", "x");
    put("E5", "x");
    // The box is B2:E4. Of the four cells with an x, B2 and C3 lie inside it.
    view->grid().setSelection(CellAddress{2, 2, 1}, CellAddress{5, 4, 1});
    view->redraw(true);
    CommandRegistry::action(cmd::EditFind)->trigger();
    settle();
    EXPECT_EQ(part<QComboBox>("scope")->currentIndex(), 0) << "a selection of several cells is the scope";
    // From the cursor (E4, the moving corner) round to the start of the box.
    search("x");
    EXPECT_EQ(cursor(), "B2");
    click("findNext");
    EXPECT_EQ(cursor(), "C3");
    // This step tells whether the scope has held: had it widened to the page, the match after C3
    // would be E5.
    click("findNext");
    EXPECT_EQ(cursor(), "B2") << "A1 and E5 lie outside the selection";
}

TEST_F(FindDialogTest, ReplaceOneAndAllWithRefusedFormulas) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    // The search goes along a row before it goes down, so the matches on page 1 come as B1, C1,
    // B2. A1 holds only a 2 and does not match.
    put("A1", "2");
    put("B1", "=A1*3");
    put("B2", "=A1+1");
    put("C1", "A1 note");
    put("A5", "=A1", 2);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
    settle();
    part<QComboBox>("scope")->setCurrentIndex(1);  // the page
    part<QLineEdit>("replaceText")->setText(u8("A1+"));
    search("A1");
    EXPECT_EQ(cursor(), "B1");
    click("replace");  // =A1+*3 does not compile
    EXPECT_EQ(input(CellAddress{2, 1, 1}), "=A1*3");
    // Only the beginning is compared: the message names the refused cell.
    EXPECT_TRUE(dialog()->message().startsWith(u8("次のセルは置換すると式が正しくないため、そのままにしました B1")));
    click("findNext");
    EXPECT_EQ(cursor(), "C1");
    click("replace");
    // This input is plain text, not a formula, so nothing has to compile and the replacement goes
    // through.
    EXPECT_EQ(input(CellAddress{3, 1, 1}), "A1+ note");
    EXPECT_EQ(cursor(), "B2") << "a replacement moves on to the next match";

    // B1 is refused once more and not counted. B2 and C1 make the two.
    click("replaceAll");
    EXPECT_EQ(dialog()->message(),
              u8("2個のセルを置換しました\n次のセルは置換すると式が正しくないため、そのままにしました B1"));
    // A second plus before the 1 is a sign, so this formula compiles where =A1+*3 did not.
    EXPECT_EQ(input(CellAddress{2, 2, 1}), "=A1++1");
    // The earlier replacement left "A1+ note", which still contains A1 and so grows by one more
    // plus. The inserted text is not searched again, or it would grow without end.
    EXPECT_EQ(input(CellAddress{3, 1, 1}), "A1++ note");
    EXPECT_EQ(input(CellAddress{1, 5, 2}), "=A1") << "other pages are outside the page scope";
    view->redraw(true);
    settle();
    EXPECT_TRUE(frame->document().document().isModified());

    // One step: the edit menu's undo takes every replacement of the command back at once.
    ASSERT_TRUE(CommandRegistry::action(cmd::EditUndo)->isEnabled());
    CommandRegistry::action(cmd::EditUndo)->trigger();
    settle();
    EXPECT_EQ(input(CellAddress{2, 2, 1}), "=A1+1");
    // Only the last command is undone. The single replacement made before it stays, so C1 does not
    // go back to "A1 note".
    EXPECT_EQ(input(CellAddress{3, 1, 1}), "A1+ note");
}

// A text edited in the formula box and not entered stays out of the cells: after a button of the
// dialog the box shows the cell under the cursor, so Enter there changes nothing.
TEST_F(FindDialogTest, AnEditInTheFormulaBoxIsNotCarriedToTheMatch) {
    struct Case {
        const char* button;
        const char* cursorAfter;
        const char* c3After;
    };
    // Replacing all leaves the cursor on A1 but changes C3. The other two buttons move to C3 and
    // leave its text alone.
    const Case cases[] = {
        {"findNext", "C3", "apple"},
        {"replace", "C3", "apple"},  // nothing to replace in A1; on to the match
        {"replaceAll", "A1", "pear"},
    };
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    QLineEdit* box = frame->formulaBar()->formulaBox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Both cells are written anew, so every button starts from the same texts.
        put("A1", "banana");
        put("C3", "apple");
        view->gotoAddress(QStringLiteral("A1"));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
        settle();
        part<QComboBox>("scope")->setCurrentIndex(1);  // the page
        part<QLineEdit>("findText")->setText(u8("apple"));
        part<QLineEdit>("replaceText")->setText(u8("pear"));

        box->setFocus();
        settle();
        // Puts the caret behind the text, so that the typing is added to "banana" and does not
        // replace it.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, " EDITED");
        settle();
        ASSERT_EQ(box->text(), u8("banana EDITED"));
        click(c.button);
        EXPECT_EQ(cursor(), c.cursorAfter);
        // Compared with the cell the cursor is on now: apple in C3 after a move, banana in A1
        // after replacing all.
        EXPECT_EQ(box->text().toStdString(), input(view->grid().cursor()));

        box->setFocus();
        settle();
        // Enter writes the box into the cell under the cursor. Had the box kept the edit, C3 would
        // now read "banana EDITED".
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        EXPECT_EQ(input(CellAddress{1, 1, 1}), "banana");
        EXPECT_EQ(input(CellAddress{3, 3, 1}), c.c3After);
    }
}

// The status pane tells of the last search only: a match after a wrap or a miss clears the message.
TEST_F(FindDialogTest, TheStatusPaneForgetsAnEarlierWrap) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    put("B2", "apple");
    put("C3", "apple");
    CommandRegistry::action(cmd::EditFind)->trigger();
    settle();
    part<QComboBox>("scope")->setCurrentIndex(1);  // the page
    search("apple");
    EXPECT_EQ(cursor(), "B2");
    // The first click goes to C3, the second passes the end and comes round to B2, which leaves
    // the message in the pane.
    click("findNext");
    click("findNext");
    EXPECT_EQ(cursor(), "B2");
    ASSERT_EQ(statusPaneText(), u8("最後まで検索しました。先頭から続けます"));
    click("findNext");
    EXPECT_EQ(cursor(), "C3");
    // The pane's usual text in half-width katakana. It has to match character for character, as
    // full-width letters would not compare equal.
    EXPECT_EQ(statusPaneText(), u8("ﾚﾃﾞｨ"));
    EXPECT_TRUE(dialog()->message().isEmpty());

    search("pear");
    ASSERT_EQ(statusPaneText(), u8("検索する文字列が見つかりません"));
    // F3 in the window after a wrap.
    part<QLineEdit>("findText")->setText(u8("apple"));
    // The miss left the cursor on C3, so this search passes the end again and sets the message
    // that the next step has to clear.
    click("findNext");
    EXPECT_EQ(cursor(), "B2");
    CommandRegistry::action(cmd::FindNext)->trigger();
    settle();
    EXPECT_EQ(cursor(), "C3");
    EXPECT_EQ(statusPaneText(), u8("ﾚﾃﾞｨ"));
}

TEST_F(FindDialogTest, EveryLabelWithAnAccessKeyHasItsField) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    CommandRegistry::action(cmd::EditReplace)->trigger();
    settle();
    for (QLabel* label : dialog()->findChildren<QLabel*>()) {
        // A label without an ampersand has no access key and needs no field.
        if (!label->text().contains(QLatin1Char('&'))) continue;
        SCOPED_TRACE(label->text().toStdString());
        // Without one the label shows the & itself and its key does nothing.
        EXPECT_NE(label->buddy(), nullptr);
    }
}

TEST_F(FindDialogTest, TheStatusBarSumsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    put("A1", "1");
    put("A2", "2");
    put("A3", "=A1+A2");
    put("A4", "text");
    put("A1", "10", 2);
    EXPECT_EQ(sum(), "") << "one cell selected";
    view->grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 4, 1});
    // The selection was set directly on the grid. The redraw and the wait let the pane catch up
    // before its text is read.
    view->redraw(true);
    settle();
    // 1 + 2 + 3 is 6, over three numbers gives 2. The text in A4 counts neither in the sum nor in
    // the number of cells.
    EXPECT_EQ(sum(), u8("合計: 6  平均: 2  データの個数: 3"));
    // The cells change: the sum follows.
    put("A4", "4");
    EXPECT_EQ(sum(), u8("合計: 10  平均: 2.5  データの個数: 4"));
    // A 3-D selection sums every page.
    view->grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 4, 2});
    view->redraw(true);
    settle();
    // Page 2 adds only its 10 in A1: 20 over five numbers is 4. The empty cells below it do not
    // lower the average.
    EXPECT_EQ(sum(), u8("合計: 20  平均: 4  データの個数: 5"));
    view->grid().setSelection(CellAddress{2, 2, 1}, CellAddress{2, 2, 1});
    view->redraw(true);
    settle();
    EXPECT_EQ(sum(), "");
}

TEST_F(FindDialogTest, AWholeColumnOfAFullBookIsSummedInSlices) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    {
        CellBook& book = view->document().book;
        // Held while the cells are filled directly. The block ends the lock before the selection
        // is made and summed.
        CellBook::EditLock lock(book);
        for (int page = 1; page <= 10; ++page)
            for (int row = 1; row <= 3000; ++row)
                for (int column = 1; column <= 26; ++column) {
                    Cell* c = book.getCell(CellAddress{column, row, page}, true);
                    // Kind and value are set without entering a text, which spares 780000 entries
                    // and their calculation.
                    c->kind = kKindNumber;
                    c->value = 1;
                }
    }
    // Every column of every page: more than one slice.
    view->grid().setSelection(CellAddress{1, 1, 1}, CellAddress{26, 3000, 10});
    view->redraw(true);
    CSelectionSumPane* pane = app->mainFrame()->selectionSumPane();
    // Asked right after the redraw, before any events are run, so the sum cannot have been
    // finished in the background.
    EXPECT_TRUE(pane->busy()) << "the sum goes on after the cursor has moved";
    // Running events carries the sum forward. The limit of 1000 rounds makes a sum that never ends
    // fail the next check and not hang the test.
    for (int i = 0; i < 1000 && pane->busy(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(pane->busy());
    // 26 columns by 3000 rows by 10 pages are 780000 cells of value 1, so sum and count agree.
    EXPECT_EQ(sum(), u8("合計: 780000  平均: 1  データの個数: 780000"));
}

TEST_F(FindDialogTest, Picture) {
    if (saveFolder().isEmpty()) GTEST_SKIP() << "VELMOR_SCREENSHOTS names no folder";
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    app->mainFrame()->resize(900, 560);
    put("A1", "品目");
    put("B1", "数量");
    put("A2", "りんご");
    put("B2", "12");
    put("A3", "みかん");
    put("B3", "30");
    put("A4", "りんご酢");
    put("B4", "5");
    put("B5", "=Sum(B2:B4)");
    view->grid().setSelection(CellAddress{2, 2, 1}, CellAddress{2, 4, 1});
    view->redraw(true);
    QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
    settle();
    part<QLineEdit>("findText")->setText(u8("りんご"));
    part<QLineEdit>("replaceText")->setText(u8("林檎"));
    // Several selected cells would make the selection B2:B4 the scope, but the words to replace
    // stand in column A, so the page is chosen.
    part<QComboBox>("scope")->setCurrentIndex(1);
    click("replaceAll");
    // Selected again so that the picture shows the three amounts with their sum in the status bar,
    // wherever the replacing left the cursor.
    view->grid().setSelection(CellAddress{2, 2, 1}, CellAddress{2, 4, 1});
    view->redraw(true);
    settle();
    // The window with the dialog laid over its right side, as the desktop would show them.
    QImage window = app->mainFrame()->grab().toImage();
    // Grabbing a window draws that window alone, so the dialog needs a picture of its own.
    const QImage box = dialog()->grab().toImage();
    QPainter p(&window);
    p.drawImage(window.width() - box.width() - 24, 90, box);
    // The painter has to let go of the image before it is saved.
    p.end();
    window.save(saveFolder() + QStringLiteral("/find-replace.png"));
}
