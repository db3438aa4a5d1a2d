// Errors, cycles, fixed pages, number displays and text round trips, as a user of velmor-cli
// meets them. Only what a script prints after its line "echo --" is compared.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

namespace {

struct Printed {
    const char* what;
    // A std::string rather than a literal, because some scripts have a scratch folder's path
    // joined into them.
    std::string script;
    const char* expected;
};

void expectPrinted(const std::vector<Printed>& cases) {
    for (const Printed& c : cases) {
        CliResult r = runScript(c.script);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        // The marker is three characters long, hence the + 3. Without one, the compared text
        // becomes a notice followed by the whole output, so the failure shows what was printed.
        size_t marker = r.out.find("--\n");
        EXPECT_EQ(marker == std::string::npos ? "no marker in: " + r.out : r.out.substr(marker + 3), c.expected)
            << c.what;
    }
}

}  // namespace

// An error passes on to the cells that read it and leaves them again without their formulas being
// retyped. With B1 at 0, A1 fails and so do C1 and D1; putting 4 in B1 gives A1 0.25, C1 1.25 and
// D1 0.25. The second case makes sure that an old text result, "abcdef", does not linger in the
// reader.
TEST(CliCalculation, AFailingFormulaFailsItsReadersUntilTheCauseGoesAway) {
    expectPrinted({
        {"references, ranges and functions",
         "put B1 0\nput A1 =1/B1\nput C1 =A1+1\nput D1 =Sum(A1:A2)\nput E1 =Abs(A1)\necho --\n"
         "show A1\nget C1\nget D1\nget E1\nput B1 4\nget A1\nget C1\nget D1\nget E1\n",
         "-4\t0\t0\tｴﾗ-0除算\t=1/B1\nｴﾗ-0除算\nｴﾗ-0除算\nｴﾗ-0除算\n0\n0.25\n1.25\n0.25\n0\n"},
        {"a last result that was text",
         "put A1 =\"abcdef\"\nput B1 =A1\nput A1 =If(1/C1,\"x\",\"y\")\necho --\nget B1\n", "ｴﾗ-0除算\n"},
        {"a compile error", "put A1 5\nput B1 =A1+1\nput A1 =(1\necho --\nget B1\nput A1 6\nget B1\n",
         "ｴﾗ-構文\n0\n7\n"},
    });
}

// The 0 before each result is printed by the put line. Count gives 2 because it counts A1 although
// A1 fails, while Sum and Avg over the same range take over its error.
TEST(CliCalculation, CountCountsAFailingCellWhileTheSumsFail) {
    expectPrinted({
        {"count, sum and average",
         "put A1 =1/0\nput A2 5\necho --\nput A3 =Count(A1:A2)\nget A3\n"
         "put A4 =Sum(A1:A2)\nget A4\nput A5 =Avg(A1:A2)\nget A5\n",
         "0\n2\n0\nｴﾗ-0除算\n0\nｴﾗ-0除算\n"},
    });
}

// Lengths count Shift JIS bytes, two for each of these characters. Right$ with 3 covers う and half
// of い, so only う is returned. Mid$ from byte 2 for 4 bytes covers half of あ, all of い and half of
// う, which leaves い.
TEST(CliCalculation, SubstringsLeaveOutACharacterTheyWouldSplit) {
    expectPrinted({
        {"right, left and mid",
         "put A1 あいう\necho --\nput B1 =Right$(A1,3)\nget B1\nput B2 =Left$(A1,3)\nget B2\n"
         "put B3 =Mid$(A1,2,4)\nget B3\n",
         "0\nう\n0\nあ\n0\nい\n"},
    });
}

TEST(CliCalculation, AConstantErrorInsideAReadRangeStaysThroughSaveAndOpen) {
    ScratchFolder folder;
    const std::string book = folder.file("errors.vlb");
    expectPrinted({
        {"typed", "put A5 =Sum(A1:A3)\nput A2 7\nput A2 =1/0\necho --\nget A2\nget A5\n", "ｴﾗ-0除算\nｴﾗ-0除算\n"},
        {"read again",
         "put A5 =Sum(A1:A3)\nput A2 =1/0\nput 2!A1 =1/0\nput 2!A2 =Sum(A1:A3)\nsave " + book + "\nopen " + book +
             "\necho --\nget A2\nget A5\nget 2!A1\nget 2!A2\n",
         "ｴﾗ-0除算\nｴﾗ-0除算\nｴﾗ-0除算\nｴﾗ-0除算\n"},
    });
}

