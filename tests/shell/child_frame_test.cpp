// The child frame: the formula bar's boxes and zoom button, the page tab bar, and the view's
// first showing as the frame sees it.
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <thread>

#include "files/document.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/plenx_doc.h"
#include "shell/status_text.h"
#include "shell_support.h"

using namespace shelltest;

class ChildFrameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A fatal failure inside a helper leaves only that helper; the macro makes SetUp return
        // too, before the frame is used.
        ASSERT_NO_FATAL_FAILURE(startWithBook());
        bar = frame->formulaBar();
    }
    // Types into a box and presses Enter there.
    void enter(QLineEdit* box, const QString& text) {
        // The keys go to the box itself, so its own key handling and length check take part, which
        // setText would pass by.
        box->setFocus();
        box->clear();
        // As typed: a key with its text, also for characters beyond the keyboard's letters.
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
    }
    CellAddress cursor() const { return view->grid().cursor(); }

    // Empties the book between cases, once the recalculation thread has let go of its cells.
    void emptyBook() {
        CellBook& book = frame->document().book();
        waitUntilIdle(book);
        book.rangeRefs.clear();
        book.cells.clear();
    }

    // Belongs to the frame of the first start. After finish() the bar has to be fetched from the
    // new frame, as EditSaveAndReopen does.
    FormulaBar* bar = nullptr;
};

TEST_F(ChildFrameTest, NewBookShowsPageOneA1AndThreeTabs) {
    EXPECT_EQ(bar->pageBox->text(), "1");
    EXPECT_EQ(bar->addressBox->text(), "A1");
    EXPECT_EQ(bar->formulaBox->text(), "");
    PageTabBar* tabs = frame->pageTabBar();
    ASSERT_EQ(tabs->tabCount(), 3);
    EXPECT_EQ(tabs->tabText(0), "1");
    EXPECT_EQ(tabs->tabText(1), "2");
    EXPECT_EQ(tabs->tabText(2), "3");
    EXPECT_EQ(tabs->selectedTab(), 0);
    EXPECT_EQ(frame->shownZoom(), 100);
    EXPECT_EQ(statusPaneText(), u8("ﾚﾃﾞｨ"));
    EXPECT_EQ(frame->document().book().busyFlags.load(), 0);
    const FontTable& fonts = frame->document().book().fonts;
    ASSERT_GE(fonts.count(), 1);
    // Font faces are kept in the book in code page 932, so the expected name is converted before
    // the comparison.
    EXPECT_EQ(fonts[0].face, sjis("ＭＳ Ｐゴシック"));
    EXPECT_EQ(fonts[0].size, 12);
}

TEST_F(ChildFrameTest, PageBoxRefusesPagesOutsideTheBook) {
    // 0 and -1 lie before the first page, 11 lies one past the last of ten, and the other two hold
    // no number.
    for (const char* text : {"0", "-1", "11", "abc", ""}) {
        SCOPED_TRACE(text);
        // The counter runs on through all cases, so each one compares with the count it started
        // from.
        int beeps = ui.beeps;
        enter(bar->pageBox, u8(text));
        EXPECT_EQ(ui.beeps, beeps + 1);
        EXPECT_EQ(bar->pageBox->text(), "1");
        EXPECT_EQ(cursor().page, 1);
        EXPECT_TRUE(bar->pageBox->hasFocus());
    }
}

TEST_F(ChildFrameTest, PageBoxMovesCursorAndAnchor) {
    // The leading blank is skipped and reading stops at the letter: " 3x" means page 3, and the
    // box is then rewritten as "3".
    enter(bar->pageBox, " 3x");
    EXPECT_EQ(cursor().page, 3);
    // The anchor has to follow, or the selection would reach from page 1 to page 3.
    EXPECT_EQ(view->grid().anchor().page, 3);
    EXPECT_EQ(bar->pageBox->text(), "3");
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), 2);
    EXPECT_EQ(ui.beeps, 0);
    // A page without a tab leaves the strip with none selected.
    enter(bar->pageBox, "7");
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), -1);
}

