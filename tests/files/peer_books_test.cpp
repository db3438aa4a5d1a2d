// Books as other spreadsheet programs write them: padding, references, damage, the values and
// texts VELMOR holds differently, and what a read says it left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "files/document.h"
#include "files/exchange_texts.h"
#include "files/file_texts.h"
#include "files/read_losses.h"
#include "files/zip_archive.h"
#include "exchange_support.h"
#include "feature_book.h"
#include "formula/evaluator.h"

using namespace exchangetest;
using filetest::RecordingInterface;
using filetest::TableSizeScope;

namespace {

// Packs named parts into an archive held in memory and returns its bytes; the book builders below
// and the frozen-pane test go through it. The map hands the parts over sorted by name, so
// "content.xml" is packed before "mimetype" whatever order the caller listed them in. A failing
// finish() is recorded as a test failure, but the bytes made so far are still returned and the
// test goes on.
std::string zipOf(const std::map<std::string, std::string>& parts) {
    ZipWriter zip;
    for (const auto& [name, content] : parts) zip.add(name, content);
    std::ostringstream out;
    EXPECT_TRUE(zip.finish(out));
    return out.str();
}

// The workbook, the worksheet, the style sheet and the shared strings built below are all declared
// in this one namespace.
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// An .xlsx of one sheet "S" with the sheetData, the cell formats (cellXfs and what they name) and
// the shared strings given.
std::string xlsxOf(const std::string& sheetData, const std::string& styles = "", const std::string& strings = "") {
    // The workbook names its sheet by r:id "rId1" alone; which part that is stands in the
    // relationships below. The id and the target "worksheets/sheet1.xml" must stay in step with
    // the key of the sheet's part here.
    std::map<std::string, std::string> parts = {
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs +
                                "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml",
         std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    // Left without its closing tag, because the optional parts append their own relationships
    // before it is closed at the end.
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>";
    // An empty argument leaves out both the part and its relationship, so a book without styles
    // has no dangling reference to them. The same holds for the shared strings, and "rId2" and
    // "rId3" stay fixed whichever of the two is present.
    if (!styles.empty()) {
        rels +=
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>";
        parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + styles + "</styleSheet>";
    }
    if (!strings.empty()) {
        rels +=
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
        parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMainNs + "\">" + strings + "</sst>";
    }
    // Closed and stored last, when each optional relationship has had its chance to be added.
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    return zipOf(parts);
}

// An .ods whose spreadsheet holds the tables given, with the automatic styles given.
std::string odsOf(const std::string& tables, const std::string& styles = "") {
    // The tables are put directly inside office:spreadsheet, so a caller may place other children
    // of that element in front of them, as the 1904 test does with its calculation settings. The
    // prefixes declared on the root cover what the tests use in cells, styles and formulas; a
    // fragment with another prefix needs its namespace added here.
    return zipOf({
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml",
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
         "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\">"
         "<office:automatic-styles>" +
             styles + "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
             "</office:spreadsheet></office:body></office:document-content>"},
    });
}

// The sheet is called "S" as in xlsxOf, so an expected report such as "(S!B1)" serves for both
// formats.
std::string odsTable(const std::string& rows) { return "<table:table table:name=\"S\">" + rows + "</table:table>"; }

// A cell style of a font and a text colour: a look that shows nothing in an empty cell.
const char* const kOdsFontStyle =
    "<style:style style:name=\"ce1\" style:family=\"table-cell\"><style:text-properties fo:color=\"#000000\" "
    "fo:font-size=\"10pt\" fo:font-family=\"Sans\"/></style:style>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\"><style:table-cell-properties "
    "fo:background-color=\"#ffff00\"/></style:style>";
// cellXfs 1: a font of its own; 2: a fill.
const char* const kXlsxStyles =
    "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><sz val=\"10\"/><name "
    "val=\"Sans\"/></font></fonts>"
    "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
    "<cellXfs><xf fontId=\"0\" fillId=\"0\"/><xf fontId=\"1\" fillId=\"0\"/><xf fontId=\"0\" fillId=\"2\"/></cellXfs>";

// One foreign book in one format. Tests keep the .xlsx and the .ods form of the same content side
// by side and run a single loop body over both; the description goes into the trace, so that a
// failure tells which book it came from.
struct PeerCase {
    const char* what;
    std::string bytes;
    ForeignFormat format;
};

}  // namespace

