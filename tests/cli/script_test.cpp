// Scripts of cell commands run through velmor-cli, compared with what they print.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

namespace {
// Runs small scripts of cell commands and compares the whole of what they print. Scripts that must
// succeed stand in tables of this type and go through expectOutputs, while expectFailure takes
// those that must stop at a given line. A put or fill prints a result line of its own, so the
// expected texts hold those codes between the values asked for: 0 after a number or a sound
// formula, 2 after text, negative after a formula error. Each script enters the cells it needs, so
// the cases do not depend on their order.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* expected;
};

// The output must match to the last byte, and a wrong status shows the tool's message beside the
// case name.
void expectOutputs(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        CliResult r = runScript(c.script);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.expected) << c.name;
    }
}

// The script fails at line, with a message containing what.
void expectFailure(const std::string& script, int line, const std::string& what) {
    CliResult r = runScript(script);
    EXPECT_EQ(r.status, 1) << script;
    std::string at = "line " + std::to_string(line) + ": ";
    EXPECT_NE(r.err.find(at), std::string::npos) << script << "\n" << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << script << "\n" << r.err;
}
}  // namespace

// One blank after echo separates the argument and the rest is kept, so three blanks print as two.
// A backslash followed by t stays two characters.
TEST(CliScript, SkipsBlankAndCommentLinesAndAcceptsCrLf) {
    expectOutputs({
        {"comments", "# a comment\n\n   \necho a\n#echo b\n", "a\n"},
        {"crlf", "echo a\r\necho b\r\n", "a\nb\n"},
        {"no final newline", "echo last", "last\n"},
        {"echo verbatim", "echo   two  blanks kept \n", "  two  blanks kept \n"},
        {"echo nothing", "echo\n", "\n"},
        {"echo no escapes", "echo a\\tb\n", "a\\tb\n"},
    });
}

// An apostrophe forces text and is kept in the input only: '123 is stored as 123 and shown as '123
// in the last field. A second blank after the address belongs to the text, which makes " 123" text
// too.
TEST(CliScript, PutEntersTextAsTypingDoes) {
    expectOutputs({
        {"text", "put A1 abc\nget A1\n", "2\nabc\n"},
        {"number", "put A1 123\nget A1\n", "0\n123\n"},
        {"lower-case address", "put b3 x\nget B3\n", "2\nx\n"},
        {"page prefix", "put 2!C4 on two\nget 2!C4\nget C4\n", "2\non two\n\n"},
        {"text verbatim after one blank", "put A1  lead and trail \nshow A1\n",
         "2\n2\t0\t0\t lead and trail \t lead and trail \n"},
        {"empty text empties", "put A1 abc\nput A1\nshow A1\n", "2\n2\n0\t0\t0\t\t\n"},
        {"apostrophe", "put A1 '123\nshow A1\n", "2\n2\t0\t0\t123\t'123\n"},
        {"leading blank is text", "put A1  123\nshow A1\n", "2\n2\t0\t0\t 123\t 123\n"},
        {"japanese", "put A1 日本語ｶﾀｶﾅ\nget A1\n", "2\n日本語ｶﾀｶﾅ\n"},
        {"absent cell", "get Z99\nshow Z99\n", "\n0\t0\t0\t\t\n"},
    });
}

// A fill prints one code however many cells it enters. With empty text it prints 0, and the dump
// that follows prints nothing.
TEST(CliScript, FillEntersOneTextIntoARange) {
    expectOutputs({
        {"box", "fill A1:B2 x\ndump\n", "2\nx\tx\nx\tx\n"},
        {"corners in any order", "fill B2:A1 y\ndump\n", "2\ny\ty\ny\ty\n"},
        {"single cell", "fill C3 z\nget C3\n", "2\nz\n"},
        {"only the first page", "fill 2!A1:3!A1 p\nget 2!A1\nget 3!A1\n", "2\np\n\n"},
        {"empty text creates nothing", "fill A1:C3\ndump\n", "0\n"},
    });
}

