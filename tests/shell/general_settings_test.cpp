// The general settings dialog: the choices it opens with, what OK and Cancel keep, the size
// fields' checks, and the effects on the books shown and on the next start.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>

#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "files/settings_store.h"
#include "grid/command_ids.h"
#include "shell/plenx_doc.h"
#include "shell/qsettings_store.h"
#include "shell/settings_dialog.h"
#include "dialog_support.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
using namespace settings_ids;
// The dialog's buttons.
enum : int { kOk = 1, kCancel = 2 };

// Gives null when the control with this id is not a button. The callers use the result unchecked,
// so they must pass only ids of push buttons, radio buttons or check boxes.
QAbstractButton* button(CSettingsDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.control(id)); }
// As above for the text fields: an id of another kind of control gives null.
QLineEdit* box(CSettingsDialog& d, int id) { return qobject_cast<QLineEdit*>(d.control(id)); }

// Replaces the field's content by key events, so the text passes through the field's own key
// handling, unlike setText(). An empty text just leaves the field empty. Each QChar is sent as a
// key of its own, so a character that needs a surrogate pair would arrive in two halves and has to
// be set directly.
void type(QLineEdit* b, const QString& text) {
    b->setFocus();
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    // As typed: a key with its text, also for characters beyond the keyboard's letters.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, b, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The checked one of some radio buttons; 0 when none is.
int checkedOf(CSettingsDialog& d, std::initializer_list<int> ids) {
    // If more than one were checked, the last id in the list would win, so the result names a
    // single choice only for buttons that exclude each other.
    int found = 0;
    for (int id : ids)
        if (button(d, id)->isChecked()) found = id;
    return found;
}
}  // namespace

class GeneralSettingsTest : public ShellTest {
protected:
    // The helpers below reach the cells through frame and view, so a book must be open before any
    // test body runs.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithBook());
    }
    // The steps run while the dialog is open, and they need not close it: several tests only look
    // at the controls and return.
    bool settingsDialog(const std::function<void(CSettingsDialog&)>& steps) {
        return inDialog<CSettingsDialog>(cmd::GeneralSettings, steps);
    }
    // Enters a text into a cell of page 1 the way input is stored, in Shift JIS. The error
    // position is not examined, so a formula that is refused shows up only in what the test checks
    // next. Waiting for the book to become idle keeps later reads from meeting an unfinished
    // calculation.
    void put(int column, int row, const char* text) {
        BookDocument& doc = frame->document().document();
        Cell* c = doc.book.getCell(CellAddress{column, row, 1}, true);
        int errorPosition = 0;
        setCellText(doc.book, *c, sjis(text), errorPosition, kInputReplace, 1);
        waitUntilIdle(doc.book);
    }
    // A cell that does not exist gives the same empty string as one that shows nothing.
    std::string display(int column, int row) {
        const Cell* c = frame->document().book().findCell(CellAddress{column, row, 1});
        return c ? sjisToUtf8(shownText(frame->document().book(), *c)) : std::string();
    }
    // Where the ink of the text of a cell of page 1 lies across it, relative to the cell: the
    // first and one past the last dark column.
    std::pair<int, int> inkSpan(int column, int row) {
        // The surface is read directly below, so it has to be repainted with the current settings
        // first.
        view->redraw(true);
        settle();
        const SheetGrid& g = view->grid();
        int left = g.headerWidth(), top = g.headerHeight();
        // The cell's corner is the header plus the widths and heights from the first visible
        // column and row up to the cell. A cell scrolled off to the left or above would give a
        // wrong place, because these loops would then add nothing.
        for (int k = g.leftColumn; k < column; ++k) left += g.columnWidth(k);
        for (int r = g.topRow; r < row; ++r) top += g.rowHeight(r);
        const QImage& image = view->surface();
        int first = -1, last = -1;
        // Two pixels are left out on each side so that the cell's borders do not count as ink.
        // Going column by column, the first dark pixel fixes the start and each later one moves
        // the end. Ink in columns 5 to 9 gives {5, 10}; a cell without ink gives {-1, -1}.
        for (int x = left + 2; x < left + g.columnWidth(column) - 2; ++x)
            for (int y = top + 2; y < top + g.rowHeight(row) - 2; ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    if (first < 0) first = x - left;
                    last = x - left + 1;
                }
        return {first, last};
    }
};

