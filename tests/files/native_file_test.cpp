/*
 * Checks the text that a book is saved as, line for line, and that reading it gives the same book
 * again, also when the text is damaged, cut short or holds values out of range. Tests fill a
 * BookDocument or put records behind kHeaderLine, pass the text through readInto and look at cells
 * with cellAt; fillRichBook and expectSameCells serve the full round trips. The line splitter and
 * number parser under the reader are tested by themselves. The last tests compare worker threads
 * with a single thread. Message sink, table size and thread thresholds are process-wide, so they
 * are set before a call and put back after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "book/cell_input.h"
#include "files/file_texts.h"
#include "files/delimited_text.h"
#include "files/native_file.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "file_test_support.h"

using filetest::RecordingInterface;
using filetest::RecordingProgress;
using filetest::TableSizeScope;

namespace {

// Tests with hand-made records start with this line, because a text is taken for a book only if
// its first ten bytes, "- VELMOR S", match.
const std::string kHeaderLine = "- VELMOR SaveVersion \t370 -\n";

// Only the book is handed over, yet tests look at doc.tabs, doc.sizes and doc.view afterwards: the
// reader reaches these through the book. The document should be new, since what it already holds
// would mix with what is read.
NativeReadResult readInto(BookDocument& doc, const std::string& text, ProgressSink* progress = nullptr) {
    std::istringstream in(text);
    return readNative(doc.book, in, progress);
}

// Looks a cell up without creating it and gives null where there is none, so a check cannot change
// the cell count that a test also compares.
const Cell* cellAt(const BookDocument& doc, int column, int row, int page) {
    return doc.book.findCell(CellAddress{column, row, page});
}

TEST(NativeWrite, OneTextCellAfterTheViewWasShown) {
    BookDocument doc;
    filetest::showAsView(doc);
    doc.book.getCell(1, 1, 1, true)->input = "abc";
    const std::string face = sjis("ＭＳ Ｐゴシック");
    // The whole file in its fixed order: tabs, fonts, sizes, cursor, cells, zoom, end. The Fls
    // fields are size, letter height, style and face, with the free text last. The Xw_ record for
    // column 0 of page 0 is written even at its default of 50.
    EXPECT_EQ(filetest::nativeText(doc), kHeaderLine +
                                             "Tab\t1\t1\t1\t1\t1\t1\n"
                                             "Tab\t1\t1\t2\t1\t1\t2\n"
                                             "Tab\t1\t1\t3\t1\t1\t3\n"
                                             "Fls\t12\t16\t0\t" +
                                             face +
                                             "\n"
                                             "Xw_\t0\t0\t50\n"
                                             "Gmn\t1\t1\t1\t1\t1\n"
                                             "\nAdr\t1\t1\t1\n"
                                             "Sik\tabc\n"
                                             "Zom\t100\n"
                                             "END\n");
}

TEST(NativeWrite, AttributeOnlyCellWritesNoInput) {
    BookDocument doc;
    doc.book.getCell(2, 3, 1, true)->setBackColor(0x00FF00);
    const std::string text = filetest::nativeText(doc);
    // 65280 is 0x00FF00 in decimal. Zom directly behind the colour shows that no other attribute
    // of the cell was written.
    EXPECT_NE(text.find("\nAdr\t2\t3\t1\nBCl\t65280\nZom\t100\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sik"), std::string::npos);
}

TEST(NativeWrite, EveryAttributeInItsOrderAndOnlyWhenNotDefault) {
    BookDocument doc;
    Cell* c = doc.book.getCell(3, 2, 4, true);
    c->input = "=A1";
    c->setFontIndex(2);
    c->setTextColor(255);
    c->setBackColor(-2);
    c->setFormat(std::string("$%.0f\t") + sjis("円"));
    // Four bits each, from the lowest: top width, left width, top style, left style. The Kei
    // record splits them and puts left before top, so 0x5312 appears as widths 1 and 2, then the
    // two colours, then styles 5 and 3.
    c->setLineBits(0x5312);  // top width 2, left width 1, top style 3, left style 5
    c->setLeftLineColor(0x0000FF);
    c->setTopLineColor(0xABCDEF);
    c->setAlignment(2);
    c->setThousandsMode(1);
    // Created after the other cell but expected before it: cells are written in the order of their
    // addresses, not of their creation.
    Cell* plain = doc.book.getCell(1, 1, 1, true);
    plain->setLineBits(0x0300);  // a style without a width is no line
    const std::string text = filetest::nativeText(doc);
    EXPECT_NE(text.find("\nAdr\t1\t1\t1\n\nAdr\t3\t2\t4\n"
                        "Sik\t=A1\nFln\t2\nCol\t255\nBCl\t-2\nVfm\t$%.0f\t" +
                        sjis("円") + "\nKei\t1\t2\t255\t11259375\t5\t3\nIch\t2\t1\nZom"),
              std::string::npos)
        << text;
}

TEST(NativeWrite, SizesOnlyWhereTheyDifferFromTheDefaults) {
    BookDocument doc;
    doc.sizes.setRowHeight(5, 1, 40);
    doc.sizes.setRowHeight(6, 1, 30);
    // A size set back to the default must leave no Yw_ record, just as if the row had never been
    // touched.
    doc.sizes.setRowHeight(6, 1, 24);  // set back to the default
    doc.sizes.setColumnWidth(3, 2, 120);
    doc.sizes.setColumnWidth(4, 2, 80);
    const std::string text = filetest::nativeText(doc);
    BookDocument wideNumbers;
    // The heading column has its own default, 50. Its width is set to 80 here, the default of
    // ordinary columns, and must still be written; compared with the wrong default it would be
    // left out and come back as 50.
    wideNumbers.sizes.setColumnWidth(0, 0, 80);
    BookDocument wideBack;
    readInto(wideBack, filetest::nativeText(wideNumbers));
    EXPECT_EQ(wideBack.sizes.storedColumnWidth(0, 0), 80);
    EXPECT_NE(text.find("\nXw_\t0\t0\t50\nYw_\t5\t1\t40\nXw_\t3\t2\t120\nGmn"), std::string::npos) << text;
    BookDocument back;
    ASSERT_EQ(readInto(back, text), NativeReadResult::kComplete);
    // Row 6 has no record in the text, so this 24 comes from the default of the new document;
    // column 3 of page 1 gets its 80 the same way.
    EXPECT_EQ(back.sizes.storedRowHeight(6, 1), 24);
    EXPECT_EQ(back.sizes.storedRowHeight(5, 1), 40);
    EXPECT_EQ(back.sizes.storedColumnWidth(3, 2), 120);
    EXPECT_EQ(back.sizes.storedColumnWidth(3, 1), 80);
    EXPECT_EQ(back.sizes.storedColumnWidth(0, 0), 50);
}

TEST(NativeWrite, ProgressCountsCellsInThousands) {
    BookDocument doc;
    for (int r = 1; r <= 2500; ++r) doc.book.getCell(1, r, 1, true)->input = std::to_string(r % 10);
    RecordingProgress progress;
    std::ostringstream out;
    ASSERT_TRUE(writeNative(doc.book, out, &progress));
    EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 2500}}));
    // The count is told before the cells 0, 1000 and 2000. The end at 2500 is not a value of its
    // own; finish() stands for it.
    EXPECT_EQ(progress.values, (std::vector<int>{0, 1000, 2000}));
    EXPECT_EQ(progress.finished, 1);

    BookDocument empty;
    RecordingProgress none;
    std::ostringstream out2;
    writeNative(empty.book, out2, &none);
    // With no cells there is nothing to count, and no range is announced at all.
    EXPECT_TRUE(none.ranges.empty());
}

// A book with every kind of content that the file holds.
void fillRichBook(BookDocument& doc) {
    // This gives three tabs and font 0, so the two fonts added below become entries 1 and 2, and
    // tab index 1 belongs to page 2.
    filetest::showAsView(doc);
    // A double-byte blank and a TAB inside the name: the name is the last field of its record, and
    // everything up to the line end belongs to it.
    doc.tabs.mutableTabAt(1)->name = sjis("売上　集計\tその他");
    doc.tabs.mutableTabAt(1)->cursor = CellAddress{4, 7, 2};
    doc.tabs.mutableTabAt(1)->firstColumn = 2;
    doc.tabs.mutableTabAt(1)->firstRow = 5;
    doc.book.fonts.appendEntry({1, 9, "Courier", 11});
    doc.book.fonts.appendEntry({0, 20, sjis("ＭＳ 明朝"), 27});
    doc.sizes.setRowHeight(3, 2, 48);
    doc.sizes.setColumnWidth(2, 1, 200);
    doc.view.savedCursor = {3, 40, 2, 2, 30};
    doc.book.setZoom(130);
    // Inputs are assigned directly, so nothing is compiled or computed. The file stores the typed
    // text, and that is all the round trip needs.
    Cell* a = doc.book.getCell(1, 1, 1, true);
    a->input = "12.5";
    a->setFormat("%.2f\tkg");
    Cell* b = doc.book.getCell(2, 1, 1, true);
    b->input = "=Sum(A1:3!A5)";
    b->setFontIndex(2);
    b->setTextColor(0x123456);
    b->setAlignment(2);
    Cell* t = doc.book.getCell(5, 3000, 10, true);
    t->input = sjis("'日本語のテキスト");
    t->setBackColor(0xC0C0C0);
    // Both widths and the left style at 15, the largest value their four bits can hold, with a top
    // style of 0 between them.
    t->setLineBits(0xF0FF);
    t->setLeftLineColor(0xFFFFFF);
    t->setTopLineColor(1);
    // 0 is a choice of its own, different from the unset -1, so this cell needs an Ich record.
    // Together with the alignment of the cell above, the rich book has two such records, a number
    // that a later test counts on.
    t->setThousandsMode(0);
    doc.book.getCell(26, 2, 3, true);  // an empty cell a reference created
}

void expectSameCells(const BookDocument& a, const BookDocument& b) {
    // Must come first: the loop advances an iterator of the first book without checking its end.
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(a.book.cellCount(), b.book.cellCount());
    auto ia = a.book.cells.begin();
    // Both books are walked side by side, which works because their cells are kept in address
    // order. A cell missing in one shows as a different address.
    for (const Cell* cb : b.book.cells) {
        const Cell* ca = *ia;
        ++ia;
        SCOPED_TRACE(ca->input);
        EXPECT_EQ(ca->address, cb->address);
        EXPECT_EQ(ca->input, cb->input);
        EXPECT_EQ(ca->fontIndex(), cb->fontIndex());
        EXPECT_EQ(ca->textColor(), cb->textColor());
        EXPECT_EQ(ca->backColor(), cb->backColor());
        EXPECT_EQ(ca->format().str(), cb->format().str());
        EXPECT_EQ(ca->lineBits(), cb->lineBits());
        EXPECT_EQ(ca->leftLineColor(), cb->leftLineColor());
        EXPECT_EQ(ca->topLineColor(), cb->topLineColor());
        EXPECT_EQ(ca->alignment(), cb->alignment());
        EXPECT_EQ(ca->thousandsMode(), cb->thousandsMode());
    }
}

TEST(NativeRead, ReadsBackEverythingItWrote) {
    BookDocument doc;
    fillRichBook(doc);
    const std::string text = filetest::nativeText(doc);
    BookDocument back;
    ASSERT_EQ(readInto(back, text), NativeReadResult::kComplete);
    expectSameCells(doc, back);
    ASSERT_EQ(back.tabs.count(), 3);
    // tabName takes a page number while tabAt takes an index, so page 2 and index 1 are the same
    // tab.
    EXPECT_EQ(back.tabs.tabName(2), sjis("売上　集計\tその他"));
    EXPECT_EQ(back.tabs.tabAt(1)->cursor, (CellAddress{4, 7, 2}));
    EXPECT_EQ(back.tabs.tabAt(1)->firstColumn, 2);
    EXPECT_EQ(back.tabs.tabAt(1)->firstRow, 5);
    ASSERT_EQ(back.book.fonts.count(), 3);
    EXPECT_EQ(back.book.fonts[1].face, "Courier");
    EXPECT_EQ(back.book.fonts[1].style, 1);
    EXPECT_EQ(back.book.fonts[2].size, 20);
    EXPECT_EQ(back.view.savedCursor, (ViewPosition{3, 40, 2, 2, 30}));
    // The zoom is held twice, by the view and by the sizes, and reading must set both.
    EXPECT_EQ(back.view.zoom, 130);
    EXPECT_EQ(back.sizes.zoom, 130);
    // Written again, the book must give the same bytes, which also covers what no check above
    // names.
    EXPECT_EQ(filetest::nativeText(back), text);
}

TEST(NativeRead, LongLinesComeBackWhole) {
    // Inputs of the longest kind a cell takes, and long formats and tab names, on one line each.
    BookDocument doc;
    // An apostrophe and 1024 characters behind it.
    std::string input(1025, 'x');
    input.front() = '\'';
    doc.book.getCell(1, 1, 1, true)->input = input;
    std::string format = "%.3f\t" + std::string(3000, 'u');
    doc.book.getCell(2, 1, 1, true)->setFormat(format);
    doc.book.getCell(2, 1, 1, true)->setBackColor(7);
    doc.tabs.insertTab(0, CellAddress{1, 1, 1}, 1, 1, std::string(2000, 'n'));
    BookDocument back;
    ASSERT_EQ(readInto(back, filetest::nativeText(doc)), NativeReadResult::kComplete);
    EXPECT_EQ(cellAt(back, 1, 1, 1)->input, input);
    EXPECT_EQ(cellAt(back, 2, 1, 1)->format().str(), format);
    EXPECT_EQ(cellAt(back, 2, 1, 1)->backColor(), 7);
    EXPECT_EQ(back.tabs.tabName(1), std::string(2000, 'n'));
    // Two cells and no more: no part of a long line was taken for a record of its own.
    EXPECT_EQ(back.book.cellCount(), 2);
}

TEST(NativeRead, AlignmentAndDigitGroupingAreKept) {
    struct Case {
        int alignment, thousands;
        const char* record;  // the cell's last record, "" for none
    } cases[] = {
        {-1, -1, ""}, {1, -1, "Ich\t1\t-1\n"}, {-1, 0, "Ich\t-1\t0\n"}, {0, 1, "Ich\t0\t1\n"}, {2, 0, "Ich\t2\t0\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        BookDocument doc;
        Cell* c = doc.book.getCell(1, 1, 1, true);
        c->input = "5";
        c->setAlignment(static_cast<int8_t>(k.alignment));
        c->setThousandsMode(static_cast<int8_t>(k.thousands));
        const std::string text = filetest::nativeText(doc);
        // -1 means that the choice is left to the settings. With both at -1 no record is written;
        // as soon as one is set, both go into it. Zom in the pattern closes the search, so an
        // unexpected record after the input would make it fail.
        EXPECT_NE(text.find("\nAdr\t1\t1\t1\nSik\t5\n" + std::string(k.record) + "Zom"), std::string::npos) << text;
        BookDocument back;
        ASSERT_EQ(readInto(back, text), NativeReadResult::kComplete);
        EXPECT_EQ(cellAt(back, 1, 1, 1)->alignment(), k.alignment);
        EXPECT_EQ(cellAt(back, 1, 1, 1)->thousandsMode(), k.thousands);
    }
}

TEST(NativeRead, TheAlignmentRecordAddsOnlyItsOwnLines) {
    // A reader of the books written before the record skips it; for such a reader the file must
    // be the one written without it, byte for byte.
    BookDocument with, without;
    fillRichBook(with);
    fillRichBook(without);
    for (Cell* c : without.book.cells) {
        c->setAlignment(-1);
        c->setThousandsMode(-1);
    }
    Cell* only = with.book.getCell(7, 7, 1, true);  // a cell whose only choice is its alignment
    only->setAlignment(1);
    // The cell must exist here too, without its alignment, because even a bare cell writes its
    // address line.
    without.book.getCell(7, 7, 1, true);
    // Plays the older reader: it drops the lines that start with Ich and joins the rest again.
    std::istringstream lines(filetest::nativeText(with));
    std::string skipped, line;
    int records = 0;
    while (std::getline(lines, line))
        if (line.compare(0, 3, "Ich") == 0)
            ++records;
        else
            skipped += line + "\n";
    // The two from the rich book and the one added above.
    EXPECT_EQ(records, 3);
    EXPECT_EQ(skipped, filetest::nativeText(without));
}

TEST(NativeRead, AlignmentRecordsOutsideWhatACellHolds) {
    struct Case {
        const char* record;
        int alignment, thousands;
    } cases[] = {
        {"Ich\t3\t2", -1, -1},                            // beyond the choices: the settings' own
        {"Ich\t-2\t-5", -1, -1}, {"Ich\t1", 1, 0},        // a missing field reads 0
        {"Ich", 0, 0},           {"Ich\t 2x\t+1", 2, 1},  // the prefix rule of every number
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        BookDocument doc;
        // The record stands twice on purpose. The first has no cell yet and must be ignored; the
        // second belongs to the cell, which is the only one at the end.
        readInto(doc, kHeaderLine + k.record + "\nAdr\t1\t1\t1\n" + k.record + "\nEND\n");
        ASSERT_EQ(doc.book.cellCount(), 1);
        EXPECT_EQ(cellAt(doc, 1, 1, 1)->alignment(), k.alignment);
        EXPECT_EQ(cellAt(doc, 1, 1, 1)->thousandsMode(), k.thousands);
    }
}

TEST(NativeRead, TextThatIsNotABookOpensEmptyWithTheMessage) {
    // An empty text, one shorter than the ten bytes compared, a text with valid records but no
    // header, and binary data with line breaks in it.
    for (std::string text : {std::string(), std::string("- VELMOR"), std::string("hello\nAdr\t1\t1\t1\nSik\tx\n"),
                             std::string("\x89PNG\r\n\x1a\n", 8)}) {
        // Installs itself as the receiver of messages, so it has to exist before the reading
        // starts.
        RecordingInterface ui;
        BookDocument doc;
        EXPECT_EQ(readInto(doc, text), NativeReadResult::kNotNative);
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::notNativeFile()});
        EXPECT_EQ(doc.book.cellCount(), 0);
    }
    // Only the first ten bytes are compared; the version is not looked at.
    BookDocument doc;
    // The tenth byte is the S, so "Sxyz" still passes, and so does any version number behind it.
    EXPECT_EQ(readInto(doc, "- VELMOR Sxyz\t999\nAdr\t1\t1\t1\nSik\t1\nEND\n"), NativeReadResult::kComplete);
    EXPECT_EQ(doc.book.cellCount(), 1);
}

TEST(NativeRead, StopsAtTheFirstAddressBeyondTheTableSize) {
    // Fixes the table at 10 pages so that page 12 lies outside, whatever size the process has at
    // that moment.
    TableSizeScope size(TableSize{26, 3000, 10});
    RecordingInterface ui;
    BookDocument doc;
    const std::string text = kHeaderLine +
                             "\nAdr\t1\t1\t1\nSik\tfirst\n"
                             "\nAdr\t2\t2\t12\nSik\ttwelve\n"
                             "\nAdr\t3\t3\t3\nSik\tafter\n"
                             "Zom\t130\nEND\n";
    EXPECT_EQ(readInto(doc, text), NativeReadResult::kOutsideTable);
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::outsideTableSize()});
    // The cell read before the stop is kept, but the text "twelve" must not land in it. Nothing
    // after the bad address counts either: the zoom stays at 100 although a record with 130
    // follows.
    ASSERT_EQ(doc.book.cellCount(), 1);
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->input, "first");
    EXPECT_EQ(doc.view.zoom, 100);
}

TEST(NativeRead, AddressLimits) {
    TableSizeScope size(TableSize{26, 3000, 10});
    struct Case {
        const char* address;
        bool accepted;
        int cells;
    } cases[] = {
        {"26\t3000\t10", true, 1},
        {"1\t1\t1", true, 1},
        {"27\t1\t1", false, 0},
        {"1\t3001\t1", false, 0},
        {"1\t1\t0", false, 0},
        {"1\t1\t11", false, 0},
        {"-1\t1\t1", false, 0},
        {"1\t-1\t1", false, 0},
        {"99999999999999999999\t1\t1", false, 0},
        // The grid's headings hold no cells: skipped without a word, like other hostile values.
        {"0\t0\t1", true, 0},
        {"0\t5\t1", true, 0},
        {"5\t0\t1", true, 0},
    };
    // A refused address stops the reading with one message. The number with twenty digits is held
    // at the largest int instead of wrapping round, so it is refused as well and cannot turn into
    // a valid column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RecordingInterface ui;
        BookDocument doc;
        NativeReadResult r = readInto(doc, kHeaderLine + "Adr\t" + c.address + "\nSik\tv\nEND\n");
        EXPECT_EQ(r == NativeReadResult::kComplete, c.accepted);
        EXPECT_EQ(doc.book.cellCount(), c.cells);
        EXPECT_EQ(ui.messages.size(), c.accepted ? 0u : 1u);
    }
}

TEST(NativeRead, RecordsOfAHeadingAddressLandNowhere) {
    BookDocument doc;
    // After a heading address there must be no current cell. If the previous one stayed current,
    // "b" and the colour 5 would overwrite the cell at column 1, row 1.
    ASSERT_EQ(readInto(doc, kHeaderLine + "Adr\t1\t1\t1\nSik\ta\nAdr\t0\t3\t1\nSik\tb\nCol\t5\n"
                                          "Adr\t2\t0\t1\nSik\tc\nAdr\t2\t1\t1\nSik\td\nEND\n"),
              NativeReadResult::kComplete);
    ASSERT_EQ(doc.book.cellCount(), 2);
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->input, "a");
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->textColor(), -1);
    EXPECT_EQ(cellAt(doc, 2, 1, 1)->input, "d");
    std::ostringstream out;
    EXPECT_TRUE(exportText(doc.book, out));
    // The export walks the cells by itself and shows that no cell in row 0 or column 0 was kept
    // out of sight.
    EXPECT_EQ(out.str(), "###page###1\r\na\td");
}

TEST(NativeRead, OnlyAnExactEndLineEndsTheFile) {
    BookDocument doc;
    // "END " with a blank behind it is an unknown line and is passed over. The exact END then
    // stops the reading, so the third cell never appears.
    readInto(doc, kHeaderLine + "Adr\t1\t1\t1\nSik\ta\nEND \nAdr\t2\t1\t1\nSik\tb\nEND\nAdr\t3\t1\t1\nSik\tc\n");
    EXPECT_EQ(doc.book.cellCount(), 2);
    EXPECT_EQ(cellAt(doc, 3, 1, 1), nullptr);
    BookDocument crlf;
    // The CR belongs to the line end and not to the text, so this END is exact.
    readInto(crlf, kHeaderLine + "END\r\nAdr\t1\t1\t1\n");
    EXPECT_EQ(crlf.book.cellCount(), 0);
}

TEST(NativeRead, CellRecordsBeforeAnyAddressAreIgnored) {
    BookDocument doc;
    ASSERT_EQ(readInto(doc, kHeaderLine + "Sik\tlost\nBCl\t5\nFln\t1\nAdr\t1\t1\t1\nCol\t9\nEND\n"),
              NativeReadResult::kComplete);
    ASSERT_EQ(doc.book.cellCount(), 1);
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->input, "");
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->backColor(), -1);
    // The colour after the address arrives, while the three records before it left no trace in the
    // cell.
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->textColor(), 9);
}

TEST(NativeRead, RecordsOfEarlierVersions) {
    BookDocument doc;
    // Val and At_ fill the value and the kind directly: -12.5e2 is -1250. There is no END line,
    // but each record ends with a line break and is therefore taken.
    readInto(doc, kHeaderLine + "\nAdr\t1\t1\t1\nVal\t-12.5e2\nAt_\t1\nStr\t-1,250\nSik\t=-1250\n");
    const Cell* c = cellAt(doc, 1, 1, 1);
    EXPECT_DOUBLE_EQ(c->value, -1250.0);
    EXPECT_EQ(c->kind, 1);
    // The writer's shown text is read over: the number is shown as this book's settings say.
    EXPECT_EQ(shownText(doc.book, *c), doc.book.formatNumber(*c));
    EXPECT_EQ(c->input, "=-1250");
}

TEST(NativeRead, FieldsAreFoundTabAfterTab) {
    struct Case {
        const char* line;
        ViewPosition cursor;
    } cases[] = {
        {"Gmn\t3\t40\t2\t2\t30", {3, 40, 2, 2, 30}},
        {"Gmn\t  +3\t40xyz\t2", {3, 40, 2, 1, 1}},   // blanks and sign; missing fields read 0
        {"Gmn", {1, 1, 1, 1, 1}},                    // (0 is brought into the table)
        {"Gmn\t\t5\t6\t7\t8", {5, 5, 6, 7, 8}},      // a number may skip the blank TAB
        {"GmnXYZ\t4\t4\t4\t4\t4", {4, 4, 4, 4, 4}},  // the tag is the first three bytes
    };
    // Each field starts after its own TAB, and the number rule then skips blanks, TABs included.
    // In "Gmn, TAB, TAB, 5" the first field starts at the second TAB, skips it and reads 5; the
    // second field starts at the 5 and reads it again, which gives 5, 5, 6, 7, 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        BookDocument doc;
        readInto(doc, kHeaderLine + c.line + "\n");
        EXPECT_EQ(doc.view.savedCursor, c.cursor);
    }
}

TEST(NativeRead, AcceptsEveryLineEnd) {
    // The same text with each kind of line end, blank line included, must give the same two cells.
    for (std::string nl : {"\n", "\r\n", "\r"}) {
        BookDocument doc;
        std::string text = "- VELMOR SaveVersion \t370 -" + nl + nl + "Adr\t1\t2\t1" + nl + "Sik\tabc" + nl +
                           "Adr\t2\t2\t1" + nl + "Sik\tdef" + nl + "END" + nl;
        ASSERT_EQ(readInto(doc, text), NativeReadResult::kComplete);
        ASSERT_EQ(doc.book.cellCount(), 2);
        EXPECT_EQ(cellAt(doc, 1, 2, 1)->input, "abc");
        EXPECT_EQ(cellAt(doc, 2, 2, 1)->input, "def");
    }
}

TEST(NativeRead, ANulByteEndsTheTextOfItsLine) {
    BookDocument doc;
    // The NUL is added with an explicit length, since inside a literal it would end the string
    // there. The rest of that line is dropped, and the next record still starts where its line
    // does.
    readInto(doc, kHeaderLine + "Adr\t1\t1\t1\nSik\tab" + std::string(1, '\0') + "cd\nBCl\t3\n");
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->input, "ab");
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->backColor(), 3);
}

TEST(NativeRead, ValuesNoBookCanHoldAreKeptInBounds) {
    RecordingInterface ui;
    BookDocument doc;
    std::string text = kHeaderLine +
                       "Fls\t-5\t10\t0\tA\n"
                       "Fls\t2000000000\t10\t0\tB\n"
                       "Yw_\t3\t1\t-40\n"
                       "Yw_\t4\t1\t999999999\n"
                       "Xw_\t-1\t1\t100\n"
                       "Xw_\t27\t1\t100\n"
                       "Yw_\t3001\t1\t100\n"
                       "Yw_\t5\t11\t100\n"
                       "Xw_\t2\t1\t90\n"
                       "Zom\t0\n"
                       "Adr\t1\t1\t1\nFln\t7\nKei\t99\t-1\t-1\t-1\t1234\t-7\n"
                       "Adr\t2\t1\t1\nFln\t-3\n"
                       "Adr\t3\t1\t1\nFln\t1\n";
    readInto(doc, text);
    ASSERT_EQ(doc.book.fonts.count(), 2);
    // Sizes are brought into 1 to 999 and the font is kept, because a dropped entry would shift
    // the numbers by which cells name the later fonts.
    EXPECT_EQ(doc.book.fonts[0].size, 1);
    EXPECT_EQ(doc.book.fonts[1].size, 999);
    EXPECT_EQ(doc.sizes.storedRowHeight(3, 1), 24);
    EXPECT_EQ(doc.sizes.storedRowHeight(4, 1), 24);
    EXPECT_EQ(doc.sizes.storedColumnWidth(2, 1), 90);
    // Seven size records were read, but only two entries exist afterwards.
    EXPECT_EQ(doc.sizes.entries().size(), 2u);
    EXPECT_EQ(doc.view.zoom, settings().zoom);
    const Cell* c = cellAt(doc, 1, 1, 1);
    // The book has two fonts, 0 and 1, so index 7 falls back to 0, as -3 does in the next cell.
    EXPECT_EQ(c->fontIndex(), 0);
    // Traced: left width 99 is 0x63 and keeps 3, top width -1 keeps F, left style 1234 is 0x4D2
    // and keeps 2, and top style -7 keeps 9. Put together from the left style down to the top
    // width, that is 0x293F.
    EXPECT_EQ(c->lineBits(), 0x293Fu);  // each width and style masked to 4 bits
    EXPECT_EQ(c->leftLineColor(), 0xFFFFFFu);
    EXPECT_EQ(c->topLineColor(), 0xFFFFFFu);
    EXPECT_EQ(cellAt(doc, 2, 1, 1)->fontIndex(), 0);
    EXPECT_EQ(cellAt(doc, 3, 1, 1)->fontIndex(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(NativeRead, AFullFontTableIsReportedOnce) {
    RecordingInterface ui;
    BookDocument doc;
    std::string text = kHeaderLine;
    // Each face is different, because equal entries are merged and would never fill the table.
    for (int i = 0; i < FontTable::kMaxEntries + 50; ++i) text += "Fls\t12\t10\t0\tF" + std::to_string(i) + "\n";
    text += "Adr\t1\t1\t1\nSik\tafter\n";
    readInto(doc, text);
    EXPECT_EQ(doc.book.fonts.count(), FontTable::kMaxEntries);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->input, "after");
}

TEST(NativeRead, ZoomRecords) {
    struct Case {
        int stored;
        int expected;
    } cases[] = {{100, 100}, {75, 75}, {130, 130}, {0, -1}, {-20, -1}, {100000, -1}};
    for (const Case& c : cases) {
        BookDocument doc;
        readInto(doc, kHeaderLine + "Zom\t" + std::to_string(c.stored) + "\n");
        // A stored zoom out of range is replaced by the one in the settings, which the table marks
        // as -1.
        int expected = c.expected < 0 ? settings().zoom : c.expected;
        EXPECT_EQ(doc.view.zoom, expected) << c.stored;
        EXPECT_EQ(doc.sizes.zoom, expected);
    }
}

TEST(NativeRead, TabsStaySortedWithOnePerPageInsideTheTable) {
    BookDocument doc;
    readInto(doc, kHeaderLine +
                      "Tab\t1\t1\t5\t1\t1\tfive\n"
                      "Tab\t1\t1\t2\t1\t1\ttwo\n"
                      "Tab\t1\t1\t5\t1\t1\tagain\n"
                      "Tab\t1\t1\t11\t1\t1\toutside\n"
                      "Tab\t1\t1\t3\t1\t1\n");
    // Five records leave three tabs: the second one for page 5 is dropped in favour of the first,
    // and page 11 lies outside the table. A record without a name keeps its tab, with an empty
    // name.
    ASSERT_EQ(doc.tabs.count(), 3);
    EXPECT_EQ(doc.tabs.tabAt(0)->cursor.page, 2);
    EXPECT_EQ(doc.tabs.tabAt(1)->cursor.page, 3);
    EXPECT_EQ(doc.tabs.tabAt(1)->name, "");
    EXPECT_EQ(doc.tabs.tabName(5), "five");
}

TEST(NativeRead, ReportsProgressByTenthsOfTheLength) {
    BookDocument doc;
    std::string text = kHeaderLine;
    for (int r = 1; r <= 200; ++r) text += "\nAdr\t1\t" + std::to_string(r) + "\t1\nSik\t" + std::to_string(r) + "\n";
    text += "END\n";
    RecordingProgress progress;
    readInto(doc, text, &progress);
    ASSERT_EQ(progress.ranges.size(), 1u);
    EXPECT_EQ(progress.ranges[0], (std::pair<int, int>{0, static_cast<int>(text.size())}));
    // Tenths of the length give about ten reports; the exact number depends on where the lines
    // fall, so a span is accepted. The values must rise strictly, with no tenth told twice.
    EXPECT_GE(progress.values.size(), 8u);
    EXPECT_LE(progress.values.size(), 10u);
    for (size_t i = 1; i < progress.values.size(); ++i) EXPECT_GT(progress.values[i], progress.values[i - 1]);
    EXPECT_EQ(progress.finished, 1);
}

TEST(NativeRead, FontsAreMeasuredAgainWhenAMeasureIsGiven) {
    struct Measure : FontMeasure {
        // Gives a height that can be worked out: size 12 arrives as 120 tenths and yields 13, size
        // 14 yields 15. The 99 stored in the records must not survive.
        int letterHeight(const std::string&, int tenths, int) override { return tenths / 10 + 1; }
        int textWidth(const std::string&, int, int, const std::string&) override { return 0; }
    } measure;
    BookDocument doc;
    std::istringstream in(kHeaderLine + "Fls\t12\t99\t0\tF\nFls\t12\t99\t0\tF\nFls\t14\t99\t1\tF\n");
    readNative(doc.book, in, nullptr, &measure);
    // The first two records are the same font and share one entry.
    ASSERT_EQ(doc.book.fonts.count(), 2);
    EXPECT_EQ(doc.book.fonts[0].letterHeight, 13);
    EXPECT_EQ(doc.book.fonts[1].letterHeight, 15);
}

TEST(LineReaderTest, SplitsOnEveryLineEndAndKeepsTheByteAfterALoneCr) {
    std::istringstream in("a\nb\r\nc\rd\r\re\n\nlast");
    LineReader reader(in);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    // The empty strings come from the two CRs in a row and from the two LFs in a row. A CR needs a
    // look at the next byte, and that byte must not be lost if it is no LF, as with the "d" after
    // "c".
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e", "", "last"}));
    // All 17 bytes count, line ends included and CR LF as two.
    EXPECT_EQ(reader.position(), 17u);
}

TEST(LineReaderTest, DropsTheTailOfALineBeyondTheLimit) {
    std::string big(LineReader::kMaxLine + 5000, 'z');
    std::istringstream in(big + "\nnext\n");
    LineReader reader(in);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    // The surplus is read and thrown away up to the line end; were it left in the stream, the next
    // call would return it as a line of its own.
    EXPECT_EQ(line.size(), LineReader::kMaxLine);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(reader.next(line));
}

// A line read as a view comes from the reader's buffer, or from a copy where it runs across the
// buffer's end: either way it must be the line read as a string, with the same position and end,
// wherever the end of the buffer (64 KB) falls: inside a line, on a CR before its LF, on a NUL.
TEST(LineReaderTest, ViewsAgreeWithCopiesWhereverTheBufferEnds) {
    // The position and the end flag are compared together with the text, so a line that is right
    // but counted wrongly fails too.
    struct Read {
        std::string line;
        uint64_t position;
        bool ended;
        bool operator==(const Read&) const = default;
    };
    auto readAll = [](const std::string& text, bool asView) {
        std::istringstream in(text);
        LineReader reader(in);
        std::vector<Read> out;
        std::string copy;
        std::string_view view;
        // The type of the argument picks the overload. The view is turned into a string right
        // away, before the next call can refill the buffer it points into.
        while (asView ? reader.next(view) : reader.next(copy))
            out.push_back({asView ? std::string(view) : copy, reader.position(), reader.lineEnded()});
        return out;
    };
    const size_t buffer = size_t{1} << 16;
    std::vector<std::string> texts;
    for (std::string ending : {"\n", "\r\n", "\r"})
        for (size_t pad = buffer - 3; pad <= buffer + 1; ++pad) {
            texts.push_back(std::string(pad, 'a') + ending + std::string("b\0c", 3) + ending + "last");
            // The NUL is byte number pad, so with a pad equal to the buffer it is the last byte in
            // it.
            texts.push_back(std::string(pad - 1, 'a') + std::string("\0", 1) + ending + "\r\n" + "x" + ending);
        }
    std::string mixed;
    // Lines of 0 to 36 bytes, with the three line ends in turn and now and then a NUL, over more
    // than three buffers, so that the ends fall at places nobody chose.
    for (int i = 0; mixed.size() < 3 * buffer; ++i) {
        mixed += std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
        if (i % 11 == 0) mixed += std::string("\0z", 2);
        mixed += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    }
    texts.push_back(mixed);
    texts.push_back(std::string(LineReader::kMaxLine + 10, 'q') + "\r\nnext");
    for (const std::string& text : texts) {
        std::vector<Read> copies = readAll(text, false), views = readAll(text, true);
        EXPECT_EQ(views, copies) << "text of " << text.size() << " bytes";
    }
}

TEST(LeadingIntTest, PrefixRule) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"42", 42},
                 {"  -7x", -7},
                 {"+3", 3},
                 {"", 0},
                 {"abc", 0},
                 {"- 5", 0},
                 {"\t\n 12", 12},
                 {"2147483647", 2147483647},
                 {"99999999999999999999", 2147483647},
                 {"-99999999999999999999", -2147483647 - 1}};
    // Leading blanks, one sign, then digits up to the first other byte. The digits must follow the
    // sign directly, so "- 5" is 0, and too large a number stops at the limit of int on its side.
    for (const Case& c : cases) EXPECT_EQ(leadingInt(c.text), c.value) << c.text;
}

TEST(NativeWrite, ALineBreakInsideATextEndsItRatherThanStartingARecord) {
    BookDocument doc;
    doc.book.getCell(1, 1, 1, true)->input = "x\nBCl\t255";
    BookDocument back;
    readInto(back, filetest::nativeText(doc));
    // Written as it is, the part after the break would be a line of its own and would be read back
    // as a background colour. The writer therefore ends the text at the break, and the colour
    // stays unset.
    EXPECT_EQ(cellAt(back, 1, 1, 1)->input, "x");
    EXPECT_EQ(cellAt(back, 1, 1, 1)->backColor(), -1);
}

TEST(NativeWrite, ReportsAFailedStream) {
    BookDocument doc;
    doc.book.getCell(1, 1, 1, true)->input = "1";
    std::ostringstream out;
    // The stream is broken before the first byte, so the failure must come from its state and not
    // from the contents.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(writeNative(doc.book, out));
}

TEST(NativeRead, AFileCutShortKeepsItsWholeLinesOnly) {
    BookDocument doc;
    fillRichBook(doc);
    const std::string text = filetest::nativeText(doc);
    // Every cut after the header's first ten bytes up to the end record: what is read is what
    // the book had, never the first part of a number, a text or a face.
    for (size_t length = 10; length + 1 < text.size(); ++length) {
        SCOPED_TRACE(length);
        RecordingInterface ui;
        BookDocument back;
        ASSERT_EQ(readInto(back, text.substr(0, length)), NativeReadResult::kCutShort);
        EXPECT_TRUE(ui.messages.empty());
        for (const Cell* c : back.book.cells) {
            const Cell* original = doc.book.findCell(c->address);
            ASSERT_NE(original, nullptr);
            // Each value is either the default or the original, depending on whether the cut came
            // before or after the end of its line. A half line must not be used: "=Sum(A1:3" would
            // pass for an input.
            EXPECT_TRUE(c->input.empty() || c->input == original->input) << c->input;
            EXPECT_TRUE(c->format().empty() || c->format().str() == original->format().str());
            EXPECT_TRUE(c->textColor() == -1 || c->textColor() == original->textColor());
            EXPECT_TRUE(c->lineBits() == 0 || c->lineBits() == original->lineBits());
        }
        for (int i = 0; i < back.book.fonts.count(); ++i) EXPECT_EQ(back.book.fonts[i].face, doc.book.fonts[i].face);
        for (int i = 0; i < back.tabs.count(); ++i) EXPECT_EQ(back.tabs.tabAt(i)->name, doc.tabs.tabAt(i)->name);
        // Cut behind "Zom, TAB, 13", the record would read as 13; it has to be ignored, which
        // leaves 100.
        EXPECT_TRUE(back.view.zoom == 100 || back.view.zoom == 130) << back.view.zoom;
    }
    // The end record without its line break is still the end.
    BookDocument whole;
    EXPECT_EQ(readInto(whole, text.substr(0, text.size() - 1)), NativeReadResult::kComplete);
    expectSameCells(doc, whole);
}

TEST(NativeRead, ReadBookCompilesThroughCellInput) {
    BookDocument doc;
    readInto(doc, kHeaderLine + "Adr\t1\t1\t1\nSik\t42\nAdr\t2\t1\t1\nSik\thello\n");
    for (Cell* c : doc.book.cells) {
        int position = 0;
        // A copy, because setCellText is given the very cell that holds this text.
        std::string input = c->input.str();
        setCellText(doc.book, *c, input, position, kInputReload, 0);
    }
    reevaluateAll(doc.book);  // compiling does not evaluate
    EXPECT_EQ(cellAt(doc, 1, 1, 1)->kind & 1, 1);
    EXPECT_DOUBLE_EQ(cellAt(doc, 1, 1, 1)->value, 42.0);
    EXPECT_EQ(shownText(doc.book, *cellAt(doc, 2, 1, 1)), "hello");
}

// A large book's cells are formatted on worker threads, a piece at a time: the file must be the
// one a single writer makes, whatever the cells hold, and the progress told at the same counts.
TEST(NativeWrite, WritingOnWorkersGivesTheFileOneWriterGives) {
    BookDocument doc;
    fillRichBook(doc);
    // Longer than the room kept for one record, so the writer's way for large records is taken as
    // well.
    const std::string longText = "'" + std::string(400, 'x');  // past a record's room
    // More pieces than the writers have room for at once, so that each room is used again.
    for (int p = 4; p <= 9; ++p)
        for (int r = 1; r <= 1000; ++r)
            for (int c = 1; c <= 26; ++c) {
                Cell* cell = doc.book.getCell(c, r, p, true);
                // Neighbouring cells differ in kind, so each piece of the work has short, long,
                // styled, formatted and broken inputs mixed. Six pages of 26 columns and 1000 rows
                // make 156,000 cells.
                switch ((r + c) % 6) {
                case 0: cell->input = std::to_string(r * 7 + c) + ".25"; break;
                case 1: cell->input = "=A" + std::to_string(r) + "*2+Sum(B1:C" + std::to_string(r) + ")"; break;
                case 2: cell->input = r % 50 == 0 ? longText : sjis("品目") + std::to_string(r); break;
                case 3: cell->setBackColor(r % 7 == 0 ? 0x00FF00 : -1); break;  // styled, no input
                case 4:
                    cell->input = "=1";
                    cell->setFormat("%.3f");
                    cell->setAlignment(1);
                    break;
                default: cell->input = "a\nb"; break;
                }
            }
    // Writes the same book with a given threshold: INT32_MAX keeps it on one thread, 0 sends it to
    // the workers. The old threshold is put back at once, because it is shared by the whole
    // process.
    const auto written = [&](int32_t threshold, RecordingProgress& progress) {
        const int32_t was = setParallelWriteThreshold(threshold);
        std::ostringstream out;
        EXPECT_TRUE(writeNative(doc.book, out, &progress));
        setParallelWriteThreshold(was);
        return out.str();
    };
    RecordingProgress alone, workers;
    const std::string one = written(INT32_MAX, alone);
    const std::string many = written(0, workers);
    const auto differ = std::mismatch(one.begin(), one.end(), many.begin(), many.end());
    // Compared as a truth value, so that a failure prints 80 bytes from the first difference and
    // not two files of many megabytes.
    EXPECT_TRUE(many == one) << "from byte " << (differ.first - one.begin()) << ": "
                             << one.substr(static_cast<size_t>(differ.first - one.begin()), 80);
    // The order of the reports counts too: workers that finish early must not be reported before
    // their turn.
    EXPECT_EQ(workers.values, alone.values);
    EXPECT_EQ(workers.finished, 1);
}

// Asks to stop at the given look (0: never).
class StoppingProgress : public RecordingProgress {
public:
    explicit StoppingProgress(int stopAt) : stopAt_(stopAt) {}
    // Looks are counted from 1, so a stopAt of 0 is never met. The answer is true at exactly one
    // look; a reader that missed it would go on to the end.
    bool cancelRequested() override { return ++looks == stopAt_; }
    int looks = 0;

private:
    int stopAt_;
};

// A large file has its lines split and taken apart on worker threads, a block at a time: the book
// read, the result, the messages and the progress must be those of the reading line by line,
// whatever the file's line ends, its broken lines and where it stops.
TEST(NativeRead, ReadingOnWorkersReadsTheBookOneReaderReads) {
    BookDocument rich;
    fillRichBook(rich);
    for (int p = 4; p <= 6; ++p)
        for (int r = 1; r <= 1000; ++r)
            for (int c = 1; c <= 20; ++c)
                rich.book.getCell(c, r, p, true)->input =
                    (r + c) % 3 ? std::to_string(r * 7 + c) + ".25" : "=A" + std::to_string(r) + "+B1";
    const std::string text = filetest::nativeText(rich);  // about 1.3 MB: several blocks
    // The search continues behind the inserted text. Started again at the same place, it would
    // find the LF inside the CR LF it has just written and never end.
    const auto replaced = [](std::string t, const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += to.size())
            t.replace(at, from.size(), to);
        return t;
    };
    // An address halfway through the cells, so that the changes made there fall among complete
    // records on both sides.
    const size_t middle = text.find("Adr\t1\t500\t5\n");
    ASSERT_NE(middle, std::string::npos);
    std::string withNul = text;
    // Seven bytes are "Sik", the TAB and "=A", so the input has to be read as "=A", without the
    // junk and the rest of the line.
    withNul.insert(text.find("Sik\t=A10+B1\n") + 7, std::string("\0junk", 5));
    const std::string longLine = "Sik\t'" + std::string(LineReader::kMaxLine + 5000, 'y') + "\n";
    // The case cut at middle + 7 ends with "Adr, TAB, 1, TAB, 5", which looks like the start of an
    // address in row 5 although row 500 was meant. The cancelled case stops at the 40th look, so
    // both readings must ask at the same points to keep the same cells.
    struct Case {
        const char* name;
        std::string text;
        int stopAt = 0;
    } cases[] = {
        {"as written", text},
        {"CR LF", replaced(text, "\n", "\r\n")},
        {"lone CR", replaced(text, "\n", "\r")},
        {"a NUL inside a line", withNul},
        {"a line longer than the longest", text.substr(0, middle) + longLine + text.substr(middle)},
        {"no END", text.substr(0, text.size() - 4)},
        {"the last line cut", text.substr(0, middle + 7)},
        {"an address beyond the table", text.substr(0, middle) + "Adr\t1\t99999\t1\n" + text.substr(middle)},
        {"cancelled", text, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Reads the text with a given threshold, UINT64_MAX for one thread and 0 for the workers,
        // and returns the result code followed by the book written out again, so one comparison
        // covers both. Messages and progress are copied out because their recorders end with the
        // call.
        const auto read = [&](uint64_t threshold, std::vector<std::string>& messages, std::vector<int>& values) {
            RecordingInterface ui;
            StoppingProgress progress(k.stopAt);
            BookDocument doc;
            const uint64_t was = setParallelReadThreshold(threshold);
            const NativeReadResult r = readInto(doc, k.text, &progress);
            setParallelReadThreshold(was);
            messages = ui.messages;
            values = progress.values;
            return std::to_string(static_cast<int>(r)) + "\n" + filetest::nativeText(doc);
        };
        std::vector<std::string> messagesAlone, messagesWorkers;
        std::vector<int> valuesAlone, valuesWorkers;
        const std::string alone = read(UINT64_MAX, messagesAlone, valuesAlone);
        const std::string workers = read(0, messagesWorkers, valuesWorkers);
        const auto differ = std::mismatch(alone.begin(), alone.end(), workers.begin(), workers.end());
        // Prints only the surroundings of the first difference, as the texts are over a megabyte
        // long.
        EXPECT_TRUE(workers == alone) << "from byte " << (differ.first - alone.begin()) << ": "
                                      << alone.substr(static_cast<size_t>(differ.first - alone.begin()), 80);
        // A broken file must give the same messages, in the same number and order, even if several
        // workers come upon something wrong.
        EXPECT_EQ(messagesWorkers, messagesAlone);
        EXPECT_EQ(valuesWorkers, valuesAlone);
    }
}

}  // namespace
