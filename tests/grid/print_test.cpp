// Printed sheets, written to PDF and read back with poppler's pdftotext and pdftoppm: which
// rows and columns each sheet holds, how many sheets there are, what a printout leaves behind.
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "model/size_table.h"
#include "grid/grid_painter.h"
#include "grid/grid_print.h"
#include "tests/grid/view_fixture.h"

namespace {

// Each test gets its own temporary folder and PDF path, so nothing carries over between tests.
// sheets() has to run before rendered(), because only sheets() writes the PDF that rendered()
// reads.
class PrintTest : public ViewFixture {
protected:
    void SetUp() override {
        // The base fixture builds the view first, since every helper below works on it. The
        // assertion after it is fatal: with no folder to write to, gtest skips the test body
        // instead of running it without a PDF.
        ViewFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("out.pdf"));
    }

    // The text of every sheet of the PDF, one string a sheet.
    QStringList sheets() {
        // Recalculation has to be finished before printing, or a sheet could show a value that is
        // still about to change.
        waitUntilIdle(doc.book);
        EXPECT_TRUE(printViewToPdf(*view, pdf));
        // The final "-" sends the text to standard output, which run() returns; -layout keeps the
        // words of a row side by side as on the paper.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // pdftotext ends each page with a form feed, so the split gives one piece more than there
        // are pages: "a\fb\f" becomes "a", "b" and an empty string. Dropping the last piece leaves
        // the two pages. If the program printed nothing, the one empty piece is dropped and the
        // list is empty, which the callers' size checks catch.
        QStringList pages = text.split(QLatin1Char('\f'));
        pages.removeLast();  // after the last form feed
        return pages;
    }
    // Sheet one rendered at the printout's own resolution, cut to r (units of the sheet, from
    // the printable area's corner).
    QImage rendered(const QRect& r) {
        // The margin is in millimetres: dividing by 25.4 gives inches, and the units per inch turn
        // that into sheet units. pdftoppm is given the same figure as its resolution, so one pixel
        // is one sheet unit and r can be used as pixels without scaling.
        const int margin = qRound(kPdfMarginMillimetres / 25.4 * kSheetUnitsPerInch);
        const QPoint corner(margin, margin);
        const QString base = dir.filePath(QStringLiteral("sheet"));
        // The first and last page are both 1, and -x, -y, -W and -H cut out the rectangle after
        // the margin has been added to its corner. With -singlefile the output name gets no page
        // number, so it is exactly base plus ".png".
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(kSheetUnitsPerInch), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-x"), QString::number(corner.x() + r.x()),
             QStringLiteral("-y"), QString::number(corner.y() + r.y()), QStringLiteral("-W"),
             QString::number(r.width()), QStringLiteral("-H"), QString::number(r.height()), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, base});
        // A fixed pixel format keeps the colour tests independent of how the PNG was stored. If
        // the file is not there the image is null, which the callers check before they read
        // pixels.
        return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }
    // Runs a program to its end and returns what it wrote to standard output. The checks are not
    // fatal, because gtest's fatal assertions need a function returning void; after a failure the
    // caller goes on with whatever text came back.
    static QString run(const QString& program, const QStringList& arguments) {
        const QString found = QStandardPaths::findExecutable(program);
        EXPECT_FALSE(found.isEmpty()) << program.toStdString() << " (poppler-utils) is missing";
        QProcess p;
        p.start(found, arguments);
        // Waits up to a minute, and also gives QProcess the chance to collect the output, as no
        // event loop is running here.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void select(const CellAddress& anchor, const CellAddress& cursor) { grid().setSelection(anchor, cursor); }

    QTemporaryDir dir;
    QString pdf;
};

struct SheetCountCase {
    int lastRow;
    int sheets;
};

// gtest finds this by argument lookup and uses it to name the case in a failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const SheetCountCase& c, std::ostream* os) { *os << "last row " << c.lastRow; }

class PrintSheetCount : public PrintTest, public ::testing::WithParamInterface<SheetCountCase> {};

