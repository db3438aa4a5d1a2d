// Delimited text in UTF-8: recognising it, reading it into the book's code page, writing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "files/delimited_text.h"
#include "files/file_texts.h"
#include "file_test_support.h"

using filetest::RecordingInterface;

namespace {

std::string inputAt(const BookDocument& doc, int column, int row, int page = 1) {
    const Cell* c = doc.book.findCell(CellAddress{column, row, page});
    return c ? c->input.str() : std::string("<none>");
}

// A stream that cannot seek, as a pipe is.
class PipeBuffer : public std::stringbuf {
public:
    explicit PipeBuffer(const std::string& text) : std::stringbuf(text) {}

protected:
    // -1 is how a stream buffer reports a failed seek. Both overrides are needed: tellg and
    // relative seeks go through seekoff, seeks to a saved position through seekpos.
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

}  // namespace

// valid() also says whether the text is complete: E5 93 lacks its third byte and counts as a
// fault. beyondAscii() is true for faulty bytes too, so it tells nothing about validity.
TEST(Utf8Check, WellFormedTextAndItsFaults) {
    struct Case {
        std::string bytes;
        bool valid;
        bool beyondAscii;
    } cases[] = {
        {"plain ascii", true, false},      {"\xE5\x93\x81\xE7\x9B\xAE", true, true},  // 品目
        {"\xF0\x9F\x98\x80", true, true},                                             // an emoji
        {"\x95\x69\x96\xDA", false, true},                                            // 品目 in Shift-JIS
        {"\xC0\xAF", false, true},                                                    // overlong '/'
        {"\xED\xA0\x80", false, true},                                                // a surrogate
        {"\xF4\x90\x80\x80", false, true},                                            // beyond U+10FFFF
        {"\xE5\x93", false, true},                                                    // cut short at the end
    };
    for (const Case& c : cases) {
        Utf8Check whole;
        whole.feed(c.bytes);
        EXPECT_EQ(whole.valid(), c.valid) << c.bytes;
        EXPECT_EQ(whole.beyondAscii(), c.beyondAscii) << c.bytes;
        // The same bytes one at a time: characters split between pieces.
        Utf8Check pieces;
        // The check has to keep an unfinished character between calls, so valid() is asked only
        // after the last byte.
        for (char b : c.bytes) pieces.feed(std::string_view(&b, 1));
        EXPECT_EQ(pieces.valid(), c.valid) << c.bytes;
    }
    // The name has at least four hex digits: F0 9F 98 80 encodes 1F600, while A is filled up to
    // 0041.
    EXPECT_EQ(codePointName("\xF0\x9F\x98\x80"), "U+1F600");
    EXPECT_EQ(codePointName("A"), "U+0041");
}

TEST(DelimitedUtf8, RecognisedTextIsReadIntoTheBooksCodePage) {
    // a1 and b1 are the expected inputs of the first two cells of row 1. In the first case 12円
    // arrives as plain 12, while the full-width digits further down stay as they are. A line
    // without a tab makes no second cell.
    struct Case {
        std::string text;
        TextEncoding encoding;
        std::string a1, b1;
    } cases[] = {
        // Valid UTF-8 beyond ASCII: converted.
        {"\xE5\x93\x81\xE7\x9B\xAE\t12\xE5\x86\x86", TextEncoding::kAuto, sjis("品目"), "12"},
        // The mark alone says UTF-8, and is not part of the first field.
        {"\xEF\xBB\xBF"
         "abc\t1",
         TextEncoding::kAuto, "abc", "1"},
        {"\xEF\xBB\xBF\xE5\x93\x81\t1", TextEncoding::kUtf8, sjis("品"), "1"},
        // Shift-JIS text, and plain ASCII, read as they always were.
        {sjis("品目") + "\t" + sjis("１２"), TextEncoding::kAuto, sjis("品目"), sjis("１２")},
        {"abc\t1", TextEncoding::kAuto, "abc", "1"},
        // Forcing Shift-JIS keeps UTF-8 bytes as they are.
        {"\xE5\x93\x81", TextEncoding::kShiftJis, "\xE5\x93\x81", "<none>"},
        // Forcing UTF-8 reads ASCII the same.
        {"abc\t1", TextEncoding::kUtf8, "abc", "1"},
    };
    for (const Case& c : cases) {
        RecordingInterface ui;
        BookDocument doc;
        std::istringstream in(c.text);
        EXPECT_EQ(importText(doc.book, in, '\t', nullptr, c.encoding), ImportResult::kComplete) << c.text;
        EXPECT_EQ(inputAt(doc, 1, 1), c.a1) << c.text;
        EXPECT_EQ(inputAt(doc, 2, 1), c.b1) << c.text;
        EXPECT_TRUE(ui.messages.empty()) << c.text;
    }
}

TEST(DelimitedUtf8, ACharacterTheCodePageCannotHoldStopsWithItsLineAndColumn) {
    RecordingInterface ui;
    BookDocument doc;
    // The literals are split because a hex escape takes in all hex digits that follow it: 81 and
    // ab in one piece would be a single number.
    std::istringstream in(
        "ok\n\xE5\x93\x81"
        "ab\xF0\x9F\x98\x80\tx\nlater");
    EXPECT_EQ(importText(doc.book, in, '\t'), ImportResult::kUnstorable);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(sjisToUtf8(ui.messages[0]),
              "文字「U+1F600」は保存できません (Shift-JIS にない文字です)\n2 行目 4 文字目");
    EXPECT_EQ(inputAt(doc, 1, 1), "ok");
    EXPECT_EQ(inputAt(doc, 1, 3), "<none>");
}

// Offsets start at 0, include the mark and point at the first byte of the faulty sequence, not at
// the byte that breaks it. In the second case 3 bytes of mark, 4 of the first line with its line
// end and 2 for x and the tab give 9. In the last, 3 + 70000 + 1 give 70004, so the count has to
// go on across pieces.
TEST(DelimitedUtf8, MalformedBytesStopWithTheirOffsetInTheFile) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        TextEncoding encoding;
        const char* message;
    } cases[] = {
        // Named U+3042 before, a character code page 932 holds.
        {mark + "ab\xE3\x81\x02"
                "cd\n",
         TextEncoding::kAuto,
         "UTF-8 として正しくないバイト 0xE3 があります\n1 行目、ファイルの先頭から 5 バイトの位置"},
        {mark + "ok\r\nx\t\xC0\xAF\n", TextEncoding::kAuto,
         "UTF-8 として正しくないバイト 0xC0 があります\n2 行目、ファイルの先頭から 9 バイトの位置"},
        {"ok\n\xED\xA0\x80\n", TextEncoding::kUtf8,
         "UTF-8 として正しくないバイト 0xED があります\n2 行目、ファイルの先頭から 3 バイトの位置"},
        {"ok\n\xE3\x81", TextEncoding::kUtf8,
         "UTF-8 として正しくないバイト 0xE3 があります\n2 行目、ファイルの先頭から 3 バイトの位置"},
        // Beyond the first piece the reader takes.
        {mark + std::string(70000, 'a') + "\n\xE3\x41", TextEncoding::kAuto,
         "UTF-8 として正しくないバイト 0xE3 があります\n2 行目、ファイルの先頭から 70004 バイトの位置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RecordingInterface ui;
        BookDocument doc;
        std::istringstream in(c.text);
        EXPECT_EQ(importText(doc.book, in, '\t', nullptr, c.encoding), ImportResult::kUnstorable);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(sjisToUtf8(ui.messages[0]), c.message);
    }
}

