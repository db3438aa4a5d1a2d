// The print commands of a book's window, the page setup dialog and the command-line forms
// velmor --print and --print-to-pdf, checked through PDF files read back with pdftotext.
#include <QGraphicsView>
#include <QScrollBar>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "book/cell_input.h"
#include "files/document.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/print_flow.h"
#include "shell/shared_printer.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// The sheets of a PDF as pdftotext reads them, one string a sheet.
QStringList pdfSheets(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Fatal assertions need a function returning void, so here failures are only noted and the
    // function goes on to return what it has.
    EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is missing";
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // pdftotext ends every sheet with a form feed, so two sheets arrive as "a\fb\f" and split into
    // "a", "b" and an empty string. The last piece is therefore dropped; with no output at all the
    // list ends up empty.
    QStringList sheets = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    sheets.removeLast();
    return sheets;
}

// Starts each test with a book open and replaces the printer dialog by a function, so that a print
// command runs through without a user. The function leaves what it was given in offered and
// printerWasShared, which a test may read only after it has dispatched the command.
class PrintCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithBook());
    }
    void TearDown() override {
        // The installed function captures the fixture or locals of the test body, so it must not
        // outlive the test.
        setPrinterDialog(nullptr);
        // A test that closed its book has set view to null; otherwise work on the book has to end
        // before the base class takes things down.
        if (view) waitUntilIdle(view->document().book);
        ShellTest::TearDown();
    }
    // Enters the text as if typed into the cell, making the cell when it is missing, and returns
    // only once the book is idle, so that a print that follows does not meet a half-finished
    // calculation.
    void put(int column, int row, const std::string& utf8, int page = 1) {
        CellBook& book = view->document().book;
        Cell* c = book.getCell(CellAddress{column, row, page}, true);
        int errorPosition = 0;
        setCellText(book, *c, sjis(utf8), errorPosition, kInputReplace, 1);
        waitUntilIdle(book);
    }
    // The printer dialog answers with the printer set up to write into pdf.
    void printerDialogWrites(const QString& pdf, bool confirm = true, int from = 0, int to = 0) {
        // The function runs later, when the command is dispatched, so pdf, confirm and the range
        // are captured by copy. Its return value is the user's answer: false stands for Cancel.
        setPrinterDialog([=, this](QPrinter& printer, int sheets, QWidget*) {
            offered = sheets;
            // Compares addresses: another printer with equal settings does not count as the shared
            // one.
            printerWasShared = &printer == &sharedPrinter();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // A from of 0 means all sheets. The range is set on every call because the printer is
            // shared and would otherwise keep the one of the job before.
            printer.setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
            printer.setFromTo(from, to);
            return confirm;
        });
    }
    // Runs a command whose modal dialog act handles once it is up.
    void withDialog(int command, const std::function<void(QWidget*)>& act) {
        bool acted = false;
        // A modal dialog holds dispatch() until it closes, so act has to be queued beforehand. The
        // timer fires in the dialog's own event loop, when the dialog is already the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            acted = true;
            // An act that leaves the dialog open, as after a refused entry, would otherwise keep
            // dispatch() from ever returning.
            if (dialog->isVisible()) dialog->close();
        });
        EXPECT_TRUE(CommandRegistry::instance()->dispatch(command));
        // The assertion in the timer function leaves only that function, so this is what shows
        // that act ran to its end.
        EXPECT_TRUE(acted);
    }

    int offered = -1;
    bool printerWasShared = false;
};

TEST_F(PrintCommandsTest, TheCommandsAreThereWithABookOnly) {
    CMainFrame& main = *app->mainFrame();
    main.refreshState();
    for (int id : {cmd::FilePrint, cmd::FilePrintPreview, cmd::PageSetup})
        EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    main.closeDocument(*main.activeDocument());
    // The view went with its document; TearDown looks at this pointer.
    view = nullptr;
    main.refreshState();
    for (int id : {cmd::FilePrint, cmd::FilePrintPreview, cmd::PageSetup})
        EXPECT_FALSE(CommandRegistry::action(id)->isEnabled()) << id;
}