// Rows padded far beyond the table with empty cells are read as the cells they hold, and the
// padding makes no cells; a repeat count in the billions is not walked through.
TEST(PeerBooks, PaddingIsNotData) {
    // With 26 columns and 3000 rows, column AA (27) and row 5000 used below lie outside the table,
    // while the sizes other programs pad to, such as column XFD (16384), lie far outside.
    TableSizeScope scope(TableSize{26, 3000, 10});
    // The value 6 reaches A6 only if a repeated row moves the position by its whole count: row 1,
    // then four repeated rows for 2 to 5, then row 6. The counts of 2,000,000,000 still fit a
    // signed 32-bit number, but the sum of two of them does not, and stepping through rows times
    // columns would mean 4 * 10^18 cells.
    const std::string odsPadded =
        "<table:table-column table:number-columns-repeated=\"16384\"/>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
        "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"16383\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"4\"><table:table-cell table:style-name=\"ce1\" "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"6\"/>"
        "<table:table-cell table:number-columns-repeated=\"2000000000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell table:style-name=\"ce1\" "
        "table:number-columns-repeated=\"2000000000\"/></table:table-row>";
    // The first book pads with style 0, the default look. The second uses style 1, whose font
    // shows nothing without a text, and a cell B5000 of type "s" that has no index at all, which
    // has to count as empty and not as a damaged string reference.
    const PeerCase cases[] = {
        {"xlsx cells of the default look down to row 100001",
         xlsxOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"0\"/><c r=\"XFD1\" s=\"0\"/></row>"
                "<row r=\"6\"><c r=\"A6\"><v>6</v></c></row>"
                "<row r=\"65536\"><c r=\"A65536\" s=\"0\"/></row><row r=\"100001\"><c r=\"B100001\" s=\"0\"/></row>",
                kXlsxStyles),
         ForeignFormat::kXlsx},
        {"xlsx empty cells with only a font beyond the table",
         xlsxOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"AA1\" s=\"1\"/></row><row r=\"6\"><c r=\"A6\"><v>6</v></c>"
                "</row><row r=\"5000\"><c r=\"A5000\" s=\"1\"/><c r=\"B5000\" t=\"s\"/></row>",
                kXlsxStyles),
         ForeignFormat::kXlsx},
        {"ods rows and columns repeated without end", odsOf(odsTable(odsPadded), kOdsFontStyle), ForeignFormat::kOds},
    };
    // Each case gets a document and a recorder of its own, so cells and messages of one book
    // cannot satisfy the checks of the next.
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kComplete);
        // Dropped padding is no loss: the user is told nothing about it.
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(utf8Input(doc, CellAddress{1, 1, 1}), "1");
        EXPECT_EQ(utf8Input(doc, CellAddress{1, 6, 1}), "6");
        // Counts the cells of the whole book, so a padding cell kept inside the table, such as B1
        // of the first case, would fail here just as one outside it would.
        EXPECT_EQ(doc.book.cellCount(), 2);
    }

    // A look that shows in an empty cell (a background) is a cell of its own: beyond the table it
    // is refused as data beyond the table is.
    const PeerCase beyond[] = {
        {"xlsx",
         xlsxOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"5000\"><c r=\"A5000\" s=\"2\"/></row>",
                kXlsxStyles),
         ForeignFormat::kXlsx},
        {"ods",
         odsOf(
             odsTable(
                 "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                 "<table:table-cell table:style-name=\"ce2\" table:number-columns-repeated=\"40\"/></table:table-row>"),
             kOdsFontStyle),
         ForeignFormat::kOds},
    };
    // The table size set at the top still applies. In the .xlsx the filled cell A5000 lies below
    // row 3000; in the .ods the fill is repeated over 40 columns from B on, thus columns 2 to 41,
    // and crosses the edge at 26. Both hold a valid value in A1, so the refusal comes from the
    // fill alone.
    for (const PeerCase& c : beyond) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kOutsideTable);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], file_texts::outsideTableSize());
    }
}

// "$" inside ranges, shared formulas included, as a peer writes them.
TEST(PeerBooks, FixedCornersOfRangesAreKept) {
    // B1 carries the text of shared formula 0 and B2 only its index, so B2's formula must be
    // derived from B1's by moving it down one row: the fixed corner $A$1 stays and the free corner
    // A1 becomes A2. The shared range reaches to B3, yet the sheet holds no cell there.
    RecordingInterface ui;
    BookDocument doc;
    ASSERT_EQ(
        readBack(
            doc,
            xlsxOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">"
                   "SUM($A$1:A1)</f><v>1</v></c><c r=\"C1\"><f>SUM($A1:A$3)</f><v>1</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"),
            ForeignFormat::kXlsx),
        ForeignReadResult::kComplete);
    // The function name arrives in VELMOR's spelling, Sum, whereas the references keep the signs
    // exactly where the file had them.
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 1, 1}), "=Sum($A$1:A1)");
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 2, 1}), "=Sum($A$1:A2)");
    // Each corner fixes something else, the first its column and the second its row. Treating the
    // range as wholly fixed or wholly free would pass the two checks above and fail this one.
    EXPECT_EQ(utf8Input(doc, CellAddress{3, 1, 1}), "=Sum($A1:A$3)");
}

// An index or reference that names nothing is damage, refused as other damage is.
TEST(PeerBooks, DamagedIndicesAndReferencesAreRefused) {
    // One shared string, so index 0 is the only valid one.
    const std::string strings = "<si><t>one</t></si>";
    // The numbers are picked to catch narrowing as well as plain range errors. 4294967297 is 2^32
    // + 1 and would turn into row 1 if cut to 32 bits; 99999999999999999999 exceeds even 64 bits.
    // XFE is column 16385, one past XFD, the last column of an .xlsx sheet. The cells in the two
    // cases about the row element carry no reference, so their place depends on that element's
    // number.
    const struct {
        const char* what;
        std::string sheetData;
    } cases[] = {
        {"a string index past the end", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"},
        {"a negative string index", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"},
        {"a string index beyond any number", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99999999999999999999</v></c></row>"},
        {"row 0", "<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>"},
        {"a negative row", "<row r=\"1\"><c r=\"A-5\"><v>1</v></c></row>"},
        {"no column letters", "<row r=\"1\"><c r=\"15\"><v>1</v></c></row>"},
        {"a row of the row element beyond any sheet", "<row r=\"4294967297\"><c><v>1</v></c></row>"},
        {"a row element numbered 0", "<row r=\"0\"><c><v>1</v></c></row>"},
        {"a cell beyond any sheet", "<row r=\"1\"><c r=\"A99999999999999\"><v>2</v></c></row>"},
        {"a column beyond any sheet", "<row r=\"1\"><c r=\"XFE1\"><v>2</v></c></row>"},
    };
    // The strings are given to every case, also to those about references, so that nothing but the
    // index or reference under test can be the reason for the refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readBack(doc, xlsxOf(c.sheetData, "", strings), ForeignFormat::kXlsx), ForeignReadResult::kRefused);
        // Asserted before the message is looked at, since indexing an empty list would be
        // undefined; it also demands that the refusal is told just once.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], exchange_texts::notABook());
    }
    // The index of the last string, and cells that name no address, follow on.
    RecordingInterface ui;
    BookDocument doc;
    // Without a reference a cell takes its row from the row element and its column from the cells
    // before it: the first cell lands in A2 and the second in B2.
    ASSERT_EQ(readBack(doc, xlsxOf("<row r=\"2\"><c t=\"s\"><v>0</v></c><c><v>7</v></c></row>", "", strings),
                       ForeignFormat::kXlsx),
              ForeignReadResult::kComplete);
    EXPECT_EQ(utf8Input(doc, CellAddress{1, 2, 1}), "one");
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 2, 1}), "7");
}

