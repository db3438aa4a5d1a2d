// CSV between VELMOR and LibreOffice: LibreOffice reads VELMOR's CSV of values with the same
// values, and VELMOR reads LibreOffice's CSV export of a varied book with the values LibreOffice
// computed. LibreOffice runs headless with a profile folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/csv_text.h"
#include "files/document.h"
#include "files/file_texts.h"
#include "formula/evaluator.h"
#include "tests/files/exchange_support.h"
#include "tests/libreoffice/libreoffice_support.h"

using namespace exchangetest;

namespace {

// Checks CSV exchange in both directions by running LibreOffice on files in the test's temporary
// folder. In one direction a book built here is exported, LibreOffice converts that CSV to a
// TAB-separated reference, and tabRows splits the reference so that fields can be compared by cell
// position. In the other, flatOds writes a spreadsheet from a table of expected cells, LibreOffice
// exports it as CSV, and importCsv reads it into a new book. Both rely on convert, which needs an
// output folder not used before, because it returns the first file it finds there.
class LibreOfficeCsv : public LibreOfficeFolder {
protected:
    // soffice --convert-to, reading with infilter when given; the file it wrote.
    std::string convert(const std::string& input, const std::string& to, const std::string& outName,
                        const std::string& infilter = "") {
        // outName becomes a folder, not a file, since soffice picks the file name itself. Reusing
        // a name could return the result of an earlier conversion, so callers put the loop's
        // variant into it.
        const std::string outFolder = file(outName);
        EXPECT_TRUE(convertInto(input, to, outFolder, infilter));
        for (const auto& entry : std::filesystem::directory_iterator(outFolder)) return entry.path().string();
        ADD_FAILURE() << "LibreOffice wrote nothing for " << input;
        return {};
    }
};

// Binary mode keeps line breaks and UTF-8 bytes as written. A file that cannot be opened gives an
// empty string, which shows up later as missing cells.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reading CSV: comma, quote, UTF-8, from line 1, standard columns, quoted fields not forced to
// text, and formulas not evaluated: CSV cannot mark a text, so a text that begins with "=" would
// otherwise become a formula in LibreOffice.
const std::string kReadCsv = "Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,-1,false";
// Writing the reference: TAB, quote, UTF-8, raw values.
const std::string kWriteReference = "csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,false,false,false";

// The tolerance is relative above 1 and absolute below it: 1234.5 may differ by about 1.2e-9,
// while -0.001 may differ by 1e-12.
void expectNumber(const std::string& theirs, double ours, const std::string& where) {
    char* end = nullptr;
    const double number = std::strtod(theirs.c_str(), &end);
    // strtod returns 0 for an empty field and stops early at a stray character, so both are ruled
    // out before the comparison. The ASSERT leaves only this helper; the caller's loop goes on to
    // the next cell.
    ASSERT_TRUE(!theirs.empty() && *end == '\0') << where << ": LibreOffice has \"" << theirs << "\" for " << ours;
    EXPECT_NEAR(number, ours, 1e-12 * std::max(1.0, std::fabs(ours))) << where;
}

TEST_F(LibreOfficeCsv, ReadsVelmorsCsvWithTheSameValues) {
    BookDocument doc;
    // Addresses are column, row, page, so {2, 5, 1} is B5. Row 4 and A5 stay empty on purpose: the
    // export must keep these gaps, or later fields would be compared at the wrong position.
    const std::vector<std::pair<CellAddress, std::string>> cells = {
        {{1, 1, 1}, "1234.5"},        {{2, 1, 1}, "a,b"},        {{3, 1, 1}, "say \"hi\""}, {{4, 1, 1}, "品目"},
        {{1, 2, 1}, "=A1*2"},         {{2, 2, 1}, "=A1/7"},      {{3, 2, 1}, "-0.001"},     {{4, 2, 1}, "1e20"},
        {{1, 3, 1}, "'=A1"},          {{2, 3, 1}, "A12"},        {{3, 3, 1}, "12円"},       {{4, 3, 1}, "=0.1+0.2"},
        {{2, 5, 1}, "日本語,カンマ"}, {{3, 5, 1}, "12345678.9"}, {{4, 5, 1}, "=B1"},
    };
    for (const auto& [a, text] : cells) enter(doc, a, text);
    doc.book.getCell(CellAddress{1, 1, 1}, true)->setFormat(sjis("%.2f\t"));
    calculate(doc);
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "texts shown" : "plain values");
        const std::string name = shown ? "shown.csv" : "plain.csv";
        {
            // The inner block closes the stream, so the whole CSV is on disk before soffice opens
            // it.
            std::ofstream out(file(name), std::ios::binary);
            ASSERT_TRUE(exportCsv(doc.book, out, {1, shown, TextEncoding::kUtf8WithMark}));
        }
        const std::string reference = convert(file(name), kWriteReference, name + ".out", kReadCsv);
        const auto rows = tabRows(readAll(reference));
        for (const Cell* c : doc.book.cells) {
            if (c->input.empty()) continue;
            const std::string where = sjisToUtf8(c->input.str());
            // Addresses count from 1 and the parsed rows from 0: D5 is rows[4][3].
            const size_t r = static_cast<size_t>(c->address.row - 1), k = static_cast<size_t>(c->address.column - 1);
            // A field LibreOffice left out counts as empty, so a missing number fails in
            // expectNumber instead of reading past the end.
            const std::string theirs = r < rows.size() && k < rows[r].size() ? rows[r][k] : "";
            const CellValue v = valueOf(doc.book, *c);
            if (v.kind == CellValue::kNumber && !shown) {
                expectNumber(theirs, v.number, where);
            } else if (v.kind == CellValue::kNumber) {
                // The number as the cell shows it, its digits and separators.
                const std::string input = csvFieldInput(shownText(doc.book, *c));
                // A leading apostrophe would mean that the shown number had been taken as a text.
                ASSERT_TRUE(!input.empty() && input[0] != '\'') << where;
                // With texts shown, the expected value comes from the displayed digits, not from
                // v.number, because a format may have rounded them.
                expectNumber(theirs, std::strtod(input.c_str(), nullptr), where);
            } else {
                EXPECT_EQ(theirs, sjisToUtf8(v.text)) << where;
            }
        }
    }
}

