// The sheet name dialog and the page tab commands: naming, renaming and removing the tab of the
// page the cursor is on, the spin that walks the pages, and what the book's modified flag does.
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "editing/page_tabs.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/plenx_doc.h"
#include "shell/sheet_name_dialog.h"
#include "dialog_support.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// Finds a button by its object name, "control" followed by the id, as in control1059. The tests
// use the result without a null check, so the id must belong to a push button of the dialog.
QPushButton* pushButton(CSheetNameDialog& d, int id) {
    return d.findChild<QPushButton*>(QStringLiteral("control%1").arg(id));
}
constexpr int kSetTab = 1059, kRemoveTab = 1060, kClose = 1;
}  // namespace

class SheetNameDialogTest : public ShellTest {
protected:
    // startWithBook can fail fatally and leave frame null. The wrapper ends the set-up there,
    // before frame is used to get the document.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithBook());
        doc = &frame->document();
    }
    // Opens the dialog through its command, as the menu would, and hands it to steps while it is
    // open. Checks inside steps see the live window; those after the call see what the dialog left
    // behind.
    bool sheetNameDialog(const std::function<void(CSheetNameDialog&)>& steps) {
        return inDialog<CSheetNameDialog>(cmd::PageTabSet, steps);
    }
    // Addresses are page!cell, so "4!C7" is page 4, column 3, row 7, or CellAddress{3, 7, 4}.
    void go(const char* address) {
        ASSERT_TRUE(view->gotoAddress(QString::fromUtf8(address)));
        settle();
    }
    // Reads the texts from the widget, while tabPages reads the book's own list. Comparing both
    // shows that the strip and the book agree.
    QStringList stripTexts() const {
        QStringList t;
        PageTabBar* bar = frame->pageTabBar();
        for (int i = 0; i < bar->tabCount(); ++i) t << bar->tabText(i);
        return t;
    }
    std::vector<int> tabPages() const {
        std::vector<int> pages;
        const PageTabList& tabs = doc->document().tabs;
        for (int i = 0; i < tabs.count(); ++i) pages.push_back(tabs.tabAt(i)->cursor.page);
        return pages;
    }
    // The index is a place in the strip counted from 0, not a page number: with tabs for pages 1
    // and 3, index 1 is page 3.
    void clickTab(int index) {
        QTabBar* strip = frame->pageTabBar()->tabStrip;
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(index).center());
        settle();
    }

    CPlenxDoc* doc = nullptr;
};

TEST_F(SheetNameDialogTest, APageWithoutATabOpensWithItsNumberAndNoName) {
    go("4!B2");
    ui.messages.clear();
    ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
        EXPECT_EQ(d.windowTitle(), u8("シ－ト名の設定"));
        EXPECT_EQ(d.sheetNumber()->text(), "4");
        EXPECT_TRUE(d.sheetNumber()->isReadOnly());
        EXPECT_EQ(d.sheetName()->text(), "");
        // The name is still empty, so the button must refuse with a message, add no tab and leave
        // the dialog open for another try.
        pushButton(d, kSetTab)->click();
        EXPECT_TRUE(d.isVisible());
    }));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"シ－ト名を設定して下さい"}));
    EXPECT_EQ(stripTexts(), (QStringList{"1", "2", "3"}));
}

TEST_F(SheetNameDialogTest, ANamedTabTakesItsPlaceInPageOrderAndRemembersTheCell) {
    struct Case {
        const char* name;
        bool tabOnPageFive;
        QStringList expect;
    } cases[] = {
        {"between pages 3 and 5", true, {"1", "2", "3", u8("売上"), "5"}},
        {"at the end", false, {"1", "2", "3", u8("売上")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageTabList& tabs = doc->document().tabs;
        // Both cases run on one book, so the tabs the first one made on pages 4 and 5 are removed
        // before the second.
        pagetabs::removeTab(doc->document(), 4);
        pagetabs::removeTab(doc->document(), 5);
        if (c.tabOnPageFive) pagetabs::setTab(doc->document(), 5, CellAddress{1, 1, 5}, 1, 1, "5");
        // The tabs were changed directly in the book, so the strip has to be filled from it again.
        frame->refillTabs();
        go("4!C7");
        ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
            d.sheetName()->setText(u8("売上"));
            pushButton(d, kSetTab)->click();
            // The strip follows while the dialog is open.
            EXPECT_EQ(stripTexts(), c.expect);
            pushButton(d, kClose)->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(stripTexts(), c.expect);
        const auto found = tabs.findTab(4);
        ASSERT_TRUE(found.exists);
        // Positions count from 0. Pages 1 to 3 take 0 to 2, so page 4 is at 3 whether or not a tab
        // for page 5 follows.
        EXPECT_EQ(found.position, 3);
        EXPECT_EQ(tabs.tabName(4), sjis("売上"));
        EXPECT_EQ(frame->pageTabBar()->selectedTab(), 3);

        // Leaving for page 1 first makes the click on the new tab prove something: it has to bring
        // the cursor back to C7.
        clickTab(0);
        EXPECT_EQ(view->grid().cursor().page, 1);
        clickTab(3);
        EXPECT_EQ(view->grid().cursor(), (CellAddress{3, 7, 4}));
        EXPECT_EQ(view->grid().anchor(), (CellAddress{3, 7, 4}));
    }
}

TEST_F(SheetNameDialogTest, SettingATabOnATabbedPageRenamesIt) {
    go("2!D5");
    ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
        EXPECT_EQ(d.sheetName()->text(), "2");
        d.sheetName()->setText(u8("経費"));
        pushButton(d, kSetTab)->click();
    }));
    EXPECT_EQ(stripTexts(), (QStringList{"1", u8("経費"), "3"}));
    EXPECT_EQ(tabPages(), (std::vector<int>{1, 2, 3}));
    // The tab remembers where the user stood when it was set.
    go("1!A1");
    clickTab(1);
    EXPECT_EQ(view->grid().cursor(), (CellAddress{4, 5, 2}));
    // The tab keeps the scroll position as well as the cell: column 4 and row 5 put D5 in the top
    // left corner.
    EXPECT_EQ(view->grid().leftColumn, 4);
    EXPECT_EQ(view->grid().topRow, 5);
}