TEST_F(PrintCommandsTest, PrintingGoesToTheSharedPrinterWithTheRangeOffered) {
    // With 55 rows a sheet, row 1 falls on the first sheet, row 60 on the second (56 to 110) and
    // row 120 on the third (111 to 165).
    put(1, 1, "sheetone");
    put(1, 60, "sheettwo");
    put(1, 120, "sheetthree");
    const QString pdf = path(QStringLiteral("all.pdf"));
    printerDialogWrites(pdf);
    EXPECT_TRUE(CommandRegistry::instance()->dispatch(cmd::FilePrint));
    EXPECT_TRUE(printerWasShared);
    EXPECT_EQ(offered, 3);  // 120 / 55 + 1
    const QStringList sheets = pdfSheets(pdf);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("sheettwo")));
    EXPECT_TRUE(ui.messages.empty());

    const QString second = path(QStringLiteral("second.pdf"));
    // Printing from 2 to 2 must give a file with a single sheet, the middle one.
    printerDialogWrites(second, true, 2, 2);
    EXPECT_TRUE(CommandRegistry::instance()->dispatch(cmd::FilePrint));
    const QStringList one = pdfSheets(second);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].contains(QStringLiteral("sheettwo")));
}

TEST_F(PrintCommandsTest, TheDialogOffersTheBooksPdfThenTheLastOneChosen) {
    put(1, 1, "x");
    sharedPrinter().setOutputFormat(QPrinter::PdfFormat);
    QStringList offers;
    QString choose;  // what the user types in the dialog; empty keeps the offer
    setPrinterDialog([&](QPrinter& printer, int, QWidget*) {
        // The name is noted before a choice overwrites it, so offers holds what the program
        // proposed and not what the user made of it.
        offers << printer.outputFileName();
        if (!choose.isEmpty()) printer.setOutputFileName(choose);
        printer.setPrintRange(QPrinter::AllPages);
        return true;
    });
    BookDocument& document = view->document();
    auto print = [&] { EXPECT_TRUE(CommandRegistry::instance()->dispatch(cmd::FilePrint)); };

    print();  // never saved: named after its title in the home folder
    EXPECT_EQ(offers.last(), QDir::home().filePath(QString::fromStdString(document.title) + QStringLiteral(".pdf")));

    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("ledgers")));
    // Once saved, the book's own file decides the offer: same folder, same base name, with .vlb
    // replaced by .pdf.
    ASSERT_TRUE(document.save(path(QStringLiteral("ledgers/june 2026.vlb")).toStdString()));
    print();
    EXPECT_EQ(offers.last(), path(QStringLiteral("ledgers/june 2026.pdf")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("ledgers/june 2026.pdf"))));

    choose = path(QStringLiteral("chosen.pdf"));
    print();
    EXPECT_TRUE(QFile::exists(choose));
    // With the choice emptied the dialog keeps what it is offered. Two more jobs show that the
    // chosen name lasts beyond the next one.
    choose.clear();
    print();
    print();
    EXPECT_EQ(offers.last(), path(QStringLiteral("chosen.pdf")));

    // Another book has a name of its own.
    BookDocument other;
    ASSERT_TRUE(other.save(path(QStringLiteral("other.vlb")).toStdString()));
    EXPECT_EQ(offeredPdfName(other), path(QStringLiteral("other.pdf")));
    // Asked again after the other book, this one still has its chosen name: the choice is kept for
    // each document and not for the shared printer.
    EXPECT_EQ(offeredPdfName(document), path(QStringLiteral("chosen.pdf")));
}

TEST_F(PrintCommandsTest, ACancelledDialogPrintsNothing) {
    put(1, 1, "x");
    const QString pdf = path(QStringLiteral("cancelled.pdf"));
    printerDialogWrites(pdf, false);
    // Cancelling still counts as a command carried out: dispatch() returns true and no message
    // appears.
    EXPECT_TRUE(CommandRegistry::instance()->dispatch(cmd::FilePrint));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PrintCommandsTest, AJobThatCannotStartIsSaid) {
    put(1, 1, "x");
    // The folders in this path do not exist, so the file cannot be created and the job fails at
    // its start.
    printerDialogWrites(path(QStringLiteral("no/such/folder/out.pdf")));
    EXPECT_TRUE(CommandRegistry::instance()->dispatch(cmd::FilePrint));
    // Comparing the whole list also catches a message shown twice or joined by another.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"印刷ｼﾞｮﾌﾞを開始できませんでした。"}));
}

