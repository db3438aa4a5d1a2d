// Reading and writing books with velmor-cli: open, save, convert and cat.
#include <gtest/gtest.h>

#include "model/text_encoding.h"
#include "tests/cli/cli_runner.h"

namespace {
// What the program writes for a new book with one text cell, after its window was shown.
std::string newBookWithText(const std::string& text) {
    // The text goes in byte for byte, so a caller with Japanese text passes it through sjis()
    // first, as is done here for the font name. Tests compare whole files with this string, and
    // badFiles() cuts pieces off it, so a change to its last lines also changes where those cuts
    // fall.
    return "- VELMOR SaveVersion \t370 -\n"
           "Tab\t1\t1\t1\t1\t1\t1\n"
           "Tab\t1\t1\t2\t1\t1\t2\n"
           "Tab\t1\t1\t3\t1\t1\t3\n"
           "Fls\t12\t16\t0\t" +
           sjis("ＭＳ Ｐゴシック") +
           "\n"
           "Xw_\t0\t0\t50\n"
           "Gmn\t1\t1\t1\t1\t1\n"
           "\nAdr\t1\t1\t1\n"
           "Sik\t" +
           text +
           "\n"
           "Zom\t100\n"
           "END\n";
}
}  // namespace

TEST(CliFiles, ANewBookIsWrittenAsTheProgramWritesIt) {
    ScratchFolder folder;
    CliResult r = runScript("put A1 abc\nsave " + folder.file("book.vlb") + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder.read("book.vlb"), newBookWithText("abc"));
    // A name without any dot is a book's name.
    EXPECT_EQ(runScript("put A1 abc\nsave " + folder.file("plain") + "\n").status, 0);
    // The save was given "plain" and the file is found as plain.vlb, so the extension is added on
    // writing.
    EXPECT_EQ(folder.read("plain.vlb"), newBookWithText("abc"));

    // Texts are stored in the book's code page.
    runScript("put A1 日本\nsave " + folder.file("japanese.vlb") + "\n");
    // The script is UTF-8 while the expected bytes come from sjis(), which shows that the
    // conversion happens on saving.
    EXPECT_EQ(folder.read("japanese.vlb"), newBookWithText(sjis("日本")));
}