// A formula without an equivalent keeps the file's value; where the file has none (writers such
// as scripting libraries store none) the formula as written is the cell's text. The read lists
// both, once.
TEST(PeerBooks, FormulasWithoutAnEquivalentStayInSight) {
    // The four cells cover the combinations: A1 is plain data, B1 has a formula without an
    // equivalent and no value, C1 has one with the value 2, and D1 has a formula VELMOR knows but
    // no value. D1 shows that a missing value alone does not turn a formula into text.
    const PeerCase cases[] = {
        {"xlsx",
         xlsxOf("<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>MIN(A1:A3)</f></c>"
                "<c r=\"C1\"><f>VLOOKUP(2,A1:A1,1)</f><v>2</v></c><c r=\"D1\"><f>A1*2</f></c></row>"),
         ForeignFormat::kXlsx},
        {"ods",
         odsOf(odsTable("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
                        "<table:table-cell table:formula=\"of:=MIN([.A1:.A3])\"/>"
                        "<table:table-cell table:formula=\"of:=VLOOKUP(2;[.A1:.A1];1)\" office:value-type=\"float\" "
                        "office:value=\"2\"/><table:table-cell table:formula=\"of:=[.A1]*2\"/></table:table-row>")),
         ForeignFormat::kOds},
    };
    // The text keeps the notation of its own format: the .ods form loses the "of:" prefix but
    // keeps the brackets and dots of its references.
    const std::string expected[] = {"=MIN(A1:A3)", "=MIN([.A1:.A3])"};
    for (size_t i = 0; i < 2; ++i) {
        const PeerCase& c = cases[i];
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kComplete);
        // The apostrophe in front marks the input as a text; without it the leading "=" would make
        // it a formula again.
        EXPECT_EQ(utf8Input(doc, CellAddress{2, 1, 1}), "'" + expected[i]);
        EXPECT_EQ(utf8Input(doc, CellAddress{3, 1, 1}), "2");
        EXPECT_EQ(utf8Input(doc, CellAddress{4, 1, 1}), "=A1*2");
        ASSERT_EQ(ui.messages.size(), 1u);
        // Messages are in the code page, so the report and the expected texts are both converted
        // before they are compared; failure output is then readable too.
        const std::string report = sjisToUtf8(ui.messages[0]);
        // rfind with position 0 can match at the very start only, so this checks that the report
        // begins with its heading.
        EXPECT_EQ(report.rfind(sjisToUtf8(exchange_texts::lossesHead()), 0), 0u) << report;
        // A report line is the name of the kind, the number of places and the places in brackets.
        // Looking for the whole of ": 1 (S!B1)" also proves that C1 is not listed under this kind,
        // just as the next check keeps B1 out of the other.
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kFormulaAsText)) + ": 1 (S!B1)"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kFormulaAsValue)) + ": 1 (S!C1)"),
                  std::string::npos)
            << report;
        // The counter takes in both B1 and C1, although B1 ended as a text and not as a value.
        EXPECT_EQ(doc.formulasReadAsValues, 2);
    }
}

// Dates and times are the day counts the peers calculate with; their look is said to be lost.
TEST(PeerBooks, DatesAndTimesAreTheirDayCounts) {
    // Builds one table cell from its attributes; the cells follow each other without a repeat
    // count, so their order in the row gives the columns 1 to 6.
    auto cell = [](const std::string& attributes) { return "<table:table-cell " + attributes + "/>"; };
    const std::string row = "<table:table-row>" + cell("office:value-type=\"date\" office:date-value=\"2024-02-29\"") +
                            cell("office:value-type=\"date\" office:date-value=\"1899-12-30T18:00:00\"") +
                            cell("office:value-type=\"time\" office:time-value=\"PT10H30M00S\"") +
                            cell("office:value-type=\"time\" office:time-value=\"P1DT12H\"") +
                            cell("office:value-type=\"date\" office:date-value=\"1900-03-01T00:00:00.000Z\"") +
                            cell("office:value-type=\"date\" office:date-value=\"2023-02-29\"") + "</table:table-row>";
    // Day 0 is 1899-12-30, so 1900-03-01 is day 61 and 2024-02-29 is day 45351. Hours are
    // fractions of a day: 18/24 = 0.75 and 10.5/24 = 0.4375. A duration of one day and twelve
    // hours is 1.5. The last date does not exist, as 2023 is no leap year, and its cell stays
    // without a value instead of rolling over to March 1.
    const struct {
        int column;
        const char* input;
    } expected[] = {{1, "45351"}, {2, "0.75"}, {3, "0.4375"}, {4, "1.5"}, {5, "61"}, {6, "<none>"}};
    // This recorder collects the report of the .ods counting from 1899; the second one below is
    // set up for the other two books.
    RecordingInterface ui;
    BookDocument doc;
    ASSERT_EQ(readBack(doc, odsOf(odsTable(row)), ForeignFormat::kOds), ForeignReadResult::kComplete);
    for (const auto& e : expected) EXPECT_EQ(utf8Input(doc, CellAddress{e.column, 1, 1}), e.input) << e.column;
    ASSERT_EQ(ui.messages.size(), 1u);
    // Five of the six cells are listed: the impossible date gave no day count and is not among
    // them. The searched text stops after the first address, so it leaves open how the other
    // places are written.
    EXPECT_NE(sjisToUtf8(ui.messages[0]).find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kDate)) + ": 5 (S!A1"),
              std::string::npos)
        << sjisToUtf8(ui.messages[0]);

    // A book counting from 1904, and an .xlsx date cell.
    RecordingInterface ui2;
    BookDocument from1904;
    // The same row is read again with another day 0. 1904-01-01 is day 1462 of the usual count,
    // and 45351 - 1462 = 43889.
    ASSERT_EQ(readBack(from1904,
                       odsOf("<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
                             "</table:calculation-settings>" +
                             odsTable(row)),
                       ForeignFormat::kOds),
              ForeignReadResult::kComplete);
    EXPECT_EQ(utf8Input(from1904, CellAddress{1, 1, 1}), "43889");
    BookDocument xlsx;
    // Type "d" puts an ISO date into the value instead of a number; noon adds half a day.
    ASSERT_EQ(readBack(xlsx, xlsxOf("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-02-29T12:00:00</v></c></row>"),
                       ForeignFormat::kXlsx),
              ForeignReadResult::kComplete);
    EXPECT_EQ(utf8Input(xlsx, CellAddress{1, 1, 1}), "45351.5");
}