TEST_F(PrintCommandsTest, ThePreviewShowsEverySheet) {
    put(1, 1, "first");
    put(1, 100, "last");
    // Leaves the shared printer with a range, as a job for sheet 2 alone would. The preview must
    // ignore it and show both sheets: 100 / 55 + 1 = 2.
    sharedPrinter().setPrintRange(QPrinter::PageRange);
    sharedPrinter().setFromTo(2, 2);
    std::unique_ptr<QPrintPreviewDialog> preview(makePrintPreview(*view, frame));
    preview->show();
    settle();
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 2);
    preview->close();
    // The shared printer outlives this test, so the range is taken off again for the tests that
    // follow.
    sharedPrinter().setPrintRange(QPrinter::AllPages);
}

// Rows (or columns) of an image where at least `least` pixels pass test, each run of
// neighbouring ones counted once: the ruled lines drawn across (or down) it.
template <typename Test>
std::vector<int> lineRuns(const QImage& image, bool across, int least, Test test) {
    std::vector<int> runs;
    // The outer index walks over the candidate lines and the inner one along each of them; across
    // swaps the two axes.
    const int outer = across ? image.height() : image.width();
    const int inner = across ? image.width() : image.height();
    bool inRun = false;
    for (int i = 0; i < outer; ++i) {
        int n = 0;
        for (int j = 0; j < inner; ++j)
            if (test(across ? image.pixelColor(j, i) : image.pixelColor(i, j))) ++n;
        // Only the start of a run is kept: if rows 10, 11 and 12 all have enough pixels, the
        // result holds just 10. A line that the zoom makes thicker thus still counts as one, and
        // one row below the threshold is enough to part two lines.
        if (n >= least && !inRun) runs.push_back(i);
        inRun = n >= least;
    }
    return runs;
}

// The last white column of row y, -1 when there is none.
int lastWhite(const QImage& image, int y) {
    // Searches from the right and wants pure white, so a pixel blended at the paper's edge is not
    // taken for paper.
    for (int x = image.width() - 1; x >= 0; --x)
        if (image.pixelColor(x, y) == QColor(Qt::white)) return x;
    return -1;
}

// The parameter is the zoom factor of the preview; the same drawing is checked at each.
class PrintPreviewZoom : public PrintCommandsTest, public ::testing::WithParamInterface<double> {};