// With kAuto the reader must look at the text before it can choose the encoding, and here it
// cannot go back. The 品 in the first cell shows that the bytes it looked at still reach the
// import.
TEST(DelimitedUtf8, AStreamThatCannotSeekIsRecognisedToo) {
    RecordingInterface ui;
    BookDocument doc;
    PipeBuffer pipe("\xE5\x93\x81\n2");
    std::istream in(&pipe);
    EXPECT_EQ(importText(doc.book, in, '\t'), ImportResult::kComplete);
    EXPECT_EQ(inputAt(doc, 1, 1), sjis("品"));
    EXPECT_EQ(inputAt(doc, 1, 2), "2");
}

// For writing, kAuto gives the same bytes as kShiftJis. The export opens with a page line and ends
// without a line break.
TEST(DelimitedUtf8, ExportInEachEncodingReadsBack) {
    struct Case {
        TextEncoding encoding;
        std::string expected;
    } cases[] = {
        {TextEncoding::kShiftJis, "###page###1\r\n" + sjis("品目") + "\t1"},
        {TextEncoding::kAuto, "###page###1\r\n" + sjis("品目") + "\t1"},
        {TextEncoding::kUtf8, "###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t1"},
        {TextEncoding::kUtf8WithMark, "\xEF\xBB\xBF###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t1"},
    };
    for (const Case& c : cases) {
        BookDocument doc;
        doc.book.getCell(1, 1, 1, true)->input = sjis("品目");
        doc.book.getCell(2, 1, 1, true)->input = "1";
        std::ostringstream out;
        ASSERT_TRUE(exportText(doc.book, out, c.encoding));
        EXPECT_EQ(out.str(), c.expected);
        BookDocument back;
        std::istringstream in(out.str());
        // No encoding is given, so each output has to be recognised from its bytes. The page line
        // makes no cell: A1 is 品目 again.
        EXPECT_EQ(importText(back.book, in, '\t'), ImportResult::kComplete);
        EXPECT_EQ(inputAt(back, 1, 1), sjis("品目"));
        EXPECT_EQ(inputAt(back, 2, 1), "1");
    }
}

TEST(DelimitedUtf8, TheDocumentRefusesAFileWithACharacterItCannotHold) {
    RecordingInterface ui;
    std::string path = ::testing::TempDir() + "/velmor-utf8-refused.csv";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before open reads it.
    std::ofstream(path, std::ios::binary) << "a\xF0\x9F\x98\x80";
    BookDocument doc;
    EXPECT_EQ(doc.open(path), OpenResult::kRefused);
    ASSERT_EQ(ui.messages.size(), 1u) << "only the reader's message";
    EXPECT_NE(sjisToUtf8(ui.messages[0]).find("1 行目 2 文字目"), std::string::npos);
    std::remove(path.c_str());
}
