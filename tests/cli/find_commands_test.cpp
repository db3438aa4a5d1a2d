// Scripts of find, replace and sum run through velmor-cli; only what is printed after the line
// "echo --" is compared.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

namespace {

// The second put to A1 replaces the first. B3 shows 19 * 2 = 38 and B1 shows 19 + 38 = 57; neither
// number stands in an input, which lets the cases tell a search of inputs from one of shown texts.
// The puts print too, so each case adds "echo --" to mark where its own output begins.
const char* const kBook =
    "put A1 品目\nput B1 =Sum(B2:B3)\nput B2 19\nput B3 =B2*2\nput C2 sum of b\nput A1 品目一覧\n"
    "put 2!D5 Sum\nput 3!A1 sum\n";
}  // namespace

TEST(CliFind, AddressesInPageRowColumnOrder) {
    const std::string book = kBook;
    // The strings behind the c_str() pointers are temporaries that live until the end of this
    // whole call. Moving the list into a variable of its own would leave the pointers dangling.
    expectPrinted({
        {"whole book, inputs, case folded", (book + "echo --\nfind sum\n").c_str(), "B1\nC2\n2!D5\n3!A1\n"},
        {"case kept", (book + "echo --\nfind Sum --case\n").c_str(), "B1\n2!D5\n"},
        {"whole cell", (book + "echo --\nfind SUM --whole\n").c_str(), "2!D5\n3!A1\n"},
        {"shown texts", (book + "echo --\nfind 57 --display\n").c_str(), "B1\n"},
        {"shown texts of a whole cell", (book + "echo --\nfind 38 --display --whole\n").c_str(), "B3\n"},
        {"inputs hold no results", (book + "echo --\nfind 57\n").c_str(), ""},
        {"a range on two pages", (book + "echo --\nfind sum A1:2!D5\n").c_str(), "B1\nC2\n2!D5\n"},
        {"a page", (book + "echo --\nfind sum page 3\n").c_str(), "3!A1\n"},
        {"page 1 when none is given", (book + "echo --\nfind sum page --case\n").c_str(), "C2\n"},
        {"double-byte text", (book + "echo --\nfind 一覧\n").c_str(), "A1\n"},
        {"a quoted text with a blank", (book + "echo --\nfind \"of b\"\n").c_str(), "C2\n"},
    });
}

// The count is of changed cells, not of matches: =A1+A1 holds two and counts once. Both formulas
// then read B1, giving 3 * 10 = 30 and 3 + 3 = 6. A cell whose new text would be no valid formula,
// like =B1*B1 with "B1 +" put in, keeps its input and is listed as refused.
TEST(CliFind, ReplacePrintsTheCountAndTheRefusedCells) {
    expectPrinted({
        {"a formula reads the new cells",
         "put A1 2\nput B1 3\nput C1 =A1*10\nput C2 =A1+A1\necho --\nreplace A1 B1 C1:C2\nget C1\nget C2\n",
         "2\n30\n6\n"},
        {"refused formulas stay",
         "put A1 =B1+1\nput A2 =B1*B1\nput A3 B1 text\necho --\nreplace B1 \"B1 +\" book\nclip-copy A1:A3 formulas\n",
         "2\nrefused A2\n=B1++1\\n=B1*B1\\nB1 + text\n"},
        {"one undo step", "put A1 ab\nput A2 ab\necho --\nreplace a x\nundo\nclip-copy A1:A2 formulas\n",
         "2\nab\\nab\n"},
        {"case and whole cell",
         "put A1 Ab\nput A2 ab\nput A3 abc\necho --\nreplace ab X --case --whole\nclip-copy A1:A3 formulas\n",
         "1\nAb\\nX\\nabc\n"},
        {"nothing found", "put A1 x\necho --\nreplace y z\n", "0\n"},
    });
}

// Texts are skipped: 1 + 2 + 3.5 = 6.5 over three numbers. With no numbers the average is left
// out, as there is nothing to divide by.
TEST(CliFind, SumOfARange) {
    expectPrinted({
        {"numbers on two pages", "put A1 1\nput A2 =A1+1\nput A3 x\nput 2!A1 3.5\necho --\nsum A1:2!A3\n",
         "合計: 6.5  平均: 2.16666666666667  データの個数: 3\n"},
        {"no numbers", "put A1 x\necho --\nsum A1:B2\n", "合計: 0  データの個数: 0\n"},
    });
}

TEST(CliFind, MalformedLinesAreRefused) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"find\n", "missing text"},        {"find \"\"\n", "empty"},
        {"find \"abc\n", "closing quote"}, {"find a --frobnicate\n", "unknown option"},
        {"replace a\n", "missing text"},   {"replace a b --display\n", "unknown option"},
        {"find a A1 book\n", "one range"}, {"find a page 99\n", "page"},
    };
    // A line refused by its command ends with status 1, the status of a failing script. Each
    // message is matched by a few words only, so its wording may change around them.
    for (const Case& c : cases) {
        CliResult r = runScript(c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
    }
}
