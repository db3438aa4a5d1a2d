#include <gtest/gtest.h>

#include "model/text_encoding.h"

TEST(TextEncoding, RoundTripsJapaneseAndHalfWidthKatakana) {
    for (const char* s : {"ﾚﾃﾞｨ", "再計算中....", "ＭＳ Ｐゴシック", "VELMORのデ－タファイルではありません", "円", "abc"}) {
        auto bytes = utf8ToSjis(s);
        ASSERT_TRUE(bytes) << s;
        EXPECT_EQ(sjisToUtf8(*bytes), s);
    }
    EXPECT_EQ(*utf8ToSjis("ﾚﾃﾞｨ"), "\xDA\xC3\xDE\xA8");
    EXPECT_EQ(*utf8ToSjis("再"), "\x8D\xC4");
    EXPECT_EQ(*utf8ToSjis("－"), "\x81\x7C");
}

TEST(TextEncoding, LeadBytes) {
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
    EXPECT_EQ(e.offset, 2u);
    EXPECT_EQ(e.character, "😀");
    EXPECT_NE(cannotStoreMessage(e).find("😀"), std::string::npos);
    EXPECT_FALSE(utf8ToSjis("한"));
}

TEST(TextEncoding, InvalidBytesBecomeAVisibleReplacement) {
    // A double-byte character cut by Left$ leaves a lone lead byte.
    EXPECT_EQ(sjisToUtf8("ab\x8D"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(sjisToUtf8("\x8D" " x"), "\xEF\xBF\xBD x");
    EXPECT_EQ(sjisToUtf8(std::string("\xFD\xFE\xFF", 3)), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sjisToUtf8(""), "");
}