// A number no cell can hold is never a silent 0 nor a silent gap: the cell has no value and the
// read says so.
TEST(PeerBooks, NumbersBeyondTheDoublesAreRefusedAndListed) {
    // 1.7976931348623157e+308 in D1 is the largest double and has to come through unharmed. B1 has
    // one digit less, rounded up, and so lies above it and overflows. INF and nan are spellings
    // that common number parsers accept, so a parse that succeeds is not enough: the result must
    // also be finite.
    const PeerCase cases[] = {
        {"xlsx",
         xlsxOf("<row r=\"1\"><c r=\"A1\"><v>INF</v></c><c r=\"B1\"><v>1.797693134862316e+308</v></c>"
                "<c r=\"C1\"><v>nan</v></c><c r=\"D1\"><v>1.7976931348623157e+308</v></c></row>"),
         ForeignFormat::kXlsx},
        {"ods",
         odsOf(odsTable("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"INF\"/>"
                        "<table:table-cell office:value-type=\"float\" office:value=\"1.797693134862316e+308\"/>"
                        "<table:table-cell office:value-type=\"float\" office:value=\"nan\"/>"
                        "<table:table-cell office:value-type=\"float\" office:value=\"1.7976931348623157e+308\"/>"
                        "</table:table-row>")),
         ForeignFormat::kOds},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kComplete);
        for (int column = 1; column <= 3; ++column) EXPECT_EQ(utf8Input(doc, CellAddress{column, 1, 1}), "<none>");
        EXPECT_EQ(utf8Input(doc, CellAddress{4, 1, 1}), "1.7976931348623157e+308");
        ASSERT_EQ(ui.messages.size(), 1u);
        // The three refused cells share one line and are listed in sheet order. D1 must not
        // appear, which the closing bracket after C1 ensures.
        EXPECT_NE(sjisToUtf8(ui.messages[0])
                      .find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kNumberRefused)) + ": 3 (S!A1 S!B1 S!C1)"),
                  std::string::npos)
            << sjisToUtf8(ui.messages[0]);
    }
}

// Booleans become 1 and 0, listed; a division by zero is VELMOR's own error, other error values
// their texts, listed; a formula's error value agrees with VELMOR's error result.
TEST(PeerBooks, BooleansAndErrorValuesRead) {
    // In an .ods an error cell claims to be the number 0; only the calcext type and the text in it
    // tell otherwise. A reader going by office:value alone would take each of these cells for a
    // zero.
    const std::string errorCell = "office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"";
    // The five cells are a boolean, a bare division error, another bare error, a formula with an
    // error result, and the same formula with that result stored as a text. The last two must be
    // treated alike, as both say what 1/0 gives.
    const PeerCase cases[] = {
        {"xlsx",
         xlsxOf("<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v></c>"
                "<c r=\"C1\" t=\"e\"><v>#N/A</v></c><c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                "<c r=\"E1\" t=\"str\"><f>1/0</f><v>#DIV/0!</v></c></row>"),
         ForeignFormat::kXlsx},
        {"ods",
         odsOf(odsTable(
             "<table:table-row><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
             "<table:table-cell " +
             errorCell +
             "><text:p>#DIV/0!</text:p></table:table-cell>"
             "<table:table-cell " +
             errorCell +
             "><text:p>#N/A</text:p></table:table-cell>"
             "<table:table-cell table:formula=\"of:=1/0\" " +
             errorCell +
             "><text:p>#DIV/0!</text:p></table:table-cell>"
             "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" office:string-value=\"#DIV/0!\">"
             "<text:p>#DIV/0!</text:p></table:table-cell></table:table-row>")),
         ForeignFormat::kOds},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        // Receives the results the file stored for its formulas, to be held against VELMOR's own
        // after calculating.
        std::vector<CachedValue> cached;
        ASSERT_EQ(readBack(doc, c.bytes, c.format, &cached), ForeignReadResult::kComplete);
        // B1 held no formula in the file, yet it is read as =1/0, so that calculating it yields a
        // true error. #N/A has no such formula and stays a text.
        const char* expected[] = {"1", "=1/0", "#N/A", "=1/0", "=1/0"};
        for (int column = 1; column <= 5; ++column)
            EXPECT_EQ(utf8Input(doc, CellAddress{column, 1, 1}), expected[column - 1]) << column;
        calculate(doc);
        // -4 is the kind a cell has after a division by zero. It is the outcome of the
        // calculation, so calculate() has to run before this check and before the comparison with
        // the file.
        EXPECT_EQ(doc.book.findCell(CellAddress{2, 1, 1})->kind, -4);
        // D1 and E1 only: the formula in B1 was made while reading, so there is no stored formula
        // result to compare it with.
        ASSERT_EQ(cached.size(), 2u);
        EXPECT_TRUE(cellsDifferingFromFile(doc.book, cached).empty());
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string report = sjisToUtf8(ui.messages[0]);
        // Both lines name a single cell. B1 is an error value in the file as well, but as it
        // became an equivalent formula it is not listed as a loss.
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kBoolean)) + ": 1 (S!A1)"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kErrorValue)) + ": 1 (S!C1)"),
                  std::string::npos)
            << report;
    }
}