// One cell of the varied book LibreOffice writes, and what VELMOR must read from its CSV.
struct PeerCell {
    // Both count from 1. Within a row, cells must be listed by rising column, because flatOds
    // writes them in list order.
    int column, row;
    std::string fods;  // the table:table-cell element
    bool number;
    // Not looked at when number is false, just as text is not looked at when it is true.
    double value;      // the value LibreOffice computes
    std::string text;  // a text as VELMOR holds it (UTF-8)
};

std::string flatOds(const std::vector<PeerCell>& cells) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
         "<table:table table:name=\"Sheet1\">";
    int lastRow = 0;
    for (const PeerCell& c : cells) lastRow = std::max(lastRow, c.row);
    // Rows without cells are written too: the empty row 4 keeps row 5 in its place.
    for (int row = 1; row <= lastRow; ++row) {
        x << "<table:table-row>";
        int column = 1;
        for (const PeerCell& c : cells) {
            if (c.row != row) continue;
            // Fills the gap before the next cell. In row 5, whose first cell is in column 2, one
            // empty cell is written first.
            for (; column < c.column; ++column) x << "<table:table-cell/>";
            x << c.fods;
            ++column;
        }
        x << "</table:table-row>";
    }
    // A second sheet lets the final cell count notice if its text gets into the imported CSV.
    x << "</table:table><table:table table:name=\"Sheet2\"><table:table-row><table:table-cell "
         "office:value-type=\"string\"><text:p>other sheet</text:p></table:table-cell></table:table-row></table:table>"
         "</office:spreadsheet></office:body></office:document>\n";
    return x.str();
}

