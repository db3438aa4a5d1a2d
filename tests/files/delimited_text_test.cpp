/*
 * Checks delimited text in three stages: what export writes for a book, how one field or line is
 * parsed, and what import stores in a fresh book. The helpers carry text through string streams
 * and reach cells by column, row and page; put sets the input string only, so nothing is
 * calculated unless a test calls setCellText. Tests about limits or messages create a
 * TableSizeScope or RecordingInterface before the import, since the import runs under whichever is
 * alive. Expected cell counts and dropped counts follow from that table size, the 100 fields of a
 * line and the 1024 bytes of a field.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "book/cell_input.h"
#include "files/delimited_text.h"
#include "files/file_texts.h"
#include "file_test_support.h"
#include "formula/evaluator.h"

using filetest::RecordingInterface;
using filetest::TableSizeScope;

namespace {

// A failed export is reported without ending the test, so the text written up to then is still
// returned and compared.
std::string exported(const BookDocument& doc) {
    std::ostringstream out;
    EXPECT_TRUE(exportText(doc.book, out));
    return out.str();
}

// The separator also decides what a comma means: with the default tab "1,234" is one number, 1234,
// while with a comma it is the two fields 1 and 234.
ImportResult imported(BookDocument& doc, const std::string& text, char separator = '\t') {
    std::istringstream in(text);
    return importText(doc.book, in, separator);
}

// "1\t2\t...\tn"
std::string numberedFields(int n) {
    // Each field holds its own column number, so a lost or shifted field shows up as a wrong
    // value. The first field stands outside the loop to keep a tab from leading the line.
    std::string line = "1";
    for (int i = 2; i <= n; ++i) {
        line.push_back('\t');
        line.append(std::to_string(i));
    }
    return line;
}

// The last argument of getCell makes the cell when the book has none there. Only the input is set;
// kind and value stay as they were.
void put(BookDocument& doc, int column, int row, int page, std::string text) {
    doc.book.getCell(column, row, page, true)->input = std::move(text);
}

// The text for a missing cell differs from the "" of a cell with an empty input, because import
// makes cells for empty fields but none for an empty line.
std::string inputAt(const BookDocument& doc, int column, int row, int page) {
    const Cell* c = doc.book.findCell(CellAddress{column, row, page});
    return c ? c->input.str() : std::string("<none>");
}

TEST(DelimitedExport, RowsColumnsAndNoFinalLineBreak) {
    BookDocument doc;
    put(doc, 1, 1, 1, std::to_string(1));
    put(doc, 2, 2, 1, std::to_string(2));
    // The second row starts with one tab because its only cell is in column 2. Line breaks stand
    // between rows, so none follows the last one.
    EXPECT_EQ(exported(doc), "###page###1\r\n1\r\n\t2");
}

TEST(DelimitedExport, SkippedPagesRepeatTheMarkerOfTheNextPage) {
    BookDocument doc;
    put(doc, 1, 1, 1, "a");
    put(doc, 3, 1, 1, "=A1");
    put(doc, 2, 2, 3, "'x");
    // Page 2 is empty, so the marker of page 3 is written once in its place and once for page 3
    // itself. The blank line after it is row 1 of page 3, as 'x stands in row 2. Formula and
    // apostrophe go out as typed.
    EXPECT_EQ(exported(doc), "###page###1\r\na\t\t=A1\r\n###page###3\r\n###page###3\r\n\r\n\t'x");
}

TEST(DelimitedExport, EachRowStartsAtTheFirstColumn) {
    BookDocument doc;
    put(doc, 2, 1, 1, "a");
    put(doc, 3, 1, 1, "b");
    put(doc, 2, 2, 1, "c");
    put(doc, 1, 4, 1, "d");
    put(doc, 3, 4, 1, "e");
    // The count of tabs starts anew in each row: c gets one tab though b, before it, stood in
    // column 3. Row 3 is empty and leaves a bare line break, which keeps d in row 4.
    EXPECT_EQ(exported(doc), "###page###1\r\n\ta\tb\r\n\tc\r\n\r\nd\t\te");
}

TEST(DelimitedExport, EmptyBookAndAttributeOnlyCells) {
    BookDocument empty;
    // A book without cells gives no bytes at all, not even the marker of page 1.
    EXPECT_EQ(exported(empty), "");
    BookDocument doc;
    // A cell with a colour but no input leaves an empty field, the same as a missing cell. The
    // marker appears twice because page 1 is skipped.
    doc.book.getCell(1, 1, 2, true)->setBackColor(5);
    put(doc, 2, 1, 2, "b");
    EXPECT_EQ(exported(doc), "###page###2\r\n###page###2\r\n\tb");
}

// A single number in a field is kept and the letters, quotes and currency marks around it are
// dropped. Digits that turn up again after that number make the whole field a text behind an
// apostrophe, as in 2000/1/2 or 12 34. Without a number the field stays as it is.
TEST(DelimitedParse, FieldRules) {
    struct Case {
        std::string field;
        std::string stored;
    } cases[] = {
        {"\\1,234", "1234"},  // yen sign and thousands comma
        {"\"12\"", "12"},
        {"12" + sjis("円"), "12"},
        {"-$5", "-5"},
        {"+\\7", "+7"},
        {"abc", "abc"},
        {"2000/1/2", "'2000/1/2"},
        {"3.5kg", "3.5"},
        {"A12", "12"},
        {"=5", "5"},
        {"=A1+B1", "'=A1+B1"},
        {"-x", "-x"},  // a sign not followed by a number: the field as text
        {"-", "-"},
        {"", ""},
        {"1,234,567.5", "1234567.5"},
        {"12 34", "'12 34"},
        {sjis("合計"), sjis("合計")},
        {sjis("ソ") + "5", "5"},  // a trail byte 0x5C is not a sign's currency mark
    };
    for (const Case& c : cases) {
        size_t cursor = 0;
        EXPECT_EQ(parseField(c.field, cursor, '\t', ','), c.stored) << c.field;
        // The whole field is consumed even where part of it is thrown away: "3.5kg" stores 3.5 but
        // leaves the cursor at 5. Otherwise "kg" would be read as the next field.
        EXPECT_EQ(cursor, c.field.size()) << c.field;
    }
}

TEST(DelimitedParse, CursorStopsOnTheByteThatEndsTheField) {
    // Offsets in this line: 12kg takes 0 to 3, the first tab is at 4, abc takes 5 to 7 and the
    // carriage return is at 8.
    std::string line = "12kg\tabc\r\n";
    size_t cursor = 0;
    EXPECT_EQ(parseField(line, cursor, '\t', ','), "12");
    EXPECT_EQ(cursor, 4u);
    // parseField does not step over the separator it stops on; the caller has to, or the next call
    // would start on the tab.
    cursor = 5;
    EXPECT_EQ(parseField(line, cursor, '\t', ','), "abc");
    EXPECT_EQ(cursor, 8u);
}

TEST(DelimitedParse, LineSplitting) {
    EXPECT_EQ(parseLine("1\t2\t\tx", '\t', ','), (std::vector<std::string>{"1", "2", "", "x"}));
    EXPECT_EQ(parseLine("1,234\t5", '\t', ','), (std::vector<std::string>{"1234", "5"}));
    // With the comma as separator the thousands mark is 0, meaning none, so the comma splits the
    // number instead of joining its groups.
    EXPECT_EQ(parseLine("1,234", ',', 0), (std::vector<std::string>{"1", "234"}));
    // The line ends at the carriage return and c is not read, so a caller may hand over text that
    // runs on past the line.
    EXPECT_EQ(parseLine("a\tb\r\nc", '\t', ','), (std::vector<std::string>{"a", "b"}));
    // A separator at the end opens one more, empty field. By the same rule an empty line is one
    // empty field and not zero fields.
    EXPECT_EQ(parseLine("a\t", '\t', ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(parseLine("", '\t', ','), (std::vector<std::string>{""}));
}

TEST(DelimitedParse, TheHundredAndFirstFieldIsDropped) {
    const std::string line = numberedFields(150);
    std::vector<std::string> fields = parseLine(line, '\t', ',');
    ASSERT_EQ(fields.size(), 100u);
    // Fields 101 to 150 are left out and not joined to the last one, which would otherwise be
    // longer than "100".
    EXPECT_EQ(fields.back(), "100");
}

TEST(DelimitedParse, BytesAfterTheLimitOfAFieldAreDropped) {
    std::string longText(1500, 'a');
    std::vector<std::string> fields = parseLine(longText + "\tnext", '\t', ',');
    ASSERT_EQ(fields.size(), 2u);
    // The first 1024 of the 1500 letters stay, and the rest is skipped up to the tab, so that
    // "next" is still field two.
    EXPECT_EQ(fields[0], std::string(1024, 'a'));
    EXPECT_EQ(fields[1], "next");
    // Text after a number takes the apostrophe on top of the limit.
    std::vector<std::string> withDigits = parseLine("1 " + std::string(1500, '2'), '\t', ',');
    ASSERT_EQ(withDigits.size(), 1u);
    // The field is cut to 1024 bytes first and the apostrophe is put in front afterwards, which
    // makes 1025.
    EXPECT_EQ(withDigits[0].size(), 1025u);
    EXPECT_EQ(withDigits[0].substr(0, 3), "'1 ");
    // A double-byte character is not split at the limit.
    std::string wide = "a";
    // The leading a puts the double-byte characters at odd offsets: 1 + 511 * 2 = 1023 bytes fit,
    // and the next character would need bytes 1024 and 1025, so it is left out whole.
    for (int i = 0; i < 700; ++i) wide += sjis("あ");
    std::vector<std::string> cut = parseLine(wide, '\t', ',');
    EXPECT_EQ(cut[0].size(), 1023u);
    // A number of thousands of digits is cut to the limit too.
    std::vector<std::string> digits = parseLine(std::string(5000, '9'), '\t', ',');
    EXPECT_EQ(digits[0], std::string(1024, '9'));
}

// The way back is not exact: export writes inputs as typed, but import applies the field rules to
// them. The currency character goes, =5 becomes 5, and =A1+B1, with its two separate digits,
// becomes a text and no longer calculates.
TEST(DelimitedImport, ExportReadsBackThroughTheFieldRules) {
    BookDocument doc;
    put(doc, 1, 1, 1, "12.5");
    put(doc, 2, 1, 1, "abc");
    put(doc, 3, 1, 1, "12" + sjis("円"));
    put(doc, 1, 4, 2, "=5");
    put(doc, 2, 4, 2, "=A1+B1");
    // Pages 3 and 4 are empty, so import also has to take repeated markers for page 5 and still
    // place x in its first row.
    put(doc, 1, 1, 5, "x");
    BookDocument back;
    ASSERT_EQ(imported(back, exported(doc)), ImportResult::kComplete);
    EXPECT_EQ(inputAt(back, 1, 1, 1), "12.5");
    EXPECT_EQ(inputAt(back, 2, 1, 1), "abc");
    EXPECT_EQ(inputAt(back, 3, 1, 1), "12");
    EXPECT_EQ(inputAt(back, 1, 4, 2), "5");
    EXPECT_EQ(inputAt(back, 2, 4, 2), "'=A1+B1");
    EXPECT_EQ(inputAt(back, 1, 1, 5), "x");
}

// A text that begins with the page marker's bytes comes back as the same text, at its place,
// and the rows after it stay on their page.
TEST(DelimitedImport, TextsLookingLikeAPageMarkerComeBack) {
    struct {
        int column;
        const char* input;    // as typed
        const char* display;  // what the cell shows after the round trip
    } cases[] = {
        {1, "###page###", "###page###"},
        {1, "###page###2", "###page###2"},
        {1, "###page###3 of 5", "###page###3 of 5"},
        {1, "###page###99999", "###page###99999"},
        {1, "'###page###2", "###page###2"},
        {2, "###page###", "###page###"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        BookDocument doc;
        // The text stands in row 2 with a neighbour below it and another on page 2. If it were
        // read as a marker, these two would move or vanish along with it.
        put(doc, c.column, 2, 1, c.input);
        put(doc, 1, 3, 1, "after");
        put(doc, 1, 1, 2, "next");
        // A bare marker stops an import, so export cannot write such a text unchanged at the start
        // of a line. In column 2 a tab comes first and the bytes do not begin the line.
        std::string text = exported(doc);
        BookDocument back;
        ASSERT_EQ(imported(back, text), ImportResult::kComplete) << text;
        Cell* cell = back.book.getCell(c.column, 2, 1, true);
        int position = 0;
        std::string input = cell->input.str();
        // Import stores inputs only. Entering the input here gives the cell its kind and the text
        // it shows, which is what a user would see after the round trip.
        setCellText(back.book, *cell, input, position, kInputReload, 0);
        EXPECT_EQ(cell->kind, 2);
        EXPECT_EQ(shownText(back.book, *cell), c.display);
        EXPECT_EQ(inputAt(back, 1, 3, 1), "after");
        EXPECT_EQ(inputAt(back, 1, 1, 2), "next");
        // Exported again, the text stays what it is.
        EXPECT_EQ(exported(back), text);
    }
}

TEST(DelimitedImport, SeparatorsEmptyLinesAndPages) {
    BookDocument doc;
    // All of this is in comma mode. The blank line counts as row 2 although it makes no cell,
    // which puts x in row 3, and the marker moves to page 3 and starts again at row 1.
    ASSERT_EQ(imported(doc, "1,234\r\n\r\nx,y\n###page###3\na,b", ','), ImportResult::kComplete);
    EXPECT_EQ(inputAt(doc, 1, 1, 1), "1");
    EXPECT_EQ(inputAt(doc, 2, 1, 1), "234");
    EXPECT_EQ(inputAt(doc, 1, 2, 1), "<none>");
    EXPECT_EQ(inputAt(doc, 1, 3, 1), "x");
    EXPECT_EQ(inputAt(doc, 2, 3, 1), "y");
    EXPECT_EQ(inputAt(doc, 1, 1, 3), "a");
    EXPECT_EQ(inputAt(doc, 2, 1, 3), "b");
    BookDocument tab;
    // A carriage return alone also ends a line, so q lands in row 2. In tab mode the comma in
    // 1,234 is a thousands mark.
    imported(tab, "1,234\t\\5\rq");
    EXPECT_EQ(inputAt(tab, 1, 1, 1), "1234");
    EXPECT_EQ(inputAt(tab, 2, 1, 1), "5");
    EXPECT_EQ(inputAt(tab, 1, 2, 1), "q");
}

TEST(DelimitedImport, APageMarkerBeyondTheTableStopsTheImport) {
    // Ten pages, so 11 is the first page number outside the table.
    TableSizeScope size(TableSize{26, 3000, 10});
    for (std::string marker : {"###page###11", "###page###0", "###page###-3", "###page###"}) {
        RecordingInterface ui;
        BookDocument doc;
        // What was read before the marker stays in the book. Nothing after it is read, even below
        // a marker for page 2, which would be inside the table.
        EXPECT_EQ(imported(doc, "kept\n" + marker + "\nlost\n###page###2\nlost too"), ImportResult::kOutsideTable)
            << marker;
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::outsideTableSize()});
        EXPECT_EQ(doc.book.cellCount(), 1);
        EXPECT_EQ(inputAt(doc, 1, 1, 1), "kept");
    }
}

TEST(DelimitedImport, TableLimitsDropColumnsAndEndAtTheLastRow) {
    TableSizeScope size(TableSize{3, 10, 3});
    BookDocument doc;
    std::string text;
    for (int r = 1; r <= 12; ++r) text += "a\tb\tc\td\te\n";
    ASSERT_EQ(imported(doc, text), ImportResult::kComplete);
    // Twelve lines of five fields meet a table of 3 columns and 10 rows, so 3 * 10 = 30 cells
    // remain. Leaving out the rest still counts as a complete import.
    EXPECT_EQ(doc.book.cellCount(), 30);
    EXPECT_EQ(doc.book.usedExtent(), (CellAddress{3, 10, 1}));
}

TEST(DelimitedImport, LongLinesStayOneRow) {
    BookDocument doc;
    std::string line;
    // Each line is 150 * 40 letters and 149 tabs, 6149 bytes, far more than one field may hold.
    for (int i = 1; i <= 150; ++i) line += std::string(i > 1 ? "\t" : "") + std::string(40, 'w');
    imported(doc, line + "\n" + std::string(3000, 'v') + "\tend\n");
    EXPECT_EQ(inputAt(doc, 26, 1, 1), std::string(40, 'w'));
    EXPECT_EQ(inputAt(doc, 1, 2, 1), std::string(1024, 'v'));
    EXPECT_EQ(inputAt(doc, 2, 2, 1), "end");
    EXPECT_EQ(inputAt(doc, 1, 3, 1), "<none>");
    // 26 cells come from the first line, as the table is 26 columns wide here, and 2 from the
    // second. A long line that spilled into another row would add to the 28.
    EXPECT_EQ(doc.book.cellCount(), 28);
}

TEST(DelimitedImport, HundredFieldLimitWithAWideTable) {
    // With 200 columns the table has room for all 150 fields, so the limit of 100 fields is the
    // one that acts.
    TableSizeScope size(TableSize{200, 3000, 10});
    BookDocument doc;
    const std::string line = numberedFields(150);
    imported(doc, line);
    EXPECT_EQ(doc.book.cellCount(), 100);
    EXPECT_EQ(inputAt(doc, 100, 1, 1), "100");
    EXPECT_EQ(inputAt(doc, 101, 1, 1), "<none>");
    EXPECT_EQ(inputAt(doc, 1, 2, 1), "<none>");
}

TEST(DelimitedImport, APageUsedToItsLastRowIsFollowedByTheNextPage) {
    TableSizeScope size(TableSize{3, 10, 3});
    BookDocument doc;
    // With the last row in use, the marker of page 2 arrives where row 11 would be. It has to be
    // recognised before the row is judged to be beyond the table.
    put(doc, 1, 10, 1, "last row");
    put(doc, 2, 1, 2, "next page");
    put(doc, 3, 10, 3, "end");
    RecordingInterface ui;
    BookDocument back;
    ASSERT_EQ(imported(back, exported(doc)), ImportResult::kComplete);
    // A marker after the last row is not counted as a dropped row.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(inputAt(back, 1, 10, 1), "last row");
    EXPECT_EQ(inputAt(back, 2, 1, 2), "next page");
    EXPECT_EQ(inputAt(back, 3, 10, 3), "end");
}

TEST(DelimitedImport, WhatTheLimitsDropIsCountedInOneMessage) {
    TableSizeScope size(TableSize{3, 10, 3});
    const std::string heading = file_texts::droppedBeyondTable();
    const std::string rows = file_texts::droppedRows(), fields = file_texts::droppedFields(),
                      cut = file_texts::cutFields();
    std::string tenRows;
    // Exactly as many lines as a page has rows here, so any line added after them is beyond the
    // table.
    for (int r = 1; r <= 10; ++r) tenRows += "a\n";
    struct Case {
        const char* what;
        std::string text;
        // A dropped row or field counts only if it holds something: in "b", "", "c" after the last
        // row two rows count, and in the case of fields only d, e and 5 do, not the empty ones.
        std::vector<std::string> messages;
        // Empty fields inside the table do make cells: the line of tabs alone gives three of the
        // nine cells in the case of fields. In the last case the long line gives three and nine of
        // the ten short rows still fit, 12 in all.
        int cells;
    } cases[] = {
        {"within the table", tenRows + "\n\n###page###2\n", {}, 10},
        {"rows after the last", tenRows + "b\n\nc\n###page###2\nd\n", {heading + "\n" + rows + "2"}, 11},
        {"fields beyond the last column", "a\tb\tc\td\te\n\t\t\t\t\n1\t2\t3\t\t5", {heading + "\n" + fields + "3"}, 9},
        {"a line of 200 fields", numberedFields(200), {heading + "\n" + fields + "197"}, 3},
        {"fields past 1024 bytes",
         std::string(1025, 'x') + "\t" + std::string(4000, '7') + "\tok",
         {heading + "\n" + cut + "2"},
         3},
        {"all at once",
         std::string(2000, 'x') + "\tb\tc\td\n" + tenRows,
         {heading + "\n" + rows + "1\n" + fields + "1\n" + cut + "1"},
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new interface for each case, so the messages of one import are not compared with those
        // of another.
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(imported(doc, c.text), ImportResult::kComplete);
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(doc.book.cellCount(), c.cells);
    }
}

TEST(DelimitedImport, TheHundredFieldLimitIsCountedWithAWideTable) {
    TableSizeScope size(TableSize{200, 3000, 10});
    RecordingInterface ui;
    BookDocument doc;
    // The first line has 50 filled fields past the hundredth and two empty ones, which do not
    // count. The second has one more, so the message says 51.
    imported(doc, numberedFields(150) + "\t\t\n" + numberedFields(101));
    EXPECT_EQ(doc.book.cellCount(), 200);
    // The table has room for them: the limit of a line is what leaves them out.
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::droppedBeyondTable() + "\n" +
                                                    file_texts::droppedByFieldLimit() + "51"});
}

// "f1\tf2\t...": n fields of `width` letters each.
std::string wideFields(int n, size_t width) {
    std::string line;
    // Room for every letter and one tab per field: a million fields of three letters need about 4
    // MB, taken in one step.
    line.reserve(static_cast<size_t>(n) * (width + 1));
    for (int i = 0; i < n; ++i) {
        if (i > 0) line.push_back('\t');
        line.append(width, 'w');
    }
    return line;
}

// The reader takes a line in pieces, never whole; each field must still come out as parseField
// makes it of the whole line, at the edges of its rules too.
TEST(DelimitedImport, FieldsReadInPiecesAreTheFieldsOfTheWholeLine) {
    // In code page 932 its second byte is 0x5C, the byte of a backslash. A reader that splits the
    // character between two pieces would take that byte for a currency mark.
    const std::string kanji = sjis("表");
    const std::vector<std::string> lines = {
        "\\1,234\t\"12\"\t12" + sjis("円") + "\t-$5\t+\\7\t+-3\t-\t+\tx-\t2000/1/2\t3.5kg\tA12",
        "1,2,3\t,5\t1..2\t.\t$\t'###page###1\t'###page\t###page###2",
        std::string(1023, 'a') + kanji + "\t" + std::string(1024, 'b') + kanji + "\t" + std::string(1025, '9'),
        std::string(1024, '8') + "x9\t" + std::string(2000, '-') + "\t" + std::string(3000, '$') + "4",
        "a\t\t\tb\t\t",
        "with\0nul\tafter",
        sjis("ソ") + "5\t" + sjis("ソ") + "\t\\",
    };
    for (char separator : {'\t', ','}) {
        for (const std::string& line : lines) {
            SCOPED_TRACE(line.substr(0, 40));
            // Two hundred columns, so the table cuts nothing off and each field can be compared.
            TableSizeScope size(TableSize{200, 3000, 10});
            RecordingInterface ui;
            BookDocument doc;
            imported(doc, line + "\r\n", separator);
            // The thousands mark has to match what the import uses for the separator: the comma in
            // tab mode, none in comma mode.
            const std::vector<std::string> fields = parseLine(line, separator, separator == '\t' ? ',' : 0);
            // Empty fields get cells too, so both counts agree; field k belongs in column k + 1.
            ASSERT_EQ(doc.book.cellCount(), static_cast<int>(fields.size()));
            for (size_t k = 0; k < fields.size(); ++k)
                EXPECT_EQ(inputAt(doc, static_cast<int>(k) + 1, 1, 1), fields[k]) << k;
        }
    }
}

// A line is read field by field whatever its length: every field inside the table is stored, and
// what is left out is counted by its cause, the last column of the table or the 100 fields of a line.
TEST(DelimitedImport, LinesOfAnyLengthKeepTheFieldsInsideTheTable) {
    const std::string heading = file_texts::droppedBeyondTable();
    const std::string fields = file_texts::droppedFields(), limit = file_texts::droppedByFieldLimit(),
                      cut = file_texts::cutFields();
    // Two million letters without a break, so a field ends long after its first 1024 bytes were
    // seen. What is kept still depends on the end: a digit there turns the field into a number, or
    // into a text if it began with one.
    const std::string aLot(2000000, 'x');
    struct Case {
        const char* what;
        int columns;
        std::string text;
        std::vector<std::pair<int, std::string>> row1;  // column, input
        std::string message;                            // "" for none
        // The total catches what row1 leaves out, as only a few columns are listed there. A
        // million fields leave 26 cells and 1000000 - 26 = 999974 dropped. Of 1000 fields in 200
        // columns, 800 are beyond the table and 100 more are beyond the limit of a line.
        int cells;
    } cases[] = {
        {"fields after 2 MB",
         26,
         aLot + "\tC2\tC3\nnext",
         {{1, std::string(1024, 'x')}, {2, "2"}, {3, "3"}},
         heading + "\n" + cut + "1",
         4},
        {"a number after 2 MB of letters", 26, aLot + "5\tz", {{1, "5"}, {2, "z"}}, "", 2},
        {"a digit after 2 MB after a number",
         26,
         "7" + aLot + "9\tz",
         {{1, "'7" + std::string(1023, 'x')}, {2, "z"}},
         heading + "\n" + cut + "1",
         2},
        {"a million fields", 26, wideFields(1000000, 1), {{26, "w"}}, heading + "\n" + fields + "999974", 26},
        {"a million long fields",
         26,
         wideFields(1000000, 3) + "\nend",
         {{1, "www"}, {26, "www"}},
         heading + "\n" + fields + "999974",
         27},
        {"150 fields, 200 columns", 200, numberedFields(150), {{100, "100"}}, heading + "\n" + limit + "50", 100},
        {"1000 fields, 200 columns",
         200,
         wideFields(1000, 2),
         {{100, "ww"}},
         heading + "\n" + fields + "800\n" + limit + "100",
         100},
        {"a marker after a long line",
         26,
         aLot + "\n###page###2\na",
         {{1, std::string(1024, 'x')}},
         heading + "\n" + cut + "1",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableSizeScope size(TableSize{c.columns, 3000, 10});
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(imported(doc, c.text), ImportResult::kComplete);
        for (const auto& [column, input] : c.row1) EXPECT_EQ(inputAt(doc, column, 1, 1), input) << column;
        EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(doc.book.cellCount(), c.cells);
    }
}

// The same in UTF-8: a long line is converted piece by piece, never splitting a character.
TEST(DelimitedImport, LongUtf8LinesKeepTheirFields) {
    RecordingInterface ui;
    BookDocument doc;
    std::string text = "\xEF\xBB\xBF";
    // Three bytes each, about 2.1 MB in one field. Pieces of a size that three does not divide
    // would end inside a character.
    for (int i = 0; i < 700000; ++i) text += "\xE3\x81\x82";  // あ
    text += "\t\xE5\x93\x81\tend\n\xE3\x81\x82";
    std::istringstream in(text);
    ASSERT_EQ(importText(doc.book, in, '\t'), ImportResult::kComplete);
    std::string a;
    // The limit applies after conversion: 512 characters of two bytes in code page 932 fill the
    // 1024 bytes exactly.
    for (int i = 0; i < 512; ++i) a += sjis("あ");
    EXPECT_EQ(inputAt(doc, 1, 1, 1), a);
    EXPECT_EQ(inputAt(doc, 2, 1, 1), sjis("品"));
    EXPECT_EQ(inputAt(doc, 3, 1, 1), "end");
    EXPECT_EQ(inputAt(doc, 1, 2, 1), sjis("あ"));
}

// A character code page 932 cannot hold is named by its line and column however long the line.
TEST(DelimitedImport, AnUnstorableCharacterAfterALongLineIsNamedWhereItIs) {
    RecordingInterface ui;
    BookDocument doc;
    std::string text = "ok\n" + std::string(1500000, 'a') + "\xF0\x9F\x98\x80\n";  // U+1F600
    std::istringstream in(text);
    ASSERT_EQ(importText(doc.book, in, '\t', nullptr, TextEncoding::kUtf8), ImportResult::kUnstorable);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("2 " + sjis("行目") + " 1500001 " + sjis("文字目")), std::string::npos)
        << sjisToUtf8(ui.messages[0]);
}

}  // namespace