// VELMOR's error results, and numbers beyond the doubles, are written as error values.
TEST(PeerBooks, ErrorsAreWrittenAsErrorValues) {
    RecordingInterface ui;
    BookDocument doc;
    // Three different ways to an error: a division by zero the file formats can express, a product
    // of 10^600 that no double holds, and a SumIf whose condition has no counterpart there, so
    // that its formula cannot be written as it is.
    enter(doc, CellAddress{1, 1, 1}, "=D1/0");
    enter(doc, CellAddress{2, 1, 1}, "=1e300*1e300");
    enter(doc, CellAddress{3, 1, 1}, "=SumIf(A1:A2,A1>0)/0");
    // Must come before writing, since the error values looked for below are results of the
    // calculation.
    calculate(doc);
    const std::string xlsx = written(doc, "e.xlsx"), ods = written(doc, "e.ods");
    std::string sheet, content;
    ZipReader x(xlsx), o(ods);
    ASSERT_EQ(x.readAll("xl/worksheets/sheet1.xml", sheet), ZipReader::Status::kOk);
    ASSERT_EQ(o.readAll("content.xml", content), ZipReader::Status::kOk);
    // The constant comes out as 1e+300, so the formula is written from its parsed form and not
    // from the typed text. C1 has no f element at all: only its error value is written as the
    // cell's content.
    for (const char* cell :
         {"<c r=\"A1\" t=\"e\"><f>D1/0</f><v>#DIV/0!</v></c>",
          "<c r=\"B1\" t=\"e\"><f>1e+300*1e+300</f><v>#NUM!</v></c>", "<c r=\"C1\" t=\"e\"><v>#DIV/0!</v></c>"})
        EXPECT_NE(sheet.find(cell), std::string::npos) << cell << "\n" << sheet;
    // The zero in office:value is what the format's number type demands; the calcext type beside
    // it marks the cell as an error.
    EXPECT_NE(content.find("table:formula=\"of:=[.D1]/0\" office:value-type=\"float\" office:value=\"0\" "
                           "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"),
              std::string::npos)
        << content;
    // Kept as its value, the error is one the others calculate.
    EXPECT_NE(content.find("table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
                           "calcext:value-type=\"error\"><office:annotation>"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("calcext:value-type=\"error\"><text:p>#NUM!</text:p>"), std::string::npos) << content;
    // Read back, the division by zero is VELMOR's error again.
    for (const auto& [bytes, format] : {std::pair{xlsx, ForeignFormat::kXlsx}, std::pair{ods, ForeignFormat::kOds}}) {
        // A1 returns through its own formula. C1 returns as the SumIf although the cell's formula
        // in the file was absent or replaced by 1/0, because the original is carried along in a
        // comment on the cell.
        BookDocument back;
        ASSERT_EQ(readBack(back, bytes, format), ForeignReadResult::kComplete);
        EXPECT_EQ(utf8Input(back, CellAddress{1, 1, 1}), "=D1/0");
        EXPECT_EQ(utf8Input(back, CellAddress{3, 1, 1}), "=SumIf(A1:A2,A1>0)/0");
    }
}

// A bomb is judged by what its parts would make: a book of the table's size always reads (the
// 1.09 GB content of a 10-million-cell book VELMOR writes, packed twelve times), a part that
// expands as no book does is refused.
TEST(PeerBooks, HowMuchAnArchiveMayExpand) {
    // The bound has to grow with the table. 26 * 3000 * 10 is 780,000 cells, for which the fixed
    // minimum is enough; 100 * 100,000 is the 10-million-cell book and needs 1,090 MB. The last
    // table has 10^15 cells, a product that overflows 32-bit arithmetic and checks that the bound
    // neither wraps round nor falls below 2^40.
    const struct {
        TableSize table;
        uint64_t atLeast;
    } limits[] = {
        {TableSize{26, 3000, 10}, ZipReader::kMinExpandedBytes},
        {TableSize{100, 100000, 1}, uint64_t{1090} << 20},
        {TableSize{100000, 100000, 100000}, uint64_t{1} << 40},
    };
    for (const auto& l : limits) {
        EXPECT_GE(ZipReader::maxExpandedBytes(l.table), l.atLeast) << l.table.rows;
        // Growth also has a ceiling: however large the table, the bound stays at or below 2^50
        // bytes.
        EXPECT_LE(ZipReader::maxExpandedBytes(l.table),
                  std::max<uint64_t>(ZipReader::kMinExpandedBytes, uint64_t{1} << 50));
    }
    const uint64_t mb = uint64_t{1} << 20;
    // The pairs go from real to absurd. 1090 / 89 is about 12. The second packs 1024 to 1 and
    // passes because it is small, while the third has the same ratio at a gigabyte and fails. The
    // last two fix the edge for large parts: 100 to 1 is still accepted, 101 to 1 is not.
    const struct {
        uint64_t expanded, packed;
        bool plausible;
    } ratios[] = {
        {1090 * mb, 89 * mb, true},  // VELMOR's 10-million-cell .ods
        {60 * mb, 60 * 1024, true},  // small parts may pack as well as they like
        {1024 * mb, 1 * mb, false},  // a gigabyte of blanks
        {100 * mb, 1 * mb, true},    // the last ratio a part may have
        {101 * mb, 1 * mb, false},
    };
    for (const auto& r : ratios)
        EXPECT_EQ(ZipReader::plausibleExpansion(r.expanded, r.packed), r.plausible) << r.expanded;
}

// A text longer than a cell holds is cut between characters, line breaks and TABs become blanks,
// and the read says which cells.
TEST(PeerBooks, TextsACellCannotHoldAreSaid) {
    // 800 characters, of three bytes each in UTF-8 but two in the code page. The cell's limit
    // applies to the code page form, so the cut must be made after the conversion.
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "日本";  // 1,600 bytes in the code page
    // The formats say the same thing differently: the .xlsx has a raw line feed and TAB in the
    // text, the .ods a second paragraph for the line break and an element for the TAB. Both must
    // end as the same single line.
    const PeerCase cases[] = {
        {"xlsx",
         xlsxOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + longText +
                "</t></is></c>"
                "<c r=\"B1\" t=\"inlineStr\"><is><t>two\nlines\tand a TAB</t></is></c></row>"),
         ForeignFormat::kXlsx},
        {"ods",
         odsOf(
             odsTable("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + longText +
                      "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>two</text:p>"
                      "<text:p>lines<text:tab/>and a TAB</text:p></table:table-cell></table:table-row>")),
         ForeignFormat::kOds},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kComplete);
        const Cell* a1 = doc.book.findCell(CellAddress{1, 1, 1});
        // Stops the test here if the cell is missing, because its input is read through the
        // pointer next.
        ASSERT_NE(a1, nullptr);
        // 1024 bytes are 512 characters of two bytes; an odd size would mean that a character was
        // split.
        EXPECT_EQ(a1->input.size(), 1024u) << "whole characters only";
        EXPECT_EQ(utf8Input(doc, CellAddress{2, 1, 1}), "two lines and a TAB");
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string report = sjisToUtf8(ui.messages[0]);
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kTextCut)) + ": 1 (S!A1)"),
                  std::string::npos)
            << report;
        // B1 has both a line break and a TAB but counts once: the report counts cells, not
        // replaced characters.
        EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kLineBreak)) + ": 1 (S!B1)"),
                  std::string::npos)
            << report;
    }
}