// The button for 125 stands for a zoom of 130, both when the dialog opens and when OK stores the
// choice. A zoom that belongs to no button, such as 110, leaves all three unchecked and must
// survive OK unchanged.
TEST_F(GeneralSettingsTest, ZoomChoicesOpenFromTheSettingAndOkTakesThem) {
    struct Case {
        int zoom;
        int shown;   // the radio button checked when the dialog opens, 0 none
        int chosen;  // the button then clicked, 0 none
        int expect;  // the zoom after OK
    } cases[] = {
        {130, kZoom125, kZoom75, 75},
        {100, kZoom100, kZoom125, 130},
        {75, kZoom75, kZoom100, 100},
        {110, 0, 0, 110},  // no choice: the zoom stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        settings().zoom = c.zoom;
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            EXPECT_EQ(checkedOf(d, {kZoom75, kZoom100, kZoom125}), c.shown);
            if (c.chosen) button(d, c.chosen)->click();
            // The zoom group does not touch the alignment group.
            EXPECT_EQ(checkedOf(d, {kLeft, kCentre, kRight}), kLeft);
            button(d, kOk)->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(settings().zoom, c.expect);
    }
}

TEST_F(GeneralSettingsTest, AlignmentReachesDefaultAlignedTextsAtOnce) {
    put(2, 2, "'ab");
    put(2, 3, "'cd");
    // This cell is the control: its own alignment has to win over the general one, so its ink must
    // stay at the left in every case below. The cell was made by put(), which is why the result is
    // used without a check.
    frame->document().book().getCell(CellAddress{2, 3, 1}, false)->setAlignment(0);  // its own: left
    const int width = frame->view()->grid().columnWidth(2);
    // Left is the value the test starts with, so it comes last; only after right does choosing it
    // show a change.
    struct Case {
        int radio;
        int alignment;
    } cases[] = {{kCentre, 2}, {kRight, 1}, {kLeft, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            button(d, c.radio)->click();
            button(d, kOk)->click();
        }));
        EXPECT_EQ(settings().alignment, c.alignment);
        // The picture is measured right after OK, without entering the text again, so the new
        // alignment has to reach cells that already exist.
        auto [first, last] = inkSpan(2, 2);
        ASSERT_GE(first, 0);
        if (c.alignment == 0) {
            EXPECT_LT(first, 8);
        } else if (c.alignment == 1) {
            EXPECT_GT(last, width - 8);
        } else if (c.alignment == 2) {
            // Centred ink leaves equal space on both sides, so its start and end add up to the
            // column width. In a column 80 wide, ink from 30 to 50 gives 80. The tolerance of 4
            // allows for rounding and for the shape of the letters.
            EXPECT_NEAR(first + last, width, 4);
        }
        EXPECT_LT(inkSpan(2, 3).first, 8);
        // The dialog opens with the alignment now set.
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            EXPECT_EQ(checkedOf(d, {kLeft, kCentre, kRight}), c.radio);
        }));
    }
}

// Two kinds of refusal are told apart. A whole number outside the field's range gets the message
// with the range, even one too large for an int such as 99999999999999. Text that is not a whole
// number, including an empty field and "2.5", gets the other message.
TEST_F(GeneralSettingsTest, SizeFieldsOutsideTheirRangesAreRefused) {
    struct Case {
        int field;
        const char* text;
        const char* message;
    } cases[] = {
        {kColumns, "1", "2 から 100000 までの整数を入力してください。"},
        {kColumns, "100001", "2 から 100000 までの整数を入力してください。"},
        {kRows, "9", "10 から 100000 までの整数を入力してください。"},
        {kPages, "2", "3 から 100000 までの整数を入力してください。"},
        {kPages, "-5", "3 から 100000 までの整数を入力してください。"},
        {kRows, "99999999999999", "10 から 100000 までの整数を入力してください。"},
        {kColumns, "abc", "整数を入力してください。"},
        {kPages, "", "整数を入力してください。"},
        {kRows, "12x", "整数を入力してください。"},
        {kColumns, "2.5", "整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.field));
        // A copy, so the values from before the dialog can be compared with the live settings
        // afterwards.
        const Settings before = settings();
        ui.messages.clear();
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            // Zoom, alignment and format are changed to valid values along with the bad size.
            // Since these must stay unapplied too, OK has to check the size fields before it takes
            // over anything.
            button(d, kZoom75)->click();
            button(d, kRight)->click();
            type(box(d, kFormat), QStringLiteral("%.1f"));
            type(box(d, c.field), u8(c.text));
            button(d, kOk)->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.focusWidget(), box(d, c.field));
        }));
        // Exactly one message is expected, so a refusal must not be reported twice.
        EXPECT_EQ(ui.messages, (std::vector<std::string>{c.message}));
        // Nothing was applied or stored.
        EXPECT_EQ(settings().zoom, before.zoom);
        EXPECT_EQ(settings().alignment, before.alignment);
        EXPECT_EQ(settings().numberFormat, before.numberFormat);
        EXPECT_EQ(settings().columns, before.columns);
        EXPECT_EQ(settings().rows, before.rows);
        EXPECT_EQ(settings().pages, before.pages);
        for (const char* key : {"_pages", "_cols", "_rows"}) EXPECT_FALSE(store.contains("Settei", key)) << key;
    }
}