TEST_P(PrintPreviewZoom, ShowsEveryRuledLineAndNothingPastThePaper) {
    CellBook& book = view->document().book;
    // Bits are added to those already there, because a corner such as H6 gets its top line and its
    // left line in separate calls. The colour has blue in its high byte: 0xFF0000 is looked for as
    // blue below, just as 0x0000FF gives red and 0x00FFFF yellow.
    auto line = [&](int column, int row, uint32_t bits) {
        Cell* c = book.getCell(CellAddress{column, row, 1}, true);
        c->setLineBits(c->lineBits() | bits);
        c->setTopLineColor(0xFF0000);
        c->setLeftLineColor(0xFF0000);
    };
    // One-pixel lines round every cell of C8:E11 and round the box H6:I7.
    for (int row = 8; row <= 12; ++row)
        for (int column = 3; column <= 6; ++column) {
            // 0x01 is a cell's top line and 0x10 its left line. The bottom and right edges of the
            // block are therefore drawn by the cells beyond it: row 12 gets only top lines and
            // column F only left ones. The corner F12 gets neither and is skipped.
            const uint32_t top = column <= 5 ? 0x01 : 0, left = row <= 11 ? 0x10 : 0;
            if (top | left) line(column, row, top | left);
        }
    // The box closes with the top lines of row 8 and the left lines of column J. Row 8 is also
    // where the block C8:E11 begins, so both lie on one line across, which is counted once.
    for (int column : {8, 9}) line(column, 6, 0x01), line(column, 8, 0x01);
    for (int row : {6, 7}) line(8, row, 0x10), line(10, row, 0x10);
    put(1, 1, "title");
    // Wide columns from K on: the one that reaches the paper's edge reaches well past it.
    for (int column = 11; column <= 26; ++column) view->document().sizes.setColumnWidth(column, 1, 200);
    // Red texts on yellow in K, a long one that is cut at its cell and one that spills.
    for (int row : {9, 10}) {
        put(11, row, row == 9 ? "spills over the edge of the paper and beyond" : "x");
        Cell* c = book.getCell(CellAddress{11, row, 1}, true);
        c->setTextColor(0x0000FF);
        c->setBackColor(0x00FFFF);
    }
    // Row 10 has a text to the right of K and row 9 has none, so only the long text in row 9 is
    // free to run on towards the paper's edge.
    put(12, 10, "cut");
    view->redraw(true);

    std::unique_ptr<QPrintPreviewDialog> preview(makePrintPreview(*view, frame));
    preview->resize(1400, 1000);
    preview->show();
    settle();
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
    pages->setZoomFactor(GetParam());
    settle();
    // From the paper's top left corner, whatever part of it the zoom lets the window show.
    auto* area = pages->findChild<QGraphicsView*>();
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    settle();
    // A picture of the visible part only, in a format without transparency. The checks work on
    // this copy, so the dialog can be closed first.
    const QImage shown = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    preview->close();

    // The bounds leave room for lines softened by scaling: (100, 100, 255) still counts as blue,
    // while an even mix with white, (128, 128, 255), does not.
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; };
    // Six lines across (rows 6, 8 to 12) and six down (columns C to F, H and J).
    EXPECT_EQ(lineRuns(shown, true, 15, blue).size(), 6u);
    // The threshold is lower than for lines across because the shortest lines down, the sides of
    // the box, span just two rows, while the shortest ones across span two columns.
    EXPECT_EQ(lineRuns(shown, false, 6, blue).size(), 6u);

    // The paper is as wide through the printed rows as in its top margin, above them.
    int paperTop = 0;
    while (paperTop < shown.height() && lastWhite(shown, paperTop) < 0) ++paperTop;
    // If no row holds white, the loop above ends at the image's height; this stops the test before
    // it reads outside the image. The two extra rows lead from the paper's edge into its top
    // margin.
    ASSERT_LT(paperTop + 2, shown.height());
    const std::vector<int> across = lineRuns(shown, true, 15, blue);
    ASSERT_FALSE(across.empty());
    const int paperRight = lastWhite(shown, paperTop + 2);
    // The first line across is the top of row 6, and two pixels further down is inside that
    // printed row. Cells painted white beyond the paper would move the last white pixel to the
    // right of the one found in the margin.
    EXPECT_EQ(lastWhite(shown, across.front() + 2), paperRight);
    int past = 0;
    // Looks at everything right of the paper, from its top edge down. When the zoom puts the
    // paper's edge outside the window, paperRight is the last column and nothing is left to scan.
    for (int y = paperTop; y < shown.height(); ++y)
        for (int x = paperRight + 1; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // White has to be nearly pure here, so a light grey surround such as (240, 240, 240)
            // is not counted; it is neither red nor yellow either.
            const bool white = c.red() > 250 && c.green() > 250 && c.blue() > 250;
            const bool red = c.red() > 150 && c.green() < 110 && c.blue() < 110;
            const bool yellow = c.red() > 200 && c.green() > 200 && c.blue() < 100;
            if (white || red || yellow) ++past;
        }
    EXPECT_EQ(past, 0);
}

// Factors below, at and above 1, some of them uneven, so that lines and the paper's edge fall on
// different fractions of a pixel.
INSTANTIATE_TEST_SUITE_P(Zooms, PrintPreviewZoom, ::testing::Values(0.5, 0.755, 1.0, 1.105, 1.5));

struct SetupCase {
    const char* typed;
    bool accepted;
    const char* message;  // empty when accepted
};