// A cycle is reported by put as -7, yet the cell still gets a value: B2 starts empty and becomes
// 0+1=1, and entering the formula again adds to that, giving 2. With two cells, E1 becomes 1+1=2
// and D1 then 2+1=3, where it stops.
TEST(CliCalculation, CyclesAreCyclesWithOneOrder) {
    expectPrinted({
        {"its own cell", "echo --\nput B2 =B2+1\nshow B2\nput B2 =B2+1\nshow B2\n",
         "-7\n1\t1\t-7\t1\t=B2+1\n-7\n1\t2\t-7\t2\t=B2+1\n"},
        {"its own cell through a range", "echo --\nput B2 =Sum(B1:B3)+1\nget B2\n", "-7\n1\n"},
    });
    // Whatever the thread managed between the two inputs.
    for (int run = 0; run < 20; ++run)
        expectPrinted({{"two cells", "put D1 =E1+1\nput E1 =D1+1\necho --\nget D1\nget E1\n", "3\n2\n"}});
}

// A $ before the page keeps it through pasting and inserting, while column and row still move:
// =$1!B1 pasted one row down reads $1!B2. Pasted on to page 2, it still gives the 5 of page 1, not
// the 9 in 2!B2.
TEST(CliCalculation, FixedPagesStayFixed) {
    expectPrinted({
        {"a range pasted to other pages",
         "put 2!A1 1\nput 2!B2 2\nput A1 =Sum($2!A1:B2)\necho --\ncopy A1\npaste 3!A1\npaste 10!A1\n"
         "clip-copy 3!A1 formulas\nclip-copy 10!A1 formulas\nget 3!A1\nget 10!A1\n",
         "=Sum($2!A1:B2)\n=Sum($2!A1:B2)\n3\n3\n"},
        {"pages inserted", "put 5!A1 =Sum($2!A1:B2)\necho --\ninsert-pages 3 3\nclip-copy 6!A1 formulas\n",
         "=Sum($2!A1:B2)\n"},
        {"the formula's own page",
         "put B2 5\nput 2!B2 9\nput A1 =$1!B1\necho --\ncopy A1\npaste A2\n"
         "clip-copy A2 formulas\ncopy A2\npaste 2!A2\nclip-copy 2!A2 formulas\nget 2!A2\n",
         "=$1!B2\n=$1!B2\n5\n"},
    });
}

// %d drops the fraction, so -2.9 shows as -2, and 3000000000 shows Over because it exceeds
// 2147483647. The bit operators give signed 32-bit results, so 0xffffffff|0 is -1.
TEST(CliCalculation, NumberDisplaysAndBitOperators) {
    expectPrinted({
        {"hexadecimal is never grouped",
         "setting digitGrouping 1\nput A1 4096\nset A1 format 0x%X\\t\necho --\nget A1\n", "0x1000\n"},
        {"%d and %i",
         "put A1 -2.9\nset A1 format %d\\t\nput A2 3000000000\nset A2 format %i\\t\nput A3 1234567\n"
         "set A3 format %d\\t\nset A3 thousands 1\necho --\nget A1\nget A2\nget A3\n",
         "-2\nOver\n1,234,567\n"},
        {"32-bit words", "echo --\nput A1 =0xffffffff&1\nput A2 =0xffffffff|0\nget A1\nget A2\n", "0\n0\n1\n-1\n"},
    });
}

// A1 holds the very line that starts page 2 in the text format. Read back as a marker, it would
// vanish from page 1 and carry A2 off to page 2.
TEST(CliCalculation, ATextLookingLikeAPageMarkerComesBack) {
    ScratchFolder folder;
    const std::string text = folder.file("book.txt");
    expectPrinted({
        {"round trip",
         "put A1 ###page###2\nput A2 after\nput 2!A1 two\nsave " + text + "\nopen " + text +
             "\necho --\ndump\ndump 2\n",
         "###page###2\nafter\ntwo\n"},
    });
}