// Characters code page 932 cannot hold (emoji, Hangul) become the geta mark each, the cells are
// listed, and the first save back over the file asks.
TEST(PeerBooks, CharactersOutsideTheCodePageBecomeGetaMarks) {
    // The emoji takes four bytes in UTF-8 and would be two units in UTF-16, yet it has to give one
    // mark, not two or four. The second text mixes three Hangul syllables with kanji the code page
    // does hold, which must survive.
    const std::string texts[] = {"\xF0\x9F\x98\x80", "한국어 and 日本", "x\xF0\x9F\x98\x80y\xF0\x9F\x98\x80"};
    const std::string expected[] = {"〓", "〓〓〓 and 日本", "x〓y〓"};
    std::string row = "<table:table-row>";
    for (const std::string& t : texts)
        row += "<table:table-cell office:value-type=\"string\"><text:p>" + t + "</text:p></table:table-cell>";
    row += "</table:table-row>";
    const std::string bytes = odsOf(odsTable(row));

    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // Xs.
    char folderName[] = "/tmp/velmor-geta-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string file = std::string(folderName) + "/marks.ods";
    {
        // The inner block closes the stream, so that the whole file is on disk before the document
        // opens it.
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    RecordingInterface ui;
    BookDocument doc;
    // Opened from a real file and not through readBack, as the question tested below concerns
    // saving over the very file that was read.
    ASSERT_EQ(doc.open(file), OpenResult::kComplete);
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(utf8Input(doc, CellAddress{column, 1, 1}), expected[column - 1]);
    ASSERT_EQ(ui.messages.size(), 1u);
    // Six characters were replaced (1 + 3 + 2), but the line counts the three cells they stand in.
    EXPECT_NE(sjisToUtf8(ui.messages[0])
                  .find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kCharacterReplaced)) + ": 3 (S!A1 S!B1 S!C1)"),
              std::string::npos)
        << sjisToUtf8(ui.messages[0]);
    waitUntilIdle(doc.book);
    // One scripted answer, a refusal: the first save must then report failure.
    ui.answers = {false};
    EXPECT_FALSE(doc.save(file));
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], exchange_texts::replaceCharactersReplaced());
    // Emptied before each further save, so the number of questions belongs to that save alone.
    ui.questions.clear();
    // No answer is scripted any more and the save goes through. A refusal therefore must not count
    // as settled: the same question comes again, and only the consent ends it for the save after
    // this one.
    EXPECT_TRUE(doc.save(file));
    EXPECT_EQ(ui.questions.size(), 1u) << "asked until it was answered";
    ui.questions.clear();
    EXPECT_TRUE(doc.save(file));
    EXPECT_TRUE(ui.questions.empty());
    std::filesystem::remove_all(folderName);
}

