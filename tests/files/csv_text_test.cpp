// CSV of values: fields as other spreadsheets write them, and one page written as they read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "exchange_support.h"
#include "files/csv_text.h"
#include "files/file_texts.h"
#include "file_test_support.h"
#include "formula/evaluator.h"

using exchangetest::calculate;
using exchangetest::enter;
using filetest::RecordingInterface;
using filetest::TableSizeScope;

namespace {

// Wraps the bytes in a memory stream, so a case can hold any bytes at all, broken line ends and
// byte order marks included. With kAuto the importer itself has to tell the encoding from the
// bytes.
ImportResult readCsv(BookDocument& doc, const std::string& text, TextEncoding encoding = TextEncoding::kAuto) {
    std::istringstream in(text);
    return importCsv(doc.book, in, nullptr, encoding);
}

std::string inputAt(const BookDocument& doc, int column, int row, int page = 1) {
    const Cell* c = doc.book.findCell(CellAddress{column, row, page});
    return c ? c->input.str() : std::string("<none>");
}

// Uses EXPECT_TRUE because the ASSERT macros need a void function; after a failed export the
// caller still gets whatever was written.
std::string csvOf(const BookDocument& doc, CsvWriteOptions options = {}) {
    std::ostringstream out;
    EXPECT_TRUE(exportCsv(doc.book, out, options));
    return out.str();
}

// Commas are dropped only when they group the digits in threes: "-1,234,567.5" becomes -1234567.5,
// while "12,34" stays a text. Among the texts here the apostrophe goes before those that start
// with a digit, a minus, an equals sign or an apostrophe; "A12", " 12" and "$5" stay bare. "1e400"
// has the form of a number but is beyond the range of a double, so it is kept as text too.
TEST(CsvField, ANumberOnlyWhenTheWholeFieldIsOne) {
    struct Case {
        std::string field, input;
    } cases[] = {
        {"12", "12"},
        {"-3.5", "-3.5"},
        {"+5", "+5"},
        {".5", "0.5"},
        {"-.25", "-0.25"},
        {"5.", "5."},
        {"007", "007"},
        {"1e5", "1e5"},
        {"1.5E-3", "1.5E-3"},
        {"1,234", "1234"},
        {"-1,234,567.5", "-1234567.5"},
        {"", ""},
        // Everything else is the text as written; an apostrophe keeps it from being compiled.
        {"12,34", "'12,34"},
        {"1,2345", "'1,2345"},
        {"1234,567", "'1234,567"},
        {"1,234,", "'1,234,"},
        {"A12", "A12"},
        {"Room 101", "Room 101"},
        {std::string("12") + sjis("円"), std::string("'12") + sjis("円")},
        {"=A1+B1", "'=A1+B1"},
        {"'quoted", "''quoted"},
        {" 12", " 12"},
        {"12 ", "'12 "},
        {"1e400", "'1e400"},
        {"0x1F", "'0x1F"},
        {"1e", "'1e"},
        {"-", "'-"},
        {".", "."},
        {"2000/1/2", "'2000/1/2"},
        {"$5", "$5"},
        {sjis("日本"), sjis("日本")},
    };
    for (const Case& c : cases) EXPECT_EQ(csvFieldInput(c.field), c.input) << c.field;
}

// A quote opens a quoted field only as the field's first character. In 5"a,b" it comes later, so
// the comma still separates and the fields are 5"a and b". CR LF inside quotes turns into one
// space, not two. The replaced count goes by fields, not by breaks: the open quote case swallows
// two line breaks but counts 1.
TEST(CsvImport, RecordsAndQuotedFields) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::vector<std::string>> inputs;  // rows of inputs, "<none>" for no cell
        int cells;
        int replaced = 0;  // fields whose line breaks or TABs became spaces
    } cases[] = {
        {"a separator inside quotes", "\"a,b\",x\r\n", {{"a,b", "x"}}, 2},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}, 2},
        {"a quote inside an unquoted field", "5\"a,b\"\n", {{"'5\"a", "b\""}}, 2},
        {"text after the closing quote", "\"ab\"cd,e\n", {{"abcd", "e"}}, 2},
        {"quoted numbers are numbers", "\"1,234.5\",\"-7\"\n", {{"1234.5", "-7"}}, 2},
        {"empty fields make no cells", ",,x,\"\",\n", {{"<none>", "<none>", "x", "<none>", "<none>"}}, 1},
        {"LF, CR LF and CR end records", "a\nb\r\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}, 4},
        {"a blank line is an empty row", "a\n\nb\n", {{"a"}, {"<none>"}, {"b"}}, 2},
        {"a line break in quotes", "\"two\nlines\",x\n\"crlf\r\nbreak\"\n", {{"two lines", "x"}, {"crlf break"}}, 3, 2},
        {"a TAB in a field", "a\tb,\"c\td\"\n", {{"a b", "c d"}}, 2, 2},
        {"an open quote runs to the end", "x,\"open,\nstill\n", {{"x", "open, still "}}, 2, 1},
        {"a page marker is a text", "###page###2,1\n", {{"###page###2", "1"}}, 2},
        {"formulas stay texts", "=A1+B1,=SUM(A1:A3)\n", {{"'=A1+B1", "'=SUM(A1:A3)"}}, 2},
        {"no line break at the end", "1,2", {{"1", "2"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // It is handed to nothing, yet its messages are read below, so it must be alive before the
        // import runs.
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readCsv(doc, c.text), ImportResult::kComplete);
        for (size_t r = 0; r < c.inputs.size(); ++r)
            for (size_t k = 0; k < c.inputs[r].size(); ++k)
                EXPECT_EQ(inputAt(doc, static_cast<int>(k) + 1, static_cast<int>(r) + 1), c.inputs[r][k])
                    << r << "," << k;
        // The count covers the whole book, so it also catches cells made outside the rows and
        // columns listed in the case.
        EXPECT_EQ(doc.book.cellCount(), c.cells);
        std::vector<std::string> expected;
        // One message carries the total for the import; with nothing replaced, no message at all
        // may appear.
        if (c.replaced) expected.push_back(file_texts::breaksReplaced() + std::to_string(c.replaced));
        EXPECT_EQ(ui.messages, expected);
    }
}

// The first three cases give the same characters as UTF-8 with the mark, UTF-8 without it and
// Shift-JIS, and kAuto must store all three as the same Shift-JIS text. The mark must not end up
// in A1. In the last case the named encoding wins: the UTF-8 bytes are taken as Shift-JIS and
// stored unchanged.
TEST(CsvImport, EncodingsAndTheByteOrderMark) {
    const std::string utf8 = "\xE5\x93\x81\xE7\x9B\xAE";  // 品目
    struct Case {
        std::string text;
        TextEncoding encoding;
        std::string a1;
    } cases[] = {
        {std::string("\xEF\xBB\xBF") + utf8 + ",1\n", TextEncoding::kAuto, sjis("品目")},
        {utf8 + ",1\n", TextEncoding::kAuto, sjis("品目")},
        {sjis("品目") + ",1\n", TextEncoding::kAuto, sjis("品目")},
        {utf8 + ",1\n", TextEncoding::kShiftJis, utf8},
    };
    for (const Case& c : cases) {
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readCsv(doc, c.text, c.encoding), ImportResult::kComplete);
        EXPECT_EQ(inputAt(doc, 1, 1), c.a1);
        EXPECT_EQ(inputAt(doc, 2, 1), "1");
        EXPECT_TRUE(ui.messages.empty());
    }
    RecordingInterface ui;
    BookDocument doc;
    EXPECT_EQ(readCsv(doc, "ok\n\"a\nb\xF0\x9F\x98\x80\"\n"), ImportResult::kUnstorable);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(sjisToUtf8(ui.messages[0]).find("3 行目 2 文字目"), std::string::npos) << sjisToUtf8(ui.messages[0]);
}

