// .xlsx and .ods books written and read back, and files that must be refused.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <deque>
#include <map>
#include <random>

#include "files/document.h"
#include "files/file_texts.h"
#include "model/texts.h"
#include "files/exchange_texts.h"
#include "files/zip_archive.h"
#include "exchange_support.h"
#include "feature_book.h"
#include "formula/evaluator.h"

using namespace exchangetest;
using filetest::RecordingInterface;
using filetest::TableSizeScope;

namespace {

// Ties a format to the file name used for it. written() is given only the name and readBack() only
// the format, so both must mean the same kind of file or the round trips below would read one kind
// as the other.
struct Format {
    ForeignFormat format;
    const char* name;
};
const Format kFormats[] = {{ForeignFormat::kXlsx, "book.xlsx"}, {ForeignFormat::kOds, "book.ods"}};

// Packs the parts into an archive held in memory. The map hands them over sorted by name, so the
// entry order doesn't depend on how a test built its map. A finish that fails is recorded as a
// test failure, but the bytes written so far are still returned.
std::string zipOf(const std::map<std::string, std::string>& parts) {
    ZipWriter zip;
    for (const auto& [name, content] : parts) zip.add(name, content);
    std::ostringstream out;
    EXPECT_TRUE(zip.finish(out));
    return out.str();
}

// A plain pointer, so a concatenation that uses it must start from a std::string; adding two
// character pointers would not compile.
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The smallest .xlsx: one sheet with the given sheetData contents.
std::map<std::string, std::string> xlsxParts(const std::string& sheetData) {
    // The sheet is found through a chain: the workbook's r:id "rId1" names a Relationship, whose
    // Target is relative to xl/. All three names must agree. The sheetData goes in unescaped,
    // which lets tests pass broken XML or entity references. Tests add further parts to the
    // returned map before zipping it.
    return {
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs +
                                "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
}

}  // namespace

// Writes the feature book, reads it into an empty one, and compares in two stages: first what each
// cell holds as input, before any calculation, then what each cell shows after the read book is
// calculated. The first stage catches a formula that came back as its value, which the second
// alone would miss.
TEST(BookFiles, EveryFeatureComesBackInBothFormats) {
    for (const Format& f : kFormats) {
        RecordingInterface ui;
        BookDocument original;
        makeFeatureBook(original);
        const std::string bytes = written(original, f.name);
        BookDocument back;
        // Filled by the read with the values stored in the file, and kept until the book is
        // calculated, when they serve as a second check against the results.
        std::vector<CachedValue> cached;
        ASSERT_EQ(readBack(back, bytes, f.format, &cached), ForeignReadResult::kComplete) << f.name;
        EXPECT_TRUE(ui.messages.empty()) << f.name;
        for (const Feature& feature : features()) {
            // An empty back field means the input returns exactly as typed; otherwise it holds the
            // form expected after the trip.
            const std::string expected = feature.back.empty() ? feature.input : feature.back;
            if (expected == "*") continue;  // a value that only the writer's calculation knows
            EXPECT_EQ(utf8Input(back, feature.address), expected) << f.name << " " << feature.input;
        }
        // Must come before the shown texts and the stored values are compared, since both
        // comparisons are about calculated results.
        calculate(back);
        for (const Feature& feature : features()) {
            const Cell* a = original.book.findCell(feature.address);
            const Cell* b = back.book.findCell(feature.address);
            // Stops the test rather than going on, because the next line dereferences both
            // pointers.
            ASSERT_TRUE(a && b) << feature.input;
            EXPECT_EQ(sjisToUtf8(shownText(original.book, *a)), sjisToUtf8(shownText(back.book, *b)))
                << f.name << " " << feature.input;
        }
        EXPECT_TRUE(cellsDifferingFromFile(back.book, cached).empty()) << f.name;
        // Pages up to the last one used are sheets; tabs keep their names, others are numbered.
        EXPECT_EQ(sjisToUtf8(back.tabs.tabName(1)), "売上") << f.name;
        EXPECT_EQ(back.tabs.tabName(2), "") << f.name;
        EXPECT_EQ(back.tabs.tabName(3), "") << f.name;
        // Addresses are column, row, page, so this is B2 on page 5. It shows that the unused pages
        // before it kept their places and did not shift later ones forward.
        EXPECT_EQ(utf8Input(back, CellAddress{2, 2, 5}), "page five");
    }
}

// Of the four formulas, B1 gives 2*3 = 6 and D1 gives "x", both as stored, and E1 is no longer a
// formula after reading. Only C1 disagrees: 2+1 is 3 while the file says 99. So exactly one entry
// must be listed.
TEST(BookFiles, AResultThatDiffersFromTheFilesValueIsListed) {
    RecordingInterface ui;
    const std::string bytes = zipOf(xlsxParts(
        "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*3</f><v>6</v></c><c r=\"C1\"><f>A1+1</f><v>99</v></c>"
        "<c r=\"D1\" t=\"str\"><f>LEFT(\"xyz\",1)</f><v>x</v></c><c "
        "r=\"E1\"><f>VLOOKUP(1,A1:B1,2)</f><v>6</v></c></row>"));
    BookDocument doc;
    std::vector<CachedValue> cached;
    ASSERT_EQ(readBack(doc, bytes, ForeignFormat::kXlsx, &cached), ForeignReadResult::kComplete);
    // Checked before calculating: the VLOOKUP cell already holds the constant 6, so it has nothing
    // to recalculate and can't appear among the differing cells.
    EXPECT_EQ(utf8Input(doc, CellAddress{5, 1, 1}), "6") << "a function VELMOR lacks: the value";
    calculate(doc);
    std::vector<std::string> differing = cellsDifferingFromFile(doc.book, cached);
    // An assertion, since the next line indexes the first entry.
    ASSERT_EQ(differing.size(), 1u);
    // The entry reads page number, cell, the file's value, then the calculated one. The page is
    // given by number although the sheet is named S.
    EXPECT_EQ(differing[0], "1!C1: 99 / 3");
    // The message is kept in Shift_JIS and the literal is UTF-8, so it is converted before the
    // search.
    EXPECT_NE(sjisToUtf8(differingCellsMessage(differing)).find("1!C1: 99 / 3"), std::string::npos);
}

// A formula VELMOR lacks is read as its value; writing the book back over the file would
// replace the other program's formula with that value, so the first save there asks.
TEST(BookFiles, SavingOverABookWhoseFormulasWereReadAsValuesAsks) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folderName[] = "/tmp/velmor-values-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName, file = folder + "/lookup.xlsx";
    const std::string bytes = zipOf(
        xlsxParts("<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>VLOOKUP(2,A1:A1,1)</f><v>2</v></c></row>"));
    // The counterpart without a lost formula: 1+1 can be translated, so saving over this file must
    // not ask anything.
    const std::string plain = zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c></row>"));
    // The answers are what the recording interface replies, in order; questions is how many are
    // expected, and replaced tells whether the file on disk should change. The bytes are
    // references, so the two strings above must outlive the table.
    struct Case {
        const char* what;
        const std::string& bytes;
        std::deque<bool> answers;
        int questions;
        bool replaced;
    } cases[] = {{"cancelled", bytes, {false}, 1, false},
                 {"confirmed", bytes, {true}, 1, true},
                 {"every formula translated", plain, {}, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Each case puts the file back first, because the case before may have replaced it.
            // The inner block closes the stream, so the bytes are on disk before the book is
            // opened.
            std::ofstream out(file, std::ios::binary);
            out << c.bytes;
        }
        // Created before the open, so the count checked below covers questions from opening as
        // well as from saving.
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(doc.open(file), OpenResult::kComplete);
        waitUntilIdle(doc.book);
        ui.answers = c.answers;
        // A declined question makes the save return false, and the file must then be left as it
        // was.
        EXPECT_EQ(doc.save(file), c.replaced);
        EXPECT_EQ(ui.questions.size(), static_cast<size_t>(c.questions));
        if (c.questions) { EXPECT_EQ(ui.questions[0], file_texts::replaceFormulasAsValues()); }
        std::ifstream in(file, std::ios::binary);
        // Compares the whole file with what was put there: equal when the save was cancelled,
        // different when it went through.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}) == c.bytes, !c.replaced);
        // Asked once: after a replacement, or into another file, saves go on without it.
        ui.questions.clear();
        // The cancelled case saves to a name that doesn't hold the foreign book, so nothing would
        // be lost and no question comes. The other two save over their own file a second time. The
        // recorded questions are cleared first so that the earlier one isn't counted.
        EXPECT_TRUE(doc.save(c.replaced ? file : folder + "/copy.xlsx"));
        EXPECT_TRUE(ui.questions.empty());
    }
    std::filesystem::remove_all(folder);
}

