// The cell format dialog and the ruled-lines dialog on the view of a started program: what they
// show when opened, what their controls do, and what "適用" and "OK" write into the cells.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "book/cell_input.h"
#include "files/document.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "grid/grid_fonts.h"
#include "grid/grid_painter.h"
#include "grid/plenx_view.h"
#include "shell/cell_format_dialog.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/plenx_doc.h"
#include "shell/ruled_line_dialog.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// Colour and font choices given in advance; an empty queue cancels.
class ScriptedChoosers : public FormatChoosers {
public:
    // The call is counted before the queue is looked at, so a cancelled choice counts as well.
    // Answers come out in the order in which the test queued them, and each serves one call.
    std::optional<QColor> chooseColour(QWidget*) override {
        ++colourAsked;
        if (colours.empty()) return std::nullopt;
        QColor c = colours.front();
        colours.pop_front();
        return c;
    }
    // The starting font is recorded first, so a call that ends in a cancel still leaves its entry
    // in initialFonts for a test to check.
    std::optional<QFont> chooseFont(QWidget*, const QFont& initial) override {
        initialFonts.push_back(initial);
        if (fonts.empty()) return std::nullopt;
        QFont f = fonts.front();
        fonts.pop_front();
        return f;
    }
    std::deque<QColor> colours;
    std::deque<QFont> fonts;
    std::vector<QFont> initialFonts;
    int colourAsked = 0;
};

// An unset variable gives an empty string, which is what turns keepPicture off in an ordinary run.
QString saveFolder() { return qEnvironmentVariable("VELMOR_SCREENSHOTS"); }

// Writes a documentation picture when VELMOR_SCREENSHOTS names a folder.
void keepPicture(const QImage& image, const char* name) {
    if (!saveFolder().isEmpty()) image.save(saveFolder() + QLatin1Char('/') + QLatin1String(name));
}
}  // namespace

// Runs each test on a freshly started program with one open book. Tests fill cells through put and
// edit, choose the range with select, build a dialog on the view, work its controls through real
// events, and read the result back with cell. The choosers member answers the colour and font
// questions that would otherwise open a dialog and wait for a user.
class FormatDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The counter is static and outlives every dialog, so without this a test would start from
        // the decimals the previous one left behind.
        CCellFormatDialog::decimalsCounter() = 0;
        setFormatChoosers(&choosers);
        // If the program or its book fails to start, this returns from SetUp at once, before the
        // settings are touched.
        ASSERT_NO_FATAL_FAILURE(startWithBook());
        // Numbers ungrouped unless a test asks for grouping.
        settings().digitGrouping = 0;
    }
    void TearDown() override {
        // The registered pointer leads to a member of this fixture, which is destroyed after each
        // test, so it has to be withdrawn here. The two CChildFrame hooks are cleared for the next
        // test's sake as well, since the command tests install the dialogs.
        setFormatChoosers(nullptr);
        CChildFrame::setCellFormatDialog(nullptr);
        CChildFrame::setRuledLinesDialog(nullptr);
        ShellTest::TearDown();
    }

    BookDocument& doc() { return view->document(); }
    CellBook& book() { return doc().book; }
    // Turns a name such as "B2" into an address. A result of 0 from the parser means the text is
    // no address; that is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    static CellAddress at(const char* text) {
        std::string t = text;
        size_t cursor = 0;
        CellAddress a;
        EXPECT_NE(parseCellAddress(t, cursor, 1, a), 0) << text;
        return a;
    }
    // Selects first..last as a shift-extended range does (one cell when last is empty).
    void select(const char* first, const char* last = nullptr) {
        SheetGrid& g = view->grid();
        // Without a last cell both corners are the first one and the extend flag is false, as for
        // a plain click on that cell.
        g.setSelection(at(first), at(last ? last : first), last != nullptr);
        view->redraw(true);
    }
    // Enters text as typed input would, creating the cell if needed. The text is given in UTF-8
    // and converted, because the book holds Shift_JIS. The lock lasts until the function returns
    // and so covers both the lookup and the write.
    void put(const char* address, const char* text) {
        int errorPosition = 0;
        CellBook::EditLock lock(book());
        setCellText(book(), *book().getCell(at(address), true), sjis(text), errorPosition, kInputReplace, 1);
    }
    // Gives a cell for direct changes that bypass the dialogs, creating it if it is not there. It
    // takes no lock, so it first waits until the book is idle; otherwise a running recalculation
    // could work on the same cell.
    Cell& edit(const char* address) {
        waitUntilIdle(book());
        return *book().getCell(at(address), true);
    }
    // Looks a cell up without creating it, so null means the book has no such cell. Checks that
    // nothing was created depend on this; edit would make the very cell they ask about.
    const Cell* cell(const char* address) {
        waitUntilIdle(book());
        return book().findCell(at(address));
    }
    // Finds a control by its object name. The type counts too: a control of that name but of
    // another class is also reported as not found, and null is returned.
    template <typename T>
    static T* child(QWidget* dialog, const char* name) {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QWidget* dialog, const char* name) {
        // QAbstractButton is the common base of push, tool and radio buttons, so one helper serves
        // them all.
        auto* b = child<QAbstractButton>(dialog, name);
        // Near the left edge: a radio button answers on its indicator and text only.
        if (b) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
    }
    // Sends one key event per UTF-16 unit with the character as its text, so that characters
    // without a key, such as 円, arrive too. The text goes in at the cursor and replaces only what
    // is selected; an empty text just sets the focus. A character outside the basic plane would
    // arrive as two halves.
    static void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The coordinates are those of the widget itself. Each call renders the widget again, so the
    // pixel shows its present state.
    static QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

    ScriptedChoosers choosers;
};

