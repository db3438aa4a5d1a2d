// Sorting and the fills in the window: the commands' enabled states, their keys, the three
// dialogs driven as a user drives them, and undo of what they did.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <tuple>

#include "book/cell_input.h"
#include "files/document.h"
#include "formula/address_text.h"
#include "formula/recalc.h"
#include "grid/command_ids.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/command_registry.h"
#include "shell/main_frame.h"
#include "shell/plenx_doc.h"
#include "shell/sort_fill_dialogs.h"
#include "shell_support.h"

using namespace shelltest;

// Drives sorting and the fill commands in a running window and checks the cells, undo steps and
// messages that result. A test writes its cells with put(), sets the range with select() and then
// fires a command by key or by action. Where the command opens a dialog, runDialog() works it from
// inside the dialog's own modal loop. Results come back through input(), which first lets
// recalculation finish. The helpers reach the book through the base fixture's view, so SetUp() has
// to open a book before they are called.
class SortFillTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installSortFillDialogs();
        // A fatal failure inside the helper only leaves the helper. The wrapper makes SetUp() stop
        // as well, and then the test body, which uses view throughout, is not run.
        ASSERT_NO_FATAL_FAILURE(startWithBook());
    }
    void TearDown() override {
        // The hook is static, so whatever it holds would carry over into the next test of the same
        // process.
        CChildFrame::setEditDialog(nullptr);
        ShellTest::TearDown();
    }

    BookDocument& doc() { return view->document(); }
    // Turns an address such as "B4" into a CellAddress on the given page. The parser returns 0
    // when it reads no address; that fails the test with the text in the message, but the test
    // goes on.
    static CellAddress at(const char* text, int page = 1) {
        std::string t = text;
        size_t cursor = 0;
        CellAddress a;
        EXPECT_NE(parseCellAddress(t, cursor, page, a), 0) << text;
        return a;
    }
    // The first address is the anchor and the last one the cursor, so select("A1", "B4") leaves
    // the cursor on B4. Without a last address both ends are the same cell and the range flag is
    // false.
    void select(const char* first, const char* last = nullptr) {
        view->grid().setSelection(at(first), at(last ? last : first), last != nullptr);
        view->redraw(true);
    }
    // Writes straight into the book under its edit lock and past the window's commands. The
    // document is not marked modified by this, which SortDialogCancelledChangesNothing depends on.
    void put(const char* address, const char* text, int page = 1) {
        int errorPosition = 0;
        CellBook::EditLock lock(doc().book);
        setCellText(doc().book, *doc().book.getCell(at(address, page), true), sjis(text), errorPosition, kInputReplace,
                    1);
    }
    // Gives the text as entered, a formula and not its value, in UTF-8. A cell that does not exist
    // gives "", so a test expecting "" accepts both a missing and an empty cell.
    std::string input(const char* address, int page = 1) {
        waitUntilIdle(doc().book);
        const Cell* c = doc().book.findCell(at(address, page));
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    std::vector<std::string> inputs(std::initializer_list<const char*> addresses, int page = 1) {
        std::vector<std::string> out;
        for (const char* a : addresses) out.push_back(input(a, page));
        return out;
    }
    // Reads the action as it stands, with no refreshState() first, so the tests also check that
    // the state was brought up to date by itself.
    static bool enabled(int id) { return CommandRegistry::action(id)->isEnabled(); }
    // Triggers the command and, once its dialog is up, lets work do with it what a user would.
    static QString runDialog(int id, std::function<void(QDialog&)> work) {
        QString title;
        // Has to be queued before trigger(): the dialog blocks inside that call, and its event
        // loop is what runs the timer. For the same reason work must end by closing the dialog, or
        // trigger() does not return.
        QTimer::singleShot(0, [&title, work] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Leaves only this lambda. The title then stays empty, and runDialog() still returns.
            ASSERT_NE(modal, nullptr);
            title = modal->windowTitle();
            work(*modal);
        });
        CommandRegistry::action(id)->trigger();
        settle();
        return title;
    }
    template <typename T>
    static T* child(QWidget& dialog, const char* name) {
        // Widgets are found by object name, so renaming one in a dialog makes the tests fail here.
        T* w = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void type(QLineEdit* box, const char* text) {
        // With the old text selected, the first key replaces it; otherwise the new text would be
        // added to what the box already shows.
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
    }
};