// Covers forms that can stand in an .xlsx cell in place of a plain number or formula: a shared
// formula, a shared string, a boolean and an error value.
TEST(BookFiles, SharedFormulasAndStringsOfOtherPrograms) {
    RecordingInterface ui;
    auto parts = xlsxParts(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" "
        "si=\"0\">A1*2</f><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>10</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"b\"><v>1</v></c><c r=\"C3\" "
        "t=\"e\"><v>#N/A</v></c></row>");
    // Put in just before the closing tag so that it stays inside the root element. Without this
    // entry nothing would lead from the workbook to the string part added below.
    parts["xl/_rels/workbook.xml.rels"].insert(
        parts["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/>");
    // One string split into two runs, followed by a phonetic reading. The runs must be joined and
    // the reading left out, so entry 0 is 漢字 and not 漢字かんじ.
    parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMainNs +
                                    "\"><si><r><t>漢</t></r><r><t>字</t></r><rPh><t>かんじ</t></rPh></si></sst>";
    BookDocument doc;
    ASSERT_EQ(readBack(doc, zipOf(parts), ForeignFormat::kXlsx), ForeignReadResult::kComplete);
    // B2 has only the index of the shared formula. It takes A1*2 from B1, moved down one row,
    // which makes A2*2.
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 2, 1}), "=A2*2");
    EXPECT_EQ(utf8Input(doc, CellAddress{1, 3, 1}), "漢字");
    // The boolean is read as the number 1, and the error in the next check as its text.
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 3, 1}), "1");
    EXPECT_EQ(utf8Input(doc, CellAddress{3, 3, 1}), "#N/A");
    EXPECT_EQ(sjisToUtf8(doc.tabs.tabName(1)), "S");
}

