/*
 * Checks how a cell's number becomes display text: the printf-like format, its prefix and suffix,
 * digit grouping, range limits and malformed formats. Table cases run through one parameterised
 * test, which sets the global settings, fills a single cell of a new book and compares what
 * formatNumber returns. Separate tests cover NUL bytes, huge widths, the grouping helper on its
 * own, and the default format against snprintf. The settings are shared by the whole process, so
 * tests that change digitGrouping put the old values back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/cell_book.h"
#include "model/settings.h"
#include "model/text_encoding.h"

namespace {

// The cell's thousands mode wins over the settings: -1 defers to digitGrouping, 0 turns commas off
// and 1 turns them on. So 1234.5 shows as "1,234.5" with (-1, 1) and with (1, 0), but as "1234.5"
// with (0, 1).
struct FormatCase {
    // A TAB parts the printf text, prefix included, from the suffix: "$%.0f\t円" shows 1500 as
    // "$1500円".
    const char* format;  // the cell's format (UTF-8); "" = the settings' format
    int thousands;       // the cell's thousandsMode
    int grouping;        // Settings digitGrouping
    double value;
    const char* expected;  // UTF-8
};

// Keeps a copy of the global settings around each case. TearDown runs even after a failed
// expectation, so one case's grouping can't leak into the next.
class NumberFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override { saved = settings(); }
    void TearDown() override { settings() = saved; }
    Settings saved;
};

}  // namespace

TEST_P(NumberFormat, DisplaysTheValue) {
    const FormatCase& c = GetParam();
    settings().digitGrouping = c.grouping;
    CellBook book;
    Cell* cell = book.getCell(1, 1, 1, true);
    // The table is written in UTF-8 but the cell holds Shift-JIS, so the format is converted on
    // the way in and the result on the way out. This matters for suffixes such as 円, whose bytes
    // differ between the two.
    cell->setFormat(sjis(c.format));
    cell->setThousandsMode(static_cast<int8_t>(c.thousands));
    cell->value = c.value;
    EXPECT_EQ(sjisToUtf8(book.formatNumber(*cell)), c.expected) << "format '" << c.format << "' value " << c.value;
}

// Some expected texts rest on exact arithmetic. 2.5 under "%.0f" gives "2" and 12345.25 under
// "%.1f" gives "12,345.2", because both are exact ties in binary and printf rounds those to the
// even digit. Hexadecimal drops the fraction first, so 255.9 is "ff" and 0.5 becomes 0, which is
// out of range; the largest value shown is 4294967295, and one more gives "Over".
INSTANTIATE_TEST_SUITE_P(Cases, NumberFormat,
                         ::testing::Values(
                             // The default "%f" with its trailing zeros dropped.
                             FormatCase{"", -1, 0, 3.14, "3.14"}, FormatCase{"", -1, 0, 5, "5"},
                             FormatCase{"", -1, 0, 0, "0"}, FormatCase{"", -1, 0, 1234.5, "1234.5"},
                             FormatCase{"", -1, 1, 1234.5, "1,234.5"}, FormatCase{"", -1, 1, -1234567, "-1,234,567"},
                             FormatCase{"", 0, 1, 1234.5, "1234.5"}, FormatCase{"", 1, 0, 1234.5, "1,234.5"},
                             FormatCase{"", -1, 1, 123, "123"}, FormatCase{"", -1, 1, 1234567.891, "1,234,567.891"},
                             // A precision keeps its zeros.
                             FormatCase{"%.2f\t", -1, 0, 3.1, "3.10"}, FormatCase{"%.0f\t", -1, 0, 2.5, "2"},
                             // Hexadecimal and its range.
                             FormatCase{"%X\t", -1, 0, 255, "FF"}, FormatCase{"%x\t", -1, 0, 255.9, "ff"},
                             FormatCase{"%X\t", -1, 0, 0, "Over"}, FormatCase{"%X\t", -1, 0, 0.5, "Over"},
                             FormatCase{"%X\t", -1, 0, 4294967296.0, "Over"},
                             FormatCase{"%X\t", -1, 0, 4294967295.0, "FFFFFFFF"},
                             FormatCase{"%08X\t", -1, 0, 255, "000000FF"}, FormatCase{"%X\th", -1, 0, 0, "Overh"},
                             // Prefix and suffix.
                             FormatCase{"$%.0f\t円", -1, 0, 1500, "$1500円"},
                             FormatCase{"$%.0f\t円", -1, 1, 1500, "$1,500円"},
                             FormatCase{"%.1f\t kg", -1, 1, 12345.25, "12,345.2 kg"},
                             // No TAB: an empty printf part, so no text at all; a TAB first keeps only the suffix.
                             FormatCase{"%f", -1, 0, 12, ""}, FormatCase{"\t円", -1, 0, 12, "円"},
                             // Integers printed by %g or %e keep their zeros.
                             FormatCase{"%g\t", -1, 0, 100, "100"}, FormatCase{"%e\t", -1, 0, 1, "1.000000e+00"},
                             FormatCase{"%5f\t", -1, 0, 2.5, "2.5"}, FormatCase{"", -1, 0, -0.0, "0"}));

// Hexadecimal is never grouped; %d and %i show the number toward zero, "Over" outside 32 bits;
// not-a-number has one text whatever its sign.
INSTANTIATE_TEST_SUITE_P(
    WholeNumbersAndHexadecimal, NumberFormat,
    ::testing::Values(
        FormatCase{"0x%X\t", -1, 1, 4096, "0x1000"}, FormatCase{"0x%X\t", 1, 0, 4096, "0x1000"},
        FormatCase{"%x\t", 1, 0, 1234567, "12d687"}, FormatCase{"No.1000 %X\t", 1, 0, 4096, "No.1000 1000"},
        FormatCase{"%d\t", -1, 0, 42, "42"}, FormatCase{"%i\t", -1, 0, 42, "42"}, FormatCase{"%d\t", -1, 0, 2.9, "2"},
        FormatCase{"%d\t", -1, 0, -2.9, "-2"}, FormatCase{"%d\t", -1, 0, -0.5, "0"}, FormatCase{"%d\t", -1, 0, 0, "0"},
        FormatCase{"%d\t", -1, 1, 1234567, "1,234,567"}, FormatCase{"%d\t", 0, 1, 1234567, "1234567"},
        FormatCase{"%d\t", -1, 0, 2147483647, "2147483647"}, FormatCase{"%d\t", -1, 0, 2147483647.9, "2147483647"},
        FormatCase{"%d\t", -1, 0, -2147483648.0, "-2147483648"}, FormatCase{"%d\t", -1, 0, 2147483648.0, "Over"},
        FormatCase{"%i\t", -1, 0, -2147483649.0, "Over"}, FormatCase{"%d\t", -1, 0, std::nan(""), "Over"},
        FormatCase{"%d\t", -1, 0, HUGE_VAL, "Over"}, FormatCase{"%5d\t", -1, 0, 42, "   42"},
        FormatCase{"%+04d\t", -1, 0, 7, "+007"}, FormatCase{"%#d\t", -1, 0, 7, "7"},
        FormatCase{"$%d\t円", -1, 1, 1500.5, "$1,500円"}, FormatCase{"%ld\t", -1, 0, 3, "3"},
        FormatCase{"%d\t", -1, 0, 10, "10"}, FormatCase{"", -1, 0, std::nan(""), "nan"},
        FormatCase{"", -1, 0, -std::nan(""), "nan"}, FormatCase{"%e\t", -1, 0, -std::nan(""), "nan"},
        FormatCase{"%G\t", -1, 0, -std::nan(""), "NAN"}));

// Formats come from users and files: anything but one floating or hexadecimal conversion is text.
INSTANTIATE_TEST_SUITE_P(UnsafeFormats, NumberFormat,
                         ::testing::Values(FormatCase{"%s\t", -1, 0, 1, "%s"}, FormatCase{"%n\t", -1, 0, 1, "%n"},
                                           FormatCase{"%d%d\t", -1, 0, 1, "1%d"},
                                           FormatCase{"%d %f\t", -1, 0, 1, "1 %f"},
                                           FormatCase{"%f %f\t", -1, 0, 1.5, "1.500000 %f"},
                                           FormatCase{"100%% %.1f\t", -1, 0, 2, "100% 2.0"},
                                           FormatCase{"%\t", -1, 0, 1, "%"}, FormatCase{"%.3\t", -1, 0, 1, "%.3"},
                                           FormatCase{"%lf\t", -1, 0, 0.25, "0.25"},
                                           FormatCase{"%*f\t", -1, 0, 1, "%*f"}));

// A NUL byte (a settings file or a book may hold one) where the conversion's letter would be ends
// no conversion: the format is text, and printf never sees a conversion cut short.
TEST(NumberFormatBounds, ANulByteIsNoConversion) {
    // The lengths are given because a string built from a bare literal would end at its first NUL.
    // The expected text is the format without its TAB, hence 5 bytes in and 4 out. In the last
    // case the literal is split after \0, since "\02" would be read as one octal escape.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("%9\0f\t", 5), std::string("%9\0f", 4)},
        {std::string("%\0\t", 3), std::string("%\0", 2)},
        {std::string("%.2\0%.1f\t", 9), std::string("%.2\0"
                                                    "2.0",
                                                    7)},
    };
    CellBook book;
    Cell* cell = book.getCell(1, 1, 1, true);
    // The third format still has a whole conversion after the NUL, so this value must appear there
    // as "2.0": text that is no conversion doesn't end the search for one.
    cell->value = 2;
    for (const auto& [format, expected] : cases) {
        cell->setFormat(format);
        EXPECT_EQ(book.formatNumber(*cell), expected);
    }
}

// 1e308 has 309 digits before the point, so the text is long even without padding. It must start
// with "100", which shows that the huge width leaves no blanks in front; grouping would not change
// these three characters, as 309 is a multiple of 3.
TEST(NumberFormatBounds, HugeWidthAndPrecisionStayBounded) {
    CellBook book;
    Cell* cell = book.getCell(1, 1, 1, true);
    cell->setFormat(std::string("%999999999.999999999f\t"));
    cell->value = 1e308;
    std::string text = book.formatNumber(*cell);
    EXPECT_LT(text.size(), 1028u);
    EXPECT_EQ(text.substr(0, 3), "100");
}

// Commas are counted leftwards from the end of a digit run, and signs, currency marks and letters
// break the run: "12ab3456" becomes "12ab3,456", with "12" not counted along. Digits after the
// point stay as they are.
TEST(GroupDigits, GroupsOnlyTheIntegerDigits) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"1234567.891", "1,234,567.891"}, {"-1234", "-1,234"},      {"123", "123"},
                 {"1234.56789", "1,234.56789"},    {"$1500", "$1,500"},      {"", ""},
                 {"1000000", "1,000,000"},         {"12ab3456", "12ab3,456"}};
    for (auto& c : cases) EXPECT_EQ(CellBook::groupDigits(c.in), c.out) << c.in;
}

// The default format has a path of its own; it must show what printf's "%f" shows, trimmed and
// grouped, for values of every magnitude.
TEST(NumberFormatDefault, ShowsWhatPrintfShows) {
    // This test has no fixture, so it saves the settings itself.
    Settings saved = settings();
    CellBook book;
    Cell* cell = book.getCell(1, 1, 1, true);
    // Picked for their edges: the largest and smallest doubles, values about half a unit of the
    // sixth decimal, carries such as 999999.9999995, and both sides of 1e15.
    std::vector<double> values = {1e308,
                                  -1e308,
                                  1.7976931348623157e308,
                                  4.9e-324,
                                  -4.9e-324,
                                  5e-7,
                                  4.9999999e-7,
                                  -5e-7,
                                  -4e-7,
                                  0.1,
                                  999999.9999995,
                                  999.5,
                                  1e15,
                                  123456789012345678.0,
                                  -0.25,
                                  1.0 / 3.0,
                                  2.0 / 3.0e10,
                                  100,
                                  1000,
                                  1e6,
                                  7,
                                  -42,
                                  999999999999999.0,
                                  -999999999999999.0,
                                  1e15 - 0.5,
                                  -123456,
                                  65536,
                                  1e14,
                                  1e16};
    // A fixed seed gives the same 2000 values on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps modulo 2^64 by definition.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Dropping 11 bits leaves 53, as many as a double holds exactly; dividing by 2^53 gives a
        // mantissa from 0 up to but not including 1.
        double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
        // Runs from -30 to 29, so values range from ones that print as zero to ones with up to 29
        // integer digits.
        int exponent = static_cast<int>((state >> 3) % 60) - 30;
        values.push_back((state & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    }
    for (double v : values) {
        // The longest text is that of -1.797e308: a sign, 309 digits, a point and 6 decimals, 317
        // characters and the NUL.
        char printed[512];
        std::snprintf(printed, sizeof printed, "%f", v);
        std::string expected = printed;
        while (expected.size() > 2 && expected.back() == '0') expected.pop_back();
        // The zeros stop at the point, so 100 goes from "100.000000" to "100." to "100" and keeps
        // its own zeros. A tiny negative such as -4e-7 keeps its sign and is expected as "-0".
        if (expected.back() == '.') expected.pop_back();
        cell->value = v;
        for (int grouping : {0, 1}) {
            settings().digitGrouping = grouping;
            // Relies on groupDigits, which the GroupDigits test checks by itself.
            std::string want = grouping ? CellBook::groupDigits(expected) : expected;
            cell->setFormat(std::string());
            EXPECT_EQ(book.formatNumber(*cell), want) << v;
            // A written "%f" that ends its printf part must be trimmed and grouped just like the
            // empty format, with the suffix added afterwards.
            cell->setFormat(std::string("%f\t kg"));
            EXPECT_EQ(book.formatNumber(*cell), want + " kg") << v;
        }
    }
    // Reached even when values mismatch, because EXPECT_EQ carries on; an ASSERT in the loop would
    // return early and leave the grouping changed for later tests.
    settings() = saved;
}
