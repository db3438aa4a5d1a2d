// Scripts of the editing commands run through velmor-cli. The entered texts are read back with
// clip-copy formulas, which prints them whatever their values; what the setting-up lines print is
// left out by comparing only the output after the line "echo --".
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/cli_runner.h"

// Relative parts of an address move by the distance between source and target, and parts after a $
// stay. From A1 to B3 is one column and two rows, so B1 becomes C3 and $D2 becomes $D4; a move to
// the next page also turns 3!C$3 into 4!D$3. After a cut, B1 still reads =A1 instead of following
// the moved cell, and pasting with nothing copied empties the target.
TEST(CliEditing, CopyCutAndPaste) {
    expectPrinted({
        {"moved addresses", "put A1 =B1+$C$1+$D2\necho --\ncopy A1\npaste B3\nclip-copy B3 formulas\n",
         "=C3+$C$1+$D4\n"},
        {"tiled", "put A1 a\nput A2 b\necho --\ncopy A1:A2\npaste C1:C5 formulas\nclip-copy C1:C5 formulas\n",
         "a\\nb\\na\\nb\\na\n"},
        {"values", "put A1 12.5\necho --\ncopy A1\npaste B1 values\nclip-copy B1 formulas\n", "12.5\n"},
        {"cut", "put A1 x\nput B1 =A1\necho --\ncut A1\npaste A2\nclip-copy A1:B2 formulas\n", "\\t=A1\\nx\\t\n"},
        {"attributes", "put A1 x\nset A1 color 0x123456\necho --\ncopy A1\npaste C3 attributes\nclip-copy C3 values\n",
         "x\n"},
        {"to another page", "put A5 =A1+3!C$3\necho --\ncopy A5\npaste 2!B7\nclip-copy 2!B7 formulas\n", "=B3+4!D$3\n"},
        {"nothing copied", "put B2 x\necho --\npaste B2\nclip-copy B2 formulas\n", "\n"},
    });
}

// A question is printed only where cells would be lost, and it counts as confirmed unless the line
// ends in cancel. Two inserted rows would move A2999 to row 3001, past the end of the sheet, so
// that case asks. Deleting rows 3 and 4 turns A6 into A4, while a reference to the deleted A4
// stays as it is. Bounds may come in either order, as in "4 3".
TEST(CliEditing, RowsColumnsAndPagesWithTheirConfirmations) {
    expectPrinted({
        {"insert rows, nothing pushed out",
         "put A5 7\nput B1 =A5+A2\necho --\ninsert-rows 3 3\nclip-copy A6:B6 formulas\nclip-copy B1 formulas\n",
         "7\\t\n=A6+A2\n"},
        {"insert rows cancelled", "put A2999 x\necho --\ninsert-rows 3 4 cancel\nclip-copy A2999 formulas\n",
         "はみ出る行を削除します\nx\n"},
        {"insert rows confirmed", "put A2999 x\necho --\ninsert-rows 3 4\nclip-copy A2999:A3000 formulas\n",
         "はみ出る行を削除します\n\\n\n"},
        {"delete rows", "put B1 =A6+A4\nput A3 x\necho --\ndelete-rows 3 4\nclip-copy B1 formulas\n",
         "行を削除します\n=A4+A4\n"},
        {"delete rows cancelled", "put A3 x\necho --\ndelete-rows 4 3 cancel\nclip-copy A3 formulas\n",
         "行を削除します\nx\n"},
        {"delete rows without cells asks nothing", "put A1 =A9\necho --\ndelete-rows 3 4\nclip-copy A1 formulas\n",
         "=A7\n"},
        {"insert columns", "put A1 =B1+$B1\necho --\ninsert-cols B C\nclip-copy A1 formulas\n", "=D1+$B1\n"},
        {"delete columns",
         "put A1 =E1\nput B1 x\necho --\ndelete-cols B C cancel\ndelete-cols B C\nclip-copy A1 formulas\n",
         "列を削除します\n列を削除します\n=C1\n"},
        {"insert pages", "put A1 =3!A1+$3!A1\necho --\ninsert-pages 2 3\nclip-copy A1 formulas\n", "=5!A1+$3!A1\n"},
        {"delete pages",
         "put A1 =4!A1\nput 2!A1 x\necho --\ndelete-pages 2 3\nclip-copy A1 formulas\nclip-copy 2!A1 formulas\n",
         "頁を削除します\n=2!A1\n\n"},
    });
}