// Every case must end the same way: the read is refused and exactly one message is shown, the one
// that fits the cause.
TEST(BookFiles, DamagedAndHostileFilesAreRefusedWithAMessage) {
    BookDocument good;
    makeFeatureBook(good);
    const std::string xlsx = written(good, "g.xlsx");
    // A fixed seed with a generator whose sequence the C++ standard lays down, so the damaged
    // bytes are the same in every run and a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string noisyZip = xlsx;
    // Overwrites every 97th byte from offset 200 on. The start stays intact, so the data still
    // begins like an archive and the damage has to be noticed further in.
    for (size_t i = 200; i < noisyZip.size(); i += 97) noisyZip[i] = static_cast<char>(random());

    auto billionLaughs = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol9;</t></is></c></row>");
    std::string& sheet = billionLaughs["xl/worksheets/sheet1.xml"];
    std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY lol \"lol\">";
    // Each entity is ten references to the one below it. lol1 is ten times "lol", lol2 a hundred
    // times, and lol9 a thousand million times, about 3 GB of text from a document of a few
    // hundred bytes.
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        // The first level refers to the base entity, which has no digit in its name, hence the
        // empty suffix when i is 1.
        for (int k = 0; k < 10; ++k) doctype += "&lol" + (i > 1 ? std::to_string(i - 1) : std::string()) + ";";
        doctype += "\">";
    }
    // The declarations must stand before the root element, and "]>" closes the DOCTYPE that was
    // opened above.
    sheet = doctype + "]>" + sheet;

    // The c element is still open when the row ends, so the archive is sound and only the XML
    // inside it is not well formed.
    auto malformed = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></row>");
    auto noWorkbook = xlsxParts("");
    // The relationships and the sheet stay, so only the part that lists the sheets is gone.
    noWorkbook.erase("xl/workbook.xml");

    struct Case {
        const char* what;
        std::string bytes;
        ForeignFormat format;
        const std::string& message;
    } cases[] = {
        {"empty", "", ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"random bytes", noise, ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"cut short", xlsx.substr(0, xlsx.size() / 2), ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"last byte missing", xlsx.substr(0, xlsx.size() - 1), ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"bytes changed", noisyZip, ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"entities", zipOf(billionLaughs), ForeignFormat::kXlsx, exchange_texts::doctypeRefused()},
        {"malformed XML", zipOf(malformed), ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"no workbook", zipOf(noWorkbook), ForeignFormat::kXlsx, exchange_texts::notABook()},
        {"an .xlsx read as .ods", xlsx, ForeignFormat::kOds, exchange_texts::notABook()},
    };
    for (const Case& c : cases) {
        // A new interface for each case, so the count of one message below belongs to that case
        // alone.
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readBack(doc, c.bytes, c.format), ForeignReadResult::kRefused) << c.what;
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_EQ(ui.messages[0], c.message) << c.what;
    }
}

// Two archives that are valid but too big to accept, one in expanded size and one in number of
// entries. The first is made with libzip directly, because its sheet is generated while packing
// and never held in memory as a whole.
TEST(BookFiles, ZipBombsAndCrowdedArchivesAreRefused) {
    // A sheet of 1 GB expanded, a few megabytes packed.
    zip_error_t error;
    zip_error_init(&error);
    // A buffer that starts empty; libzip writes the finished archive into it, so no file is
    // needed.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // Takes a second reference. Closing the archive gives up the first one, and without this the
    // buffer would be gone before its bytes are read back below.
    zip_source_keep(buffer);
    const std::map<std::string, std::string> parts = xlsxParts("");  // libzip reads them at the close
    for (const auto& [name, content] : parts) {
        // The sheet is left out here because the generated one is added under the same name
        // afterwards.
        if (name == "xl/worksheets/sheet1.xml") continue;
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, content.data(), content.size(), 0), 0);
    }
    // The state passed to the callback: how many bytes are still to be produced, starting at 2^30.
    // It must live until the archive is closed, when libzip does the reading.
    struct Generator {
        uint64_t left = uint64_t{1} << 30;
    } generator;
    // Answers libzip's requests for the sheet's data. It captures nothing, which is what lets it
    // be passed as a plain function pointer; all it needs comes through the state argument.
    auto produce = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) -> zip_int64_t {
        auto* g = static_cast<Generator*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: return 0;
        case ZIP_SOURCE_READ: {
            // Gives at most what is left, so the last piece may be shorter. Once nothing is left
            // it returns 0, which libzip takes as the end of the data. Opening doesn't reset the
            // count, so the source can be read through only once.
            zip_uint64_t n = std::min<zip_uint64_t>(length, g->left);
            std::memset(data, ' ', n);
            g->left -= n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            // Leaves every field marked as not valid, so libzip isn't told a size in advance and
            // simply reads to the end.
            zip_stat_init(st);
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list of supported commands has a variable length and must be closed with -1.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    };
    zip_int64_t index =
        zip_file_add(archive, "xl/worksheets/sheet1.xml", zip_source_function(archive, produce, &generator), 0);
    ASSERT_GE(index, 0);
    // Deflate at the fastest level is enough here, since a long run of one character packs well at
    // any level. Storing it uncompressed would make the archive as large as the sheet.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    // The actual work happens here: libzip calls the generator, compresses its output and writes
    // the archive into the buffer. The buffer can be opened for reading only after this.
    ASSERT_EQ(zip_close(archive), 0);
    std::string bomb;
    ASSERT_EQ(zip_source_open(buffer), 0);
    char piece[1 << 16];
    // Reads pieces of 64 KiB until nothing comes; a negative result, which means an error, ends
    // the loop too.
    for (zip_int64_t n; (n = zip_source_read(buffer, piece, sizeof piece)) > 0;)
        bomb.append(piece, static_cast<size_t>(n));
    zip_source_close(buffer);
    // Gives back the reference taken before the archive was closed.
    zip_source_free(buffer);
    // Confirms that the archive is the kind intended: 1 GiB in less than 8 MiB is more than 128 to
    // one.
    ASSERT_LT(bomb.size(), size_t{8} << 20);

    std::map<std::string, std::string> crowded = xlsxParts("");
    // The bound is inclusive, so this adds one entry more than the limit, on top of the three
    // parts already there.
    for (int i = 0; i <= ZipReader::kMaxEntries; ++i) crowded["xl/media/x" + std::to_string(i)] = "";

    const std::pair<const char*, std::string> cases[] = {{"a zip bomb", bomb}, {"too many entries", zipOf(crowded)}};
    for (const auto& [what, bytes] : cases) {
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readBack(doc, bytes, ForeignFormat::kXlsx), ForeignReadResult::kRefused) << what;
        ASSERT_EQ(ui.messages.size(), 1u) << what;
        EXPECT_EQ(ui.messages[0], exchange_texts::tooLarge()) << what;
    }
}