TEST_F(SortFillTest, CommandsAreEnabledForTheSelectionsTheyCanUse) {
    struct Case {
        const char* first;
        const char* last;
        bool down, right, sortAndSeries;
    };
    // Filling down needs more than one row, filling right more than one column, sorting and series
    // more than one cell. B2:B5 has four rows and one column, so down is enabled and right is not.
    // Filling pages accepts even a single cell.
    const Case cases[] = {
        {"B2", nullptr, false, false, false},
        {"B2", "B5", true, false, true},
        {"B2", "E2", false, true, true},
        {"B2", "D4", true, true, true},
    };
    for (const Case& c : cases) {
        select(c.first, c.last);
        SCOPED_TRACE(std::string(c.first) + (c.last ? std::string(":") + c.last : ""));
        EXPECT_EQ(enabled(cmd::FillDown), c.down);
        EXPECT_EQ(enabled(cmd::FillRight), c.right);
        EXPECT_EQ(enabled(cmd::Sort), c.sortAndSeries);
        EXPECT_EQ(enabled(cmd::FillSeries), c.sortAndSeries);
        EXPECT_TRUE(enabled(cmd::FillPages));
    }
}

TEST_F(SortFillTest, KeysFillDownAndRightAsOneUndoStepEach) {
    put("A1", "=B1*2");
    put("B1", "3");
    select("A1", "A3");
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    // The relative reference moves one row with each row filled: B1 becomes B2 in A2 and B3 in A3.
    EXPECT_EQ(inputs({"A1", "A2", "A3"}), (std::vector<std::string>{"=B1*2", "=B2*2", "=B3*2"}));
    select("B1", "D1");
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    // A plain number is repeated, not counted on; counting is what the series command does.
    EXPECT_EQ(inputs({"B1", "C1", "D1"}), (std::vector<std::string>{"3", "3", "3"}));
    EXPECT_TRUE(frame->document().isModified());
    // The later fill is taken back first: D1 empties while A3 still holds its formula. The second
    // undo then empties A3.
    CommandRegistry::action(cmd::EditUndo)->trigger();
    EXPECT_EQ(input("D1"), "");
    EXPECT_EQ(input("A3"), "=B3*2");
    CommandRegistry::action(cmd::EditUndo)->trigger();
    EXPECT_EQ(input("A3"), "");
}

TEST_F(SortFillTest, SortDialogSortsByTheChosenKeysAndUndoesAtOnce) {
    const char* cells[][2] = {{"A1", "品目"}, {"B1", "数量"}, {"A2", "b"}, {"B2", "1"},
                              {"A3", "c"},    {"B3", "3"},    {"A4", "a"}, {"B4", "3"}};
    for (const auto& c : cells) put(c[0], c[1]);
    select("A1", "B4");
    const QString title = runDialog(cmd::Sort, [](QDialog& d) {
        EXPECT_TRUE(child<QRadioButton>(d, "rowsButton")->isChecked());
        QComboBox* first = child<QComboBox>(d, "key1");
        EXPECT_EQ(first->count(), 2);         // the columns A and B
        EXPECT_EQ(first->currentIndex(), 1);  // the cursor's column, B (the cursor is B4)
        first->setCurrentIndex(1);            // B
        child<QRadioButton>(d, "descending1")->setChecked(true);
        QComboBox* second = child<QComboBox>(d, "key2");
        // The second key has a "none" entry at index 0, so column A is at index 1 here, while in
        // the first key's list it is at 0.
        EXPECT_EQ(second->itemText(0), u8("(なし)"));
        second->setCurrentIndex(1);  // A, ascending
        child<QCheckBox>(d, "headingBox")->setChecked(true);
        child<QPushButton>(d, "okButton")->click();
    });
    EXPECT_EQ(title, u8("並べ替え"));
    // The heading stays in row 1. By B descending, c and a tie at 3 and come before b with 1; the
    // second key, A ascending, puts a before c.
    EXPECT_EQ(inputs({"A1", "A2", "A3", "A4"}), (std::vector<std::string>{"品目", "a", "c", "b"}));
    EXPECT_TRUE(frame->document().isModified());
    ASSERT_TRUE(enabled(cmd::EditUndo));
    // The whole sort is one step, so a single undo brings back the order b, c, a.
    CommandRegistry::action(cmd::EditUndo)->trigger();
    EXPECT_EQ(inputs({"A2", "A3", "A4"}), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(SortFillTest, SortDialogCancelledChangesNothing) {
    put("A1", "2");
    put("A2", "1");
    select("A1", "A2");
    runDialog(cmd::Sort, [](QDialog& d) { child<QPushButton>(d, "cancelButton")->click(); });
    EXPECT_EQ(inputs({"A1", "A2"}), (std::vector<std::string>{"2", "1"}));
    EXPECT_FALSE(frame->document().isModified());
}

TEST_F(SortFillTest, SeriesDialogTakesAStepAndAStopAndRefusesWhatIsNoNumber) {
    put("A1", "1");
    select("A1", "A5");
    runDialog(cmd::FillSeries, [](QDialog& d) {
        type(child<QLineEdit>(d, "stepBox"), "x");
        // The step is no number, so OK gives a message and keeps the dialog open for another try.
        child<QPushButton>(d, "okButton")->click();
        EXPECT_TRUE(d.isVisible());
        type(child<QLineEdit>(d, "stepBox"), "2");
        type(child<QLineEdit>(d, "stopBox"), "6");
        child<QPushButton>(d, "okButton")->click();
    });
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"数値を入力して下さい"}));
    // Starting from 1 with step 2 gives 1, 3, 5. The next value, 7, would pass the stop 6, so A4
    // and A5 stay empty although they are selected.
    EXPECT_EQ(inputs({"A1", "A2", "A3", "A4", "A5"}), (std::vector<std::string>{"1", "3", "5", "", ""}));
}