// ---- cell format dialog ---------------------------------------------------------------------

TEST_F(FormatDialogsTest, RedTextCellOpensRedAndOkLeavesItAsItWas) {
    put("B2", "1500");
    Cell& b2 = edit("B2");
    // Cell colours are stored with red in the lowest byte and blue in the highest, so 0x0000FF is
    // pure red, the QColor(255, 0, 0) looked for in the preview below.
    b2.setTextColor(0x0000FF);
    // A stored format is the prefix and the printf part run together, then a TAB, then the suffix,
    // all in Shift_JIS.
    b2.setFormat(std::string("$%.0f\t") + sjis("円"));
    b2.setAlignment(2);
    const int fontIndex = b2.fontIndex();
    select("B2");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    EXPECT_EQ(dialog.sample().textColor(), 0x0000FF);
    // The format in its three boxes, and combined as the number shows it.
    EXPECT_EQ(dialog.prefixBox()->text(), u8("$"));
    EXPECT_EQ(dialog.printfBox()->text(), u8("%.0f"));
    EXPECT_EQ(dialog.suffixBox()->text(), u8("円"));
    EXPECT_EQ(dialog.combinedBox()->text(), u8("$%.0f円"));
    EXPECT_EQ(dialog.decimalsBox()->text(), "");
    // The preview formats its own sample number, 1234.567, and not the cell's 1500; "%.0f" rounds
    // it to 1235.
    EXPECT_EQ(dialog.numberPreviewText(), u8("$1235円"));
    // The preview's text is drawn red on the window colour.
    QImage text = child<QWidget>(&dialog, "textPreview")->grab().toImage();
    // The edges of the glyphs may be blended with the background, so a single pixel of pure red
    // anywhere is enough.
    bool red = false;
    for (int y = 0; y < text.height() && !red; ++y)
        for (int x = 0; x < text.width() && !red; ++x) red = text.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
    // The radio buttons show the cell's own alignment and, as it has no grouping of its own, the
    // settings' grouping.
    const bool grouped = settings().digitGrouping != 0;
    for (const char* name : {"leftRadio", "rightRadio", grouped ? "groupingOff" : "groupingOn"})
        EXPECT_FALSE(child<QRadioButton>(&dialog, name)->isChecked()) << name;
    for (const char* name : {"centreRadio", grouped ? "groupingOn" : "groupingOff"})
        EXPECT_TRUE(child<QRadioButton>(&dialog, name)->isChecked()) << name;

    click(&dialog, "okButton");
    EXPECT_FALSE(dialog.isVisible());
    const Cell* after = cell("B2");
    EXPECT_EQ(after->textColor(), 0x0000FF);
    // -1 means the cell has no colour of its own. OK must not turn the background that the dialog
    // merely shows into a stored colour.
    EXPECT_EQ(after->backColor(), -1);
    EXPECT_EQ(after->alignment(), 2);
    EXPECT_EQ(after->format().str(), std::string("$%.0f\t") + sjis("円"));
    EXPECT_EQ(sjisToUtf8(shownText(book(), *after)), "$1500円");
    EXPECT_EQ(after->fontIndex(), fontIndex);
}