// Running past the table is not a refusal: the read stops with a result of its own and one
// message, and the cells read until then stay in the book.
TEST(BookFiles, SheetsBeyondTheTableStopWithTheTableMessage) {
    // A small table for this test: 26 columns, 3000 rows, 10 pages. The limits can then be passed
    // with little data, and column Z and row 3000 are the last that fit.
    TableSizeScope scope(TableSize{26, 3000, 10});
    // Megabytes of rows before the row beyond, and as many after: the part is parsed far ahead
    // of the cells put when the read stops.
    std::string manyRows;
    // Rows 3001 to 6000 are outside the table, so half of the 156,000 cells fit and half do not.
    for (int row = 1; row <= 6000; ++row) {
        manyRows += "<row r=\"" + std::to_string(row) + "\">";
        // Stops at Z, the 26th column, so no cell is outside by its column and only the row number
        // can end the read.
        for (char column = 'A'; column <= 'Z'; ++column)
            manyRows += std::string("<c r=\"") + column + std::to_string(row) + "\"><v>1</v></c>";
        manyRows += "</row>";
    }
    // Each sheet goes past one limit or both: row 3001 is one too many, and AA is column 27.
    // XFD1048576 is column 16384 and row 1048576, far outside in both directions. All have A1 set
    // to 1, which is used to check that earlier cells remain.
    struct Case {
        const char* what;
        std::string sheetData;
    } cases[] = {
        {"a row beyond, after megabytes", manyRows},
        {"a row beyond",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3001\"><c r=\"A3001\"><v>2</v></c></row>"},
        {"a column beyond", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"AA1\"><v>2</v></c></row>"},
        {"the last row and column of the format",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1048576\"><v>2</v></c></row>"},
    };
    for (const Case& c : cases) {
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readBack(doc, zipOf(xlsxParts(c.sheetData)), ForeignFormat::kXlsx), ForeignReadResult::kOutsideTable)
            << c.what;
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_EQ(ui.messages[0], file_texts::outsideTableSize()) << c.what;
        EXPECT_EQ(utf8Input(doc, CellAddress{1, 1, 1}), "1") << c.what << ": what came before stays";
        // Only the large sheet fills the table to its corner. Z3000 is the last cell that fits, so
        // its value shows that nothing before the limit was dropped when the read stopped early.
        if (c.sheetData == manyRows) {
            EXPECT_EQ(utf8Input(doc, CellAddress{26, 3000, 1}), "1") << c.what;
        }
    }

    // Eleven sheets for ten pages, in the other format: written while the table had eleven.
    std::string elevenSheets;
    {
        // Raises the page limit to eleven for this block, so that page 11 can be filled and
        // written. It ends before the read below, which therefore meets ten pages again.
        TableSizeScope more(TableSize{26, 3000, 11});
        BookDocument wide;
        enter(wide, CellAddress{1, 1, 1}, "first");
        enter(wide, CellAddress{1, 1, 11}, "eleventh");
        waitUntilIdle(wide.book);
        elevenSheets = written(wide, "w.ods");
    }
    RecordingInterface ui;
    BookDocument doc;
    EXPECT_EQ(readBack(doc, elevenSheets, ForeignFormat::kOds), ForeignReadResult::kOutsideTable);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], file_texts::outsideTableSize());
    EXPECT_EQ(utf8Input(doc, CellAddress{1, 1, 1}), "first");
}

// Such a character becomes the geta mark; the report names its cell.
TEST(BookFiles, ACharacterTheCodePageCannotHoldNamesItsCell) {
    // The four escaped bytes are one character, U+1F600, which Shift_JIS doesn't have. The read
    // still completes: the four bytes become a single mark, and one message is given.
    RecordingInterface ui;
    BookDocument doc;
    EXPECT_EQ(
        readBack(
            doc,
            zipOf(xlsxParts("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>a\xF0\x9F\x98\x80</t></is></c></row>")),
            ForeignFormat::kXlsx),
        ForeignReadResult::kComplete);
    EXPECT_EQ(utf8Input(doc, CellAddress{2, 2, 1}), "a〓");
    ASSERT_EQ(ui.messages.size(), 1u);
    // The 1 is the number of characters replaced. The place is given with the sheet's name, S, and
    // the cell.
    EXPECT_NE(sjisToUtf8(ui.messages[0]).find(": 1 (S!B2)"), std::string::npos) << sjisToUtf8(ui.messages[0]);
}