TEST_F(SheetNameDialogTest, TheSpinWalksThePagesWithTheCursor) {
    go("3!B4");
    ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
        struct Step {
            int direction;
            int page;
            const char* name;
        } steps[] = {
            {+1, 4, "4"},                                // no tab: the number is the name
            {-1, 3, "3"},                                // the tab's name
            {-1, 2, "2"}, {-1, 1, "1"}, {-1, 10, "10"},  // before the first page, the last
            {+1, 1, "1"},                                // after the last, the first
        };
        // The steps depend on their order, as each starts from the page the last one reached. They
        // begin at page 3 and show a book of ten pages that wraps at both ends.
        for (const Step& s : steps) {
            SCOPED_TRACE(s.page);
            (s.direction > 0 ? d.nextButton() : d.previousButton())->click();
            EXPECT_EQ(d.sheetNumber()->text(), QString::number(s.page));
            EXPECT_EQ(d.sheetName()->text(), u8(s.name));
            EXPECT_EQ(view->grid().cursor().page, s.page);
            EXPECT_EQ(frame->formulaBar()->pageBox->text(), QString::number(s.page));
        }
        // Three clicks lead from page 1 to page 4, which has no tab. The spin fills in "4" as the
        // name, whereas opening the dialog on that page leaves it empty.
        d.nextButton()->click();
        d.nextButton()->click();
        d.nextButton()->click();
        ASSERT_EQ(d.sheetName()->text(), "4");
        // The number as the name makes the tab.
        pushButton(d, kSetTab)->click();
    }));
    EXPECT_EQ(stripTexts(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(tabPages(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(SheetNameDialogTest, RemovingATab) {
    go("2!A1");
    ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
        pushButton(d, kRemoveTab)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(stripTexts(), (QStringList{"1", "3"}));
        // Again, now without a tab: nothing.
        pushButton(d, kRemoveTab)->click();
        EXPECT_EQ(stripTexts(), (QStringList{"1", "3"}));
        // The spin walks pages, not tabs, so from page 2 it takes two clicks to pass page 3 and
        // reach page 4. Removing there must leave the tabs of other pages alone.
        d.nextButton()->click();
        d.nextButton()->click();
        ASSERT_EQ(d.sheetNumber()->text(), "4");
        pushButton(d, kRemoveTab)->click();
    }));
    EXPECT_EQ(stripTexts(), (QStringList{"1", "3"}));
    EXPECT_EQ(tabPages(), (std::vector<int>{1, 3}));
}

TEST_F(SheetNameDialogTest, ClosingWithoutAChangeStillMarksTheBookModified) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        // Cleared in each round, so that the flag found afterwards comes from that way of closing.
        doc->setModifiedFlag(false);
        ASSERT_TRUE(sheetNameDialog([&](CSheetNameDialog& d) {
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                pushButton(d, kClose)->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_TRUE(doc->isModified());
    }
}

TEST_F(SheetNameDialogTest, DeleteCommandRemovesTheTabOfTheCursorPage) {
    go("3!B2");
    doc->setModifiedFlag(false);
    CommandRegistry::action(cmd::PageTabDelete)->trigger();
    settle();
    EXPECT_EQ(stripTexts(), (QStringList{"1", "2"}));
    // A removed tab is a change of the book: closing it must ask.
    EXPECT_TRUE(doc->isModified());
    // The cursor stays on page 3, which has lost its tab, so no tab is selected.
    EXPECT_EQ(frame->pageTabBar()->selectedTab(), -1);

    // A second delete finds no tab on the page. The flag is cleared first to show that a command
    // without effect does not mark the book.
    doc->setModifiedFlag(false);
    CommandRegistry::action(cmd::PageTabDelete)->trigger();
    settle();
    EXPECT_EQ(stripTexts(), (QStringList{"1", "2"}));
    EXPECT_FALSE(doc->isModified());
}

TEST_F(SheetNameDialogTest, TheTabMenuRunsBothCommands) {
    go("2!A1");
    QMenu* shown = nullptr;
    // Set up before the menu is shown, because the steps must run while it is open:
    // activePopupWidget finds it only then.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        for (QAction* a : shown->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        // "ペ－ジタブの削除"
        shown->actions().at(1)->trigger();
        // Triggering an action from code does not close its menu, so it is closed by hand.
        shown->close();
    });
    frame->showTabMenu(QPoint(200, 200));
    settle();
    // A failed assertion inside the lambda leaves only the lambda, so the test checks here again
    // that the menu was found.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(stripTexts(), (QStringList{"1", "3"}));
}
