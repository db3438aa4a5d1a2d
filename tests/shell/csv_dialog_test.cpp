// The CSV file types of the open and save dialogs: other programs' CSV read as they write it, and
// one page of values written.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "book/cell_input.h"
#include "files/document.h"
#include "files/file_texts.h"
#include "grid/plenx_view.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"
#include "shell/plenx_doc.h"
#include "shell/shell_dialogs.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// Fills cells behind the grid's back, so a test can prepare a page that the view isn't showing.
class CsvDialogTest : public ShellTest {
protected:
    // Converts the UTF-8 text to Shift-JIS before it goes into the cell, which is created if
    // missing. The wait lets formulas finish, since a save of values needs their results.
    void enterText(CPlenxDoc& doc, const CellAddress& a, const std::string& utf8) {
        int position = 0;
        setCellText(doc.book(), *doc.book().getCell(a, true), sjis(utf8), position, kInputReplace, 1);
        waitUntilIdle(doc.book());
        doc.setModifiedFlag(true);
    }
};

TEST(CsvFileTypes, TheDialogsOfferCsvBesideTheOwnText) {
    // Returns the encodings of the CSV entries in list order, so comparing the whole vector pins
    // both their number and their order.
    auto csvTypes = [](const std::vector<FileTypeChoice>& types) {
        std::vector<TextEncoding> encodings;
        for (const FileTypeChoice& t : types)
            if (t.kind == TextFileKind::kCsv) {
                EXPECT_TRUE(t.filter.contains(QStringLiteral("CSV"))) << t.filter.toStdString();
                encodings.push_back(t.encoding);
            }
        return encodings;
    };
    EXPECT_EQ(csvTypes(openFileTypes()), std::vector<TextEncoding>{TextEncoding::kAuto});
    EXPECT_EQ(csvTypes(saveFileTypes()), (std::vector<TextEncoding>{TextEncoding::kUtf8, TextEncoding::kUtf8WithMark}));
}

TEST_F(CsvDialogTest, OpeningAsCsvAsksNoSeparatorAndKeepsTheFields) {
    // The fields cover a comma inside quotes, a number with a thousands comma, a doubled quote, a
    // text that looks like a formula, and digits followed by a character.
    writeFile(path("peer.csv"), "\xEF\xBB\xBF\"a,b\",\"1,234\",A12\r\n\"x\"\"y\",=A1,12\xE5\x86\x86\r\n");
    CMainFrame& frame = start();
    dialogs.chooseKind(TextFileKind::kCsv);
    dialogs.chooseEncoding(TextEncoding::kAuto);
    dialogs.openNames = {path("peer.csv")};
    CommandRegistry::action(57601)->trigger();
    CPlenxDoc* doc = frame.activeDocument();
    ASSERT_NE(doc, nullptr);
    // Checked before the cells are read, because the untitled book from the start would also be an
    // active document.
    ASSERT_EQ(doc->pathName(), path("peer.csv"));
    EXPECT_TRUE(ui.questions.empty());
    // Dereferences the found cell directly, so ask it only for cells that the file fills.
    auto input = [&](int column, int row) { return doc->book().findCell(CellAddress{column, row, 1})->input.str(); };
    EXPECT_EQ(input(1, 1), "a,b");
    // The thousands comma is dropped from the input so the field counts as a number; the formula
    // entered below relies on that.
    EXPECT_EQ(input(2, 1), "1234");
    EXPECT_EQ(input(3, 1), "A12");
    EXPECT_EQ(input(1, 2), "x\"y");
    // The apostrophe keeps the field a text. Without it, =A1 from another program would become a
    // live formula.
    EXPECT_EQ(input(2, 2), "'=A1");
    EXPECT_EQ(input(3, 2), sjis("'12円"));
    // Ctrl+S writes it back as CSV in its encoding, after the question of a CSV save.
    enterText(*doc, CellAddress{4, 1, 1}, "=B1*2");
    CommandRegistry::action(57603)->trigger();
    EXPECT_EQ(ui.questions, std::vector<std::string>{sjisToUtf8(file_texts::saveAsCsv())});
    // B1 holds 1234, so D1 gives 2468, written with its thousands comma and therefore quoted. The
    // apostrophes are not written. Row 2 gets an empty fourth field because row 1 now reaches
    // column 4.
    EXPECT_EQ(readFile(path("peer.csv")),
              "\xEF\xBB\xBF\"a,b\",\"1,234\",A12,\"2,468\"\r\n\"x\"\"y\",=A1,12\xE5\x86\x86,\r\n");
    EXPECT_FALSE(doc->isModified());
}