TEST(CliEditing, RowHeightsAndColumnWidthsMoveWithTheirCellsOnEveryPage) {
    // A book whose row 5 is tall on pages 1 and 2, each row with a cell, and whose column C of
    // page 2 is wide; the lines of sizes as the book writes them, after each change.
    ScratchFolder folder;
    const std::string book = folder.file("sizes.vlb");
    // Yw_ lines hold row, page and height, Xw_ lines column, page and width.
    folder.write("sizes.vlb",
                 "- VELMOR SaveVersion \t370 -\nYw_\t5\t1\t60\nYw_\t5\t2\t40\nXw_\t3\t2\t111\n"
                 "\nAdr\t1\t5\t1\nSik\tone\n\nAdr\t1\t5\t2\nSik\ttwo\n\nAdr\t3\t1\t2\nSik\twide\nEND\n");
    // Opens the original book, runs the steps, saves under another name and gathers the size lines
    // in file order. As sizes.vlb is never written over, each case starts from the same sizes.
    auto sizesAfter = [&](const std::string& steps) {
        CliResult r = runScript("open " + book + "\n" + steps + "save " + folder.file("out.vlb") + "\n");
        EXPECT_EQ(r.status, 0) << steps << r.err;
        std::istringstream lines(folder.read("out.vlb"));
        std::string line, sizes;
        // The line for column 0 of page 0 is passed over, since it belongs to no single column.
        while (std::getline(lines, line))
            if (line.rfind("Yw_", 0) == 0 || (line.rfind("Xw_", 0) == 0 && line != "Xw_\t0\t0\t50"))
                sizes += line + " ";
        return sizes;
    };
    // Deleting row 2 moves the tall row 5 to 4 on both pages, and inserting rows 1 to 2 moves it
    // to 7. Deleting columns A and B moves the wide column 3 to 1. Undo and redo must carry the
    // sizes along with the cells.
    struct Case {
        const char* steps;
        const char* sizes;
    } cases[] = {
        {"", "Yw_\t5\t1\t60 Xw_\t3\t2\t111 Yw_\t5\t2\t40 "},
        {"delete-rows 2 2\n", "Yw_\t4\t1\t60 Xw_\t3\t2\t111 Yw_\t4\t2\t40 "},
        {"insert-rows 1 2\n", "Yw_\t7\t1\t60 Xw_\t3\t2\t111 Yw_\t7\t2\t40 "},
        {"delete-cols A B\n", "Yw_\t5\t1\t60 Xw_\t1\t2\t111 Yw_\t5\t2\t40 "},
        {"insert-cols B B\n", "Yw_\t5\t1\t60 Xw_\t4\t2\t111 Yw_\t5\t2\t40 "},
        {"delete-rows 2 2\nundo\n", "Yw_\t5\t1\t60 Xw_\t3\t2\t111 Yw_\t5\t2\t40 "},
        {"insert-rows 1 2\nundo\nredo\n", "Yw_\t7\t1\t60 Xw_\t3\t2\t111 Yw_\t7\t2\t40 "},
    };
    for (const Case& c : cases) EXPECT_EQ(sizesAfter(c.steps), c.sizes) << c.steps;
}

// clip-copy prints a TAB as \t and a line break as \n, so a whole range fits on one output line.
// In the paste, c follows an empty line yet lands in C6, directly below a.
TEST(CliEditing, ClipboardTexts) {
    expectPrinted({
        {"copy", "put A1 1\nput B1 x\necho --\nclip-copy A1:B2 formulas\n", "1\\tx\\n\\t\n"},
        {"paste skips empty lines", "echo --\nclip-paste C5 a\\tb\\r\\n\\r\\nc\nclip-copy C5:D6 formulas\n",
         "a\\tb\\nc\\t\n"},
    });
}

TEST(CliEditing, MalformedLinesFail) {
    for (const char* script :
         {"paste A1 sideways\n", "insert-rows 0 2\n", "insert-rows 1 2 maybe\n", "delete-cols 3 4\n",
          "insert-pages 1 11\n", "clip-copy A1 both\n", "copy\n", "cut A1 B1\n"}) {
        CliResult r = runScript(script);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_NE(r.err.find("line 1: "), std::string::npos) << script << r.err;
    }
}

// Undoing the deleted rows must restore B1's formula as well as the cells: A3 and A6 hold 5 and 1
// again, and B1 gives 6.
TEST(CliEditing, UndoAndRedo) {
    expectPrinted({
        {"typing undone and redone", "put A1 1\nput A1 =2*3\necho --\nundo\nget A1\nredo\nget A1\n", "1\n6\n"},
        {"a paste undone", "put A1 x\nput B1 y\necho --\ncopy A1\npaste B1\nundo\nclip-copy A1:B1 formulas\n",
         "x\\ty\n"},
        {"deleted rows come back with the formulas that read them",
         "put A3 5\nput B1 =A3+A6\nput A6 1\necho --\ndelete-rows 3 4\nundo\nclip-copy A3:B3 formulas\n"
         "clip-copy B1 formulas\nget B1\n",
         "行を削除します\n5\\t\n=A3+A6\n6\n"},
        {"a filled range undone", "put B2 q\necho --\nfill A1:B2 7\nundo\nclip-copy A1:B2 formulas\n",
         "0\n\\t\\n\\tq\n"},
        {"attributes undone", "put A1 2\nset A1 format %.2f\\t\necho --\nget A1\nundo\nget A1\n", "2.00\n2\n"},
    });
    // An undo or redo with nothing left to act on fails the script. The last case shows that a new
    // entry after an undo discards the change that could have been redone.
    struct Refused {
        const char* script;
        const char* message;
    } refused[] = {
        {"undo\n", "no change to undo"},
        {"put A1 1\nundo\nundo\n", "no change to undo"},
        {"redo\n", "no undone change to redo"},
        {"put A1 1\nundo\nput A2 2\nredo\n", "no undone change to redo"},
    };
    for (const Refused& r : refused) {
        CliResult result = runScript(r.script);
        EXPECT_NE(result.status, 0) << r.script;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << r.script << result.err;
    }
}