// Rows and pages are set to their lower bounds and columns to the upper one. The blanks around
// 100000 are typed on purpose: they must be ignored and not make the entry invalid.
TEST_F(GeneralSettingsTest, TheBoundsThemselvesAreAccepted) {
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        EXPECT_EQ(box(d, kRows)->text(), "3000");
        EXPECT_EQ(box(d, kColumns)->text(), "26");
        EXPECT_EQ(box(d, kPages)->text(), "10");
        type(box(d, kRows), QStringLiteral("10"));
        type(box(d, kColumns), QStringLiteral(" 100000 "));
        type(box(d, kPages), QStringLiteral("3"));
        button(d, kOk)->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_TRUE(ui.messages.empty());
    // The default of -1 lies outside every range, so a key that was never written cannot pass for
    // a stored size.
    EXPECT_EQ(store.getInt("Settei", "_rows", -1), 10);
    EXPECT_EQ(store.getInt("Settei", "_cols", -1), 100000);
    EXPECT_EQ(store.getInt("Settei", "_pages", -1), 3);
}

TEST_F(GeneralSettingsTest, FiftyPagesAreStoredAtOnceAndTakeEffectAtTheNextStart) {
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        type(box(d, kPages), QStringLiteral("50"));
        button(d, kOk)->click();
    }));
    EXPECT_EQ(store.getInt("Settei", "_pages", -1), 50);
    // OK stores all three sizes, also the two that were not touched.
    EXPECT_EQ(store.getInt("Settei", "_cols", -1), 26);
    EXPECT_EQ(store.getInt("Settei", "_rows", -1), 3000);
    EXPECT_EQ(settings().pages, 50);
    // The books of this run keep their size.
    EXPECT_EQ(tableSize().pages, 10);
    // Going one page back from the first wraps round to the last, so the page reached tells how
    // many pages the book really has.
    frame->spin(-1);
    EXPECT_EQ(frame->view()->currentPage(), 10);

    finish();
    app.reset();
    // The settings in memory still hold 50 pages from the dialog. They are put back to their
    // starting values so that the 50 found after the new start can only come from the store.
    settings() = Settings::afterStartup();
    start();
    EXPECT_EQ(tableSize().pages, 50);
    CChildFrame* next = app->mainFrame()->activeFrame();
    ASSERT_NE(next, nullptr);
    next->spin(-1);
    EXPECT_EQ(next->view()->currentPage(), 50);
}

// Unlike the other choices, a check box writes its setting at the click, without waiting for OK,
// and Cancel does not take it back. The member pointer lets one loop serve all four boxes.
TEST_F(GeneralSettingsTest, CheckBoxesTakeEffectAtOnceAndStayAfterCancel) {
    struct Case {
        int id;
        int Settings::*field;
    } cases[] = {
        {kGrouping, &Settings::digitGrouping},
        {kReopen, &Settings::reopenLast},
        {kWiden, &Settings::autoColumnWidth},
        {kTaller, &Settings::autoRowHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each box is tried from both states, so it is shown to switch on as well as off; 1 -
        // start is the value after the single click.
        for (int start : {1, 0}) {
            settings().*c.field = start;
            ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
                auto* check = qobject_cast<QCheckBox*>(d.control(c.id));
                ASSERT_NE(check, nullptr);
                EXPECT_EQ(check->isChecked(), start == 1);
                check->click();
                EXPECT_EQ(settings().*c.field, 1 - start);
                button(d, kCancel)->click();
                EXPECT_FALSE(d.isVisible());
            }));
            EXPECT_EQ(settings().*c.field, 1 - start);
        }
    }
}