TEST_F(ChildFrameTest, AddressBox) {
    struct Case {
        const char* text;
        bool accepted;
        // Column, row and page; not looked at when the text is refused.
        CellAddress at;
    };
    // The order matters, as each case starts where the one before left the cursor. "B3:C9" names
    // no page and so lands on page 2, where "2!A1" had gone; of the range, only the first corner
    // is used for the cursor.
    const Case cases[] = {
        {"b3", true, {2, 3, 1}}, {"2!A1", true, {1, 1, 2}}, {"B3:C9", true, {2, 3, 2}}, {"A1(", false, {}},
        {"ZZ1", false, {}},      {"A0", false, {}},         {"11!A1", false, {}},       {"hello", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int beeps = ui.beeps;
        CellAddress before = cursor();
        enter(bar->addressBox, u8(c.text));
        if (c.accepted) {
            EXPECT_EQ(ui.beeps, beeps);
            EXPECT_EQ(cursor(), c.at);
            // The cell reached becomes the top left one of the view, rather than just being
            // scrolled into sight.
            EXPECT_EQ(view->grid().leftColumn, c.at.column);
            EXPECT_EQ(view->grid().topRow, c.at.row);
            EXPECT_FALSE(bar->addressBox->hasFocus());
        } else {
            EXPECT_EQ(ui.beeps, beeps + 1);
            EXPECT_EQ(cursor(), before);
            // The refused text does not stay in the box; the address of the unmoved cursor takes
            // its place.
            EXPECT_EQ(bar->addressBox->text(), view->currentAddress());
        }
    }
}

TEST_F(ChildFrameTest, FormulaBoxCommitsIntoTheCursorCell) {
    enter(bar->addressBox, "B2");
    enter(bar->formulaBox, "=1+2");
    // Values are computed by the recalculation thread, so the value may be read only after it has
    // finished.
    waitUntilIdle(frame->document().book());
    const Cell* cell = frame->document().book().findCell(CellAddress{2, 2, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->input, "=1+2");
    EXPECT_EQ(cell->value, 3);
    EXPECT_TRUE(frame->document().isModified());
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(ChildFrameTest, EnterInTheMiddleCommitsTheWholeText) {
    QLineEdit* box = bar->formulaBox;
    box->setFocus();
    QTest::keyClicks(box, "=10*4");
    // The caret now stands between "=1" and "0*4", so a commit that split or cut the text at the
    // caret would show in the input.
    box->setCursorPosition(2);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    const Cell* cell = frame->document().book().findCell(CellAddress{1, 1, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->input, "=10*4");
}

// The box's commit takes out one line break, the entry blanks any other; the document is marked
// by the entry alone, so a text the book cannot hold changes nothing and marks nothing.
TEST_F(ChildFrameTest, FormulaBoxCommitsOnceThroughTheEntry) {
    struct Case {
        const char* what;
        QString text;
        const char* input;  // nullptr: no cell made
        // With one break, "ab\r\ncd" becomes "abcd". With two, the first is taken out and the
        // second turns into two blanks, one for each of its characters: "abcd  ef".
        bool modified;
    } cases[] = {
        {"one line break", QStringLiteral("ab\r\ncd"), "abcd", true},
        {"two line breaks", QStringLiteral("ab\r\ncd\r\nef"), "abcd  ef", true},
        {"a character the book cannot hold", QStringLiteral("caf\u00e9"), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyBook();
        // The case before may have marked the document, so the flag is cleared to see this commit
        // alone.
        frame->document().setModifiedFlag(false);
        QLineEdit* box = bar->formulaBox;
        box->setFocus();
        box->setText(c.text);
        // Without this check a box that dropped the line breaks itself would make the first cases
        // pass for the wrong reason.
        ASSERT_EQ(box->text(), c.text) << "the box keeps what it is given";
        emit box->returnPressed();
        settle();
        const Cell* cell = frame->document().book().findCell(CellAddress{1, 1, 1});
        if (c.input) {
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->input, c.input);
        } else {
            EXPECT_EQ(cell, nullptr);
        }
        EXPECT_EQ(frame->document().isModified(), c.modified);
    }
}

TEST_F(ChildFrameTest, RejectedFormulaStaysWithTheFaultSelected) {
    enter(bar->formulaBox, "=1+*2");
    const Cell* cell = frame->document().book().findCell(CellAddress{1, 1, 1});
    ASSERT_NE(cell, nullptr);  // the cell was still created
    EXPECT_EQ(bar->formulaBox->text(), "=1+*2");
    EXPECT_TRUE(bar->formulaBox->hasSelectedText());
    // The fault is the single "*" that cannot follow "+", so exactly one character is selected for
    // overtyping.
    EXPECT_EQ(bar->formulaBox->selectedText().size(), 1);
    EXPECT_TRUE(bar->formulaBox->hasFocus());
}

TEST_F(ChildFrameTest, CircularReferenceShowsTheMessage) {
    // A1 refers to B1, which is still empty, so there is no circle yet; it closes only when B1 is
    // given "=A1+1".
    enter(bar->formulaBox, "=B1");
    enter(bar->addressBox, "B1");
    enter(bar->formulaBox, "=A1+1");
    // Fatal on purpose: back() on an empty list is undefined.
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back(),
              "循環参照に関連するセルです（発見されたセルの値は括弧で表示されます）\n値は再計算の度に更新されます");
}

TEST_F(ChildFrameTest, TextThatCodePage932CannotHoldIsRefused) {
    bar->formulaBox->setFocus();
    bar->formulaBox->setText(u8("😀"));
    QTest::keyClick(bar->formulaBox, Qt::Key_Return);
    settle();
    EXPECT_FALSE(ui.messages.empty());
    const Cell* cell = frame->document().book().findCell(CellAddress{1, 1, 1});
    // Both outcomes count as refused: no cell at all, or a cell that was made but given no text.
    EXPECT_TRUE(cell == nullptr || cell->input.empty());
}

TEST_F(ChildFrameTest, ZoomButtonCycles) {
    struct Case {
        int from;
        int to;
    };
    // The first three cases are the cycle 100, 130, 75 and back to 100. The others start off the
    // cycle and must join it: 110 goes to 130, 90 to 100 and 121 to 75.
    for (Case c : {Case{100, 130}, Case{130, 75}, Case{75, 100}, Case{110, 130}, Case{90, 100}, Case{121, 75}}) {
        SCOPED_TRACE(c.from);
        view->setZoom(c.from);
        frame->SetZoomButton(c.from);
        bar->zoomButton->click();
        settle();
        // The zoom is held both in the view record and in the size table. If only one changed, the
        // saved zoom and the drawn cell sizes would disagree.
        EXPECT_EQ(frame->document().document().view.zoom, c.to);
        EXPECT_EQ(frame->document().document().sizes.zoom, c.to);
        EXPECT_EQ(frame->shownZoom(), c.to);
        // The button has two states: one shows the present zoom, the other the zoom the next click
        // leads to. After the click from 100 these are 130 and nextZoom(130), which is 75.
        EXPECT_EQ(frame->pressedZoom(), CChildFrame::nextZoom(c.to));
    }
}

TEST_F(ChildFrameTest, SpinWrapsAroundThePages) {
    QToolButton* previous = frame->pageTabBar()->previousButton;
    QToolButton* next = frame->pageTabBar()->nextButton;
    // The wrap runs over all pages of the book, not over its three tabs: back from page 1 leads to
    // the last page, and forward from there to page 1.
    previous->click();
    EXPECT_EQ(cursor().page, tableSize().pages);
    next->click();
    EXPECT_EQ(cursor().page, 1);
    next->click();
    EXPECT_EQ(cursor().page, 2);
    EXPECT_EQ(bar->pageBox->text(), "2");
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), 1);
}

TEST_F(ChildFrameTest, TabsRememberThePositionOfTheirPage) {
    // Leaving page 1 by a tab keeps C5 for it. Page 2 has not been visited yet, so its tab leads
    // to A1.
    enter(bar->addressBox, "C5");
    frame->tabClicked(1);
    EXPECT_EQ(cursor(), (CellAddress{1, 1, 2}));
    enter(bar->addressBox, "D9");
    frame->tabClicked(0);
    EXPECT_EQ(cursor(), (CellAddress{3, 5, 1}));
    // The anchor is restored together with the cursor, so no selection is left open between the
    // two pages.
    EXPECT_EQ(view->grid().anchor(), (CellAddress{3, 5, 1}));
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), 0);
    frame->tabClicked(1);
    EXPECT_EQ(cursor(), (CellAddress{4, 9, 2}));
    // A click beside the tabs changes nothing.
    frame->tabClicked(-1);
    frame->tabClicked(7);
    EXPECT_EQ(cursor(), (CellAddress{4, 9, 2}));
}