TEST_P(PrintSheetCount, FollowsTheBooksLastRowOnAnyPage) {
    const SheetCountCase c = GetParam();
    // The only text on page 1 is in A1, so every sheet after the first has to come out blank,
    // while the row that sets the sheet count is on page 2.
    put(1, 1, "first");
    // The last row may lie on another page than the one printed: the range is the book's.
    put(2, c.lastRow, "last", 2);
    EXPECT_EQ(view->printSheetCount(), c.sheets);
    const QStringList pages = sheets();
    // Fatal, because the lines below index into pages.
    ASSERT_EQ(pages.size(), c.sheets);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("first")));
    for (int i = 1; i < pages.size(); ++i) EXPECT_TRUE(pages[i].trimmed().isEmpty()) << i;
}

// With 55 rows to a sheet the expected count is lastRow / 55 + 1 in whole numbers: 54 / 55 + 1 =
// 1, 55 / 55 + 1 = 2, 100 / 55 + 1 = 2 and 110 / 55 + 1 = 3. A last row that exactly fills a sheet
// therefore brings one more, blank sheet, which is why 54 and 55 are both here.
INSTANTIATE_TEST_SUITE_P(Rows, PrintSheetCount,
                         ::testing::Values(SheetCountCase{1, 1}, SheetCountCase{54, 1}, SheetCountCase{55, 2},
                                           SheetCountCase{100, 2}, SheetCountCase{110, 3}));

TEST_F(PrintTest, EachSheetTakesItsOwnRows) {
    for (int r = 1; r <= 30; ++r) put(1, r, QStringLiteral("row%1").arg(r).toStdString());
    view->setRowsPerPage(10);
    const QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 4);  // 30 / 10 + 1
    // Lists the rows whose text is found on a sheet, so that a failure shows which rows went
    // astray and not just that one did.
    auto rowsOn = [&](int sheet) {
        std::vector<int> rows;
        // The word boundaries matter: a plain search for "row1" would also find "row10" to
        // "row19".
        for (int r = 1; r <= 30; ++r)
            if (pages[sheet].contains(QRegularExpression(QStringLiteral("\\brow%1\\b").arg(r)))) rows.push_back(r);
        return rows;
    };
    EXPECT_EQ(rowsOn(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(rowsOn(1), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(rowsOn(2), (std::vector<int>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    EXPECT_TRUE(pages[3].trimmed().isEmpty());
}

TEST_F(PrintTest, FiftyFiveRowsFillASheetWhateverTheWindowsSize) {
    // Rows on both sides of each break: 55 ends sheet one, 56 opens sheet two and 110 ends it. The
    // third sheet follows from 110 / 55 + 1 = 3.
    for (int r : {1, 55, 56, 110}) put(3, r, QStringLiteral("row%1").arg(r).toStdString());
    put(26, 1, "lastcolumn");
    // The window now shows only a few cells, so a printout that took its rows from the visible
    // part would fail the checks below.
    view->resize(120, 60);
    view->redraw(true);
    const QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("row1")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("row55")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("row56")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("row56")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("row110")));
    // Columns are never carried over: what the paper does not reach is not printed.
    for (const QString& page : pages) EXPECT_FALSE(page.contains(QStringLiteral("lastcolumn")));
}

TEST_F(PrintTest, ASingleCellPrintsTheWholePageShown) {
    put(1, 1, "onpageone");
    put(5, 40, "farcell");
    put(1, 1, "onpagetwo", 2);
    // A selection of one cell does not count as a range. C20 is away from all the texts, so
    // finding them shows that the page was printed and not the selection.
    select(CellAddress{3, 20, 1}, CellAddress{3, 20, 1});
    QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("onpageone")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("farcell")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("onpagetwo")));
    // The printout follows the page the view shows, so the same call now has to give the other
    // page's text.
    ASSERT_TRUE(view->setPage(2));
    pages = sheets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("onpagetwo")));
}

TEST_F(PrintTest, ARangePrintsItsColumnsFromItsFirstRow) {
    // Texts lie on all four sides of B2:C4, one cell outside it, so a range that is one row or
    // column too wide is noticed.
    put(2, 1, "above");
    put(1, 2, "leftofit");
    put(2, 2, "beetwo");
    put(3, 3, "ceethree");
    put(4, 2, "rightofit");
    put(2, 4, "beefour");
    put(2, 5, "below");
    select(CellAddress{2, 2, 1}, CellAddress{3, 4, 1});
    // Sheets are counted from 1 here, and both ends of a sheet's rows and columns are included.
    const PrintSheet s = view->printSheet(1);
    EXPECT_EQ(s.firstColumn, 2);
    EXPECT_EQ(s.lastColumn, 3);
    EXPECT_EQ(s.firstRow, 2);
    EXPECT_EQ(s.lastRow, 4);
    const QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 1);
    for (const char* shown : {"beetwo", "ceethree", "beefour"})
        EXPECT_TRUE(pages[0].contains(QLatin1String(shown))) << shown;
    for (const char* left : {"above", "leftofit", "rightofit", "below"})
        EXPECT_FALSE(pages[0].contains(QLatin1String(left))) << left;
}