// A click on a check box also checks the size fields. With 5 rows, below the minimum of 10, the
// message appears and the focus moves to the field, yet the box's own setting changes all the
// same.
TEST_F(GeneralSettingsTest, ACheckBoxClickReportsABadSizeFieldAndStillTakesEffect) {
    settings().digitGrouping = 1;
    ui.messages.clear();
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        type(box(d, kRows), QStringLiteral("5"));
        button(d, kGrouping)->click();
        EXPECT_EQ(d.focusWidget(), box(d, kRows));
        EXPECT_EQ(settings().digitGrouping, 0);
        button(d, kCancel)->click();
    }));
    // One message for the whole visit: the click reports the bad field, and Cancel must not report
    // it again.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"10 から 100000 までの整数を入力してください。"}));
    EXPECT_EQ(settings().digitGrouping, 0);
    EXPECT_EQ(settings().rows, 3000);
    EXPECT_FALSE(store.contains("Settei", "_rows"));
}

TEST_F(GeneralSettingsTest, NonNumericErrorBoxIsDisabledAndUnchecked) {
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        auto* check = qobject_cast<QCheckBox*>(d.control(kNonNumeric));
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->isEnabled());
        EXPECT_FALSE(check->isChecked());
        EXPECT_EQ(check->text(), u8("数値以外の演算はｴﾗ-とする"));
    }));
}

// All the values entered here are valid, so only Cancel can be what keeps them from being applied.
TEST_F(GeneralSettingsTest, CancelKeepsTheRest) {
    settings().numberFormat = "%.2f";
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        button(d, kZoom75)->click();
        button(d, kCentre)->click();
        type(box(d, kFormat), QStringLiteral("%g"));
        type(box(d, kPages), QStringLiteral("40"));
        button(d, kCancel)->click();
    }));
    EXPECT_EQ(settings().zoom, 100);
    EXPECT_EQ(settings().alignment, 0);
    EXPECT_EQ(settings().numberFormat, "%.2f");
    EXPECT_EQ(settings().pages, 10);
    EXPECT_FALSE(store.contains("Settei", "_pages"));
}

TEST_F(GeneralSettingsTest, GroupingReachesTheShownNumbersAtOnce) {
    put(1, 1, "=1234567");
    ASSERT_EQ(display(1, 1), "1,234,567");
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        button(d, kGrouping)->click();
        // Before the dialog closes.
        EXPECT_EQ(display(1, 1), "1234567");
        button(d, kCancel)->click();
    }));
    EXPECT_EQ(display(1, 1), "1234567");
}

TEST_F(GeneralSettingsTest, WideningReachesTheGridAtOnce) {
    // Widening is switched off before the number is entered, otherwise the column could already
    // have grown before the box is clicked. The width of 80 checked below is the proof that it has
    // not.
    settings().autoColumnWidth = 0;
    put(1, 1, "=12345678901234567890");
    frame->view()->redraw(true);
    settle();
    const SizeTable& sizes = frame->document().document().sizes;
    ASSERT_EQ(sizes.storedColumnWidth(1, 1), 80);
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        button(d, kWiden)->click();
        // The click only has to lead to a wider column once the pending events have run, so they
        // are processed before the width is read, still with the dialog open.
        settle();
        EXPECT_GT(sizes.storedColumnWidth(1, 1), 80);
        button(d, kCancel)->click();
    }));
}

TEST_F(GeneralSettingsTest, ResetThenOkMakesTheStandardFormatPlainAgain) {
    settings().numberFormat = "%.2f";
    put(1, 1, "=2");
    ASSERT_EQ(display(1, 1), "2.00");
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        EXPECT_EQ(box(d, kFormat)->text(), "%.2f");
        button(d, kReset)->click();
        EXPECT_EQ(box(d, kFormat)->text(), "%f");
        // "ﾘｾｯﾄ" alone changes only the box.
        EXPECT_EQ(settings().numberFormat, "%.2f");
        EXPECT_TRUE(d.isVisible());
        button(d, kOk)->click();
    }));
    EXPECT_EQ(settings().numberFormat, "%f");
    // The format "%f" is shown as the plain number: 2 appears as "2" and not as "2.000000", which
    // a literal printf conversion would give.
    EXPECT_EQ(display(1, 1), "2");
}