TEST_F(SortFillTest, FillPagesDialogCopiesThePageShownToThePagesAsked) {
    put("A1", "=2!B1*2");
    put("B1", "4");
    select("A1", "B1");
    const QString title = runDialog(cmd::FillPages, [](QDialog& d) {
        QLineEdit* first = child<QLineEdit>(d, "firstPageBox");
        QLineEdit* last = child<QLineEdit>(d, "lastPageBox");
        // The book shows page 1, and the dialog proposes the page after it.
        EXPECT_EQ(first->text(), QStringLiteral("2"));
        type(last, "99");
        // Page 99 is refused with a message and the dialog stays up; the corrected 3 then goes
        // through without a second message.
        child<QPushButton>(d, "okButton")->click();
        EXPECT_TRUE(d.isVisible());
        type(last, "3");
        child<QPushButton>(d, "okButton")->click();
    });
    EXPECT_EQ(title, u8("ページへ"));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The page in a reference moves with the copy: 2! on page 1 becomes 3! on page 2 and 4! on
    // page 3. Page 4 lies after the last page asked for and stays empty.
    EXPECT_EQ(input("A1", 2), "=3!B1*2");
    EXPECT_EQ(input("A1", 3), "=4!B1*2");
    EXPECT_EQ(input("B1", 3), "4");
    EXPECT_EQ(input("A1", 4), "");
}

TEST_F(SortFillTest, EachCommandHasItsKeyAndStatusText) {
    const std::tuple<int, QKeySequence, const char*> commands[] = {
        {cmd::Sort, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), "選択範囲の行または列を並べ替えます"},
        {cmd::FillDown, QKeySequence(Qt::CTRL | Qt::Key_D), "選択範囲の先頭行を下の行へ複写します"},
        {cmd::FillRight, QKeySequence(Qt::CTRL | Qt::Key_R), "選択範囲の左端列を右の列へ複写します"},
        {cmd::FillSeries, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), "選択範囲に連続した数値を入れます"},
        {cmd::FillPages, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "選択範囲を他のﾍﾟ-ｼﾞの同じ位置へ複写します"},
    };
    for (const auto& [id, key, status] : commands) {
        QAction* a = CommandRegistry::action(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->shortcut(), key) << id;
        EXPECT_EQ(a->statusTip(), u8(status)) << id;
    }
}

namespace {
// Writes a documentation picture when VELMOR_SCREENSHOTS names a folder.
void keepPicture(const QImage& image, const char* name) {
    // Without the variable nothing is written, so an ordinary run leaves no pictures behind.
    const QString folder = qEnvironmentVariable("VELMOR_SCREENSHOTS");
    if (!folder.isEmpty()) image.save(folder + QLatin1Char('/') + QLatin1String(name));
}
}  // namespace