namespace {
// Reads a stored book byte for byte; the path starts from the source folder given by the build, so
// the tests may run from anywhere. The stream buffer iterators skip no white space, which
// formatted reading would do and so spoil the archive. A missing file is recorded as a failure and
// gives an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/files/peers/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Books LibreOffice and Gnumeric wrote (from varied.fods in the fixtures' folder): every value
// comes in, the results agree with the peers', and the report names exactly what was lost.
TEST(PeerBooks, BooksThePeersWroteReadWithTheirLossesSaid) {
    using K = ReadLosses;
    // What all four books lose, with the number of places for each kind. What depends on the
    // format or on the program that wrote it is added per book further down.
    const std::map<K::Kind, int> common = {{K::kDefinedName, 1}, {K::kNote, 1},         {K::kMerged, 1},
                                           {K::kBoldItalic, 1},  {K::kNumberFormat, 3}, {K::kHyperlink, 1}};
    // The two flags hold the differences. An .ods types its dates as dates, whereas in these .xlsx
    // books they are numbers with a date format, so only the .ods books report them as dates.
    const struct {
        const char* file;
        ForeignFormat format;
        bool datesAsDates, hiddenSheet;
    } books[] = {
        {"libreoffice-varied.ods", ForeignFormat::kOds, true, true},
        {"libreoffice-varied.xlsx", ForeignFormat::kXlsx, false, true},
        {"gnumeric-varied.ods", ForeignFormat::kOds, true, true},
        {"gnumeric-varied.xlsx", ForeignFormat::kXlsx, false, false},  // Gnumeric writes the sheet shown
    };
    for (const auto& b : books) {
        SCOPED_TRACE(b.file);
        RecordingInterface ui;
        BookDocument doc;
        std::vector<CachedValue> cached;
        ASSERT_EQ(readBack(doc, fixture(b.file), b.format, &cached), ForeignReadResult::kComplete);
        // An address is column, row and page, so {3, 2, 1} is C2 of the first page. All four books
        // have to give the same inputs, although they hold the formulas in two notations. Where a
        // formula is expected, its stored result is checked through the comparison after
        // calculating.
        const struct {
            CellAddress at;
            const char* input;
        } inputs[] = {
            {{1, 1, 1}, "1"},
            {{2, 1, 1}, "日本語テキスト"},
            {{3, 1, 1}, "=Sum($A$1:$A$3)"},
            {{4, 1, 1}, "=Left$(B1,4)"},
            {{2, 2, 1}, "1"},
            {{3, 2, 1}, "=A2/0"},
            {{4, 2, 1}, "45351"},
            {{3, 3, 1}, "0.25"},
            {{4, 3, 1}, "=D2+1"},
            {{4, 4, 1}, "=Avg(A1:A3)"},
            {{1, 4, 1}, "merged"},
        };
        for (const auto& i : inputs) EXPECT_EQ(utf8Input(doc, i.at), i.input) << i.at.column << "," << i.at.row;
        calculate(doc);
        EXPECT_TRUE(cellsDifferingFromFile(doc.book, cached).empty());
        // Left$ counts bytes of the code page: 4 bytes are the first two characters of B1.
        // Counting characters would show four of them.
        EXPECT_EQ(sjisToUtf8(shownText(doc.book, *doc.book.findCell(CellAddress{4, 1, 1}))), "日本");
        // Page 2 holds what another sheet of the file held, so these two values show that sheets
        // become pages.
        EXPECT_EQ(doc.book.findCell(CellAddress{1, 1, 2})->value, 10);
        EXPECT_EQ(doc.book.findCell(CellAddress{2, 1, 2})->value, 6);
        EXPECT_EQ(doc.notes.size(), 1u);

        // A copy, so that what is added for one book does not carry over to the next.
        std::map<K::Kind, int> expected = common;
        if (b.datesAsDates) expected[K::kDate] = 2;
        if (b.hiddenSheet) expected[K::kHiddenSheet] = 1;
        // (LibreOffice made the source's boolean a number: the books hold none.)
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string report = sjisToUtf8(ui.messages[0]);
        // Goes through every kind there is, not just the expected ones, so a loss reported without
        // cause fails as well. This works only while the name of a kind does not occur in the
        // heading or within the name of another kind; keep that in mind when adding one.
        for (int k = 0; k < K::kCount; ++k) {
            const std::string name = sjisToUtf8(exchange_texts::lossKind(k));
            auto e = expected.find(static_cast<K::Kind>(k));
            if (e == expected.end())
                EXPECT_EQ(report.find(name), std::string::npos) << name << "\n" << report;
            else
                EXPECT_NE(report.find(name + ": " + std::to_string(e->second)), std::string::npos) << name << "\n"
                                                                                                   << report;
        }
    }
}

// Another program's note stays when VELMOR writes the book again, beside a formula VELMOR keeps
// in a comment of the same cell.
TEST(PeerBooks, NotesOfOtherProgramsAreWrittenAgain) {
    // One source of each format, and each is written in both formats below, so a note also has to
    // survive the change from one to the other.
    for (const char* source : {"libreoffice-varied.xlsx", "gnumeric-varied.ods"}) {
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readBack(doc, fixture(source), foreignFormatOf(source)), ForeignReadResult::kComplete) << source;
        // Comes before the access by address: indexing the map would quietly add an empty note if
        // A3 had none.
        ASSERT_EQ(doc.notes.size(), 1u) << source;
        const CellAddress a3{1, 3, 1};
        EXPECT_NE(doc.notes[a3].find("a note"), std::string::npos) << source;
        // A note on a cell whose formula has no equivalent.
        enter(doc, CellAddress{2, 2, 1}, "=SumIf(A1:A3,A1>1)");
        doc.notes[CellAddress{2, 2, 1}] = "second\nline";
        // Notes on cells that hold nothing else, before and after the others and on a later page.
        doc.notes[CellAddress{5, 1, 1}] = "alone";
        // With A3, B2, E1, this one and the one on page 4 there are five notes. A writer that
        // visits only cells with content would lose the three on empty cells.
        doc.notes[CellAddress{9, 9, 1}] = "last";
        doc.notes[CellAddress{2, 3, 4}] = "page four";
        calculate(doc);
        for (const char* name : {"again.xlsx", "again.ods"}) {
            SCOPED_TRACE(std::string(source) + " as " + name);
            BookDocument back;
            ASSERT_EQ(readBack(back, written(doc, name), foreignFormatOf(name)), ForeignReadResult::kComplete);
            ASSERT_EQ(back.notes.size(), 5u);
            // Compares addresses and full texts. If the formula kept in B2's comment leaked into
            // the note on reading, the two maps would differ here.
            EXPECT_EQ(back.notes, doc.notes);
            EXPECT_EQ(back.notes[a3], doc.notes[a3]);
            const CellAddress b2{2, 2, 1};
            EXPECT_EQ(back.notes[b2].substr(0, 11), "second\nline");
            // The other half of the shared comment: the formula comes back as a formula, not as
            // the value it was written with.
            EXPECT_EQ(utf8Input(back, CellAddress{2, 2, 1}), "=SumIf(A1:A3,A1>1)");
        }
    }
}