TEST_F(GeneralSettingsTest, FormatsAreKeptInTheBooksCodePage) {
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        type(box(d, kFormat), u8("%.1f ｷﾛ"));
        button(d, kOk)->click();
    }));
    // The setting holds Shift JIS bytes while the field holds Unicode, so the half-width kana must
    // have been converted on OK.
    EXPECT_EQ(settings().numberFormat, sjis("%.1f ｷﾛ"));
    ui.messages.clear();
    // A character the code page has no place for is refused and nothing is applied.
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        // A valid change made beside the bad format; the alignment must still be 0 at the end.
        button(d, kRight)->click();
        box(d, kFormat)->setText(u8("%f 😀"));  // pasted
        button(d, kOk)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), box(d, kFormat));
    }));
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(settings().numberFormat, sjis("%.1f ｷﾛ"));
    EXPECT_EQ(settings().alignment, 0);
}

TEST_F(GeneralSettingsTest, FormatsAreKeptToTheLengthTheSettingsHold) {
    // "%.1f" takes 4 bytes and each # one more, so this text is exactly as long as the settings
    // allow.
    const QString longest = QStringLiteral("%.1f") + QString(int(kMaxNumberFormatBytes) - 4, QChar('#'));
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        // Nothing longer can be typed.
        type(box(d, kFormat), longest + QStringLiteral("##"));
        EXPECT_EQ(box(d, kFormat)->text(), longest);
        button(d, kOk)->click();
    }));
    EXPECT_EQ(settings().numberFormat, longest.toStdString());
    // Double-byte characters fit the box twice over, but not the settings: refused, nothing applied.
    ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        // The limit counts bytes, the field characters. This text has 2 + 40 = 42 characters but 2
        // + 2 * 40 = 82 bytes in Shift JIS.
        box(d, kFormat)->setText(QStringLiteral("%f") + QString(40, QChar(0x5186)));  // 円
        button(d, kOk)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), box(d, kFormat));
    }));
    // The messages are not cleared between the two dialogs, so a count of one also shows that the
    // longest format was accepted silently.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.front(), sjisToUtf8(dialog_texts::formatTooLong()));
    EXPECT_EQ(settings().numberFormat, longest.toStdString());
}

TEST_F(GeneralSettingsTest, OpensWithAndWithoutABook) {
    CMainFrame& main = *app->mainFrame();
    // Counted while the book is still open, which is why one less is expected after it is closed.
    int before = static_cast<int>(main.documents().size());
    EXPECT_TRUE(settingsDialog([&](CSettingsDialog& d) {
        EXPECT_EQ(d.windowTitle(), u8("全体の設定"));
        EXPECT_EQ(d.parentWidget(), &main);
    }));
    main.closeDocument(*main.activeDocument());
    main.refreshState();
    ASSERT_EQ(main.menuId(), 128);
    EXPECT_TRUE(settingsDialog([](CSettingsDialog&) {}));
    // Only the dialog: no book was made or opened.
    EXPECT_EQ(static_cast<int>(main.documents().size()), before - 1);
}