// A formatted cell opens with its format in the three boxes, however the format was made.
TEST_F(FormatDialogsTest, AFormattedCellOpensWithItsFormatInItsBoxes) {
    struct Case {
        const char* stored;  // UTF-8, TAB before the suffix
        const char* prefix;
        const char* printfPart;
        const char* suffix;
        const char* combined;
    };
    // In "100%%%d" the first two percent signs are a literal one and stay in the prefix; the
    // conversion starts at the third. "\t円" has no conversion at all, so only the suffix box is
    // filled.
    const Case cases[] = {
        {"$%f\t円", "$", "%f", "円", "$%f円"},
        {"%.2f\t", "", "%.2f", "", "%.2f"},
        {"約%08.3e\tｷﾛ", "約", "%08.3e", "ｷﾛ", "約%08.3eｷﾛ"},
        {"100%%%d\t", "100%%", "%d", "", "100%%%d"},
        {"\t円", "", "", "円", "円"},
    };
    put("B2", "1500");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        edit("B2").setFormat(sjis(c.stored));
        select("B2");
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        EXPECT_EQ(dialog.prefixBox()->text(), u8(c.prefix));
        EXPECT_EQ(dialog.printfBox()->text(), u8(c.printfPart));
        EXPECT_EQ(dialog.suffixBox()->text(), u8(c.suffix));
        EXPECT_EQ(dialog.combinedBox()->text(), u8(c.combined));
        EXPECT_FALSE(dialog.combinedBox()->text().contains(QLatin1Char('\t')));
        // Opened and closed with OK, the cell keeps its format.
        click(&dialog, "okButton");
        // Compared byte for byte: splitting into three boxes and joining again has to give back
        // the same string, TAB included.
        EXPECT_EQ(cell("B2")->format().str(), sjis(c.stored));
    }
    // The radio buttons show the cell's own choices.
    struct Radios {
        // As stored in the cell, alignment is 0 for left, 1 for right and 2 for centre; grouping
        // is 0 for off and 1 for on.
        int alignment, grouping;
        const char* alignRadio;
        const char* groupRadio;
    };
    for (const Radios& r : {Radios{1, 0, "rightRadio", "groupingOff"}, Radios{0, 1, "leftRadio", "groupingOn"},
                            Radios{2, 0, "centreRadio", "groupingOff"}}) {
        SCOPED_TRACE(r.alignRadio);
        edit("B2").setAlignment(static_cast<int8_t>(r.alignment));
        edit("B2").setThousandsMode(static_cast<int8_t>(r.grouping));
        // This dialog is not shown, so the constructor alone has to set the radio buttons.
        CCellFormatDialog dialog(*view, frame);
        // All five buttons are checked, which also proves that the ones not named in the case are
        // off.
        for (const char* name : {"leftRadio", "centreRadio", "rightRadio", "groupingOn", "groupingOff"})
            EXPECT_EQ(child<QRadioButton>(&dialog, name)->isChecked(),
                      std::string(name) == r.alignRadio || std::string(name) == r.groupRadio)
                << name;
    }
    // An unformatted cell shows the standard format and keeps following it.
    put("C3", "7");
    select("C3");
    CCellFormatDialog plain(*view, frame);
    plain.show();
    EXPECT_EQ(plain.printfBox()->text(), QString::fromStdString(settings().numberFormat));
    EXPECT_EQ(plain.prefixBox()->text(), "");
    EXPECT_EQ(plain.suffixBox()->text(), "");
    click(&plain, "okButton");
    // OK must not store the standard format that the box displays. Had it written that text into
    // the cell, a later change of the setting would no longer reach it.
    EXPECT_EQ(cell("C3")->format().str(), "");
}

// The printf box takes one number conversion, as the general settings' format box does.
TEST_F(FormatDialogsTest, APrintfPartThatIsNotOneNumberConversionIsRefused) {
    put("B2", "1500");
    // One text for each way to fail: a mix with several conversions, a single one that is not for
    // numbers, two numeric ones, and none at all.
    for (const char* typed : {"%s%s%n", "%s", "%d%d", "text"}) {
        SCOPED_TRACE(typed);
        ui.messages.clear();
        select("B2");
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        dialog.printfBox()->selectAll();
        type(dialog.printfBox(), u8(typed));
        click(&dialog, "okButton");
        // A refusal leaves the dialog open with the focus in the box at fault and the cell
        // untouched, so the same dialog can be corrected and accepted below.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ui.messages,
                  (std::vector<std::string>{"書式には %f %.2f %d %x のような数値の変換を一つだけ置いて下さい"}));
        EXPECT_EQ(dialog.focusWidget(), dialog.printfBox());
        EXPECT_EQ(cell("B2")->format().str(), "");
        dialog.printfBox()->selectAll();
        type(dialog.printfBox(), u8("%.1f"));
        click(&dialog, "okButton");
        EXPECT_FALSE(dialog.isVisible());
        // The TAB is stored even when the suffix is empty, so "%.1f" becomes "%.1f\t".
        EXPECT_EQ(cell("B2")->format().str(), "%.1f\t");
        // Puts the cell back to unformatted; the next round expects an empty format after its
        // refused OK.
        edit("B2").setFormat(std::string());
    }
}

TEST_F(FormatDialogsTest, RangeOkGivesTheDefaultFontAndColoursButKeepsAlignmentAndGrouping) {
    put("A1", "x");
    Cell& a1 = edit("A1");
    a1.setTextColor(0x00FF00);
    a1.setBackColor(0x112233);
    a1.setAlignment(1);
    a1.setThousandsMode(1);
    // Registers a 20 point font in the book so that A1 differs from the default size of 12. The
    // temporary GridFonts lives only to the end of this statement; the test keeps just the index.
    FontTable::Selected big = book().fonts.selectFont(*std::make_unique<GridFonts>(), 20, "", 0, "", 100);
    a1.setFontIndex(big.index);
    // The edits above count as changes too. The modified state is cleared before the dialog opens,
    // so that a modified document at the end is the work of OK.
    doc().setModified(false);
    frame->document().checkModified();
    select("A1", "B2");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    // For a range the dialog does not take over the attributes of its first cell: A1 has a text
    // colour and the sample still shows none.
    EXPECT_EQ(dialog.sample().textColor(), -1);
    EXPECT_EQ(dialog.combinedBox()->text(), "");
    click(&dialog, "okButton");

    // Only A1 existed before. OK has to create the other three cells of the range in order to
    // store the font in them.
    for (const char* a : {"A1", "A2", "B1", "B2"}) {
        const Cell* c = cell(a);
        ASSERT_NE(c, nullptr) << a;
        EXPECT_EQ(book().fonts[c->fontIndex()].size, 12) << a;
        EXPECT_EQ(book().fonts[c->fontIndex()].face, sjis("ＭＳ Ｐゴシック")) << a;
        EXPECT_EQ(c->textColor(), -1) << a;
        EXPECT_EQ(c->backColor(), -1) << a;
    }
    // No alignment or grouping button was clicked, so A1 keeps its own values, while font and
    // colours are written in any case.
    EXPECT_EQ(cell("A1")->alignment(), 1);
    EXPECT_EQ(cell("A1")->thousandsMode(), 1);
    EXPECT_EQ(cell("C3"), nullptr);
    EXPECT_TRUE(frame->document().isModified());
}