TEST_F(ChildFrameTest, GoToPageOne) {
    // Only the page changes here: 3!C4 leads to 1!C4. A click on the first tab would go to the
    // position kept for page 1 instead.
    enter(bar->addressBox, "3!C4");
    CommandRegistry::action(cmd::GoToPageOne)->trigger();
    settle();
    EXPECT_EQ(cursor(), (CellAddress{3, 4, 1}));
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), 0);
}

TEST_F(ChildFrameTest, StatusTextFromAnotherThread) {
    std::thread worker([] { showStatusText(u8("再計算中....")); });
    worker.join();
    // Widgets may be touched only on the main thread, so the text is looked for after the worker
    // has ended and the main thread has had its turn.
    settle();
    EXPECT_EQ(statusPaneText(), u8("再計算中...."));
    std::thread back([] { showStatusTextSjis(sjis("ﾚﾃﾞｨ")); });
    back.join();
    settle();
    EXPECT_EQ(statusPaneText(), u8("ﾚﾃﾞｨ"));
}

TEST_F(ChildFrameTest, SecondWindowStartsAtTheSavedPositionAndTakesTheRepaints) {
    CMainFrame& main = *app->mainFrame();
    CellBook& book = frame->document().book();
    enter(bar->addressBox, "E7");
    // The saved position is B3, while the first window stands on E7. The new window must take the
    // saved one and leave the first where it is.
    frame->document().document().view.savedCursor = {2, 3, 1, 1, 1};
    CChildFrame* second = main.newWindow(frame->document());
    settle();
    ASSERT_NE(second, frame);
    EXPECT_EQ(second->view()->grid().cursor(), (CellAddress{2, 3, 1}));
    EXPECT_EQ(cursor(), (CellAddress{5, 7, 1}));
    BookView* shown = book.view.load();
    EXPECT_NE(shown, nullptr);
    // Closing the window shown last hands the repaints to the one that remains.
    ASSERT_EQ(main.frames().size(), 2u);
    // In creation order, index 1 is the second window.
    main.mdiArea()->subWindowList(QMdiArea::CreationOrder).value(1)->close();
    settle();
    ASSERT_EQ(main.frames().size(), 1u);
    // The book holds a pointer to the view that gets its repaints. It must not be left empty, nor
    // pointing at the closed view, while a window is still open.
    EXPECT_NE(book.view.load(), nullptr);
    EXPECT_EQ(main.documents().size(), 1u);
}

