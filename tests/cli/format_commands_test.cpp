// The ruled-line, font and attribute commands of velmor-cli.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

namespace {
// What attrs prints before the line fields for a cell without attributes of its own; -1 marks a
// value that is not set. It ends in a tab so that the "lines" field can be appended.
const char* const kPlain = "font 12 ＭＳ Ｐゴシック\tcolor -1\tbgcolor -1\talign -1\tthousands -1\tformat \t";
}  // namespace

TEST(CliFormat, LinesDrawTheOutlineOnTheNeighbourCells) {
    // The outline of B2:C3: top lines on B2, C2 and the row below, left lines on B2, B3 and the
    // column to the right; D4 exists without a line, E5 was never touched.
    CliResult r = runScript(
        "lines B2:C3 draw outline 3 double 0xFF\n"
        "attrs B2\nattrs C2\nattrs B3\nattrs C3\nattrs B4\nattrs C4\nattrs D2\nattrs D3\nattrs D4\nattrs E5\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string p = kPlain;
    EXPECT_EQ(r.out, p + "lines 0x5533 0xFF 0xFF\n" + p + "lines 0x503 0xFF 0x0\n" + p + "lines 0x5030 0x0 0xFF\n" + p +
                         "lines 0x0 0x0 0x0\n" + p + "lines 0x503 0xFF 0x0\n" + p + "lines 0x503 0xFF 0x0\n" + p +
                         "lines 0x5030 0x0 0xFF\n" + p + "lines 0x5030 0x0 0xFF\n" + p + "lines 0x0 0x0 0x0\n" +
                         "absent\n");
}

TEST(CliFormat, LinesAndFontCases) {
    // After the erase, 0x2204 has lost only the left thickness; both styles and colours stay.
    // Inner lines of A1:B2 meet at B2, which gets top and left at thickness 1. Z1 has no neighbour
    // to hold its right edge, so no line is stored, though the cell now exists.
    const Printed cases[] = {
        {"erase creates nothing", "lines A1:C3 erase all 5\nattrs B2\n", "absent\n"},
        {"erase keeps style and colour", "lines A1 draw left,top 4 dotted 0x10\nlines A1 erase left\nattrs A1\n",
         "lines 0x2204 0x10 0x10\n"},
        {"inner lines", "lines A1:B2 draw inner\nattrs B2\n", "lines 0x11 0x0 0x0\n"},
        {"right edge on the last column", "lines Z1 draw right\nattrs Z1\n", "lines 0x0 0x0 0x0\n"},
        {"font", "font A1:A2 20 ＭＳ 明朝\nattrs A2\n", "font 20 ＭＳ 明朝"},
    };
    for (const Printed& c : cases) {
        CliResult r = runScript(c.script);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST(CliFormat, MalformedLinesAreRefused) {
    for (const char* script :
         {"lines A1 paint top\n", "lines A1 draw middle\n", "lines A1 draw top 16\n", "lines A1 draw top 1 wavy\n",
          "lines A1 draw top 1 solid 0x1000000\n", "lines A1 draw\n"}) {
        CliResult r = runScript(script);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_FALSE(r.err.empty()) << script;
    }
}
