/*
 * Checks the conversion between UTF-8 and code page 932 in both directions, and what each does
 * with input it cannot convert. Encoding refuses the whole text and reports the byte offset of the
 * fault, while decoding goes on and puts a replacement character in place of the bad byte.
 * Malformed UTF-8 and a well-formed character without a code are told apart by a flag in the
 * error.
 */
#include <gtest/gtest.h>

#include "model/text_encoding.h"

TEST(TextEncoding, RoundTripsJapaneseAndHalfWidthKatakana) {
    for (const char* s :
         {"ﾚﾃﾞｨ", "再計算中....", "ＭＳ Ｐゴシック", "VELMORのデ－タファイルではありません", "円", "abc"}) {
        auto bytes = utf8ToSjis(s);
        ASSERT_TRUE(bytes) << s;
        EXPECT_EQ(sjisToUtf8(*bytes), s);
    }
    // Half-width katakana take one byte each, the voicing mark included, so four characters give
    // four bytes.
    EXPECT_EQ(*utf8ToSjis("ﾚﾃﾞｨ"), "\xDA\xC3\xDE\xA8");
    EXPECT_EQ(*utf8ToSjis("再"), "\x8D\xC4");
    EXPECT_EQ(*utf8ToSjis("－"), "\x81\x7C");
}

TEST(TextEncoding, LeadBytes) {
    // These are the ends of the two lead ranges, 81 to 9F and E0 to FC; the refused values include
    // their neighbours.
    EXPECT_TRUE(isLeadByte(0x81));
    EXPECT_TRUE(isLeadByte(0x9F));
    EXPECT_TRUE(isLeadByte(0xE0));
    EXPECT_TRUE(isLeadByte(0xFC));
    EXPECT_FALSE(isLeadByte('A'));
    EXPECT_FALSE(isLeadByte(0xA0));
    EXPECT_FALSE(isLeadByte(0xDF));  // half-width katakana
    EXPECT_FALSE(isLeadByte(0xFD));
}

TEST(TextEncoding, ACharacterCodePage932CannotHoldIsRefused) {
    EncodeError e;
    EXPECT_FALSE(utf8ToSjis("ab😀c", &e));
    // The offset counts bytes, and "ab" takes two.
    EXPECT_EQ(e.offset, 2u);
    EXPECT_EQ(e.character, "😀");
    EXPECT_NE(cannotStoreMessage(e).find("😀"), std::string::npos);
    EXPECT_FALSE(utf8ToSjis("한"));
}

TEST(TextEncoding, InvalidBytesBecomeAVisibleReplacement) {
    // A double-byte character cut by Left$ leaves a lone lead byte.
    EXPECT_EQ(sjisToUtf8("ab\x8D"), "ab\xEF\xBF\xBD");
    // A space cannot be a second byte, so only the lead byte is replaced and the space is kept.
    EXPECT_EQ(sjisToUtf8("\x8D"
                         " x"),
              "\xEF\xBF\xBD x");
    EXPECT_EQ(sjisToUtf8(std::string("\xFD\xFE\xFF", 3)), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sjisToUtf8(""), "");
}

TEST(TextEncoding, MalformedUtf8IsRefusedWhereItStarts) {
    struct Case {
        std::string bytes;
        // Where the broken sequence starts, not the byte that breaks it: E3 81 02 after "ab" gives
        // 2, not 4.
        size_t offset;
        const char* what;
    } cases[] = {
        {"ab\xE3\x81\x02", 2, "a third byte that does not continue (U+3042 begun)"},
        {"\xE3\x81", 0, "cut off at the end"},
        {"a\x81x", 1, "a continuation byte without a lead"},
        {"\xC0\xAF", 0, "an overlong slash"},
        {"\xC1\xBF", 0, "an overlong two-byte form"},
        {"x\xE0\x80\xAF", 1, "an overlong three-byte form"},
        {"\xF0\x80\x80\xAF", 0, "an overlong four-byte form"},
        {"\xED\xA0\x80", 0, "a surrogate"},
        {"\xF4\x90\x80\x80", 0, "beyond U+10FFFF"},
        {"\xF5\x80\x80\x80", 0, "a lead byte no character has"},
        {"\xE3\x81\x82\xFF", 3, "after a good character"},
        {"\xC3\xA9\xE3\x41", 2, "a lead byte followed by ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(malformedUtf8At(c.bytes), c.offset);
        EncodeError e;
        EXPECT_FALSE(utf8ToSjis(c.bytes, &e));
        EXPECT_TRUE(e.malformed);
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_TRUE(e.character.empty());
        EXPECT_EQ(cannotStoreMessage(e),
                  "UTF-8 として正しくないバイトがあります (先頭から " + std::to_string(c.offset) + " バイトの位置)");
    }
    // The last three are the neighbours of refused values: U+10FFFF, and U+D7FF and U+E000 on
    // either side of the surrogates.
    for (const char* good : {"", "abc", "\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                             "\xED\x9F\xBF", "\xEE\x80\x80"})
        EXPECT_EQ(malformedUtf8At(good), std::string_view::npos) << good;
    // A character the code page cannot hold is still named as one.
    EncodeError e;
    EXPECT_FALSE(utf8ToSjis("\xF0\x9F\x98\x80", &e));
    EXPECT_FALSE(e.malformed);
}
