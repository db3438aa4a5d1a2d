// The command line of velmor-cli: options, forms, help and exit status.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

// Each text is looked for on its own, so the order and layout of the help may change, but a form,
// option or command in this list may not drop out of it.
TEST(CliInvocation, HelpDescribesEveryFormOptionAndCommand) {
    CliResult r = runCli({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"velmor-cli [OPTIONS] [SCRIPT]",
                             "convert [OPTIONS] INPUT OUTPUT",
                             "cat [OPTIONS] FILE [PAGE]",
                             "--pages N",
                             "--rows N",
                             "--cols N",
                             "--separator tab|comma",
                             "--user-settings",
                             "--quiet",
                             "--version",
                             "Examples:",
                             "put ADDR TEXT",
                             "fill RANGE TEXT",
                             "get ADDR",
                             "show ADDR",
                             "recalc",
                             "open FILE",
                             "save FILE",
                             "set RANGE ATTR VALUE",
                             "setting NAME VALUE",
                             "copy RANGE",
                             "cut RANGE",
                             "paste RANGE",
                             "insert-rows FIRST LAST [cancel]",
                             "delete-rows FIRST LAST [cancel]",
                             "insert-cols FIRST LAST [cancel]",
                             "delete-cols FIRST LAST [cancel]",
                             "clip-copy RANGE",
                             "clip-paste ADDR TEXT",
                             "dump [PAGE]",
                             "echo TEXT",
                             "Exit status"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(CliInvocation, HelpOfOneCommandPrintsItsUsage) {
    CliResult r = runCli({"--help", "put"});
    EXPECT_EQ(r.status, 0);
    // The search is pinned to position 0, so the usage must be the first thing printed. The next
    // check makes sure that the other commands are left out.
    EXPECT_EQ(r.out.rfind("  put ADDR TEXT\n      Enters TEXT", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("get ADDR"), std::string::npos) << r.out;
}

TEST(CliInvocation, VersionPrintsTheProgramVersion) {
    CliResult r = runCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("velmor-cli ") + VELMOR_VERSION + "\n");
}

// Status 2 means that the command line itself was wrong, while 1 is for a script or file that
// fails once the work has begun. Nothing may reach standard output, so a caller that pipes it gets
// no half result.
TEST(CliInvocation, BadInvocationsExitWithTwo) {
    // The numbers lie just outside their limits: 2 pages, 9 rows and 1 column are each one below
    // the smallest size accepted in the next test. Page 11 of a.vlb gives 2, although cat of a
    // missing book gives 1, so the page is checked before the file is opened. A missing script
    // also counts as a bad invocation.
    const std::vector<std::vector<std::string>> cases = {
        {"--pages", "2"},
        {"--pages", "100001"},
        {"--rows", "9"},
        {"--cols", "1"},
        {"--cols", "100001"},
        {"--rows", "ten"},
        {"--pages"},
        {"--separator", "semicolon"},
        {"--frobnicate"},
        {"-x"},
        {"--help=yes"},
        {"one.txt", "two.txt"},
        {"convert", "only.vlb"},
        {"convert", "a", "b", "c"},
        {"cat"},
        {"cat", "a.vlb", "1", "2"},
        {"cat", "a.vlb", "11"},
        {"cat", "a.vlb", "0"},
        {"missing-script.txt"},
        {"--quiet=yes"},
        {"--help", "bogus"},
        {"--help", "put", "get"},
    };
    for (const auto& args : cases) {
        CliResult r = runCli(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        EXPECT_NE(r.err.find("velmor-cli: "), std::string::npos) << shown;
    }
}

TEST(CliInvocation, TableSizeOptionsBoundTheAddresses) {
    // The defaults: 10 pages, 3000 rows, 26 columns.
    EXPECT_EQ(runScript("put 10!Z3000 x\n").status, 0);
    EXPECT_EQ(runScript("put 11!A1 x\n").status, 1);
    EXPECT_EQ(runScript("put A3001 x\n").status, 1);

    // This is the last cell of the smallest table: page 3, column B, row 10. The lines after it
    // step one page, one row or one column past such a limit, and the first of them also tries the
    // form with an equals sign.
    EXPECT_EQ(runScript("put 3!B10 x\n", {"--pages", "3", "--rows", "10", "--cols", "2"}).status, 0);
    EXPECT_EQ(runScript("put 4!A1 x\n", {"--pages=3"}).status, 1);
    EXPECT_EQ(runScript("put A11 x\n", {"--rows", "10"}).status, 1);
    EXPECT_EQ(runScript("put C1 x\n", {"--cols", "2"}).status, 1);
    EXPECT_EQ(runScript("put 100!A5000 x\n", {"--pages", "100", "--rows", "5000"}).status, 0);
}

TEST(CliInvocation, ScriptComesFromAFileOrStandardInput) {
    ScratchFolder folder;
    folder.write("script.txt", "echo from the file\n");
    CliResult fromFile = runCli({folder.file("script.txt")});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, "from the file\n");

    // A script that cannot be read gives 2, unlike a book that cannot be opened from inside a
    // script, which gives 1.
    EXPECT_EQ(runCli({folder.path()}).status, 2);  // a folder is no script

    CliResult fromStdin = runCli({"-"}, "echo from standard input\n");
    EXPECT_EQ(fromStdin.out, "from standard input\n");
    // With no argument at all the script is read from standard input, just as with "-".
    EXPECT_EQ(runCli({}, "echo again\n").out, "again\n");
}

TEST(CliInvocation, ErrorsInAScriptFileNameTheFileAndLine) {
    ScratchFolder folder;
    folder.write("s.txt", "echo one\nbogus\n");
    CliResult r = runCli({folder.file("s.txt")});
    EXPECT_EQ(r.status, 1);
    // A script from a file has its name put before the line number; scripts run from standard
    // input report the line alone.
    EXPECT_NE(r.err.find("s.txt, line 2: unknown command \"bogus\""), std::string::npos) << r.err;
}

TEST(CliInvocation, UserSettingsTakeTheSavedTableSizeAndSettings) {
    // The scratch folder is handed to each run as its home, so the settings of whoever runs the
    // tests are neither read nor changed.
    ScratchFolder home;
    std::filesystem::create_directories(home.file(".config/Korvane"));
    home.write(".config/Korvane/VELMOR.conf",
               "[LastFile]\npfname=/somewhere/book.vlb\n\n[Settei]\nKidou=1\nKetaFlug=0\nZoom2=130\n"
               "_pages=50\n_cols=40\n_rows=200\n");
    // AN is column 26 + 14 = 40, so this is the very last cell of the saved size of 50 pages, 40
    // columns and 200 rows.
    EXPECT_EQ(runScript("put 50!AN200 x\n", {"--user-settings"}, home.path()).status, 0);
    // Without the option the same saved file is ignored, and page 50 is beyond the default ten.
    EXPECT_EQ(runScript("put 50!A1 x\n", {}, home.path()).status, 1);
    // KetaFlug=0: no thousands commas by default.
    EXPECT_EQ(runScript("put A1 1234\nget A1\n", {"--user-settings"}, home.path()).out, "0\n1234\n");
    // The 0 is what put prints for a number; the line after it is the output of get, here with the
    // default commas.
    EXPECT_EQ(runScript("put A1 1234\nget A1\n", {}, home.path()).out, "0\n1,234\n");
    // A size given on the command line wins over the saved one: ten pages hold although 50 are
    // stored.
    EXPECT_EQ(runScript("put 11!A1 x\n", {"--user-settings", "--pages", "10"}, home.path()).status, 1);
    EXPECT_EQ(runScript("put A201 x\n", {"--user-settings"}, home.path()).status, 1);

    // A stored size the settings dialog could not have written is brought into its range.
    home.write(".config/Korvane/VELMOR.conf", "[Settei]\n_pages=1\n_rows=\"20\"\n");
    // The stored page count of 1 is raised to 3, the smallest allowed, and the quoted "20" is
    // still read as a number. The two lines below check that page 4 and row 21 are already
    // outside.
    EXPECT_EQ(runScript("put 3!A20 x\n", {"--user-settings"}, home.path()).status, 0);
    EXPECT_EQ(runScript("put 4!A1 x\n", {"--user-settings"}, home.path()).status, 1);
    EXPECT_EQ(runScript("put A21 x\n", {"--user-settings"}, home.path()).status, 1);
    // No saved settings: the values after a first start.
    std::filesystem::remove(home.file(".config/Korvane/VELMOR.conf"));
    // With the file gone, the option is no error and the table has the default size again, whose
    // last cell is Z3000 on page 10.
    EXPECT_EQ(runScript("put 10!Z3000 x\n", {"--user-settings"}, home.path()).status, 0);
}