// An .ods VELMOR writes names the book's default font as every cell's default, and a double
// line with the widths that keep it double.
TEST(PeerBooks, OdsStylesCarryTheDefaultFontAndDoubleLines) {
    RecordingInterface ui;
    BookDocument doc;
    filetest::showAsView(doc);
    enter(doc, CellAddress{1, 1, 1}, "x");
    // The line style sits from bit 8 upwards, so 5 << 8 selects style 5, and the low bits 0x3 are
    // set beside it. The shift binds tighter than the "|", giving 0x503. The same 5 is expected
    // from topLineOf after the round trip.
    doc.book.getCell(CellAddress{1, 1, 1}, true)->setLineBits(0x3 | 5 << 8);  // a double top line
    const std::string bytes = written(doc, "f.ods");
    ZipReader zip(bytes);
    std::string styles, manifest, content;
    ASSERT_EQ(zip.readAll("styles.xml", styles), ZipReader::Status::kOk);
    // An OpenDocument package lists its parts in the manifest, so a styles part has to be entered
    // there as well as packed.
    ASSERT_EQ(zip.readAll("META-INF/manifest.xml", manifest), ZipReader::Status::kOk);
    ASSERT_EQ(zip.readAll("content.xml", content), ZipReader::Status::kOk);
    EXPECT_NE(styles.find("<style:default-style style:family=\"table-cell\"><style:text-properties "
                          "style:font-name=\"ＭＳ Ｐゴシック\" fo:font-size=\"12pt\""),
              std::string::npos)
        << styles;
    EXPECT_NE(manifest.find("manifest:full-path=\"styles.xml\""), std::string::npos);
    // The three widths are those of the inner line, the gap and the outer line, which the border
    // attribute with its single total width cannot express.
    EXPECT_NE(
        content.find("fo:border-top=\"2.50pt double #000000\" style:border-line-width-top=\"0.75pt 0.75pt 0.75pt\""),
        std::string::npos)
        << content;
    BookDocument back;
    ASSERT_EQ(readBack(back, bytes, ForeignFormat::kOds), ForeignReadResult::kComplete);
    // Reading the written book again shows that the style survives as a double line and not merely
    // as some line of that width.
    EXPECT_EQ(topLineOf(*back.book.findCell(CellAddress{1, 1, 1})).style, 5);
}

// A formula of 40,000 operands in a file of 600 bytes keeps its value, and the report says why.
TEST(PeerBooks, AFormulaTooDeepKeepsItsValue) {
    std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/fuzz/corpus/ods/deep-chain.ods", std::ios::binary);
    // The extra parentheses keep the compiler from taking this line for the declaration of a
    // function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    RecordingInterface ui;
    BookDocument doc;
    ASSERT_EQ(readBack(doc, bytes, ForeignFormat::kOds), ForeignReadResult::kComplete);
    // The value stored in the file, not a calculated one: the formula itself is given up.
    EXPECT_EQ(utf8Input(doc, CellAddress{1, 1, 1}), "40000");
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string report = sjisToUtf8(ui.messages[0]);
    // The same cell is listed under two kinds, once for the reason (too deep) and once for the
    // consequence (read as its value).
    EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kFormulaTooDeep)) + ": 1 (S!A1)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kFormulaAsValue)) + ": 1 (S!A1)"),
              std::string::npos)
        << report;
}

// Frozen panes of an .ods live in its view settings, per sheet.
TEST(PeerBooks, FrozenPanesOfOdsAreSaid) {
    // odsOf has no place for a settings part, so its archive is unpacked into a map, the part is
    // added and the whole is packed again.
    std::string bytes =
        odsOf(odsTable("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                       "</table:table-row>"));
    std::map<std::string, std::string> parts;
    {
        ZipReader reader(bytes);
        // Indexing the map creates the entry that readAll then fills. Both parts that odsOf packs
        // are named here; one added there has to be added to this list too.
        for (const char* name : {"mimetype", "content.xml"}) reader.readAll(name, parts[name]);
    }
    // Sheet S is in mode 2 in both directions. The entry "Other" has mode 1 and names no sheet of
    // this book, so it must not add to the count.
    parts["settings.xml"] =
        "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
        "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
        "config:name=\"Views\">"
        "<config:config-item-map-entry><config:config-item-map-named config:name=\"Tables\">"
        "<config:config-item-map-entry config:name=\"S\">"
        "<config:config-item config:name=\"HorizontalSplitMode\" config:type=\"short\">2</config:config-item>"
        "<config:config-item config:name=\"VerticalSplitMode\" config:type=\"short\">2</config:config-item>"
        "</config:config-item-map-entry><config:config-item-map-entry config:name=\"Other\">"
        "<config:config-item config:name=\"HorizontalSplitMode\" config:type=\"short\">1</config:config-item>"
        "</config:config-item-map-entry></config:config-item-map-named></config:config-item-map-entry>"
        "</config:config-item-map-indexed></config:config-item-set></office:settings></office:document-settings>";
    RecordingInterface ui;
    BookDocument doc;
    ASSERT_EQ(readBack(doc, zipOf(parts), ForeignFormat::kOds), ForeignReadResult::kComplete);
    ASSERT_EQ(ui.messages.size(), 1u);
    // Frozen in two directions, S still counts once, and it is named without a cell because the
    // loss concerns the whole sheet.
    EXPECT_NE(
        sjisToUtf8(ui.messages[0]).find(sjisToUtf8(exchange_texts::lossKind(ReadLosses::kFrozenPane)) + ": 1 (S)"),
        std::string::npos)
        << sjisToUtf8(ui.messages[0]);
}