TEST_F(ChildFrameTest, PageTabMenuHoldsTheTwoTabCommands) {
    EXPECT_NE(CommandRegistry::action(cmd::PageTabSet), nullptr);
    EXPECT_NE(CommandRegistry::action(cmd::PageTabDelete), nullptr);
    EXPECT_TRUE(frame->handlesCommand(cmd::PageTabDelete));
    // Undo is not claimed by the frame, so the frame does not answer for every command it may see.
    EXPECT_FALSE(frame->handlesCommand(cmd::EditUndo));
}

TEST_F(ChildFrameTest, SpinWhilePointingWritesTheReferenceOfTheOtherPage) {
    view->setFocus();
    // The open "+" still needs an operand, so moving now points at a cell instead of ending the
    // entry.
    QTest::keyClicks(view, "=1+");
    settle();
    EXPECT_EQ(bar->formulaBox->text(), "=1+");
    frame->pageTabBar()->nextButton->click();
    settle();
    EXPECT_TRUE(view->grid().pointing);
    // The page is written in front of the address because the cell pointed at is not on the page
    // of the entry.
    EXPECT_EQ(bar->formulaBox->text(), "=1+2!A1");
    // Going to the formula box ends pointing; the caret waits after the reference.
    bar->formulaBox->setFocus();
    settle();
    EXPECT_FALSE(view->grid().pointing);
    EXPECT_EQ(bar->formulaBox->cursorPosition(), bar->formulaBox->text().size());
    // Pointing had led to page 2; the cursor is back on the cell that the entry belongs to.
    EXPECT_EQ(cursor(), (CellAddress{1, 1, 1}));
}

TEST_F(ChildFrameTest, PageAndAddressBoxesSelectAllOnFocus) {
    for (QLineEdit* box : {bar->pageBox, bar->addressBox}) {
        // The focus goes to the grid first, so that each box gains it anew.
        view->setFocus();
        settle();
        box->setFocus();
        settle();
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_FALSE(box->text().isEmpty());
    }
}

TEST_F(ChildFrameTest, FormulaBoxRefusesInputBeyondItsLength) {
    QLineEdit* box = bar->formulaBox;
    box->setFocus();
    // The limit is 1027 bytes: after 1026 letters the "b" still fits, and the "c" is refused with
    // a beep.
    QTest::keyClicks(box, QString(1026, 'a'));
    QTest::keyClicks(box, "bc");
    EXPECT_EQ(box->text().size(), 1027);
    EXPECT_TRUE(box->text().endsWith("ab"));
    EXPECT_EQ(ui.beeps, 1);
    // A double-byte character counts two bytes.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, u8("あ"), Qt::NoModifier);
    // Backspace left 1026 bytes. Two more would make 1028, so the character is refused whole,
    // although one byte was free.
    EXPECT_EQ(box->text(), QString(1026, 'a'));
    EXPECT_EQ(ui.beeps, 2);
}