TEST_F(FormatDialogsTest, DecimalsCounterStaysWithinItsRangeAndOutlivesTheDialog) {
    select("A1");
    {
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        auto* right = child<QToolButton>(&dialog, "decimalsRight");
        // The counter starts at 0 and goes up by one per click, so three clicks end at "%.3f".
        for (int i = 0; i < 3; ++i) QTest::mouseClick(right, Qt::LeftButton);
        EXPECT_EQ(dialog.printfBox()->text(), "%.3f");
        EXPECT_EQ(dialog.decimalsBox()->text(), "3");
        EXPECT_EQ(dialog.combinedBox()->text(), "%.3f");
        EXPECT_EQ(dialog.numberPreviewText(), "1234.567");
        // Cancel does not take the counter back: it stays at 3 for the dialog opened next.
        click(&dialog, "cancelButton");
    }
    struct Step {
        int reported;
        int clicks;
        // A step of -1 adds a decimal and +1 removes one. From the 3 left by the first dialog the
        // counter goes to 4, then to 2, then is held at 0 although five steps were asked for, and
        // at last is held at 10 after fifteen.
        const char* printf;
    } const steps[] = {{-1, 1, "%.4f"}, {+1, 2, "%.2f"}, {+1, 5, "%.0f"}, {-1, 15, "%.10f"}};
    CCellFormatDialog again(*view, frame);
    again.show();
    EXPECT_EQ(again.printfBox()->text(), "%f");
    for (const Step& s : steps) {
        for (int i = 0; i < s.clicks; ++i) again.stepDecimals(s.reported);
        EXPECT_EQ(again.printfBox()->text(), s.printf);
    }
    EXPECT_EQ(CCellFormatDialog::decimalsCounter(), 10);
    click(&again, "standardButton");
    EXPECT_EQ(again.printfBox()->text(), "%f");
    EXPECT_EQ(again.decimalsBox()->text(), "");
    // The standard button resets the boxes only; the counter keeps its 10.
    EXPECT_EQ(CCellFormatDialog::decimalsCounter(), 10);
}

TEST_F(FormatDialogsTest, PrefixAndSuffixWithNoDecimalsShowAndStore) {
    put("C3", "1500");
    select("C3");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    type(dialog.prefixBox(), "$");
    type(dialog.suffixBox(), u8("円"));
    // Starting from 1, a single click on the left arrow gives 0 decimals and so "%.0f".
    CCellFormatDialog::decimalsCounter() = 1;
    click(&dialog, "decimalsLeft");
    EXPECT_EQ(dialog.combinedBox()->text(), u8("$%.0f円"));
    EXPECT_EQ(dialog.numberPreviewText(), u8("$1235円"));
    click(&dialog, "groupingOn");
    EXPECT_EQ(dialog.numberPreviewText(), u8("$1,235円"));
    click(&dialog, "applyButton");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cell("C3")->format().str(), std::string("$%.0f\t") + sjis("円"));
    EXPECT_EQ(sjisToUtf8(shownText(book(), *cell("C3"))), "$1,500円");
    click(&dialog, "groupingOff");
    // Only the click on groupingOff, made after Apply, is dropped by this cancel.
    click(&dialog, "cancelButton");
    // Cancel keeps what was applied.
    EXPECT_EQ(sjisToUtf8(shownText(book(), *cell("C3"))), "$1,500円");
}

