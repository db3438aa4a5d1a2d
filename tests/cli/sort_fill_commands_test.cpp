// The sort and fill commands of velmor-cli: what a script sees of sorted and filled ranges, their
// undo, and the lines they refuse.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

// Sorts and fills ranges from scripts and reads the result back as formulas, so that moved
// references can be checked as well as values. Each script first enters its cells and then echoes
// "--"; the expected text holds only what is printed after that mark. clip-copy prints a range on
// one line, with tabs and line ends written as \t and \n. Undo and redo are checked through the
// same printed ranges. Lines that must be refused are run separately and judged by status and
// message.
TEST(CliSortFill, Sort) {
    // In the running total, C1 to C3 are 1*10 = 10, 10+2*10 = 30 and 30+3 = 33. After the sort a,
    // b and c carry 30, 33 and 10 with them, so the references inside the range are rewritten
    // while E1 outside it stays.
    expectPrinted({
        {"ascending", "put A1 3\nput A2 1\nput A3 2\necho --\nsort A1:A3 A+\nclip-copy A1:A3 formulas\n",
         "1\\n2\\n3\n"},
        {"descending with a second key",
         "put A1 1\nput B1 x\nput A2 2\nput B2 y\nput A3 1\nput B3 a\necho --\nsort A1:B3 A-,B+\n"
         "clip-copy A1:B3 formulas\n",
         "2\\ty\\n1\\ta\\n1\\tx\n"},
        {"heading stays",
         "put A1 名前\nput A2 b\nput A3 a\necho --\nsort A1:A3 A+ --heading\nclip-copy A1:A3 formulas\n",
         "名前\\na\\nb\n"},
        {"columns by a row",
         "put A1 2\nput B1 1\nput A2 =A1+1\necho --\nsort A1:B2 1+ --columns\n"
         "clip-copy A1:B2 formulas\nget B2\n",
         "1\\t2\\n\\t=B1+1\n3\n"},
        // Formulas reading across the sorted rows: a running total and a rate outside the range
        // calculate what they did for each row; G1, outside, keeps reading C3, which is c's now.
        {"formulas across the sorted rows",
         "put E1 10\nput A1 c\nput B1 1\nput C1 =B1*$E$1\nput A2 a\nput B2 2\nput C2 =C1+B2*E1\n"
         "put A3 b\nput B3 3\nput C3 =C2+B3\nput G1 =C3\necho --\nsort A1:C3 A+\nclip-copy A1:C3 formulas\n"
         "get C1\nget C2\nget C3\nget G1\n",
         "a\\t2\\t=C3+B1*E1\\nb\\t3\\t=C1+B2\\nc\\t1\\t=B3*$E$1\n30\n33\n10\n10\n"},
        {"columns with a heading column, descending",
         "put A1 名前\nput B1 1\nput C1 3\nput D1 2\necho --\nsort A1:D1 1- --columns --heading\n"
         "clip-copy A1:D1 formulas\n",
         "名前\\t3\\t2\\t1\n"},
        {"several pages each by its own values",
         "put A1 2\nput A2 1\nput 2!A1 9\nput 2!A2 8\nput 2!A3 7\necho --\nsort A1:2!A3 A+\n"
         "clip-copy A1:A3 formulas\nclip-copy 2!A1:A3 formulas\n",
         "1\\n2\\n\n7\\n8\\n9\n"},
        {"undo puts the rows back",
         "put A1 2\nput A2 1\nput B2 =A2*3\necho --\nsort A1:B2 A+\nundo\nclip-copy A1:B2 formulas\nredo\n"
         "clip-copy A1:B2 formulas\n",
         "2\\t\\n1\\t=A2*3\n1\\t=A1*3\\n2\\t\n"},
    });
}

// References move with the fill unless fixed by $, so A2 becomes =B2*2 = 12. A series takes its
// step from the first two cells, 10-5 = 5, or from the arguments: 0.5 up to 2.5 fills four of the
// five cells and leaves E1 empty. Across pages the page number moves in the same way: 2!A1 becomes
// 4!A1 on page 3, while B1 without a page stays. Page 5 lies beyond the last page given and
// remains empty.
TEST(CliSortFill, Fill) {
    expectPrinted({
        {"down", "put A1 =B1*2\nput B1 5\nput B2 6\necho --\nfill-down A1:A3\nclip-copy A1:A3 formulas\nget A2\n",
         "=B1*2\\n=B2*2\\n=B3*2\n12\n"},
        {"right", "put A1 =A2+$A$2\nput A2 1\necho --\nfill-right A1:C1\nclip-copy A1:C1 formulas\n",
         "=A2+$A$2\\t=B2+$A$2\\t=C2+$A$2\n"},
        {"series by the first two", "put A1 5\nput A2 10\necho --\nfill-series A1:A5\nclip-copy A1:A5 formulas\n",
         "5\\n10\\n15\\n20\\n25\n"},
        {"series by a step to a stop", "put A1 1\necho --\nfill-series A1:E1 0.5 2.5\nclip-copy A1:E1 formulas\n",
         "1\\t1.5\\t2\\t2.5\\t\n"},
        // Fills across pages: a page laid out once is the template of the next ones.
        {"pages",
         "put A1 =2!A1+B1\nput B1 1\necho --\nfill-pages A1:B1 2 4\nclip-copy 3!A1:B1 formulas\n"
         "clip-copy 4!A1:B1 formulas\nclip-copy 5!A1:B1 formulas\n",
         "=4!A1+B1\\t1\n=5!A1+B1\\t1\n\\t\n"},
        {"one undo each",
         "put A1 x\necho --\nfill-down A1:A4\nfill-pages A1:A4 2 3\nundo\nclip-copy 2!A1:A4 formulas\n"
         "undo\nclip-copy A1:A4 formulas\n",
         "\\n\\n\\n\nx\\n\\n\\n\n"},
    });
}

// The limits are met from just outside: row 4 for a range of three rows, and four keys where three
// are allowed, although two of them are repeats. Filling pages 1 to 1 from A1 is refused because
// it would leave only the source page.
TEST(CliSortFill, RefusedLines) {
    struct Refused {
        const char* script;
        const char* message;
    } cases[] = {
        {"sort A1:B3 C+\n", "a key column lies outside A1:B3"},
        {"sort A1:B3 A+,B-,A+,B-\n", "at most 3 keys"},
        {"sort A1:B3 A+ --reverse\n", "--reverse"},
        {"sort A1:B3 4+ --columns\n", "a key row lies outside A1:B3"},
        {"sort A1:B3\n", "line 1: "},
        {"fill-down A1:C1\n", "two rows or more"},
        {"fill-right A1:A3\n", "two columns or more"},
        {"fill-series A1:A3 x\n", "the step must be a number"},
        {"fill-pages A1 1 99\n", "the last page must be a whole number"},
        {"fill-pages A1 1 1\n", "hold no page but the range's own"},
    };
    for (const Refused& r : cases) {
        CliResult result = runScript(r.script);
        EXPECT_EQ(result.status, 1) << r.script;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << r.script << result.err;
    }
}