TEST_F(ChildFrameTest, EditSaveAndReopen) {
    CMainFrame& main = *app->mainFrame();
    enter(bar->addressBox, "2!B3");
    enter(bar->formulaBox, "=6*7");
    enter(bar->addressBox, "C4");
    enter(bar->formulaBox, u8("合計"));
    dialogs.saveNames = {path("kept.vlb")};
    CommandRegistry::action(cmd::FileSave)->trigger();
    ASSERT_EQ(frame->document().pathName(), path("kept.vlb"));
    EXPECT_FALSE(frame->document().isModified());
    // Ends the first run. The frame, view and bar used so far belong to it, so everything below is
    // fetched from the second start.
    finish();

    CMainFrame& again = start();
    // No file is named to the second start; the book saved last is opened again by itself.
    ASSERT_NE(again.activeDocument(), nullptr);
    CPlenxDoc& doc = *again.activeDocument();
    EXPECT_EQ(doc.pathName(), path("kept.vlb"));
    waitUntilIdle(doc.book());
    const Cell* formula = doc.book().findCell(CellAddress{2, 3, 2});
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->input, "=6*7");
    EXPECT_EQ(formula->value, 42);
    // C4 was typed without a page while the cursor was on page 2, so the text lies there and not
    // on page 1.
    const Cell* text = doc.book().findCell(CellAddress{3, 4, 2});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->input, sjis("合計"));
    // The view comes back where it was when the book was saved.
    EXPECT_EQ(again.activeView()->grid().cursor(), (CellAddress{3, 4, 2}));
    EXPECT_EQ(again.activeFrame()->formulaBar()->pageBox->text(), "2");
    (void)main;
}

TEST_F(ChildFrameTest, WheelOverTheTabsChangesNothing) {
    QTabBar* strip = frame->pageTabBar()->tabStrip;
    // One notch of the wheel towards the user. A plain QTabBar would take it as a step to the next
    // tab.
    QWheelEvent wheel(QPointF(5, 5), strip->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip, &wheel);
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), 0);
    EXPECT_EQ(cursor().page, 1);
}

TEST_F(ChildFrameTest, F9RecalculatesEveryCell) {
    enter(bar->formulaBox, "=1+1");
    CellBook& book = frame->document().book();
    waitUntilIdle(book);
    Cell* cell = book.getCell(CellAddress{1, 1, 1}, false);
    {
        // The recalculation thread works on the same cells, so the value is changed under the
        // book's lock. The block ends before F9 is pressed; holding the lock any longer could keep
        // that thread from its work.
        std::lock_guard<std::recursive_mutex> lock(book.mutex());
        // Only the value is spoilt and the input stays as it was, so nothing but a recalculation
        // of unchanged cells brings back 2.
        cell->value = 0;
    }
    view->setFocus();
    QTest::keyClick(app->mainFrame(), Qt::Key_F9);
    settle();
    waitUntilIdle(book);
    EXPECT_EQ(cell->value, 2);
}

TEST_F(ChildFrameTest, PageTabMenuOpensCentredAboveThePointer) {
    QRect shown;
    QStringList items;
    // The menu runs an event loop of its own inside showTabMenu, so it can be looked at only from
    // a timer that fires while it is open. The timer must also close it, or the call would not
    // return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shown = menu->geometry();
        for (QAction* a : menu->actions()) items << a->text();
        menu->close();
    });
    frame->showTabMenu(QPoint(300, 300));
    EXPECT_EQ(items, (QStringList{u8("ペ－ジタブの設定"), u8("ペ－ジタブの削除")}));
    // The top lies 25 above the pointer: 300 - 25 = 275.
    EXPECT_EQ(shown.top(), 275);
    // Halving an odd width shifts the centre by a pixel, hence the tolerance.
    EXPECT_NEAR(shown.center().x(), 300, 2);
}