// A small sales table with a share of the total in each row: sorted by the amount, every row
// still shows its own share, and the total below the range stays where it was.
TEST_F(SortFillTest, ASortedTableKeepsEachRowsFormulas) {
    const char* cells[][2] = {{"A1", "品目"}, {"B1", "金額"},   {"C1", "割合"},       {"A2", "りんご"},
                              {"B2", "1200"}, {"A3", "みかん"}, {"B3", "3400"},       {"A4", "ぶどう"},
                              {"B4", "2100"}, {"A5", "合計"},   {"B5", "=Sum(B2:B4)"}};
    for (const auto& c : cells) put(c[0], c[1]);
    for (const char* row : {"2", "3", "4"})
        put((std::string("C") + row).c_str(), (std::string("=B") + row + "/$B$5*100").c_str());
    waitUntilIdle(doc().book);
    // Looks the row up by its name in column A, so it finds the same item before and after the
    // sort. Shares are positive here, so -1 stands for "not found".
    auto shareOf = [this](const char* name) {
        for (int row = 2; row <= 4; ++row) {
            const std::string r = std::to_string(row);
            if (input(("A" + r).c_str()) == name) {
                const Cell* c = doc().book.findCell(at(("C" + r).c_str()));
                return c ? c->value : -1.0;
            }
        }
        return -1.0;
    };
    // Taken before the sort: 1200 of 6700, about 17.9.
    const double apples = shareOf("りんご");
    // Row 5 is left out, so the total keeps its place and its range B2:B4 still covers the same
    // three amounts.
    select("A1", "C4");
    runDialog(cmd::Sort, [](QDialog& d) {
        child<QComboBox>(d, "key1")->setCurrentIndex(1);  // B
        child<QRadioButton>(d, "descending1")->setChecked(true);
        child<QCheckBox>(d, "headingBox")->setChecked(true);
        keepPicture(d.grab().toImage(), "dialog-sort.png");
        child<QPushButton>(d, "okButton")->click();
    });
    EXPECT_EQ(inputs({"A2", "A3", "A4", "A5"}), (std::vector<std::string>{"みかん", "ぶどう", "りんご", "合計"}));
    // The apples moved from row 2 to row 4. Their relative B2 became B4, while the absolute $B$5
    // still points at the total.
    EXPECT_EQ(input("C4"), "=B4/$B$5*100");
    EXPECT_DOUBLE_EQ(shareOf("りんご"), apples);
    select("E7");
    view->redraw(true);
    const QImage page = view->surface();
    // The cut is limited to the surface's size, because QImage::copy() pads whatever lies outside
    // the image.
    keepPicture(page.copy(0, 0, std::min(page.width(), 420), std::min(page.height(), 170)), "window-sorted.png");

    select("A2", "A6");
    runDialog(cmd::FillSeries, [](QDialog& d) {
        keepPicture(d.grab().toImage(), "dialog-series.png");
        child<QPushButton>(d, "cancelButton")->click();
    });
    runDialog(cmd::FillPages, [](QDialog& d) {
        keepPicture(d.grab().toImage(), "dialog-fill-pages.png");
        child<QPushButton>(d, "cancelButton")->click();
    });
    // The fill menu under 編集, as it shows for this selection.
    QMenu* fillMenu = nullptr;
    // Ordinary entries have no submenu, so menu() is tested before the text is compared.
    for (QAction* a : app->mainFrame()->menus(129)[1]->actions())
        if (a->menu() && a->text() == u8("フィル")) fillMenu = a->menu();
    ASSERT_NE(fillMenu, nullptr);
    keepPicture(fillMenu->grab().toImage(), "menu-fill.png");
}

// The enabled states follow the selection as the keys change it: Shift+Down makes a range, and
// the fill's key acts on it at once.
TEST_F(SortFillTest, ASelectionMadeWithTheKeysEnablesTheFillsAtOnce) {
    put("A1", "x");
    select("A1");
    EXPECT_FALSE(enabled(cmd::FillDown));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(enabled(cmd::FillDown));
    EXPECT_FALSE(enabled(cmd::FillRight));
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(input("A3"), "x");
    // Moving without Shift drops the range to one cell, which leaves nothing to fill down.
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    EXPECT_FALSE(enabled(cmd::FillDown));
}
