// The file types of the open and save dialogs choose how delimited text is encoded.
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <sstream>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"
#include "shell/plenx_doc.h"
#include "shell/shell_dialogs.h"
#include "shell_support.h"

using namespace shelltest;

// The tests steer the program from outside: the encoding and the file names are put into `dialogs`
// first, because a command asks for them while it runs. Then the command is triggered by number,
// 57601 to open, 57604 to save under a name and 57603 to save again, and the outcome is read from
// the active document or from the bytes on disk.
class ExchangeDialogTest : public ShellTest {};

// Cells hold Shift-JIS, so the same six bytes on disk give two different inputs: converted when
// UTF-8 is recognised or chosen, copied unchanged when the user insists on Shift-JIS.
TEST_F(ExchangeDialogTest, TheOpenDialogsFileTypeChoosesTheEncoding) {
    const std::string utf8 = "\xE5\x93\x81\xE7\x9B\xAE";  // 品目
    writeFile(path("utf8.txt"), utf8 + "\t1\n");
    struct Case {
        TextEncoding chosen;
        std::string a1;
    } cases[] = {
        {TextEncoding::kAuto, sjis("品目")},
        {TextEncoding::kUtf8, sjis("品目")},
        {TextEncoding::kShiftJis, utf8},  // the bytes as they are
    };
    CMainFrame& frame = start();
    for (const Case& c : cases) {
        dialogs.chooseEncoding(c.chosen);
        dialogs.openNames = {path("utf8.txt")};
        CommandRegistry::action(57601)->trigger();
        CPlenxDoc* doc = frame.activeDocument();
        // These two stop the test, since the next line goes through the pointer, and a document
        // left from before would make the comparison meaningless.
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->pathName(), path("utf8.txt"));
        EXPECT_EQ(doc->book().findCell(CellAddress{1, 1, 1})->input, c.a1);
        // The next pass opens the same path, so this document goes first and the file is read
        // again under the next encoding.
        frame.closeDocument(*doc);
    }
}

TEST_F(ExchangeDialogTest, SaveAsWritesTheChosenEncodingAndKeepsIt) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    // The numbers are column, row and page, so (2, 1, 1) further down is B1. With true the cell is
    // created if the book does not have it yet.
    doc->book().getCell(1, 1, 1, true)->input = sjis("品目");
    dialogs.chooseEncoding(TextEncoding::kUtf8WithMark);
    dialogs.saveNames = {path("out.csv")};
    CommandRegistry::action(57604)->trigger();
    // The mark comes once at the very start, then the line that opens page 1, then the cells. No
    // line end follows the last row.
    EXPECT_EQ(readFile(path("out.csv")), "\xEF\xBB\xBF###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE");
    // A later save keeps the encoding the user chose.
    doc->book().getCell(2, 1, 1, true)->input = "2";
    // The input was written straight into the cell, past the editing commands, so the document is
    // marked as changed by hand.
    doc->setModifiedFlag(true);
    CommandRegistry::action(57603)->trigger();
    EXPECT_EQ(readFile(path("out.csv")), "\xEF\xBB\xBF###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t2");
    dialogs.chooseEncoding(TextEncoding::kShiftJis);
    dialogs.saveNames = {path("sjis.csv")};
    CommandRegistry::action(57604)->trigger();
    // A second save under a name replaces the encoding kept so far: the mark is gone and the
    // cell's bytes go out as Shift-JIS.
    EXPECT_EQ(readFile(path("sjis.csv")), "###page###1\r\n" + sjis("品目") + "\t2");
}

// Ctrl+S writes a text file back in the encoding it was read in, with its byte-order mark if it
// had one: a UTF-8 file does not silently become Shift-JIS.
TEST_F(ExchangeDialogTest, SavingAnOpenedTextKeepsItsEncoding) {
    const std::string utf8 = "\xE5\x93\x81\xE7\x9B\xAE", mark = "\xEF\xBB\xBF";  // 品目
    struct Case {
        const char* what;
        TextEncoding chosen;
        std::string file;   // bytes before
        // The saved text is not the old one plus a cell: the page line is added in front and the
        // final line end is dropped, so "ab\r\n" with a 2 in B1 becomes "###page###1\r\nab\t2".
        std::string saved;  // bytes after one more cell and Ctrl+S
    } cases[] = {
        {"UTF-8 recognised", TextEncoding::kAuto, utf8 + "\r\n", "###page###1\r\n" + utf8 + "\t2"},
        {"UTF-8 with its mark", TextEncoding::kAuto, mark + utf8 + "\r\n", mark + "###page###1\r\n" + utf8 + "\t2"},
        {"UTF-8 chosen", TextEncoding::kUtf8, utf8 + "\r\n", "###page###1\r\n" + utf8 + "\t2"},
        {"marked, UTF-8 chosen", TextEncoding::kUtf8, mark + utf8 + "\r\n", mark + "###page###1\r\n" + utf8 + "\t2"},
        {"Shift-JIS recognised", TextEncoding::kAuto, sjis("品目") + "\r\n", "###page###1\r\n" + sjis("品目") + "\t2"},
        {"Shift-JIS chosen", TextEncoding::kShiftJis, sjis("品目") + "\r\n", "###page###1\r\n" + sjis("品目") + "\t2"},
        {"ASCII", TextEncoding::kAuto, "ab\r\n", "###page###1\r\nab\t2"},
    };
    CMainFrame& frame = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the file that the case before it saved.
        writeFile(path("in.csv"), c.file);
        dialogs.chooseEncoding(c.chosen);
        dialogs.openNames = {path("in.csv")};
        CommandRegistry::action(57601)->trigger();
        CPlenxDoc* doc = frame.activeDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->pathName(), path("in.csv"));
        doc->book().getCell(2, 1, 1, true)->input = "2";
        // Setting the flag here also gives the check after the save its meaning: the save itself
        // has to clear it.
        doc->setModifiedFlag(true);
        CommandRegistry::action(57603)->trigger();
        EXPECT_EQ(readFile(path("in.csv")), c.saved);
        EXPECT_FALSE(doc->isModified());
        frame.closeDocument(*doc);
    }
}