// The box starts at A1 and reaches the last used row and column. B1 and A3 together give three
// rows of two columns, so each line has one tab, even the empty second row.
TEST(CliScript, DumpPrintsTheUsedBoxOfAPage) {
    expectOutputs({
        {"empty page", "dump\ndump 3\n", ""},
        {"same number of tabs", "put B1 b\nput A3 a\ndump\n", "2\n2\n\tb\n\t\na\t\n"},
        {"other page", "put 2!B2 x\nput A1 y\ndump 2\n", "2\n2\n\t\n\tx\n"},
        {"attributes alone do not widen", "put A1 v\nset D9 color 255\ndump\n", "2\nv\n"},
    });
}

// In a cell format the typed \t parts the number pattern from the suffix, and attrs shows it added
// when the script leaves it out. Grouping still applies to the formatted number, so 1500 shows as
// $1,500円.
TEST(CliScript, SetChangesDisplayAttributes) {
    expectOutputs({
        {"format with suffix", "put A1 1500\nset A1 format $%.0f\\t円\nget A1\n", "0\n$1,500円\n"},
        {"format of a text keeps its display", "put A1 abc\nset A1 format %.2f\\tx\nget A1\n", "2\nabc\n"},
        {"format on a range", "put A1 1\nput A2 2\nset A1:A2 format %.1f\\t\ndump\n", "0\n0\n1.0\n2.0\n"},
        {"format without a suffix", "put A1 1234.5\nset A1 format %.2f\nget A1\nattrs A1\n",
         "0\n1,234.50\nfont 12 ＭＳ Ｐゴシック\tcolor -1\tbgcolor -1\talign -1\tthousands -1\tformat %.2f\\t\tlines "
         "0x0 0x0 0x0\n"},
        {"prefix without a suffix", "put A1 7\nset A1 format $%.0f\nget A1\n", "0\n$7\n"},
        {"attributes accepted",
         "set A1 thousands 1\nset A1 thousands off\nset A1 align centre\nset A1 align 1\nset A1 color 0xFF\n"
         "set A1 bgcolor 16777215\nset A1 color -1\necho ok\n",
         "ok\n"},
    });
    expectFailure("set A1 size 3\n", 1, "unknown attribute");
    // Colours run up to 0xFFFFFF, the 16777215 accepted above, so 0x1000000 is the first one too
    // large. -1 is accepted as well.
    expectFailure("set A1 color 0x1000000\n", 1, "colour");
    expectFailure("set A1 color red\n", 1, "colour");
    expectFailure("set A1 align 3\n", 1, "alignment");
    expectFailure("set A1 thousands 2\n", 1, "digit grouping");
    // The echo in front checks that the script's own line number is reported, and not a fixed 1.
    expectFailure("echo x\nset A1 color\n", 2, "missing argument");
}

// Unlike the format of a cell, numberFormat does not split at \t: the two characters are printed
// after the number, as in "2.0 kg\t".
TEST(CliScript, SettingChangesTheGeneralSettings) {
    expectOutputs({
        {"number format", "setting numberFormat %.3f\nput A1 2\nget A1\n", "0\n2.000\n"},
        {"number format verbatim", "setting numberFormat %.1f kg\\t\nput A1 2\nget A1\n", "0\n2.0 kg\\t\n"},
        {"accepted",
         "setting digitGrouping 0\nsetting alignment 2\nsetting autoColumnWidth 1\nsetting autoRowHeight off\n"
         "setting zoom 130\necho ok\n",
         "ok\n"},
    });
    // These values lie close to accepted ones: zoom takes 130 but not 120, and digitGrouping takes
    // 0 but not 2.
    expectFailure("setting zoom 120\n", 1, "zoom");
    expectFailure("setting digitGrouping 2\n", 1, "digitGrouping");
    expectFailure("setting alignment -1\n", 1, "alignment");
    expectFailure("setting colour 1\n", 1, "unknown setting");
}