// GoogleTest finds this through the argument's namespace and uses it to name the value in its
// output; otherwise it would print the raw bytes of the struct.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class PageSetupTest : public PrintCommandsTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(PageSetupTest, TakesIntegersFromTenTo133) {
    const SetupCase c = GetParam();
    // Differs from the 55 the dialog starts with and from every accepted value, so the checks can
    // tell a stored entry from an untouched setting and a fixed start value from the window's own.
    view->setRowsPerPage(40);
    withDialog(cmd::PageSetup, [&](QWidget* dialog) {
        auto* setup = qobject_cast<CPageSetupDialog*>(dialog);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->windowTitle(), QStringLiteral("ペ－ジ設定"));
        EXPECT_EQ(setup->rowsBox()->text(), QStringLiteral("55"));
        EXPECT_FALSE(setup->charactersBox()->isEnabled());
        EXPECT_TRUE(setup->charactersBox()->text().isEmpty());
        setup->rowsBox()->setText(QString::fromUtf8(c.typed));
        // Clicking the real button takes the entry through the dialog's own check, which decides
        // whether the dialog closes.
        QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(setup->isVisible(), !c.accepted);
        if (!c.accepted) {
            // A refused entry keeps the dialog up with the box focused and its whole text
            // selected, so that typing replaces it. focusWidget() asks for the focus within the
            // dialog, so the window need not be the active one.
            EXPECT_EQ(setup->focusWidget(), setup->rowsBox());
            EXPECT_EQ(setup->rowsBox()->selectedText(), setup->rowsBox()->text());
        }
    });
    if (c.accepted) {
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(view->rowsPerPage(), QString::fromUtf8(c.typed).toInt());
    } else {
        EXPECT_EQ(ui.messages, (std::vector<std::string>{c.message}));
        // Neither a refused entry nor closing the dialog afterwards may touch the rows set before.
        EXPECT_EQ(view->rowsPerPage(), 40);
    }
}

// Both limits are accepted and their neighbours 9 and 134 are not. A whole number out of range,
// -20 included, gets the message with the range; text, an empty box and 12.5 get the one asking
// for an integer.
INSTANTIATE_TEST_SUITE_P(Values, PageSetupTest,
                         ::testing::Values(SetupCase{"10", true, ""}, SetupCase{"133", true, ""},
                                           SetupCase{"55", true, ""},
                                           SetupCase{"9", false, "10 から 133 までの整数を入力してください。"},
                                           SetupCase{"134", false, "10 から 133 までの整数を入力してください。"},
                                           SetupCase{"-20", false, "10 から 133 までの整数を入力してください。"},
                                           SetupCase{"abc", false, "整数を入力してください。"},
                                           SetupCase{"", false, "整数を入力してください。"},
                                           SetupCase{"12.5", false, "整数を入力してください。"}));