// Only content that is lost counts. In "1,2,3,4,5" over three columns the 4 and 5 are dropped,
// while the empty fields after "1,2,3" in the next record add nothing. Likewise, of the four
// records after row 10 only b and the quoted one count, and the break inside that dropped one is
// not reported as replaced.
TEST(CsvImport, WhatTheTableCannotHoldIsCountedInOneMessage) {
    TableSizeScope size(TableSize{3, 10, 3});
    const std::string heading = file_texts::droppedBeyondTable();
    std::string tenRows;
    for (int r = 1; r <= 10; ++r) tenRows += "a\n";
    // The break sits at byte 1001, inside the part that is kept, so this one field is reported
    // both as cut and as having a break replaced.
    const std::string longQuoted = std::string("\"") + std::string(1000, 'q') + "\n" + std::string(2000000, 'q') + "\"";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
        int cells;
    } cases[] = {
        {"columns beyond the last", "1,2,3,4,5\n1,2,3,,\n", heading + "\n" + file_texts::droppedFields() + "2", 6},
        {"rows beyond the last", tenRows + "b\n\n,\n\"c\nd\"\n", heading + "\n" + file_texts::droppedRows() + "2", 10},
        {"a long field with a line break", longQuoted + ",x\n",
         heading + "\n" + file_texts::cutFields() + "1\n" + file_texts::breaksReplaced() + "1", 2},
        {"a thousand fields", std::string(1000, ',') + "z\n", heading + "\n" + file_texts::droppedFields() + "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingInterface ui;
        BookDocument doc;
        ASSERT_EQ(readCsv(doc, c.text), ImportResult::kComplete);
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(doc.book.cellCount(), c.cells);
    }
    RecordingInterface ui;
    BookDocument doc;
    readCsv(doc, longQuoted + "\n");
    // The limit is 1024 bytes: 1000 letters, the space that replaced the break, and 23 more
    // letters.
    EXPECT_EQ(inputAt(doc, 1, 1), std::string(1000, 'q') + " " + std::string(23, 'q'));
}