TEST_F(GeneralSettingsTest, ASettingsChangeSurvivesARestart) {
    // The fixture's application is ended first, because run() puts its own into the same pointer.
    finish();
    app.reset();
    const QString file = path(QStringLiteral("velmor.ini"));
    // One complete life of the application on the settings file, from start to exit. The
    // application is destroyed before perUser goes out of scope, so it never outlives the store it
    // was given a reference to.
    auto run = [&](const std::function<void()>& body) {
        QSettingsStore perUser(file);
        app = std::make_unique<CPlenxApp>(perUser, &ui);
        app->initInstance({});
        settle();
        body();
        app->mainFrame()->close();
        app->exitInstance();
        app.reset();
    };
    settings() = Settings::afterStartup();
    run([&] {
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            button(d, kZoom125)->click();
            button(d, kCentre)->click();
            button(d, kGrouping)->click();
            button(d, kTaller)->click();
            type(box(d, kFormat), QStringLiteral("%.1f"));
            type(box(d, kRows), QStringLiteral("500"));
            type(box(d, kColumns), QStringLiteral("40"));
            type(box(d, kPages), QStringLiteral("20"));
            button(d, kOk)->click();
        }));
    });
    {
        QSettings onDisk(file, QSettings::IniFormat);
        // The file holds the values behind the buttons: 130 for the zoom button 125 and 2 for
        // centred. Digit grouping and the automatic row height were each clicked once and are
        // therefore stored as 0.
        EXPECT_EQ(onDisk.value("Settei/Zoom2").toInt(), 130);
        EXPECT_EQ(onDisk.value("Settei/MojiIchi").toInt(), 2);
        EXPECT_EQ(onDisk.value("Settei/Shoshiki").toString(), "%.1f");
        EXPECT_EQ(onDisk.value("Settei/KetaFlug").toInt(), 0);
        EXPECT_EQ(onDisk.value("Settei/JidouRowH").toInt(), 0);
        EXPECT_EQ(onDisk.value("Settei/_rows").toInt(), 500);
        EXPECT_EQ(onDisk.value("Settei/_cols").toInt(), 40);
        EXPECT_EQ(onDisk.value("Settei/_pages").toInt(), 20);
    }
    // Without this the second run could find the values of the first still in memory and prove
    // nothing about the file.
    settings() = Settings::afterStartup();
    run([&] {
        EXPECT_EQ(settings().zoom, 130);
        EXPECT_EQ(settings().alignment, 2);
        EXPECT_EQ(settings().numberFormat, "%.1f");
        EXPECT_EQ(settings().digitGrouping, 0);
        EXPECT_EQ(settings().autoRowHeight, 0);
        // The sizes entered in the first run become the table size only now, at the next start.
        EXPECT_EQ(tableSize().rows, 500);
        EXPECT_EQ(tableSize().columns, 40);
        EXPECT_EQ(tableSize().pages, 20);
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            EXPECT_EQ(checkedOf(d, {kZoom75, kZoom100, kZoom125}), kZoom125);
            EXPECT_EQ(checkedOf(d, {kLeft, kCentre, kRight}), kCentre);
            EXPECT_EQ(box(d, kFormat)->text(), "%.1f");
        }));
    });
}

// A standard format must print the number: one conversion, or every number of every book shows
// the format's own text. Refused with the cell format dialog's message, nothing applied.
TEST_F(GeneralSettingsTest, AFormatThatIsNotOneNumberConversionIsRefused) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Text around the conversion is allowed, and "%%" prints a percent sign without counting as a
    // conversion, so "100%% %f" has just one. "%d %x" is refused for having two, "%s" and "%n"
    // because they do not print a number, and "%" because it is incomplete.
    const Case cases[] = {
        {"%s%s%n", false},   {"%s", false},    {"%n", false},   {"abc", false},     {"", false},
        {"%.2f%.2f", false}, {"%d %x", false}, {"%", false},    {"%.2f", true},     {"%e", true},
        {"%08.3g", true},    {"%x", true},     {"%d 個", true}, {"100%% %f", true},
    };
    put(1, 1, "1234.5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set again for every case, so that a refusal can be recognised by this value and is not
        // mistaken for a format accepted in an earlier round.
        settings().numberFormat = "%.3f";
        ui.messages.clear();
        ASSERT_TRUE(settingsDialog([&](CSettingsDialog& d) {
            type(box(d, kFormat), u8(c.typed));
            button(d, kOk)->click();
            EXPECT_EQ(d.isVisible(), !c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(d.focusWidget(), box(d, kFormat));
                // A refused format leaves the dialog open, so it has to be cancelled here; an
                // accepted one has already closed it.
                button(d, kCancel)->click();
            }
        }));
        if (c.accepted) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(settings().numberFormat, sjis(c.typed));
        } else {
            EXPECT_EQ(ui.messages,
                      (std::vector<std::string>{"書式には %f %.2f %d %x のような数値の変換を一つだけ置いて下さい"}));
            EXPECT_EQ(settings().numberFormat, "%.3f");
        }
    }
}