TEST_F(ChildFrameTest, ViewCommandsWithADialogRunIt) {
    // Without a dialog installed the command stays disabled, and triggering a disabled action does
    // nothing.
    EXPECT_FALSE(CommandRegistry::action(cmd::CellFormat)->isEnabled());
    int formats = 0, lines = 0, names = 0;
    CChildFrame::setCellFormatDialog([&](CChildFrame&) { ++formats; });
    CChildFrame::setRuledLinesDialog([&](CChildFrame&) { ++lines; });
    CChildFrame::setSheetNameDialog([&](CChildFrame&, int, const QString&) { ++names; });
    CMainFrame& main = *app->mainFrame();
    main.newDocument();
    settle();
    // Brings the enabled state of the commands up to date with the dialogs installed above.
    main.refreshState();
    for (int id : {cmd::CellFormat, cmd::RuledLines, cmd::PageTabSet}) {
        ASSERT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
        CommandRegistry::action(id)->trigger();
    }
    // The dialogs are static and these refer to local counters, so they must be taken out before
    // the test returns.
    CChildFrame::setCellFormatDialog(nullptr);
    CChildFrame::setRuledLinesDialog(nullptr);
    CChildFrame::setSheetNameDialog(nullptr);
    EXPECT_EQ(formats, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(names, 1);
}

// What the cell holds, read after the recalculation has run.
static std::string inputAt(CChildFrame* frame, CellAddress at) {
    waitUntilIdle(frame->document().book());
    const Cell* c = frame->document().book().findCell(at);
    // A missing cell gives a text of its own, so that it is not mistaken for a cell with empty
    // input.
    return c ? c->input.str() : std::string("<none>");
}

TEST_F(ChildFrameTest, AFormulaBoxCommitLeavesNothingPendingInTheGrid) {
    enter(bar->formulaBox, "=1+1");
    ASSERT_TRUE(view->hasFocus());
    EXPECT_FALSE(view->grid().entryActive);
    // The next key typed on the grid starts a new entry.
    QTest::keyClicks(view, "5");
    EXPECT_EQ(bar->formulaBox->text(), "5");
    // Leaving the cell with an arrow key commits the entry, and the cursor goes on to A2.
    QTest::keyClick(view, Qt::Key_Down);
    settle();
    EXPECT_EQ(inputAt(frame, {1, 1, 1}), "5");
    // A jump through the address box after a commit writes nothing where it lands.
    enter(bar->formulaBox, "=2*3");
    enter(bar->addressBox, "C3");
    QTest::keyClick(view, Qt::Key_Down);
    settle();
    // The cursor was on A2 when the formula was committed, so the formula lies there. The later
    // jump to C3 and the step down only move.
    EXPECT_EQ(inputAt(frame, {1, 2, 1}), "=2*3");
    EXPECT_EQ(inputAt(frame, {3, 3, 1}), "<none>");
    EXPECT_EQ(cursor(), (CellAddress{3, 4, 1}));
}

TEST_F(ChildFrameTest, ChangingThePageMidEntryCommitsWhereTheEntryWasTyped) {
    struct Case {
        const char* how;
        std::function<void()> change;
        CellAddress landing;  // where the cursor is after the change
    };
    PageTabBar* tabs = frame->pageTabBar();
    // The tab case has to run first: page 2 has not been visited then, so its tab leads to A1. The
    // spin button, the page box and Ctrl+Page Up, which here goes from page 1 to page 2, keep
    // column and row, so they land on E20.
    const Case cases[] = {
        {"tab",
         [&] { QTest::mouseClick(tabs->tabStrip, Qt::LeftButton, {}, tabs->tabStrip->tabRect(1).center()); },
         {1, 1, 2}},
        {"spin", [&] { QTest::mouseClick(tabs->nextButton, Qt::LeftButton); }, {5, 20, 2}},
        {"page box", [&] { enter(bar->pageBox, "2"); }, {5, 20, 2}},
        {"address box", [&] { enter(bar->addressBox, "2!B7"); }, {2, 7, 2}},
        {"Ctrl+Page Up",
         [&] {
             // Control goes down and up as a key of its own, as on a real keyboard, and not only
             // as a modifier of Page Up.
             QTest::keyPress(view, Qt::Key_Control);
             QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);
             QTest::keyRelease(view, Qt::Key_Control);
         },
         {5, 20, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        emptyBook();
        enter(bar->addressBox, "1!E20");
        // A tab click may move to the position kept for page 1, so the address is entered once
        // more below.
        frame->tabClicked(0);
        enter(bar->addressBox, "1!E20");
        QTest::keyClicks(view, "99");
        settle();
        c.change();
        settle();
        EXPECT_EQ(cursor(), c.landing);
        EXPECT_EQ(inputAt(frame, {5, 20, 1}), "99");
        EXPECT_FALSE(view->grid().entryActive);
        view->setFocus();
        // An entry carried along by mistake would be committed on the landing cell by this key.
        QTest::keyClick(view, Qt::Key_Down);
        settle();
        EXPECT_EQ(inputAt(frame, c.landing), "<none>");
        // One cell in the whole book means that "99" was written once and nowhere else.
        EXPECT_EQ(frame->document().book().cells.size(), 1);
    }
}

// A text edited in the formula box and not entered is dropped by a change of page or address, as
// by a click on another cell: the box shows the cell it lands on, and Enter writes nothing over it.
TEST_F(ChildFrameTest, ChangingThePageDropsAFormulaBoxEditThatWasNotEntered) {
    struct Case {
        const char* how;
        std::function<void()> change;
        CellAddress landing;
    };
    PageTabBar* tabs = frame->pageTabBar();
    const Case cases[] = {
        {"tab",
         [&] { QTest::mouseClick(tabs->tabStrip, Qt::LeftButton, {}, tabs->tabStrip->tabRect(1).center()); },
         {2, 7, 2}},  // where page 2 was left
        {"spin", [&] { QTest::mouseClick(tabs->nextButton, Qt::LeftButton); }, {5, 20, 2}},
        {"page box", [&] { enter(bar->pageBox, "2"); }, {5, 20, 2}},
        {"address box", [&] { enter(bar->addressBox, "2!B7"); }, {2, 7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        emptyBook();
        // Each landing cell on page 2 gets a text, so that the box has something of its own to
        // show there. B7 comes last because the tab leads back to where the page was left.
        enter(bar->addressBox, "2!A1");
        enter(bar->formulaBox, "on page 2");
        enter(bar->addressBox, "2!E20");
        enter(bar->formulaBox, "on page 2");
        enter(bar->addressBox, "2!B7");
        enter(bar->formulaBox, "on page 2");
        frame->tabClicked(0);
        enter(bar->addressBox, "1!E20");
        enter(bar->formulaBox, "orig");
        enter(bar->addressBox, "1!E20");
        bar->formulaBox->setFocus();
        settle();
        // End drops any selection and puts the caret behind the text, so " X" is added and
        // replaces nothing.
        QTest::keyClick(bar->formulaBox, Qt::Key_End);
        QTest::keyClicks(bar->formulaBox, " X");
        settle();
        ASSERT_EQ(bar->formulaBox->text(), "orig X");
        c.change();
        settle();
        EXPECT_EQ(cursor(), c.landing);
        EXPECT_EQ(bar->formulaBox->text(), "on page 2");
        // Enter writes whatever the box holds into the landing cell, so a dropped edit that still
        // lingered in the box would overwrite "on page 2".
        bar->formulaBox->setFocus();
        settle();
        QTest::keyClick(bar->formulaBox, Qt::Key_Return);
        settle();
        EXPECT_EQ(inputAt(frame, c.landing), "on page 2");
        EXPECT_EQ(inputAt(frame, {5, 20, 1}), "orig");
    }
}

TEST_F(ChildFrameTest, AFormulaFaultPutsTheCaretAtItAndTheGridShowsItAtOnce) {
    struct Case {
        const char* text;
        // Counted in characters from the start of the text as typed, blanks included: in "=1 + *
        // 2" the "*" is at 5.
        int caret;         // where typing goes on
        QString selected;  // the faulty character, when there is one
    };
    const Case cases[] = {
        {"=1+(2*", 6, ""},    {"=1+", 3, ""},
        {"=1+*2", 3, "*"},    {"=1 + (2 * ", 10, ""},  // blanks the compiler never saw
        {"=1 + * 2", 5, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        emptyBook();
        view->redraw(true);
        settle();
        // A deep copy, which later painting cannot change. It shows the empty book, so a
        // difference below means that the cell was drawn again.
        const QImage before = view->surface().copy();
        enter(bar->formulaBox, u8(c.text));
        QLineEdit* box = bar->formulaBox;
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(box->text(), u8(c.text));
        EXPECT_EQ(box->selectedText(), c.selected);
        // With a character selected, the caret stands behind it: for "=1+*2" that is 3 + 1 = 4.
        EXPECT_EQ(box->cursorPosition(), c.caret + (c.selected.isEmpty() ? 0 : 1));
        // The cell shows its error text without waiting for another action.
        EXPECT_NE(view->surface(), before);
    }
    // Typing goes on at the end of the formula.
    enter(bar->formulaBox, "=1+(2*");
    // The box still has the focus and the caret is at the end, so the keys complete the formula: 1
    // + 2 * 3 = 7.
    QTest::keyClicks(bar->formulaBox, "3)");
    EXPECT_EQ(bar->formulaBox->text(), "=1+(2*3)");
    QTest::keyClick(bar->formulaBox, Qt::Key_Return);
    settle();
    waitUntilIdle(frame->document().book());
    EXPECT_EQ(frame->document().book().findCell(CellAddress{1, 1, 1})->value, 7);
}

TEST_F(ChildFrameTest, DeletingAPageTabMarksTheBookModified) {
    CPlenxDoc& doc = frame->document();
    ASSERT_FALSE(doc.isModified());
    frame->tabClicked(1);
    // The command works on the page in view, which is page 2 after the click.
    CommandRegistry::action(cmd::PageTabDelete)->trigger();
    settle();
    EXPECT_EQ(frame->pageTabBar()->tabCount(), 2);
    EXPECT_TRUE(doc.isModified());
    // Closing the book now asks about the change.
    dialogs.saveAnswers = {ShellDialogs::Cancel};
    app->mainFrame()->closeDocument(doc);
    EXPECT_EQ(dialogs.asked, std::vector<QString>{doc.title()});
}

// The tab strip of a frame against the document's tab list: the same names in the same order,
// and a click on each tab goes to that tab's page.
void expectStripMirrorsTabs(CChildFrame& frame) {
    const PageTabList& tabs = frame.document().document().tabs;
    PageTabBar* strip = frame.pageTabBar();
    // Fatal, because the loops below use each index on both the strip and the list.
    ASSERT_EQ(strip->tabCount(), tabs.count());
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(strip->tabText(i), QString::fromStdString(sjisToUtf8(tabs.tabAt(i)->name)));
    }
    // These clicks move the frame, so a caller finds it on the page of the last tab afterwards.
    for (int i = 0; i < tabs.count(); ++i) {
        frame.tabClicked(i);
        EXPECT_EQ(frame.view()->currentPage(), tabs.tabAt(i)->cursor.page) << i;
        EXPECT_EQ(strip->selectedTab(), i);
    }
}

TEST_F(ChildFrameTest, TheTabStripFollowsPagesInsertedAndDeleted) {
    struct Case {
        const char* name;
        int command;
        int page;  // the page the command runs on
        // Three tabs less the one of page 2 leaves two. An inserted page brings no tab with it, so
        // the count stays at two, and the last deletion leaves one.
        int tabsAfter;
    };
    for (const Case& c :
         {Case{"delete page 2", cmd::DeletePage, 2, 2}, Case{"insert before page 1", cmd::InsertPage, 1, 2},
          Case{"delete page 2 again", cmd::DeletePage, 2, 1}}) {
        SCOPED_TRACE(c.name);
        // The page is set in each case because the strip check of the case before has clicked
        // through the tabs.
        enter(bar->pageBox, QString::number(c.page));
        CommandRegistry::action(c.command)->trigger();
        settle();
        EXPECT_EQ(frame->document().document().tabs.count(), c.tabsAfter);
        expectStripMirrorsTabs(*frame);
    }
    // Undo takes the strip back with the tabs.
    CommandRegistry::action(cmd::EditUndo)->trigger();
    settle();
    expectStripMirrorsTabs(*frame);
}

TEST_F(ChildFrameTest, EveryWindowOfABookShowsEveryChangeAtOnce) {
    CMainFrame& main = *app->mainFrame();
    CChildFrame* first = frame;
    CChildFrame* second = main.newWindow(frame->document());
    ASSERT_NE(second, nullptr);
    settle();
    // What a view would paint now, against what its window shows.
    auto upToDate = [](CPlenxView& v) {
        QImage fresh(v.surface().size(), QImage::Format_RGB32);
        // Set before painting, or on a scaled display the drawing would come out at another size
        // than the surface.
        fresh.setDevicePixelRatio(v.surface().devicePixelRatio());
        {
            // The block ends the painter before the image is compared.
            QPainter p(&fresh);
            v.paintTo(p, v.surface().deviceIndependentSize().toSize());
        }
        return fresh == v.surface();
    };
    // The second window on B2 too, so that its formula box shows the cell's input.
    second->view()->gotoAddress(QStringLiteral("B2"));
    first->view()->gotoAddress(QStringLiteral("B2"));
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"typed into the formula box", [&] { enter(first->formulaBar()->formulaBox, QStringLiteral("=6*7")); }},
        {"typed into the other window", [&] { enter(second->formulaBar()->formulaBox, QStringLiteral("text")); }},
        {"undone", [&] { CommandRegistry::action(cmd::EditUndo)->trigger(); }},
        // The commands go to the window made last, the active one.
        {"a page tab deleted",
         [&] {
             second->tabClicked(2);
             CommandRegistry::action(cmd::PageTabDelete)->trigger();
         }},
        {"a page deleted", [&] { CommandRegistry::action(cmd::DeletePage)->trigger(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // The first settle lets the change take effect, the wait sees the recalculation out, and
        // the second settle deals with repaints that its end may have brought.
        settle();
        waitUntilIdle(frame->document().book());
        settle();
        for (CChildFrame* f : {first, second}) {
            // The pictures come before the tab check, as that check clicks through the tabs and so
            // makes the view draw again, which would hide a missed repaint.
            EXPECT_TRUE(upToDate(*f->view())) << (f == first ? "first" : "second");
            expectStripMirrorsTabs(*f);
        }
    }
    EXPECT_EQ(second->formulaBar()->formulaBox->text(), first->formulaBar()->formulaBox->text());

    // The zoom is the book's: both buttons show the one both windows draw with.
    for (int click = 0; click < 3; ++click) {
        first->formulaBar()->zoomButton->click();
        settle();
        const int zoom = frame->document().document().view.zoom;
        EXPECT_EQ(first->shownZoom(), zoom);
        EXPECT_EQ(second->shownZoom(), zoom);
        // The click was made in the first window, so the second has to follow without any event of
        // its own.
        EXPECT_TRUE(upToDate(*second->view()));
    }
}