// Besides the cells with input, the book has cells, rows and pages that carry only a look or a
// size, since those are easily lost when a writer goes by content alone.
TEST(BookFiles, ColoursAlignmentWidthsAndHeightsComeBack) {
    for (const Format& f : {kFormats[0], kFormats[1]}) {
        RecordingInterface ui;
        BookDocument original;
        enter(original, CellAddress{1, 1, 1}, "red on yellow");
        Cell* a1 = original.book.getCell(CellAddress{1, 1, 1}, true);
        // Colours have red in the lowest byte: 0x0000FF is red, and 0x00FFFF, red with green, is
        // yellow.
        a1->setTextColor(0x0000FF);
        a1->setBackColor(0x00FFFF);
        a1->setAlignment(2);
        Cell* b2 = original.book.getCell(CellAddress{2, 2, 1}, true);  // an attribute-only cell
        b2->setBackColor(0xE0F0FF);
        enter(original, CellAddress{3, 3, 2}, "right");
        original.book.getCell(CellAddress{3, 3, 2}, true)->setAlignment(1);
        // Sizes are kept by column or row and then page, in that order: this is column 1 of page
        // 1, and the next line is column 3 of page 2.
        original.sizes.setColumnWidth(1, 1, 150);
        original.sizes.setColumnWidth(3, 2, 40);
        original.sizes.setRowHeight(2, 1, 40);
        original.sizes.setRowHeight(7, 2, 60);  // a row with no cells
        // Pages after the last input: one with only a coloured cell, one with only a width.
        original.book.getCell(CellAddress{4, 4, 3}, true)->setBackColor(0x102030);
        original.sizes.setColumnWidth(2, 4, 120);
        waitUntilIdle(original.book);
        BookDocument back;
        ASSERT_EQ(readBack(back, written(original, f.name), f.format), ForeignReadResult::kComplete) << f.name;
        // What a cell should have after reading. -1 means that it has no setting of its own, so a
        // cell with only a background must not come back with a text colour or an alignment filled
        // in.
        struct Look {
            CellAddress address;
            int32_t text, background;
            int alignment;
        } looks[] = {{{1, 1, 1}, 0x0000FF, 0x00FFFF, 2},
                     {{2, 2, 1}, -1, 0xE0F0FF, -1},
                     {{3, 3, 2}, -1, -1, 1},
                     {{4, 4, 3}, -1, 0x102030, -1}};
        for (const Look& l : looks) {
            const Cell* c = back.book.findCell(l.address);
            ASSERT_NE(c, nullptr) << f.name;
            EXPECT_EQ(c->textColor(), l.text) << f.name;
            EXPECT_EQ(c->backColor(), l.background) << f.name;
            EXPECT_EQ(c->alignment(), l.alignment) << f.name;
        }
        EXPECT_EQ(back.sizes.storedColumnWidth(1, 1), 150) << f.name;
        EXPECT_EQ(back.sizes.storedColumnWidth(3, 2), 40) << f.name;
        // Column 2 was given no width on page 1, though its neighbour on that page and column 2 of
        // page 4 were. The ordinary 80 shows that neither width spread to it; the row height of 24
        // further down does the same for rows.
        EXPECT_EQ(back.sizes.storedColumnWidth(2, 1), 80) << f.name;
        EXPECT_EQ(back.sizes.storedRowHeight(2, 1), 40) << f.name;
        EXPECT_EQ(back.sizes.storedRowHeight(7, 2), 60) << f.name;
        EXPECT_EQ(back.sizes.storedRowHeight(1, 1), 24) << f.name;
        EXPECT_EQ(back.sizes.storedColumnWidth(2, 4), 120) << f.name;
    }
}