// Each kanji takes two bytes in Shift-JIS. After the "a", 511 of them fill 1 + 1022 = 1023 bytes;
// one more would end at 1025, past the limit of 1024, so the last byte stays unused rather than
// holding half a character.
TEST(CsvImport, ALongFieldIsCutWithoutSplittingACharacter) {
    RecordingInterface ui;
    BookDocument doc;
    std::string kanji;
    for (int i = 0; i < 600; ++i) kanji += sjis("表");
    readCsv(doc, std::string("a") + kanji + ",1\n", TextEncoding::kShiftJis);
    EXPECT_EQ(inputAt(doc, 1, 1), std::string("a") + kanji.substr(0, 1022));
    EXPECT_EQ(inputAt(doc, 2, 1), "1");
}

// A varied page: numbers with formats, texts that need quotes, formulas, an error, Japanese.
void makeVariedPage(BookDocument& doc, int page) {
    // Addresses are column, row, page. The text in column 4 makes the page four columns wide and
    // the cells in row 5 make it five rows high; row 4 is left empty on purpose, to be written as
    // bare separators.
    const std::vector<std::pair<CellAddress, std::string>> cells = {
        {{1, 1, page}, "1234.5"}, {{2, 1, page}, "a,b"},      {{3, 1, page}, "say \"hi\""}, {{1, 2, page}, "=A1*2"},
        {{2, 2, page}, "'007"},   {{3, 2, page}, "=1/0"},     {{1, 3, page}, "0.1"},        {{2, 3, page}, "=0.1+0.2"},
        {{4, 3, page}, "品目"},   {{2, 5, page}, " padded "}, {{3, 5, page}, "=B1"},
    };
    for (const auto& [a, text] : cells) enter(doc, a, text);
    Cell* a1 = doc.book.getCell(CellAddress{1, 1, page}, true);
    // With the thousands mode below, 1234.5 is shown as 1,234.50円, and the comma in it makes the
    // display text need quotes where the plain value needs none.
    a1->setFormat(sjis("%.2f\t円"));
    a1->setThousandsMode(1);
    // A cell with a look only does not widen the page.
    doc.book.getCell(CellAddress{9, 9, page}, true)->setTextColor(0xFF);
    calculate(doc);
}