TEST_F(FormatDialogsTest, PrefixOrSuffixEndingInWhatANumberWritesIsRefused) {
    select("A1");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    // The field left is what the box still holds after typing. Prefix and number are stored in one
    // string, which is why these characters matter: a "%" before "%f" would read as "%%f", a
    // literal percent sign, and a "1" before 1500 would show as 11500.
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* left;
    } const cases[] = {
        {dialog.prefixBox(), "1", ""},     {dialog.prefixBox(), "%", ""},    {dialog.suffixBox(), ".", ""},
        {dialog.suffixBox(), "kg9", "kg"}, {dialog.prefixBox(), "No", "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->clear();
        ui.messages.clear();
        type(c.box, u8(c.typed));
        EXPECT_EQ(c.box->text(), u8(c.left));
        // A text that did not arrive whole was refused, so exactly one message is expected;
        // otherwise none.
        const bool refused = std::string(c.typed) != c.left;
        EXPECT_EQ(ui.messages,
                  refused ? std::vector<std::string>{"半角数字、'%''.' は置けません"} : std::vector<std::string>{});
    }
    // A character the book cannot hold is refused with its own message.
    dialog.prefixBox()->clear();
    type(dialog.prefixBox(), u8("A"));
    ui.messages.clear();
    // Sent as one event and not through type, which would split this character into its two
    // surrogates and so ask for two decisions.
    QTest::sendKeyEvent(QTest::Click, dialog.prefixBox(), Qt::Key_unknown, u8("😀"), Qt::NoModifier);
    EXPECT_EQ(dialog.prefixBox()->text(), "A");
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(FormatDialogsTest, ResetToDefaultsPutsColoursBackAndKeepsUnmarkedAttributes) {
    put("A1", "x");
    Cell& a1 = edit("A1");
    a1.setTextColor(0x0000FF);
    a1.setBackColor(0x00FFFF);
    a1.setAlignment(2);
    a1.setThousandsMode(0);
    select("A1");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    click(&dialog, "resetButton");
    EXPECT_EQ(dialog.sample().textColor(), -1);
    // In the sample -1 means that no choice is made. OK then leaves the cell's own alignment
    // alone, which is why the 2 is still there afterwards.
    EXPECT_EQ(dialog.sample().alignment(), -1);
    EXPECT_EQ(dialog.textColorMark(), -1);
    click(&dialog, "okButton");
    const Cell* after = cell("A1");
    EXPECT_EQ(after->textColor(), -1);
    EXPECT_EQ(after->backColor(), -1);
    EXPECT_EQ(after->alignment(), 2);
    // 0 is the cell's own choice to have no grouping and has to survive as such.
    EXPECT_EQ(after->thousandsMode(), 0);
}

TEST_F(FormatDialogsTest, EnterAppliesAndClosesEscapeCancels) {
    put("A1", "2.5");
    select("A1");
    {
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        // With an empty text this only gives the box the focus.
        type(dialog.printfBox(), "");
        dialog.printfBox()->setFocus();
        dialog.printfBox()->selectAll();
        QTest::keyClicks(dialog.printfBox(), "%.2f");
        // Return is pressed inside the line edit, so this also checks that the key gets through to
        // the dialog's OK.
        QTest::keyClick(dialog.printfBox(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(cell("A1")->format().str(), "%.2f\t");
        EXPECT_EQ(shownText(book(), *cell("A1")), "2.50");
    }
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    // A change is pending when Escape comes, so the -1 below shows that it was thrown away.
    click(&dialog, "rightRadio");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(cell("A1")->alignment(), -1);
}

TEST_F(FormatDialogsTest, ChoosersSetTheMarksAndACancelChangesNothing) {
    put("A1", "x");
    select("A1", "A2");
    CCellFormatDialog dialog(*view, frame);
    dialog.show();
    click(&dialog, "textColourButton");  // cancelled
    EXPECT_EQ(dialog.textColorMark(), -1);
    choosers.colours = {QColor(0x12, 0x34, 0x56)};
    click(&dialog, "backColourButton");
    EXPECT_EQ(dialog.backColorMark(), 1);
    // Red is the lowest byte, so the chosen 12 34 56 is stored as 0x563412.
    EXPECT_EQ(dialog.sample().backColor(), 0x563412);
    EXPECT_EQ(pixel(child<QWidget>(&dialog, "numberPreview"), 1, 1), QColor(0x12, 0x34, 0x56));

    // Size and face are what the dialog holds after the choice. The third font is refused with one
    // message, so it leaves the values of the second case standing.
    struct FontCase {
        const char* what;
        QFont chosen;
        int size;
        const char* face;
        size_t messages;
    } cases[] = {
        {"size in whole points", QFont(QStringLiteral("IPAMincho"), 14), 14, "IPAMincho", 0},
        {"tenths dropped", QFont(QStringLiteral("IPAGothic"), 9), 9, "IPAGothic", 0},
        {"a face the book cannot name", QFont(QStringLiteral("Face😀"), 30), 9, "IPAGothic", 1},
    };
    // The QFont constructor takes whole points only, so the fraction is set afterwards; 9.7 must
    // come out as 9. The array is not const for this reason.
    cases[1].chosen.setPointSizeF(9.7);
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        // One font is queued for one click and is used up by it, so the extra click after the loop
        // finds the queue empty and counts as a cancel.
        choosers.fonts = {c.chosen};
        click(&dialog, "fontButton");
        EXPECT_EQ(dialog.fontSize(), c.size);
        EXPECT_EQ(dialog.fontFace(), c.face);
        EXPECT_EQ(ui.messages.size(), c.messages);
    }
    click(&dialog, "fontButton");  // cancelled
    EXPECT_EQ(dialog.fontSize(), 9);
    ASSERT_FALSE(choosers.initialFonts.empty());
    // The chooser starts from the cursor cell's font.
    EXPECT_EQ(choosers.initialFonts.front().pointSize(), 12);

    click(&dialog, "okButton");
    EXPECT_EQ(cell("A2")->backColor(), 0x563412);
    EXPECT_EQ(cell("A1")->backColor(), 0x563412);
    EXPECT_EQ(book().fonts[cell("A2")->fontIndex()].face, "IPAGothic");
    EXPECT_EQ(book().fonts[cell("A2")->fontIndex()].size, 9);
}

// ---- ruled-lines dialog ---------------------------------------------------------------------

TEST_F(FormatDialogsTest, OutlineOfWidthThreeCreatesTheCellsAroundTheRange) {
    select("B2", "C3");
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    QLineEdit* width = dialog.widthBox()->lineEdit();
    width->selectAll();
    QTest::keyClicks(width, "3");
    EXPECT_EQ(dialog.width(), 3);
    click(&dialog, "outlineButton");
    for (auto e :
         {CRuledLineDialog::kTop, CRuledLineDialog::kBottom, CRuledLineDialog::kLeft, CRuledLineDialog::kRight})
        EXPECT_TRUE(dialog.edge(e)) << e;
    EXPECT_FALSE(dialog.edge(CRuledLineDialog::kInnerHorizontal));
    click(&dialog, "okButton");
    EXPECT_FALSE(dialog.isVisible());

    // A line is kept on the cell below or to the right of it: the low hex digit is the line along
    // the cell's top, the high one the line along its left, each holding the width 3. B2 has both,
    // 0x33. The range's bottom edge is thus the top of B4 and C4, its right edge the left of D2
    // and D3.
    struct Expected {
        const char* address;
        uint32_t lineBits;
    } const cells[] = {{"B2", 0x33}, {"C2", 0x03}, {"B3", 0x30}, {"C3", 0}, {"B4", 0x03},
                       {"C4", 0x03}, {"D2", 0x30}, {"D3", 0x30}, {"D4", 0}};
    for (const Expected& e : cells) {
        ASSERT_NE(cell(e.address), nullptr) << e.address;
        EXPECT_EQ(cell(e.address)->lineBits(), e.lineBits) << e.address;
    }
    // The range is 2 by 2, but its lower and right edges need row 4 and column D, so the 3 by 3
    // block B2:D4 comes into being. D4 belongs to it without having a line.
    EXPECT_EQ(book().cellCount(), 9);
    EXPECT_TRUE(frame->document().isModified());
}

TEST_F(FormatDialogsTest, EraseOnEmptyCellsCreatesNothing) {
    select("B2", "D5");
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    click(&dialog, "eraseRadio");
    click(&dialog, "allButton");
    click(&dialog, "applyButton");
    EXPECT_TRUE(dialog.isVisible());
    // Every segment is switched on, yet there is nothing to erase, and OK on a drawing pen would
    // have made cells here.
    EXPECT_EQ(book().cellCount(), 0);
    // In erase mode the switched-on segments are not drawn: the preview stays white there.
    QWidget* preview = dialog.preview();
    // The preview draws its top line from y = 20 downwards.
    EXPECT_EQ(pixel(preview, preview->width() / 2, 20), QColor(Qt::white));
}

TEST_F(FormatDialogsTest, WidthFromTheListOrTyped) {
    select("A1");
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    QLineEdit* width = dialog.widthBox()->lineEdit();
    // The width is held between 0 and 15: "20" becomes 15, and a text that is no number becomes 0.
    // The box then shows the value taken, so "05" turns into "5".
    struct Case {
        const char* typed;
        int width;
        const char* shown;
    } const cases[] = {{"20", 15, "15"}, {"7", 7, "7"}, {"x", 0, "0"}, {"05", 5, "5"}, {"12", 12, "12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        width->selectAll();
        QTest::keyClicks(width, c.typed);
        EXPECT_EQ(dialog.width(), c.width);
        EXPECT_EQ(dialog.widthBox()->currentText(), c.shown);
    }
    dialog.widthBox()->setCurrentIndex(6);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so it is sent by hand. The list starts at width 1, hence index 6 is width 7.
    emit dialog.widthBox()->activated(6);
    EXPECT_EQ(dialog.width(), 7);
    EXPECT_EQ(dialog.widthBox()->currentText(), "7");
}

TEST_F(FormatDialogsTest, DoubleStyleHasAWhiteMiddleLineOnlyWhenWide) {
    select("A1");
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    dialog.setStyle(5);
    QWidget* preview = dialog.preview();
    click(&dialog, "topSwitch");
    const int x = preview->width() / 3;  // away from the inner vertical line
    // Pixels going down from the top line's first row. At width 2 both rows are black and the next
    // is already outside. At width 5 the third row is the white middle, with two black rows on
    // either side, and the sixth is outside.
    struct Case {
        int width;
        std::vector<QColor> column;  // y = 20, 21, ...
    } const cases[] = {
        {2, {Qt::black, Qt::black, Qt::white}},
        {5, {Qt::black, Qt::black, Qt::white, Qt::black, Qt::black, Qt::white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QLineEdit* width = dialog.widthBox()->lineEdit();
        width->selectAll();
        QTest::keyClicks(width, QString::number(c.width));
        const QImage image = preview->grab().toImage();
        for (size_t k = 0; k < c.column.size(); ++k) EXPECT_EQ(image.pixelColor(x, 20 + int(k)), c.column[k]) << k;
        // A switch that is off is a grey solid line of the same width.
        EXPECT_EQ(image.pixelColor(x, preview->height() - 20), QColor(170, 170, 170));
    }
    keepPicture(dialog.grab().toImage(), "ruled-lines-dialog.png");
}

TEST_F(FormatDialogsTest, RightEdgeOnTheLastColumnDoesNothing) {
    // Columns count from 1, so the number of columns is also the last column's index. The address
    // is built directly, without a cell name.
    const int last = tableSize().columns;
    view->grid().setSelection(CellAddress{last, 2, 1}, CellAddress{last, 2, 1});
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    click(&dialog, "rightSwitch");
    click(&dialog, "okButton");
    // The cell and the one below it exist, without a line: there is no column to the right.
    for (int row : {2, 3}) {
        const Cell* c = book().findCell(CellAddress{last, row, 1});
        ASSERT_NE(c, nullptr) << row;
        EXPECT_EQ(c->lineBits(), 0u) << row;
    }
    EXPECT_EQ(book().cellCount(), 2);
}

TEST_F(FormatDialogsTest, StyleListPicksWithTheMouseAndTheSurfaceMovesTheDialog) {
    select("A1");
    CRuledLineDialog dialog(*view, frame);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* list = dialog.styleList();
    const int d = list->height() / 6;
    // The mouse events below go to the dialog itself, so positions inside the list are shifted by
    // its place in the dialog.
    const QPoint inList = list->geometry().topLeft() + QPoint(list->width() / 2, 0);
    for (int style : {3, 0, 5, 1}) {
        // The list has six rows, for styles 0 to 5; ten pixels below the top of row number style
        // falls inside that row.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, inList + QPoint(0, style * d + 10));
        EXPECT_EQ(dialog.style(), style);
    }
    // A press beside the list keeps the style, and dragging the surface moves the dialog.
    const QPoint before = dialog.pos();
    // Three pixels left of the list, level with the row of style 5. Style 1 is current at this
    // point, so a press wrongly taken as a pick would show.
    const QPoint beside(list->geometry().left() - 3, list->geometry().top() + 5 * d);
    QTest::mousePress(&dialog, Qt::LeftButton, {}, beside);
    // Built by hand so that the move carries the left button as held down, which is what makes it
    // a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(beside + QPoint(40, 30)),
                     dialog.mapToGlobal(QPointF(beside + QPoint(40, 30))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drag);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, beside + QPoint(40, 30));
    EXPECT_EQ(dialog.style(), 1);
    EXPECT_EQ(dialog.pos(), before + QPoint(40, 30));
}

// ---- the commands ---------------------------------------------------------------------------

TEST_F(FormatDialogsTest, CommandsAndTheFloatMenuRunTheDialogsModally) {
    CCellFormatDialog::install();
    CRuledLineDialog::install();
    CMainFrame& main = *app->mainFrame();
    // The window from SetUp was made before the dialogs were installed; the new document brings
    // one made after.
    main.newDocument();
    settle();
    main.refreshState();
    CChildFrame* second = main.activeFrame();
    ASSERT_NE(second, nullptr);
    // Created without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(second->view()->createFloatMenu(nullptr));
    QStringList enabled;
    for (QAction* a : menu->actions())
        if (a->isEnabled() && (a->data().toInt() == cmd::CellFormat || a->data().toInt() == cmd::RuledLines))
            enabled << a->text();
    EXPECT_EQ(enabled, (QStringList{u8("罫線"), u8("選択範囲の設定")}));

    QStringList opened;
    for (int id : {cmd::CellFormat, cmd::RuledLines}) {
        ASSERT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
        // Triggering the command blocks until the modal dialog closes. The timer is therefore set
        // beforehand and fires inside the dialog's own event loop, where it presses OK.
        QTimer::singleShot(0, [&opened] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            opened << modal->windowTitle();
            auto* ok = modal->findChild<QPushButton*>(QStringLiteral("okButton"));
            ASSERT_NE(ok, nullptr);
            ok->click();
        });
        CommandRegistry::action(id)->trigger();
    }
    EXPECT_EQ(opened, (QStringList{u8("選択範囲のセル書式"), u8("罫線")}));
    // The cell format's OK gave A1 its font; the frame knows the book changed.
    EXPECT_NE(second->view()->document().book.findCell(CellAddress{1, 1, 1}), nullptr);
    EXPECT_TRUE(second->document().isModified());
}

// What a dialog applied can be undone at once, whether the menu or the right-click menu opened
// it: the edit menu does not wait for the next look at the window to enable its undo.
TEST_F(FormatDialogsTest, AnAppliedDialogEnablesUndoAtOnce) {
    CCellFormatDialog::install();
    // A window made after the dialog arrived carries it.
    CPlenxView* shown = app->mainFrame()->newWindow(frame->document())->view();
    settle();
    std::unique_ptr<QMenu> floatMenu(shown->createFloatMenu(nullptr));
    QAction* fromFloatMenu = nullptr;
    for (QAction* a : floatMenu->actions())
        if (a->data().toInt() == cmd::CellFormat) fromFloatMenu = a;
    ASSERT_NE(fromFloatMenu, nullptr);
    const std::pair<const char*, QAction*> ways[] = {
        {"the settings menu", CommandRegistry::action(cmd::CellFormat)},
        {"the right-click menu", fromFloatMenu},
    };
    QAction* undo = CommandRegistry::action(cmd::EditUndo);
    for (const auto& [way, action] : ways) {
        SCOPED_TRACE(way);
        // Both ways must start with undo disabled, or the check after the trigger would prove
        // nothing.
        ASSERT_FALSE(undo->isEnabled());
        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // Makes sure that there is a real change for OK to apply.
            click(modal, "rightRadio");
            click(modal, "okButton");
        });
        action->trigger();
        // Checked straight after the trigger, with no settle in between: handling events first
        // would give the menu the later look at the window that this test must do without.
        EXPECT_TRUE(undo->isEnabled());
        // Takes the change back, and the settle after it brings the command's state up to date for
        // the second way.
        undo->trigger();
        settle();
    }
}

TEST_F(FormatDialogsTest, APageFormattedWithTheDialogsPaintsWhatTheyApplied) {
    const char* entries[][2] = {{"A1", "品目"},   {"B1", "数量"},    {"C1", "金額"},   {"A2", "りんご"},
                                {"B2", "1200"},   {"C2", "=B2*150"}, {"A3", "みかん"}, {"B3", "3400"},
                                {"C3", "=B3*80"}, {"A4", "合計"},    {"B4", "=B2+B3"}, {"C4", "=C2+C3"}};
    for (const auto& e : entries) put(e[0], e[1]);
    // The formulas must have their results before formatting: C2 is 1200*150 = 180000 and B4 is
    // 1200+3400 = 4600.
    waitUntilIdle(book());

    // The heading row: centred on a pale blue.
    select("A1", "C1");
    {
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        choosers.colours = {QColor(0xDD, 0xEE, 0xFF)};
        click(&dialog, "backColourButton");
        click(&dialog, "centreRadio");
        click(&dialog, "okButton");
    }
    // The numbers: grouped, no decimals, a suffix.
    select("B2", "C4");
    {
        CCellFormatDialog dialog(*view, frame);
        dialog.show();
        CCellFormatDialog::decimalsCounter() = 1;
        click(&dialog, "decimalsLeft");
        type(dialog.suffixBox(), u8("円"));
        click(&dialog, "groupingOn");
        keepPicture(dialog.grab().toImage(), "cell-format-dialog.png");
        click(&dialog, "okButton");
    }
    EXPECT_EQ(sjisToUtf8(shownText(book(), *cell("C2"))), "180,000円");
    EXPECT_EQ(sjisToUtf8(shownText(book(), *cell("B4"))), "4,600円");
    // Thin lines everywhere, then a thick blue outline.
    select("A1", "C4");
    {
        CRuledLineDialog dialog(*view, frame);
        dialog.show();
        click(&dialog, "allButton");
        click(&dialog, "applyButton");
        // Clears the switches after the thin lines were applied. Otherwise the inner ones would
        // still be on, and OK would draw them thick and blue too.
        click(&dialog, "resetButton");
        click(&dialog, "outlineButton");
        QLineEdit* width = dialog.widthBox()->lineEdit();
        width->selectAll();
        QTest::keyClicks(width, "3");
        choosers.colours = {QColor(0x20, 0x40, 0xC0)};
        click(&dialog, "colourButton");
        click(&dialog, "okButton");
    }
    // Moves the cursor off the table so that the selection does not colour the pixels read below.
    select("E7");
    view->redraw(true);
    const QImage page = view->surface();
    const SheetGrid& g = view->grid();
    // The headers take up the top and left of the surface, so A1 begins at this point.
    const int x0 = g.headerWidth(), y0 = g.headerHeight();
    // The outline's top line runs along row 1, the pale heading below it, a thin line between
    // rows 1 and 2.
    EXPECT_EQ(page.pixelColor(x0 + 20, y0 + 1), QColor(0x20, 0x40, 0xC0));
    // Six pixels down is clear of the outline, which is 3 wide, and still inside row 1.
    EXPECT_EQ(page.pixelColor(x0 + 20, y0 + 6), QColor(0xDD, 0xEE, 0xFF));
    // The line between the rows is kept as the top of row 2, so it starts exactly one row height
    // below the top of row 1.
    EXPECT_EQ(page.pixelColor(x0 + 20, y0 + g.rowHeight(1)), QColor(Qt::black));
    // The size is limited to that of the page because QImage::copy would fill any area beyond it
    // with empty pixels.
    keepPicture(page.copy(0, 0, std::min(page.width(), 520), std::min(page.height(), 200)), "formatted-page.png");
}