TEST_F(PrintTest, ARangeIsCutIntoSheetsAndEndsAtTheBooksLastRow) {
    for (int r = 1; r <= 40; ++r) put(2, r, QStringLiteral("r%1").arg(r).toStdString());
    view->setRowsPerPage(10);
    // The range reaches row 1000 but the book ends at row 40, so 36 rows are left. At 10 rows a
    // sheet that makes three full sheets and one of 6.
    select(CellAddress{2, 5, 1}, CellAddress{2, 1000, 1});
    EXPECT_EQ(view->printSheetCount(), 4);  // rows 5-14, 15-24, 25-34, 35-40
    const PrintSheet second = view->printSheet(2);
    EXPECT_EQ(second.firstRow, 15);
    EXPECT_EQ(second.lastRow, 24);
    // Here the range ends before the book does and before the sheet is full: the last row is 12,
    // not the 14 that ten rows from row 5 would reach.
    select(CellAddress{2, 5, 1}, CellAddress{2, 12, 1});
    EXPECT_EQ(view->printSheetCount(), 1);
    EXPECT_EQ(view->printSheet(1).lastRow, 12);
    // A range below everything there is still prints its one blank sheet.
    select(CellAddress{2, 500, 1}, CellAddress{3, 600, 1});
    EXPECT_EQ(view->printSheetCount(), 1);
}

TEST_F(PrintTest, NumbersPrintAsTheyAreAndWidthsStay) {
    settings().autoColumnWidth = true;
    put(2, 2, "123456789012");
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    // Measured after put() but before any redraw. The widening happens when the screen is painted,
    // so this is still the narrow width, and printing must leave it alone.
    const int before = doc.sizes.columnWidth(2, 1);
    const QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("123456789012")));
    EXPECT_FALSE(pages[0].contains(QLatin1Char('#')));
    // The printout must not store a width of its own in the document, even with automatic widening
    // switched on.
    EXPECT_EQ(doc.sizes.columnWidth(2, 1), before);
    // The screen's own fonts are untouched: the next paint draws as before.
    view->redraw(true);
    EXPECT_GT(doc.sizes.columnWidth(2, 1), before);
}

// The columns (in sheet units from the printable area's left edge) that hold ink in image.
std::pair<int, int> inkColumns(const QImage& image) {
    // Both stay -1 when the image holds no ink, so the caller can tell a blank cell from one with
    // ink in column 0.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                // The columns are scanned from left to right, so the first hit fixes first while
                // last moves on with each later one. One dark pixel settles a column, hence the
                // break.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

struct WholeNumberCase {
    const char* input;
    const char* shown;   // the display text, which the sheet holds whole
    bool widenOnScreen;  // the screen widened the column for it first
};

void PrintTo(const WholeNumberCase& c, std::ostream* os) {
    *os << c.input << (c.widenOnScreen ? " widened" : " narrow");
}

class PrintWholeNumber : public PrintTest, public ::testing::WithParamInterface<WholeNumberCase> {};

TEST_P(PrintWholeNumber, IsNeverCutAndKeepsToItsCell) {
    const WholeNumberCase c = GetParam();
    // Grouping and two decimals lengthen the text: 123456789 is shown as 123,456,789.00, which
    // makes it hard to fit into a column of the usual width.
    settings().digitGrouping = 1;
    settings().numberFormat = "%.2f";
    settings().autoColumnWidth = c.widenOnScreen ? 1 : 0;
    put(2, 2, c.input);
    put(3, 2, "right");  // a neighbour on each side, which the number must not run into
    put(1, 2, "left");
    // Fatal, because the PDF is searched for this same text; a wrong display text would make the
    // later checks meaningless.
    ASSERT_EQ(display(2, 2), c.shown);
    // This paint is what widens the column when autoColumnWidth is on, so it has to come before
    // the width is read below.
    view->redraw(true);
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    // The column's width in sheet units. An unwidened column of 80 gives 400, and the number has
    // to fit into that as well.
    const int width = doc.sizes.columnWidth(2, 1) * GridPainter::kPrintScale;
    const QStringList pages = sheets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QLatin1String(c.shown))) << pages[0].toStdString();
    // B2 starts after the row numbers' 50 and A's 400; its row is 120 high from 144.
    const int left = 50 + 400;
    const QImage row = rendered(QRect(left, 144, width, 120));
    ASSERT_FALSE(row.isNull());
    const auto [first, last] = inkColumns(row);
    ASSERT_GE(first, 0);
    // Ink in the very first pixel column would mean that the text runs up to or past the edge of
    // its cell. The image is cut to the cell, so the neighbours' texts cannot be counted here.
    EXPECT_GT(first, 0) << "ink at the cell's left edge: cut";
    EXPECT_LT(last, width);
    if (c.widenOnScreen) {
        // As on screen, the text fills its cell but for the few pixels the widening leaves.
        EXPECT_LT(first, 15 * GridPainter::kPrintScale) << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, PrintWholeNumber,
                         ::testing::Values(WholeNumberCase{"-1234567.5", "-1,234,567.50", false},
                                           WholeNumberCase{"123456789", "123,456,789.00", false},
                                           WholeNumberCase{"-1234567.5", "-1,234,567.50", true},
                                           WholeNumberCase{"123456789012345", "123,456,789,012,345.00", true},
                                           WholeNumberCase{"123456789012345", "123,456,789,012,345.00", false}));