TEST(ExchangeFileTypes, EachTextTypeNamesItsEncoding) {
    // Takes the first type whose filter contains the word. A word found nowhere gives kAuto, which
    // none of the expectations below accept, so a missing type fails too.
    auto encodingOf = [](const std::vector<FileTypeChoice>& types, const char* word) {
        for (const FileTypeChoice& t : types)
            if (t.filter.contains(QString::fromUtf8(word))) return t.encoding;
        return TextEncoding::kAuto;
    };
    EXPECT_EQ(encodingOf(openFileTypes(), "UTF-8"), TextEncoding::kUtf8);
    EXPECT_EQ(encodingOf(openFileTypes(), "Shift-JIS"), TextEncoding::kShiftJis);
    EXPECT_EQ(encodingOf(saveFileTypes(), "BOM"), TextEncoding::kUtf8WithMark);
    EXPECT_EQ(saveFileTypes().front().filter, QStringLiteral("VELMOR Document(*.vlb)"));
}

TEST_F(ExchangeDialogTest, BooksOfOtherProgramsOpenAndSaveWithoutTheTextQuestion) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    doc->book().getCell(1, 1, 1, true)->input = "5";
    doc->book().getCell(2, 1, 1, true)->input = "=A1*2";
    // The inputs above were only stored as text. They are entered again and the calculation is
    // left to finish before anything is saved.
    reenterEveryCell(doc->book());
    waitUntilIdle(doc->book());
    for (const char* name : {"book.xlsx", "book.ods"}) {
        dialogs.saveNames = {path(name)};
        CommandRegistry::action(57604)->trigger();
        EXPECT_TRUE(ui.questions.empty()) << name;
        EXPECT_EQ(doc->pathName(), path(name));
        // Both formats are zip archives, which begin with "PK". Searching backwards from position
        // 0 can match only at the start.
        EXPECT_EQ(readFile(path(name)).rfind("PK", 0), 0u) << name;
    }
    CPlenxDoc* opened = frame.openDocument(path("book.xlsx"));
    ASSERT_NE(opened, nullptr);
    // The formula comes back as a formula, not as its result 10.
    EXPECT_EQ(opened->book().findCell(CellAddress{2, 1, 1})->input, "=A1*2");
}

TEST_F(ExchangeDialogTest, ResultsThatDifferFromTheFileAreListedOnceCalculated) {
    // A file whose value for B1 is not what its formula gives.
    BookDocument source;
    source.book.getCell(1, 1, 1, true)->input = "5";
    source.book.getCell(2, 1, 1, true)->input = "=A1*2";
    reenterEveryCell(source.book);
    waitUntilIdle(source.book);
    // Changed after the calculation has ended, so the file carries the formula =A1*2 beside the
    // value 11, although 5*2 gives 10.
    source.book.getCell(2, 1, 1, false)->value = 11;
    std::ostringstream out;
    ASSERT_TRUE(source.write(out, "x.xlsx"));
    writeFile(path("differs.xlsx"), out.str());

    CMainFrame& frame = start();
    ASSERT_NE(frame.openDocument(path("differs.xlsx")), nullptr);
    // The report comes after openDocument has returned, so events are run until it arrives, for
    // ten seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty(); }, 10000));
    // The file's value stands first, the calculated one second.
    EXPECT_NE(ui.messages.back().find("1!B1: 11 / 10"), std::string::npos) << ui.messages.back();
}

// A long report of a read (what it left out, the values that differ) scrolls in a box of its own;
// a short one is a message box.
TEST_F(ExchangeDialogTest, ALongMessageScrolls) {
    start();
    // The real boxes are needed here, not the `ui` that records messages for the other tests.
    QtUserInterface boxes;
    std::string longText = sjis("読み込んだ結果");
    // The last line is 39, which the check below looks for to see that the end of the text was not
    // cut off.
    for (int i = 0; i < 40; ++i) longText += "\n" + std::to_string(i);
    for (const auto& [text, scrolls] : {std::pair{longText, true}, std::pair{sjis("短い"), false}}) {
        bool sawLines = false, sawBox = false;
        // showMessage returns only when its box is closed, so the inspection is queued beforehand
        // and runs inside the box's own event loop. Accepting the dialog at the end lets
        // showMessage return.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            auto* lines = modal->findChild<QPlainTextEdit*>(QStringLiteral("messageLines"));
            sawLines = lines && lines->isReadOnly() && lines->toPlainText().endsWith(QStringLiteral("\n39"));
            sawBox = qobject_cast<QMessageBox*>(modal) != nullptr;
            if (auto* d = qobject_cast<QDialog*>(modal)) d->accept();
        });
        boxes.showMessage(text);
        EXPECT_EQ(sawLines, scrolls);
        EXPECT_EQ(sawBox, !scrolls);
    }
}