// Checks the translation of formats in three steps: the two conversion functions against each
// other, codes that must be turned down, and finally a formatted cell carried through both kinds
// of file.
TEST(BookFiles, NumberFormatsWithAnEquivalent) {
    struct Case {
        // A printf-like pattern with optional text before it, and after the TAB the text that
        // follows the number. "$%.1f\t円" with thousands on becomes "$"#,##0.0"円": one decimal,
        // grouping, and both texts in quotes.
        std::string format;  // UTF-8, TAB before the suffix
        int thousands;
        std::string code;  // "" = none written
    } cases[] = {
        {"%.2f\t", 0, "0.00"},
        {"%.0f\t", 1, "#,##0"},
        {"$%.1f\t円", 1, "\"$\"#,##0.0\"円\""},
        {"%.3f\tkg", 0, "0.000\"kg\""},
        {"%.2e\t", 0, "0.00e+00"},
        {"%.3E\tm", 0, "0.000E+00\"m\""},
        {"%.0E\t", 0, "0E+00"},
        {"%X\t", 0, ""},  // hexadecimal has none
        {"%g\t", 0, ""},  // nor the shortest form
        {"%d\t", 0, ""},  // nor whole numbers cut toward zero
        {"%f\t", 0, ""},  // nor the trailing zeros dropped
        {"", -1, ""},     // the default
        {"%.2f", 0, ""},  // no TAB: shown as nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spreadsheetNumberFormat(sjis(c.format), c.thousands), c.code) << c.format;
        // Without a code there is nothing to translate back, so these cases end here.
        if (c.code.empty()) continue;
        std::string format;
        // A value that no case expects, so a conversion that succeeds but forgets to set the
        // thousands mode is noticed.
        int thousands = -2;
        ASSERT_TRUE(velmorNumberFormat(c.code, format, thousands)) << c.code;
        EXPECT_EQ(sjisToUtf8(format), c.format);
        EXPECT_EQ(thousands, c.thousands);
    }
    // Codes close to the accepted ones but without an exact counterpart. "0.00E+0" may show a
    // one-digit exponent where printf writes at least two, and "\"a" has a quote that is never
    // closed. The function must return false and not settle for something similar.
    for (const char* code : {"0%", "0.00E+0", "#,##0.0E+00", "yyyy/mm/dd", "0;-0", "General", "\"a"}) {
        std::string format;
        int thousands = 0;
        EXPECT_FALSE(velmorNumberFormat(code, format, thousands)) << code;
    }

    RecordingInterface ui;
    BookDocument original;
    enter(original, CellAddress{1, 1, 1}, "1234.5");
    Cell* a1 = original.book.getCell(CellAddress{1, 1, 1}, true);
    a1->setFormat(sjis("$%.2f\t円"));
    a1->setThousandsMode(1);
    calculate(original);
    // Establishes the expected text on the original first, so a failure after reading points to
    // the file and not to the display.
    EXPECT_EQ(sjisToUtf8(shownText(original.book, *a1)), "$1,234.50円");
    for (const Format& f : kFormats) {
        BookDocument back;
        ASSERT_EQ(readBack(back, written(original, f.name), f.format), ForeignReadResult::kComplete) << f.name;
        calculate(back);
        EXPECT_EQ(sjisToUtf8(shownText(back.book, *back.book.findCell(CellAddress{1, 1, 1}))), "$1,234.50円") << f.name;
    }
}

// The exponent formats need a check on the shown text as well as on the code, because the two file
// formats don't carry them equally well.
TEST(BookFiles, NumbersWithAnExponentShowTheSameAfterReading) {
    // 1234.5 with two decimals is 1.23 times 10^3, and the exponent has at least two digits, so it
    // shows as 1.23e+03. "%E" without a precision gives six decimals.
    struct Case {
        std::string format;  // UTF-8
        double value;
        std::string shown;
        std::string odsShown;  // .ods does not carry the exponent's case ("" = shown)
    } cases[] = {
        {"%.2e\t", 1234.5, "1.23e+03", "1.23E+03"},
        {"%.3E\tm", -0.000125, "-1.250E-04m", ""},
        {"%E\t", 1e300, "1.000000E+300", ""},
    };
    for (const Case& c : cases) {
        RecordingInterface ui;
        BookDocument original;
        enter(original, CellAddress{1, 1, 1}, numberText(c.value));
        original.book.getCell(CellAddress{1, 1, 1}, true)->setFormat(sjis(c.format));
        calculate(original);
        // An assertion, so the files are only tried once the original is known to show the right
        // text.
        ASSERT_EQ(sjisToUtf8(shownText(original.book, *original.book.findCell(CellAddress{1, 1, 1}))), c.shown)
            << c.format;
        for (const Format& f : kFormats) {
            BookDocument back;
            ASSERT_EQ(readBack(back, written(original, f.name), f.format), ForeignReadResult::kComplete) << f.name;
            calculate(back);
            // The separate .ods text counts only where one is given, which is for the lower-case
            // e; the upper-case forms must be the same in both formats.
            const std::string expected = f.format == ForeignFormat::kOds && !c.odsShown.empty() ? c.odsShown : c.shown;
            EXPECT_EQ(sjisToUtf8(shownText(back.book, *back.book.findCell(CellAddress{1, 1, 1}))), expected)
                << f.name << " " << c.format;
        }
    }
}

namespace {

// A cell's top and left lines: width, style, colour each.
void setLines(Cell& c, RuledLine top, RuledLine left) {
    // Packs four values of four bits each: top width lowest, then left width, top style and left
    // style. Each must be between 0 and 15 or it would run into its neighbour. A top line of width
    // 6, style 0 and a left line of width 2, style 2 give 6 + 2*16 + 2*4096 = 0x2026.
    c.setLineBits(static_cast<uint32_t>(top.width | left.width << 4 | top.style << 8 | left.style << 12));
    c.setTopLineColor(static_cast<uint32_t>(top.colour));
    c.setLeftLineColor(static_cast<uint32_t>(left.colour));
}

}  // namespace