TEST_F(PrintCommandsTest, PageSetupStartsAt55EveryTimeAndCancelKeepsTheRows) {
    withDialog(cmd::PageSetup, [](QWidget* dialog) {
        auto* setup = qobject_cast<CPageSetupDialog*>(dialog);
        ASSERT_NE(setup, nullptr);
        setup->rowsBox()->setText(QStringLiteral("20"));
        setup->accept();
    });
    EXPECT_EQ(view->rowsPerPage(), 20);
    withDialog(cmd::PageSetup, [](QWidget* dialog) {
        auto* setup = qobject_cast<CPageSetupDialog*>(dialog);
        ASSERT_NE(setup, nullptr);
        // The window is at 20 rows by now, yet the dialog starts at 55: it does not show the
        // current setting.
        EXPECT_EQ(setup->rowsBox()->text(), QStringLiteral("55"));
        setup->rowsBox()->setText(QStringLiteral("30"));
        QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    // The 30 typed before Cancel is dropped, and the 20 accepted earlier stays.
    EXPECT_EQ(view->rowsPerPage(), 20);
    // A new window on the book starts again at 55.
    CChildFrame* second = app->mainFrame()->newWindow(*app->mainFrame()->activeDocument());
    ASSERT_NE(second, nullptr);
    // The setting belongs to the window and not to the book: the first view of the same document
    // is still at 20.
    EXPECT_EQ(second->view()->rowsPerPage(), 55);
}

// The program itself, run the way a script runs it.
class PrintCommandLineTest : public ::testing::Test {
protected:
    // Makes the book in this process and saves it, since the program under test runs as a process
    // of its own and sees only the file.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        setTableSize(TableSize{});
        BookDocument doc;
        doc.newDocument();
        int errorPosition = 0;
        auto put = [&](int column, int row, int page, const char* text) {
            Cell* c = doc.book.getCell(CellAddress{column, row, page}, true);
            setCellText(doc.book, *c, sjis(text), errorPosition, kInputReplace, 1);
        };
        put(1, 1, 1, "見出し");
        // A formula, so that the 12 looked for in the PDF shows that results are printed and not
        // the text typed in.
        put(2, 2, 1, "=3*4");
        // Row 70 lies past the first 55 rows and brings a second sheet.
        put(1, 70, 1, "後ろの行");
        put(1, 1, 2, "二頁目");
        waitUntilIdle(doc.book);
        book = folder.filePath(QStringLiteral("book.vlb"));
        ASSERT_TRUE(doc.save(QFile::encodeName(book).toStdString()));
    }
    struct Run {
        // Stays -1 for a program that crashed, which no expected exit code matches.
        int status = -1;
        QString err;
    };
    // Runs the program to its end and returns its exit code and what it wrote to standard error.
    // The environment starts as a copy of the tests' own and is changed only for the child.
    Run velmor(const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As on a server: no display, no platform chosen, settings of a user of its own.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), folder.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        // The hand-over socket is looked for in this folder, so the run cannot pass its work to a
        // velmor that the user has open.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        p.setProcessEnvironment(env);
        // Takes the program that lies beside the test binary, not one found through PATH.
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmor"), arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        Run r;
        // QProcess gives a meaningful exit code only after a normal exit.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QTemporaryDir folder;
    QString book;
};

TEST_F(PrintCommandLineTest, WritesEverySheetOfAPageToPdf) {
    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    Run r = velmor({QStringLiteral("--print-to-pdf"), book, pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList sheets = pdfSheets(pdf);
    ASSERT_EQ(sheets.size(), 2);  // 70 / 55 + 1
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("見出し")));
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("12")));
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("後ろの行")));
    // Without --page only page 1 is printed, so the text of page 2 must be missing.
    EXPECT_FALSE(sheets[0].contains(QStringLiteral("二頁目")));

    const QString second = folder.filePath(QStringLiteral("page2.pdf"));
    r = velmor({QStringLiteral("--print-to-pdf"), book, second, QStringLiteral("--page"), QStringLiteral("2")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    sheets = pdfSheets(second);
    // Page 2 has text in row 1 alone and still gives two sheets: the number follows the last row
    // used in the book, 70, and not the last row of the page printed.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("二頁目")));
    EXPECT_FALSE(sheets[0].contains(QStringLiteral("見出し")));
}

struct FailureCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    QStringList arguments;  // BOOK and DIR stand for the book and the scratch folder
    const char* said;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PrintCommandLineFailure : public PrintCommandLineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrintCommandLineFailure, SaysWhyAndExitsNonZero) {
    QStringList arguments;
    // Each argument is taken by copy because replace() changes the string in place. The words are
    // filled in only here, since the cases are listed before any scratch folder exists:
    // DIR/out.pdf becomes out.pdf in this test's own folder.
    for (QString a : GetParam().arguments)
        arguments << a.replace(QStringLiteral("BOOK"), book).replace(QStringLiteral("DIR"), folder.path());
    const Run r = velmor(arguments);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().said))) << r.err.toStdString();
    // A run that fails must not leave a file under the name it was given.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out.pdf"))));
}

// The cases cover a missing book, an output that cannot be created, a missing argument and two bad
// page numbers; pages count from 1, so 0 is outside. The function at the end names each test after
// its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintCommandLineFailure,
    ::testing::Values(
        FailureCase{"MissingBook", {"--print-to-pdf", "DIR/none.vlb", "DIR/out.pdf"}, "none.vlb"},
        FailureCase{
            "UnwritablePdf", {"--print-to-pdf", "BOOK", "DIR/no/folder/out.pdf"}, "印刷ｼﾞｮﾌﾞを開始できませんでした。"},
        FailureCase{"NoPdfNamed", {"--print-to-pdf", "BOOK"}, "usage"},
        FailureCase{"PageOutsideTheBook", {"--print-to-pdf", "BOOK", "DIR/out.pdf", "--page", "0"}, "page"},
        FailureCase{"PageNotANumber", {"--print-to-pdf", "BOOK", "DIR/out.pdf", "--page", "x"}, "page"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PrintCommandLineTest, PrintingWithoutAPrinterFails) {
    // With a printer installed the command would succeed and use up paper, so the failure can be
    // tested only where there is none.
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed: it would print";
    const Run r = velmor({QStringLiteral("--print"), book});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("印刷ｼﾞｮﾌﾞを開始できませんでした。"))) << r.err.toStdString();
}

}  // namespace