TEST(CsvExport, DisplayTextsOrPlainValuesOfOnePage) {
    BookDocument doc;
    makeVariedPage(doc, 2);
    enter(doc, CellAddress{1, 1, 1}, "page one");
    calculate(doc);
    const std::string divide = sjisToUtf8(errorText(kErrorDivideByZero));
    // Every record is padded to the four columns of the page, the empty row 4 included. Quotes go
    // around texts with a comma, a quote or outer spaces, and around 007, a text that looks like a
    // number.
    const std::string shown =
        "\"1,234.50円\",\"a,b\",\"say \"\"hi\"\"\",\r\n"
        "2469,\"007\"," +
        divide +
        ",\r\n"
        "0.1,0.3,,品目\r\n"
        ",,,\r\n"
        ",\" padded \",\"a,b\",\r\n";
    // Differs from the display texts in two fields: A1 loses its format and with it the quotes,
    // and 0.1+0.2 keeps the 17 digits needed to get the same double back.
    const std::string plain =
        "1234.5,\"a,b\",\"say \"\"hi\"\"\",\r\n"
        "2469,\"007\"," +
        divide +
        ",\r\n"
        "0.1,0.30000000000000004,,品目\r\n"
        ",,,\r\n"
        ",\" padded \",\"a,b\",\r\n";
    struct Case {
        const char* what;
        CsvWriteOptions options;
        std::string bytes;
    } cases[] = {
        {"display texts", {2, true, TextEncoding::kUtf8}, shown},
        {"plain values", {2, false, TextEncoding::kUtf8}, plain},
        {"with the mark", {2, false, TextEncoding::kUtf8WithMark}, std::string("\xEF\xBB\xBF") + plain},
        {"another page", {1, true, TextEncoding::kUtf8}, "page one\r\n"},
        {"an empty page", {3, true, TextEncoding::kUtf8}, ""},
        {"an empty page with the mark", {3, true, TextEncoding::kUtf8WithMark}, "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(csvOf(doc, c.options), c.bytes);
    }
    // Shift-JIS when asked for; the page the book shows when none is named.
    doc.view.savedCursor = {1, 1, 2, 1, 1};
    // Page 0 names no page, so the 2 in the saved cursor chooses the varied page; page 1 would
    // give "page one" instead.
    EXPECT_EQ(csvOf(doc, {0, false, TextEncoding::kShiftJis}), utf8ToSjis(plain).value());
}

// What VELMOR writes it reads back with the same values.
TEST(CsvExport, ReadsBackWithTheSameValues) {
    BookDocument doc;
    makeVariedPage(doc, 1);
    enter(doc, CellAddress{1, 6, 1}, "-1e-300");
    // Above 2^53 doubles lie 2 apart, so this odd number is held as an even neighbour, and the
    // digits written must lead back to that same double.
    enter(doc, CellAddress{2, 6, 1}, "12345678901234567");
    enter(doc, CellAddress{3, 6, 1}, "line");
    calculate(doc);
    BookDocument back;
    RecordingInterface ui;
    // Plain values are needed here: as display texts, 0.30000000000000004 would return as 0.3 and
    // A1 as a text with 円.
    ASSERT_EQ(readCsv(back, csvOf(doc, {1, false, TextEncoding::kUtf8WithMark})), ImportResult::kComplete);
    calculate(back);
    EXPECT_TRUE(ui.messages.empty());
    for (const Cell* c : doc.book.cells) {
        // The cell that has only a text colour has no input and leaves no trace in the CSV, so
        // there is nothing to compare.
        if (c->address.page != 1 || c->input.empty()) continue;
        SCOPED_TRACE(sjisToUtf8(c->input.str()));
        const Cell* other = back.book.findCell(c->address);
        ASSERT_NE(other, nullptr);
        CellValue a = valueOf(doc.book, *c), b = valueOf(back.book, *other);
        // A negative kind marks an error. Only its text can match, since the file holds the result
        // and not the formula =1/0.
        if (c->kind < 0) {
            EXPECT_EQ(b.text, a.text);  // an error comes back as its text
            continue;
        }
        if (c->address == CellAddress{2, 2, 1}) {
            // CSV carries no kinds: a text that reads as a number comes back as the number, in
            // VELMOR as in the other spreadsheets.
            EXPECT_EQ(b.kind, CellValue::kNumber);
            EXPECT_EQ(b.number, 7);
            continue;
        }
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.text, a.text);
        // Compared exactly, not within a tolerance, because the written digits must give the
        // identical double. Formulas pass as well, since their results are compared and not their
        // inputs.
        EXPECT_EQ(b.number, a.number);
    }
}

// The document reads CSV without asking for a separator, and writes a book read as CSV back as
// CSV after its own question.
TEST(CsvDocument, ReadAsCsvAndSavedAsCsv) {
    filetest::TableSizeScope size;
    RecordingInterface ui;
    BookDocument doc;
    // Must be set before open, which then takes the file as CSV.
    doc.readKind = TextFileKind::kCsv;
    std::string folder = testing::TempDir() + "/velmor-csv-doc";
    // Clears what an earlier run may have left, for instance when an ASSERT ended it before the
    // removal at the end.
    std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
    { std::ofstream(folder + "/in.csv", std::ios::binary) << "\"a,b\",2\r\n=A1,3\r\n"; }
    ASSERT_EQ(doc.open(folder + "/in.csv"), OpenResult::kComplete);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(inputAt(doc, 1, 1), "a,b");
    EXPECT_EQ(inputAt(doc, 1, 2), "'=A1");
    calculate(doc);
    doc.writeEncoding = TextEncoding::kUtf8;
    // The name ends in .txt, yet CSV is written: the kind the book was read as decides, not the
    // extension.
    ASSERT_TRUE(doc.save(folder + "/out.txt"));
    EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::saveAsCsv()});
    std::ifstream in(folder + "/out.txt", std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The apostrophe that '=A1 got on reading belongs to the input, not to the text, so the bytes
    // come out just as they were read.
    EXPECT_EQ(written, "\"a,b\",2\r\n=A1,3\r\n");
    // Cancelled, nothing is written.
    ui.answers = {false};
    EXPECT_FALSE(doc.save(folder + "/other.csv"));
    EXPECT_FALSE(std::ifstream(folder + "/other.csv").good());
    std::system(("rm -rf " + folder).c_str());
}

}  // namespace