// Reads fonts and lines back from both formats. Fonts are compared by face and size through the
// book's font table and not by index, since the reader builds its own table.
TEST(BookFiles, FontsAndRuledLinesComeBack) {
    // An empty face leaves the cell at font index 0, and its size is then not used. odsOnly limits
    // the comparison of the lines and not that of the font.
    struct Case {
        CellAddress address;
        std::string face;  // UTF-8; "" the default font
        int size;
        RuledLine top, left;
        bool odsOnly;  // a style .xlsx has not at this width
    } cases[] = {
        {{1, 1, 1}, "IPAexMincho", 18, {1, 0, 0x0000FF}, {2, 0, 0x00FF00}, false},
        {{2, 1, 1}, "ＭＳ 明朝", 9, {3, 0, 0}, {0, 0, 0}, false},
        {{3, 2, 1}, "", 0, {1, 1, 0x123456}, {2, 1, 0x654321}, false},  // dashed
        {{4, 2, 1}, "", 0, {1, 2, 0}, {0, 0, 0}, false},                // dotted
        {{5, 2, 1}, "", 0, {3, 5, 0xFF0000}, {3, 5, 0}, false},         // double
        {{1, 3, 2}, "IPAexMincho", 18, {0, 0, 0}, {0, 0, 0}, false},    // a font used again
        {{2, 3, 2}, "", 0, {6, 0, 0}, {2, 2, 0}, true},                 // six pixels wide
    };
    BookDocument original;
    enter(original, CellAddress{9, 9, 1}, "base");
    // Index 0 stands for the default font, so this entry has to be the first one added; the
    // assertion below makes sure of it.
    const int base = original.book.fonts.appendEntry({0, 12, texts::defaultFontFace(), 12});
    ASSERT_EQ(base, 0);
    for (const Case& c : cases) {
        enter(original, c.address, "x");
        Cell* cell = original.book.getCell(c.address, true);
        if (!c.face.empty()) {
            // Looks for an equal entry before adding one. The face of size 18 is used by two cells
            // but is added once, which leaves three entries: the default and two others.
            int index = original.book.fonts.find(c.size, sjis(c.face), 0);
            if (index < 0) index = original.book.fonts.appendEntry({0, c.size, sjis(c.face), c.size});
            cell->setFontIndex(index);
        }
        setLines(*cell, c.top, c.left);
    }
    waitUntilIdle(original.book);
    for (const Format& f : kFormats) {
        RecordingInterface ui;
        BookDocument back;
        ASSERT_EQ(readBack(back, written(original, f.name), f.format), ForeignReadResult::kComplete) << f.name;
        EXPECT_TRUE(ui.messages.empty()) << f.name;
        for (const Case& c : cases) {
            const Cell* cell = back.book.findCell(c.address);
            ASSERT_NE(cell, nullptr) << f.name;
            const FontTable::Entry* font = back.book.fonts.entry(cell->fontIndex());
            if (c.face.empty()) {
                // Cells without a font of their own must point to the default again and not to a
                // new entry with the same face.
                EXPECT_EQ(cell->fontIndex(), 0) << f.name << " " << c.address.column;
            } else {
                ASSERT_NE(font, nullptr) << f.name;
                EXPECT_NE(cell->fontIndex(), 0) << f.name;
                EXPECT_EQ(sjisToUtf8(font->face), c.face) << f.name;
                EXPECT_EQ(font->size, c.size) << f.name;
            }
            // Placed after the font checks so that those still run for .xlsx; only the comparison
            // of the lines is passed over.
            if (c.odsOnly && f.format == ForeignFormat::kXlsx) continue;
            EXPECT_EQ(topLineOf(*cell), c.top) << f.name << " top of column " << c.address.column;
            EXPECT_EQ(leftLineOf(*cell), c.left) << f.name << " left of column " << c.address.column;
        }
        // One entry per font, however many cells use it; first the default a window registers.
        EXPECT_EQ(back.book.fonts.count(), 3) << f.name;
        EXPECT_EQ(back.book.fonts[0].face, texts::defaultFontFace()) << f.name;
        EXPECT_EQ(back.book.fonts[0].size, 12) << f.name;
    }
}