TEST(CliFiles, SavedBooksOpenAgain) {
    ScratchFolder folder;
    std::string book = folder.file("round trip.vlb");  // a blank inside the name
    // The book holds a number, two texts, a cell on page 3 and a colour, so the round trip passes
    // through more than one kind of record and more than one page.
    CliResult saved = runScript("put A1 1\nput B2 two\nput 3!C1 三\nset A1 bgcolor 255\nsave " + book + "\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    // A1 is filled before the open to show that opening replaces the current book: "gone" must not
    // appear in the dump.
    CliResult opened = runScript("put A1 gone\nopen " + book + "\ndump\ndump 3\nshow B2\n");
    EXPECT_EQ(opened.status, 0) << opened.err;
    // The first 2 is what put prints for the text "gone"; open prints nothing. Then come page 1
    // with both rows filled out to column B, page 3 with its text in column C, and the line of
    // show.
    EXPECT_EQ(opened.out, "2\n1\t\n\ttwo\n\t\t三\n2\t0\t0\ttwo\ttwo\n");

    // Saving the opened book writes the same file again.
    CliResult again = runScript("open " + book + "\nsave " + folder.file("copy.vlb") + "\n");
    EXPECT_EQ(again.status, 0) << again.err;
    // Writing what was just read gives the same bytes, so nothing is lost, added or reordered
    // between open and save.
    EXPECT_EQ(folder.read("copy.vlb"), folder.read("round trip.vlb"));
}

TEST(CliFiles, AlignmentAndGroupingComeBackFromABook) {
    ScratchFolder folder;
    const std::string book = folder.file("look.vlb");
    // A3 gets an alignment but no text, so it comes back only if cells with attributes alone are
    // saved too.
    CliResult saved = runScript(
        "put A1 right\nput A2 1234567\nset A1 align 1\nset A2 thousands 0\nset A3 align 2\n"
        "save " +
        book + "\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    CliResult opened = runScript("open " + book + "\nattrs A1\nattrs A2\nattrs A3\nget A2\n");
    EXPECT_EQ(opened.status, 0) << opened.err;
    const std::string head = "font 12 ＭＳ Ｐゴシック\tcolor -1\tbgcolor -1\t";
    const std::string tail = "\tformat \tlines 0x0 0x0 0x0\n";
    // Attributes that were not set read back as -1, which differs from a stored 0. With thousands
    // 0 in A2, get prints 1234567 without commas.
    EXPECT_EQ(opened.out, head + "align 1\tthousands -1" + tail + head + "align -1\tthousands 0" + tail + head +
                              "align 2\tthousands -1" + tail + "1234567\n");
}

TEST(CliFiles, OtherNamesAreDelimitedText) {
    ScratchFolder folder;
    CliResult r = runScript("put A1 1\nput B2 2\nsave " + folder.file("out.txt") + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // A page heading comes first and CR LF stands between lines but not after the last one. Row 1
    // ends at its last filled cell, with no TAB for the empty B1, while row 2 needs a leading TAB
    // to put the 2 in column B.
    EXPECT_EQ(folder.read("out.txt"), "###page###1\r\n1\r\n\t2");
    EXPECT_TRUE(r.err.empty()) << r.err;  // the confirmation is answered, not printed

    folder.write("data.csv", "a,1,2\nb,3\n");
    // The second line has only two fields, yet dump prints a third, empty one, because each row is
    // filled out to the widest row of the page.
    EXPECT_EQ(runScript("open " + folder.file("data.csv") + "\ndump\n", {"--separator", "comma"}).out,
              "a\t1\t2\nb\t3\t\n");
    // Read with TAB, the commas are thousands separators and the letters decoration.
    EXPECT_EQ(runScript("open " + folder.file("data.csv") + "\ndump\n").out, "12\n3\n");
    folder.write("data.txt", "x\t" + sjis("12円") + "\n");
    // The file holds Shift_JIS bytes. The unit after 12 is dropped as decoration, so the cell
    // holds the number, while the "x" without digits stays text.
    EXPECT_EQ(runScript("open " + folder.file("data.txt") + "\ndump\n").out, "x\t12\n");
}

TEST(CliFiles, ANameThatOpensAsABookIsSavedAsOne) {
    // Names ending in "vlb" without the dot are books both ways: a book opened and saved under
    // its own name keeps its records instead of becoming text.
    ScratchFolder folder;
    const std::string book = folder.file("book.xvlb");
    ASSERT_EQ(runScript("put A1 12\nset A1 bgcolor 255\nsave " + folder.file("first.vlb") + "\n").status, 0);
    // The book is made under an ordinary name and its bytes are copied over, so only the open and
    // save below depend on the odd name.
    folder.write("book.xvlb", folder.read("first.vlb"));
    CliResult r = runScript("open " + book + "\nput A2 3\nsave " + book + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = folder.read("book.xvlb");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file begins with the book header.
    EXPECT_EQ(saved.rfind("- VELMOR SaveVersion \t370 -\n", 0), 0u) << saved;
    // Adr gives column, row and page: A2 of page 1 is 1, 2, 1. The BCl line after the first cell
    // shows that the colour outlived the second save, which delimited text could not have kept.
    EXPECT_NE(saved.find("\nAdr\t1\t1\t1\nSik\t12\nBCl\t255\n\nAdr\t1\t2\t1\nSik\t3\n"), std::string::npos) << saved;
    CliResult again = runScript("open " + book + "\nattrs A1\ndump\n");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("bgcolor 255"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("12\n3\n"), std::string::npos) << again.out;
}

TEST(CliFiles, FilesThatCannotBeReadOrWrittenStopTheScript) {
    ScratchFolder folder;
    CliResult missing = runScript("echo a\nopen " + folder.file("missing.vlb") + "\necho never\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "a\n");
    EXPECT_NE(missing.err.find("line 2: "), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("missing.vlb"), std::string::npos) << missing.err;

    CliResult folderAsFile = runScript("open " + folder.path() + "\n");
    EXPECT_EQ(folderAsFile.status, 1);

    // Saving does not create missing folders; the line fails instead, and the error names it.
    CliResult unwritable = runScript("put A1 x\nsave " + folder.file("no/such/folder/b.vlb") + "\n");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("line 2: "), std::string::npos) << unwritable.err;

    CliResult noName = runScript("open\n");
    EXPECT_EQ(noName.status, 1);
    EXPECT_NE(noName.err.find("line 1: "), std::string::npos) << noName.err;
}

// Files whose reading fails: each with the reader's message, each read with four pages.
struct BadFile {
    const char* name;
    // A std::string keeps its own length, so generated bytes may include zeros, which would end a
    // C string early.
    std::string bytes;
    const char* message;
};

// These files are shared by the script test and the convert and cat test. The two "wide" entries
// fail only while the table has fewer than five pages, so callers must pass a page limit such as
// 4.
std::vector<BadFile> badFiles() {
    std::string random;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The
    // arithmetic is unsigned because its overflow wraps by definition.
    unsigned state = 12345;
    for (int i = 0; i < 700; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of a generator of this kind repeat after a short period, so the byte is
        // taken from bit 16 upwards.
        random.push_back(static_cast<char>(state >> 16));
    }
    const std::string book = newBookWithText("kept");
    // The cuts are counted on newBookWithText(). The first 16 bytes end inside the header line, at
    // "- VELMOR SaveVer". Dropping 12 bytes removes the Zom line (8) and the END line (4).
    // Dropping 2 leaves "EN", so an END that is only partly there counts as cut as well.
    return {
        {"empty.vlb", "", "VELMORのデ－タファイルではありません"},
        {"random.vlb", random, "VELMORのデ－タファイルではありません"},
        {"not-a-book.vlb", "hello\n", "VELMORのデ－タファイルではありません"},
        {"wide.vlb", "- VELMOR SaveVersion \t370 -\n\nAdr\t1\t1\t1\nSik\tkept\n\nAdr\t1\t1\t5\nSik\tlost\nEND\n",
         "表サイズの範囲を超える値が含まれています"},
        {"wide.txt", "kept\n###page###5\nlost\n", "表サイズの範囲を超える値が含まれています"},
        {"header-only.vlb", book.substr(0, 16), "」は終わりの行（END）の前で切れています"},
        {"cut.vlb", book.substr(0, book.size() - 12), "」は終わりの行（END）の前で切れています"},
        {"cut-at-end.vlb", book.substr(0, book.size() - 2), "」は終わりの行（END）の前で切れています"},
    };
}

TEST(CliFiles, AReadThatFailsStopsTheScriptWithTheReadersMessage) {
    ScratchFolder folder;
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        folder.write(bad.name, bad.bytes);
        CliResult r = runScript("echo before\nopen " + folder.file(bad.name) + "\necho after\n", {"--pages", "4"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "before\n");
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("line 2: "), std::string::npos) << r.err;
    }
    // The message of a file cut short names it.
    EXPECT_NE(runScript("open " + folder.file("cut.vlb") + "\n").err.find("ファイル「" + folder.file("cut.vlb") + "」"),
              std::string::npos);
    // With room for its pages the wide book reads whole.
    EXPECT_EQ(runScript("open " + folder.file("wide.vlb") + "\ndump 5\n").out, "lost\n");
}

TEST(CliFiles, ConvertAndCatOfAFailedReadWriteNothing) {
    ScratchFolder folder;
    // This book serves as an output that already exists. A failed convert must leave it as it was,
    // so its bytes are kept for comparison.
    ASSERT_EQ(runScript("put A1 good\nsave " + folder.file("good.vlb") + "\n").status, 0);
    const std::string good = folder.read("good.vlb");
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        folder.write(bad.name, bad.bytes);
        // One output exists already and two are new, a book and a text, so both replacing and
        // creating are tried with each bad input.
        for (const char* output : {"good.vlb", "new.vlb", "new.txt"}) {
            CliResult r = runCli({"convert", "--pages", "4", folder.file(bad.name), folder.file(output)});
            EXPECT_EQ(r.status, 1) << output;
            EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        }
        EXPECT_EQ(folder.read("good.vlb"), good);
        EXPECT_FALSE(std::filesystem::exists(folder.file("new.vlb")));
        EXPECT_FALSE(std::filesystem::exists(folder.file("new.txt")));
        CliResult cat = runCli({"cat", "--pages", "4", folder.file(bad.name)});
        EXPECT_EQ(cat.status, 1);
        // Some of these files hold a readable cell before the point of failure, such as "kept" in
        // wide.vlb. Even that must not be printed, so cat may start its output only after the
        // whole read has succeeded.
        EXPECT_EQ(cat.out, "");
    }
}

TEST(CliFiles, ConvertReadsCalculatesAndWrites) {
    ScratchFolder folder;
    ASSERT_EQ(runScript("put A1 7\nput 2!B1 x\nsave " + folder.file("in.vlb") + "\n").status, 0);
    CliResult toText = runCli({"convert", folder.file("in.vlb"), folder.file("out.txt")});
    EXPECT_EQ(toText.status, 0) << toText.err;
    // Only the two pages with content get a heading, and the empty cell A1 of page 2 becomes the
    // leading TAB before x.
    EXPECT_EQ(folder.read("out.txt"), "###page###1\r\n7\r\n###page###2\r\n\tx");

    CliResult back = runCli({"convert", folder.file("out.txt"), folder.file("back.vlb")});
    EXPECT_EQ(back.status, 0) << back.err;
    // The headings are read back as page numbers: x returns to page 2 and does not land below the
    // 7 on page 1.
    EXPECT_EQ(runCli({"cat", folder.file("back.vlb"), "2"}).out, "\tx\n");

    folder.write("in.csv", "1,2\n");
    EXPECT_EQ(runCli({"convert", "--separator=comma", folder.file("in.csv"), folder.file("csv.txt")}).status, 0);
    // The separator option applies to reading here; the text written still has a TAB between its
    // fields.
    EXPECT_EQ(folder.read("csv.txt"), "###page###1\r\n1\t2");

    CliResult missing = runCli({"convert", folder.file("none.vlb"), folder.file("x.vlb")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.vlb"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.vlb")));
    EXPECT_EQ(runCli({"convert", folder.file("in.vlb"), folder.file("no/folder/x.vlb")}).status, 1);
}

TEST(CliFiles, CatPrintsAPageOfABook) {
    ScratchFolder folder;
    ASSERT_EQ(runScript("put A1 one\nput C2 three\nput 2!A1 page two\nsave " + folder.file("b.vlb") + "\n").status, 0);
    CliResult first = runCli({"cat", folder.file("b.vlb")});
    EXPECT_EQ(first.status, 0) << first.err;
    // The printed area reaches to row 2 and column C, the furthest filled cells, so "one" is
    // followed by two TABs.
    EXPECT_EQ(first.out, "one\t\t\n\t\tthree\n");
    EXPECT_EQ(runCli({"cat", folder.file("b.vlb"), "2"}).out, "page two\n");
    // Page 4 lies inside the table but is empty, so nothing is printed for it, not even a blank
    // line.
    EXPECT_EQ(runCli({"cat", folder.file("b.vlb"), "4"}).out, "");
    EXPECT_EQ(runCli({"cat", folder.file("gone.vlb")}).status, 1);
}

TEST(CliFiles, DelimitedTextBeyondTheTableIsCountedAndTheReadSucceeds) {
    ScratchFolder folder;
    std::string text;
    for (int row = 1; row <= 3010; ++row) text += std::to_string(row) + "\n";
    text += "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18\t19\t20\t21\t22\t23\t24\t25\t26\t27\n";
    folder.write("rows.csv", text);
    CliResult r = runCli({"cat", "--rows", "3005", folder.file("rows.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 4), "1\n2\n");
    EXPECT_NE(r.err.find("表の大きさと行の上限を超えたデ－タは読み込みませんでした\n最後の行より後の行: 6\n"),
              std::string::npos)
        << r.err;
    // Without the option the table has 3000 rows, so still more lines are left out, and the book
    // is written all the same.
    CliResult converted = runCli({"convert", folder.file("rows.csv"), folder.file("rows.vlb")});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("rows.vlb")));
}

// What `make run` shows until the window exists.
TEST(CliFiles, TheExampleBookOfTheProjectCalculates) {
    // The path is built from the source folder, so the test does not depend on the folder it is
    // run from.
    CliResult r = runCli({"cat", VELMOR_SOURCE_DIR "/docs/example.vlb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find("ｴﾗ"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}