// The limits leave room for the blended pixels at the edges of lines and letters, whose colour is
// not pure.
bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
bool isBlue(const QColor& c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; }

int count(const QImage& image, bool (*test)(const QColor&)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y))) ++n;
    return n;
}

TEST_F(PrintTest, RuledLinesAndErrorsLandOnTheirCells) {
    // Cells are five times the screen's 80 x 24 from (50, 24): B2 at (450, 144), 400 x 120.
    Cell& ruled = *doc.book.getCell(CellAddress{2, 2, 1}, true);
    ruled.setLineBits(3);             // a top line 3 wide
    // The low byte of the colour is red and the high byte blue, the reverse of the usual RRGGBB
    // notation.
    ruled.setTopLineColor(0xFF0000);  // blue
    Cell& error = *doc.book.getCell(CellAddress{3, 3, 1}, true);
    error.kind = kErrorSyntax;
    grid().setSelection(CellAddress{10, 10, 1}, CellAddress{10, 10, 1});
    // Called only to write the PDF; the text is not used.
    sheets();
    const QImage b2 = rendered(QRect(450, 144, 400, 120));
    ASSERT_FALSE(b2.isNull());
    // The line has to run across the whole cell, so it is probed near both ends and in the middle.
    // Row 1 lies inside the 3 wide line and row 6 clearly below it.
    for (int x : {10, 200, 390}) {
        EXPECT_TRUE(isBlue(b2.pixelColor(x, 1))) << x;
        EXPECT_FALSE(isBlue(b2.pixelColor(x, 6))) << x;
    }
    EXPECT_EQ(count(b2, isRed), 0);
    // C3 starts at 50 + 2 * 400 = 850 and 24 + 2 * 120 = 264. Counting both colours in both cells
    // shows that neither mark strays into the other cell.
    const QImage c3 = rendered(QRect(850, 264, 400, 120));
    EXPECT_GT(count(c3, isRed), 100);
    EXPECT_EQ(count(c3, isBlue), 0);
    // Nothing where the headers would be, no grid edges.
    const QImage corner = rendered(QRect(0, 0, 450, 144));
    EXPECT_EQ(corner.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(corner.pixelColor(200, 100), QColor(Qt::white));
    // D4 is empty and lies at 50 + 3 * 400 = 1250 and 24 + 3 * 120 = 384. A grid edge would colour
    // its first pixel column.
    const QImage d4 = rendered(QRect(1250, 384, 400, 120));
    for (int y = 0; y < d4.height(); ++y) EXPECT_EQ(d4.pixelColor(0, y), QColor(Qt::white)) << y;
}

TEST_F(PrintTest, AJobThatCannotStartIsAFailure) {
    put(1, 1, "x");
    // The folder in this path was not created, so the file cannot be opened; the failure has to
    // come back as false.
    EXPECT_FALSE(printViewToPdf(*view, dir.filePath(QStringLiteral("missing/folder/out.pdf"))));
}

}  // namespace