TEST_F(CsvDialogTest, SaveAsCsvOffersTheShownPageAndKeepsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    CMainFrame& main = *app->mainFrame();
    CPlenxDoc* doc = main.activeDocument();
    enterText(*doc, CellAddress{1, 1, 1}, "page one");
    enterText(*doc, CellAddress{1, 1, 3}, "1234.5");
    enterText(*doc, CellAddress{2, 1, 3}, "=A1/3");
    ASSERT_TRUE(view->setPage(3));
    dialogs.chooseKind(TextFileKind::kCsv);
    dialogs.chooseEncoding(TextEncoding::kUtf8);
    dialogs.csvDisplayTexts = false;
    dialogs.saveNames = {path("values.csv")};
    CommandRegistry::action(57604)->trigger();
    ASSERT_EQ(dialogs.csvOffered.size(), 1u);
    // The question must be offered the shown page, 3, together with the number of pages in the
    // book.
    EXPECT_EQ(dialogs.csvOffered[0], (std::pair<int, int>{3, tableSize().pages}));
    // 1234.5 / 3 is 411.5: the file gets the formula's value, not its input, and nothing from page
    // 1.
    EXPECT_EQ(readFile(path("values.csv")), "1234.5,411.5\r\n");
    EXPECT_EQ(doc->pathName(), path("values.csv"));
    // Ctrl+S keeps page 3 and the plain values, whatever page is shown then.
    ASSERT_TRUE(view->setPage(1));
    // Entered on page 3 while page 1 is shown, so a save that followed the view would miss it.
    enterText(*doc, CellAddress{3, 1, 3}, "x");
    CommandRegistry::action(57603)->trigger();
    EXPECT_EQ(readFile(path("values.csv")), "1234.5,411.5,x\r\n");
    // Still one question in total: a plain save reuses the answers given at Save As.
    EXPECT_EQ(dialogs.csvOffered.size(), 1u);

    // Another page and the texts shown, with the mark.
    dialogs.chooseEncoding(TextEncoding::kUtf8WithMark);
    dialogs.csvPage = 1;
    dialogs.csvDisplayTexts = true;
    dialogs.saveNames = {path("shown.csv")};
    CommandRegistry::action(57604)->trigger();
    EXPECT_EQ(readFile(path("shown.csv")), "\xEF\xBB\xBFpage one\r\n");

    // Cancelling the CSV question writes nothing and keeps the document as it was.
    dialogs.csvAccept = false;
    dialogs.saveNames = {path("cancelled.csv")};
    CommandRegistry::action(57604)->trigger();
    EXPECT_FALSE(QFileInfo::exists(path("cancelled.csv")));
    // The path is still that of the last save that went through.
    EXPECT_EQ(doc->pathName(), path("shown.csv"));

    // The own text again: TAB-separated inputs of every page.
    dialogs.chooseKind(TextFileKind::kDelimited);
    dialogs.chooseEncoding(TextEncoding::kShiftJis);
    dialogs.saveNames = {path("own.txt")};
    CommandRegistry::action(57604)->trigger();
    // Here the formula itself is written, =A1/3 instead of 411.5, so this format keeps what CSV
    // loses.
    EXPECT_EQ(readFile(path("own.txt")), "###page###1\r\npage one\r\n###page###3\r\n###page###3\r\n1234.5\t=A1/3\tx");
}

// The CSV question itself: it starts at the page and values given, keeps the page inside the
// book, and gives back what the user set; Cancel changes nothing.
TEST_F(CsvDialogTest, TheCsvQuestionOffersThePageAndTheValues) {
    ASSERT_NO_FATAL_FAILURE(startWithBook());
    struct Case {
        CsvWriteOptions offered;
        int setPage;    // 0: left as offered
        int setValues;  // -1: left as offered
        bool accept;
        int offeredPage;    // what the box showed
        int offeredValues;  // 0 texts shown, 1 plain values
        // Expected options after the call. An offered page 99 is shown as 10 and comes back as 10;
        // the cancelled case sets page 6 but gets back 4.
        CsvWriteOptions result;
    } cases[] = {
        {{3, true}, 0, -1, true, 3, 0, {3, true}},
        {{2, false}, 7, 0, true, 2, 1, {7, true}},
        {{99, true}, 0, 1, true, 10, 0, {10, false}},
        {{4, true}, 6, 1, false, 4, 0, {4, true}},
    };
    ShellDialogs real;
    for (const Case& c : cases) {
        // Neither start value is expected by a case, so a dialog that never came up fails the
        // comparisons below.
        int shownPage = 0, shownValues = -1;
        // Queued before the call that blocks: the timer fires inside the dialog's own event loop.
        // Capturing by reference is fine because the locals live until that call returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* page = dialog->findChild<QSpinBox*>(QStringLiteral("csvPage"));
            auto* values = dialog->findChild<QComboBox*>(QStringLiteral("csvValues"));
            ASSERT_TRUE(page && values);
            shownPage = page->value();
            shownValues = values->currentIndex();
            EXPECT_EQ(page->maximum(), 10);
            // Taken before the case changes a value, so the picture shows the dialog as offered.
            if (qEnvironmentVariableIsSet("VELMOR_SCREENSHOTS") && c.accept && c.setPage == 0)
                dialog->grab().save(qEnvironmentVariable("VELMOR_SCREENSHOTS") + QStringLiteral("/dialog-csv.png"));
            if (c.setPage) page->setValue(c.setPage);
            // Index 0 is a real choice here, which is why -1 means untouched, unlike the page's 0.
            if (c.setValues >= 0) values->setCurrentIndex(c.setValues);
            if (c.accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // A copy, since the call writes the user's answers into its argument.
        CsvWriteOptions options = c.offered;
        EXPECT_EQ(real.askCsvOptions(frame, 10, options), c.accept);
        EXPECT_EQ(shownPage, c.offeredPage);
        EXPECT_EQ(shownValues, c.offeredValues);
        EXPECT_EQ(options.page, c.result.page);
        EXPECT_EQ(options.displayTexts, c.result.displayTexts);
    }
}

}  // namespace