std::string number(double v) {
    std::ostringstream s;
    // 17 significant digits are enough to read back the same double.
    s.precision(17);
    s << "<table:table-cell office:value-type=\"float\" office:value=\"" << v << "\"/>";
    return s.str();
}
// The argument goes in as it is, so it must already be escaped XML made of text:p elements.
std::string text(const std::string& paragraphs) {
    return "<table:table-cell office:value-type=\"string\">" + paragraphs + "</table:table-cell>";
}
// The stored result 0 is wrong for each formula in the table, so the expected values appear only
// if LibreOffice recalculates on load, as its profile tells it to.
std::string formula(const std::string& of) {
    return "<table:table-cell table:formula=\"" + of + "\" office:value-type=\"float\" office:value=\"0\"/>";
}

TEST_F(LibreOfficeCsv, VelmorReadsItsCsvExportWithItsValues) {
    const std::vector<PeerCell> cells = {
        {1, 1, number(1234.5), true, 1234.5, ""},
        {2, 1, text("<text:p>a,b</text:p>"), false, 0, "a,b"},
        {3, 1, text("<text:p>say &quot;hi&quot;</text:p>"), false, 0, "say \"hi\""},
        {4, 1, text("<text:p>品目</text:p>"), false, 0, "品目"},
        {1, 2, formula("of:=[.A1]*2"), true, 2469, ""},
        {2, 2, text("<text:p>two</text:p><text:p>lines</text:p>"), false, 0, "two lines"},
        {3, 2, number(-0.001), true, -0.001, ""},
        {4, 2, number(1e20), true, 1e20, ""},
        {1, 3, text("<text:p>=A1</text:p>"), false, 0, "=A1"},
        {2, 3, text("<text:p>A12</text:p>"), false, 0, "A12"},
        {3, 3, text("<text:p>12円</text:p>"), false, 0, "12円"},
        {4, 3, formula("of:=0.1+0.2"), true, 0.1 + 0.2, ""},
        {2, 5, text("<text:p> lead</text:p>"), false, 0, " lead"},
        {3, 5, number(12345678.9), true, 12345678.9, ""},
        {4, 5, text("<text:p>日本語,カンマ</text:p>"), false, 0, "日本語,カンマ"},
        {5, 5, formula("of:=SUM([.A1:.A2])/3"), true, (1234.5 + 2469) / 3, ""},
    };
    {
        std::ofstream out(file("varied.fods"), std::ios::binary);
        out << flatOds(cells);
    }
    // The export a user makes: comma, quote, UTF-8; once with the cells as shown (the default),
    // once with their full values.
    for (const char* asShown : {"true", "false"}) {
        SCOPED_TRACE(std::string("as shown ") + asShown);
        const std::string csv =
            convert(file("varied.fods"),
                    std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") + asShown + ",false,false",
                    std::string("export-") + asShown);
        BookDocument doc;
        // Must exist before importCsv runs: it is not passed in, yet its messages are checked
        // afterwards.
        filetest::RecordingInterface ui;
        std::istringstream in(readAll(csv));
        ASSERT_EQ(importCsv(doc.book, in), ImportResult::kComplete);
        // The only line break inside a field is in "two" / "lines". It becomes a space, hence the
        // count 1 and the expected text "two lines".
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::breaksReplaced() + "1"});
        calculate(doc);
        int filled = 0;
        for (const PeerCell& c : cells) {
            SCOPED_TRACE(c.fods);
            const Cell* cell = doc.book.findCell(CellAddress{c.column, c.row, 1});
            ASSERT_NE(cell, nullptr);
            const CellValue v = valueOf(doc.book, *cell);
            if (c.number) {
                // The limit below depends on the export: for 12345678.9 it is about 0.012 as
                // shown, but about 1.2e-8 with full values.
                ASSERT_EQ(v.kind, CellValue::kNumber) << sjisToUtf8(v.text);
                // As shown, the number has the digits the cell shows.
                EXPECT_NEAR(v.number, c.value, (asShown[0] == 't' ? 1e-9 : 1e-15) * std::max(1.0, std::fabs(c.value)));
            } else {
                ASSERT_EQ(v.kind, CellValue::kText);
                EXPECT_EQ(sjisToUtf8(v.text), c.text);
            }
            ++filled;
        }
        // The table has 16 cells. A cell created for a gap, such as A5 or one in row 4, would
        // raise the book's count above that.
        EXPECT_EQ(doc.book.cellCount(), filled) << "no other cells, the empty ones included";
    }
}

}  // namespace