// The number field has 17 significant digits, enough to tell any two doubles apart, so 0.1 appears
// as 0.10000000000000001 there and as 0.1 in the text fields.
TEST(CliScript, ShowPrintsTheCellRecord) {
    expectOutputs({
        {"number", "put A1 0.1\nshow A1\n", "0\n1\t0.10000000000000001\t0\t0.1\t0.1\n"},
        {"text", "put A1 abc\nshow A1\n", "2\n2\t0\t0\tabc\tabc\n"},
    });
}

TEST(CliScript, RecalcEvaluatesEveryCell) {
    expectOutputs({{"recalc", "put A1 5\nrecalc\nget A1\n", "0\n5\n"}});
    expectFailure("recalc now\n", 1, "too many arguments");
}

// What the earlier lines printed stays: "one" and the 2 for A1. The echo after the bad line must
// not run.
TEST(CliScript, StopsAtTheFirstFailingLineAndNamesIt) {
    CliResult r = runScript("echo one\nput A1 ok\nfrobnicate A1\necho never\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "one\n2\n");
    EXPECT_NE(r.err.find("line 3: unknown command \"frobnicate\""), std::string::npos) << r.err;

    expectFailure("put\n", 1, "missing argument");
    expectFailure("put A0 x\n", 1, "\"A0\" is not a cell address");
    expectFailure("put A1x y\n", 1, "\"A1x\" is not a cell address");
    expectFailure("get A1 B1\n", 1, "too many arguments");
    expectFailure("fill A1:B x\n", 1, "not a range");
    expectFailure("dump 11\n", 1, "the page");
    expectFailure("\n# comment\nget\n", 3, "missing argument");
}

TEST(CliScript, RefusesCharactersTheCodePageCannotHold) {
    CliResult r = runScript("put A1 ok\nput A2 snow ☃ man\nput A3 never\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2\n");
    EXPECT_NE(r.err.find("line 2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("☃"), std::string::npos) << r.err;
    expectFailure("set A1 format %.1f\\t😀\n", 1, "😀");
    // echo prints without storing anything, so any text passes.
    EXPECT_EQ(runScript("echo ☃\n").out, "☃\n");
}

// A2 follows A1 without a recalc, from 2*3 = 6 to 5*3 = 15. The cycle is reported as -7 by the put
// that closes it, since A1 alone could still refer to an empty A2.
TEST(CliScript, FormulasAreCompiledAndRecalculated) {
    expectOutputs({
        {"dependents follow", "put A1 2\nput A2 =A1*3\nget A2\nput A1 5\nget A2\n", "0\n0\n6\n0\n15\n"},
        {"normalised input", "put A1 = a2 + 1\nshow A1\n", "0\n1\t1\t0\t1\t=A2+1\n"},
        {"range", "fill A1:A3 4\nput B1 =Sum(A1:A3)\nget B1\n", "0\n0\n12\n"},
        {"other page", "put 2!A1 7\nput A1 =2!A1+1\nget A1\n", "0\n0\n8\n"},
        {"cycle", "put A1 =A2\nput A2 =A1\nshow A2\n", "0\n-7\n0\t0\t-7\t\t=A1\n"},
        {"recalc reads earlier values", "put A1 1\nput B1 =A1\nrecalc\nget B1\n", "0\n0\n1\n"},
    });
}

// put prints the error code and a position counted from 0 in the normalised text. "= 1 +" becomes
// "=1+", whose end is position 3, the same as when it is typed without blanks. For an unknown
// function the position is that of its name.
TEST(CliScript, CompileErrorsComeWithTheirPosition) {
    expectOutputs({
        {"operand missing", "put A1 =1+\nshow A1\n", "-1 3\n-1\t0\t0\tｴﾗ-\t=1+\n"},
        {"unknown function", "put A1 =Foo(1)\n", "-6 1\n"},
        {"missing parenthesis", "put A1 =(1\n", "-5 3\n"},
        {"range function without a range", "put A1 =Sum(1)\n", "-9 1\n"},
        {"position in the normalised text", "put A1 = 1 +\n", "-1 3\n"},
    });
}

TEST(CliScript, ThePlugInLibraryIsLoadedAtStart) {
    expectOutputs({{"plug-in call", "put A1 =@hypot(3,4)\nget A1\n", "0\n5\n"}});
}