TEST(BookFiles, LinesOnTheBottomAndRightEdgesOfOtherProgramsCells) {
    // Other programs may draw a cell's lower edge as its own bottom line: VELMOR keeps it as the
    // top line of the cell below (and a right edge as the left line of the cell to the right).
    RecordingInterface ui;
    // The s attribute picks the second xf in the styles part below, and that one picks the second
    // border: green on the right, thin at the top, dotted red at the bottom.
    auto xlsx = xlsxParts("<row r=\"2\"><c r=\"B2\" s=\"1\"><v>1</v></c></row>");
    xlsx["xl/styles.xml"] =
        std::string("<styleSheet xmlns=\"") + kMainNs +
        "\"><fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
        "<borders count=\"2\"><border/><border><left/><right style=\"medium\"><color rgb=\"FF00FF00\"/></right>"
        "<top style=\"thin\"/><bottom style=\"dotted\"><color rgb=\"FFFF0000\"/></bottom></border></borders>"
        "<cellXfs count=\"2\"><xf fontId=\"0\" borderId=\"0\"/><xf fontId=\"0\" "
        "borderId=\"1\"/></cellXfs></styleSheet>";
    // The styles part is reached through the workbook's relationships, so it needs an entry of its
    // own there.
    xlsx["xl/_rels/workbook.xml.rels"].insert(
        xlsx["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>");
    // The same cell as .ods. The empty row and the empty cell before it only hold places, which
    // puts the styled cell at B2.
    const std::string ods = zipOf(
        {{"content.xml",
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
          "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:automatic-styles>"
          "<style:style style:name=\"ce1\" style:family=\"table-cell\"><style:table-cell-properties "
          "fo:border-top=\"0.74pt solid #000000\" fo:border-right=\"1.5pt solid #00ff00\" fo:border-bottom=\"0.06pt "
          "dotted #ff0000\"/>"
          "</style:style></office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"S\">"
          "<table:table-row><table:table-cell/></table:table-row><table:table-row><table:table-cell/>"
          "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
          "office:value=\"1\"/></table:table-row>"
          "</table:table></office:spreadsheet></office:body></office:document-content>"}});
    for (const auto& [format, bytes] :
         {std::pair{ForeignFormat::kXlsx, zipOf(xlsx)}, std::pair{ForeignFormat::kOds, ods}}) {
        BookDocument doc;
        ASSERT_EQ(readBack(doc, bytes, format), ForeignReadResult::kComplete);
        const Cell* b2 = doc.book.findCell(CellAddress{2, 2, 1});
        // B3 and C2 hold no value in either file. They exist after reading only because the lower
        // and right edges of B2 were moved to them.
        const Cell* b3 = doc.book.findCell(CellAddress{2, 3, 1});
        const Cell* c2 = doc.book.findCell(CellAddress{3, 2, 1});
        ASSERT_TRUE(b2 && b3 && c2);
        // In the .ods, 0.74pt is close to one pixel at 96 dpi and so becomes width 1.
        EXPECT_EQ(topLineOf(*b2), (RuledLine{1, 0, 0}));
        EXPECT_EQ(leftLineOf(*b2).width, 0);
        // Width 1, style 2 for dotted, and the file's red turned into red in the lowest byte. The
        // 0.06pt of the .ods is well below a pixel, yet the line must not vanish.
        EXPECT_EQ(topLineOf(*b3), (RuledLine{1, 2, 0x0000FF}));
        EXPECT_EQ(leftLineOf(*c2), (RuledLine{2, 0, 0x00FF00}));
        EXPECT_EQ(b2->fontIndex(), 0) << "the file's default font is the book's";
        // The .xlsx names its own default font, but no cell departs from it, so nothing is added
        // to the font table.
        EXPECT_EQ(doc.book.fonts.count(), 0);
    }
}

// A formula is restored from a cell comment only when a line of it starts with the marker and a
// usable formula follows. In all other cases the cell keeps the number stored in the file.
TEST(BookFiles, OnlyACommentVelmorWroteGivesBackItsFormula) {
    struct Case {
        const char* comment;
        const char* input;  // what the cell reads back as
    } cases[] = {
        {"VELMOR formula: =SumIf(B1:C1,B1>0)", "=SumIf(B1:C1,B1>0)"},
        {"Somebody:\nVELMOR formula: =2*3\n", "=2*3"},  // an author's line before it
        {"=2*3", "5"},                                  // a note of somebody else's
        {"see VELMOR formula: =2*3", "5"},
        {"VELMOR formula: not a formula", "5"},
    };
    for (const Case& c : cases) {
        RecordingInterface ui;
        // The stored 5 differs from every formula here, so reading back 5 shows clearly that the
        // comment was not used.
        auto xlsx = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
        // This part belongs to the sheet by its name and folder. Its Target is relative to
        // xl/worksheets/, so "../comments1.xml" leads to the part added next.
        xlsx["xl/worksheets/_rels/sheet1.xml.rels"] =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
            "Target=\"../comments1.xml\"/></Relationships>";
        // The comment goes in without escaping. That works for the texts above, whose ">" is
        // allowed in XML text; a "<" or "&" would have to be escaped. xml:space keeps the line
        // breaks and spaces.
        xlsx["xl/comments1.xml"] =
            std::string("<comments xmlns=\"") + kMainNs +
            "\"><authors><author>A</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
            "<text><r><t xml:space=\"preserve\">" +
            c.comment + "</t></r></text></comment></commentList></comments>";
        const std::string ods = zipOf(
            {{"content.xml",
              std::string("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<office:body><office:spreadsheet><table:table table:name=\"S\"><table:table-row>"
                          "<table:table-cell office:value-type=\"float\" "
                          "office:value=\"5\"><office:annotation><dc:creator>A</dc:creator>") +
                  [&] {
                      // In .ods each line of a comment is a paragraph of its own, so the text is
                      // split at its line breaks. "Somebody:\nVELMOR formula: =2*3\n" gives three
                      // paragraphs, the last one empty.
                      std::string paragraphs, text = c.comment;
                      size_t from = 0;
                      for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
                          paragraphs += "<text:p>" + text.substr(from, nl - from) + "</text:p>";
                      // What follows the last break, or the whole text if there was none. After a
                      // final break, from equals the length, which substr allows and answers with
                      // an empty string.
                      return paragraphs + "<text:p>" + text.substr(from) + "</text:p>";
                  }() +
                  "</office:annotation><text:p>5</text:p></table:table-cell></table:table-row></table:table>"
                  "</office:spreadsheet></office:body></office:document-content>"}});
        // Both files carry the same cell and the same comment, so one expected input serves for
        // the two formats.
        for (const auto& [format, bytes] :
             {std::pair{ForeignFormat::kXlsx, zipOf(xlsx)}, std::pair{ForeignFormat::kOds, ods}}) {
            BookDocument doc;
            ASSERT_EQ(readBack(doc, bytes, format), ForeignReadResult::kComplete) << c.comment;
            EXPECT_EQ(utf8Input(doc, CellAddress{1, 1, 1}), c.input) << c.comment;
        }
    }
}
