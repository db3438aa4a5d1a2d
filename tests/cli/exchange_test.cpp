// velmor-cli exchanging books with other programs: text encodings and other book formats.
#include <gtest/gtest.h>

#include "model/text_encoding.h"
#include "tests/cli/cli_runner.h"

TEST(CliExchange, DelimitedTextEncodings) {
    ScratchFolder folder;
    // Written as bytes, so the input is UTF-8 whatever encoding the compiler gives to literals.
    const std::string utf8 = "\xE5\x93\x81\xE7\x9B\xAE\t12\n";  // 品目, 12
    folder.write("utf8.csv", utf8);
    folder.write("sjis.csv", sjis("品目") + "\t12\n");
    // The first two cases give no option: both encodings are recognized on reading, and Shift JIS
    // is written. Naming an encoding must not change the result for a file that is in it.
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string written;
    } cases[] = {
        {{}, "utf8.csv", "###page###1\r\n" + sjis("品目") + "\t12"},
        {{}, "sjis.csv", "###page###1\r\n" + sjis("品目") + "\t12"},
        {{"--encoding=utf8"}, "utf8.csv", "###page###1\r\n" + sjis("品目") + "\t12"},
        {{"--encoding", "sjis"}, "sjis.csv", "###page###1\r\n" + sjis("品目") + "\t12"},
        {{"--write-encoding=utf8"}, "sjis.csv", "###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t12"},
        {{"--write-encoding=utf8-bom"}, "utf8.csv", "\xEF\xBB\xBF###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t12"},
        {{"--write-encoding=sjis"}, "utf8.csv", "###page###1\r\n" + sjis("品目") + "\t12"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(folder.file(c.input));
        args.push_back(folder.file("out.txt"));
        CliResult r = runCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(folder.read("out.txt"), c.written) << c.input;
    }
    // The script commands read and write with the same choices.
    CliResult script = runCli({"--write-encoding=utf8"},
                              "open " + folder.file("utf8.csv") + "\ndump\nsave " + folder.file("script.txt") + "\n");
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(script.out, "品目\t12\n");
    EXPECT_EQ(folder.read("script.txt"), "###page###1\r\n\xE5\x93\x81\xE7\x9B\xAE\t12");
}

TEST(CliExchange, EncodingFaults) {
    ScratchFolder folder;
    folder.write("emoji.csv", "ok\nx\xF0\x9F\x98\x80\n");
    CliResult refused = runCli({"convert", folder.file("emoji.csv"), folder.file("out.vlb")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("U+1F600"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("2 行目 2 文字目"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.vlb")));
    // A bad option ends with status 2, a conversion that fails with 1. "auto" is refused as an
    // encoding to write.
    for (const char* bad : {"--encoding=latin1", "--write-encoding=auto"}) {
        CliResult r = runCli({bad, "-"});
        EXPECT_EQ(r.status, 2) << bad;
        // Cuts the option's name out of the argument, from behind the two dashes up to the equals
        // sign: "--encoding=latin1" gives "encoding", which the message must contain.
        EXPECT_NE(r.err.find(std::string(bad).substr(2, std::string(bad).find('=') - 2)), std::string::npos) << r.err;
    }
}

TEST(CliExchange, ConvertChoosesTheFormatByName) {
    ScratchFolder folder;
    ASSERT_EQ(runScript("put A1 7\nput B1 =A1*2\nput C1 品目\nput 2!A1 =1!B1+1\nput D1 =SumIf(A1:B1,A1>7)\nsave " +
                        folder.file("in.vlb") + "\n")
                  .status,
              0);
    // SumIf tests each cell of the range in turn: 7>7 fails and 14>7 holds, so D1 is 14. On page
    // 2, 1!B1+1 gives 15.
    const std::string page1 = "7\t14\t品目\t14\n", page2 = "15\n";
    // Each output is the next case's input, so anything lost in one format would be missing from
    // every later file. Upper-case extensions must choose the same formats.
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"in.vlb", "a.xlsx"}, {"a.xlsx", "b.vlb"}, {"b.vlb", "c.ods"},
        {"c.ods", "d.XLSX"},  {"d.XLSX", "e.ODS"}, {"e.ODS", "f.vlb"},
    };
    for (const Case& c : cases) {
        CliResult r = runCli({"convert", folder.file(c.from), folder.file(c.to)});
        EXPECT_EQ(r.status, 0) << c.from << " -> " << c.to << ": " << r.err;
        // An empty error stream shows that no conversion reported anything as left out.
        EXPECT_EQ(r.err, "") << c.to;
        EXPECT_EQ(runCli({"cat", folder.file(c.to)}).out, page1) << c.to;
        EXPECT_EQ(runCli({"cat", folder.file(c.to), "2"}).out, page2) << c.to;
    }
    // The formula without an equivalent came back from the comment VELMOR wrote; the others as
    // formulas.
    CliResult dump = runCli({}, "open " + folder.file("f.vlb") + "\nshow B1\nshow D1\n");
    EXPECT_NE(dump.out.find("=A1*2"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("=SumIf(A1:B1,A1>7)"), std::string::npos) << dump.out;
}

// On a system without libzip, an .xlsx or .ods book is refused with the reason, reading or
// writing, and nothing is written in its place.
TEST(CliExchange, WithoutLibzipAZipBookIsRefusedWithTheReason) {
    ScratchFolder folder;
    folder.write("in.txt", "7\t14\n");
    // Both zip books are made while the library can still be loaded, so the reading half below has
    // valid files to refuse.
    ASSERT_EQ(runCli({"convert", folder.file("in.txt"), folder.file("a.xlsx")}).status, 0);
    ASSERT_EQ(runCli({"convert", folder.file("in.txt"), folder.file("a.ods")}).status, 0);
    const std::string shim = (std::filesystem::path(cliProgram()).parent_path() / "no_libzip.so").string();
    ASSERT_TRUE(std::filesystem::exists(shim)) << shim;
    // A sanitized build checks that its runtime comes first; the stand-in must come before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // These entries take the place of variables of the same name in the test's own environment, so
    // existing ASAN_OPTIONS are copied in front, joined by a colon, or they would be lost to the
    // child.
    const std::vector<std::string> withoutLibzip{
        "LD_PRELOAD=" + shim,
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
    for (const char* book : {"a.xlsx", "a.ods"}) {
        CliResult r = runCli({"convert", folder.file(book), folder.file("out.vlb")}, "", "", withoutLibzip);
        EXPECT_EQ(r.status, 1) << book;
        EXPECT_NE(r.err.find("ZIP 形式を扱うライブラリ (libzip) を読み込めないため"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.vlb"))) << book;
    }
    // The writing half uses new names, so a file found afterwards could only come from the refused
    // run.
    for (const char* book : {"b.xlsx", "b.ods"}) {
        CliResult r = runCli({"convert", folder.file("in.txt"), folder.file(book)}, "", "", withoutLibzip);
        EXPECT_EQ(r.status, 1) << book << ": " << r.err;
        EXPECT_NE(r.err, "") << book;
        EXPECT_FALSE(std::filesystem::exists(folder.file(book))) << book;
    }
    // Where libzip is there, the same books read as before.
    EXPECT_EQ(runCli({"cat", folder.file("a.xlsx")}).out, "7\t14\n");
}

TEST(CliExchange, ABookThatCannotBeReadWritesNothing) {
    ScratchFolder folder;
    // The file begins with the signature of a ZIP entry but holds no archive, so a look at its
    // first bytes alone would not be enough to refuse it.
    folder.write("broken.xlsx", "PK\x03\x04 not really a zip");
    CliResult r = runCli({"convert", folder.file("broken.xlsx"), folder.file("out.vlb")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("表計算のファイルとして読めません"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.vlb")));
}

// --csv reads CSV as other programs write it and writes CSV of one page's values.
TEST(CliExchange, CsvReadAndWritten) {
    ScratchFolder folder;
    // One input for several CSV rules: a byte order mark, a comma inside quotes, doubled quotes
    // standing for one, and a line break inside a field.
    folder.write("in.csv", "\xEF\xBB\xBF\"a,b\",\"say \"\"hi\"\"\",12\r\n\"two\nlines\",A12,=A1\r\n");
    // Read as CSV; the TAB text of the original keeps its own rules.
    CliResult cat = runCli({"cat", "--csv", folder.file("in.csv")});
    EXPECT_EQ(cat.status, 0) << cat.err;
    // The line break in the quoted field becomes a space, which is the one field counted on
    // standard error. A12 and =A1 are shown as written, not as the value of another cell.
    EXPECT_EQ(cat.out, "a,b\tsay \"hi\"\t12\ntwo lines\tA12\t=A1\n");
    EXPECT_NE(cat.err.find("改行・タブを空白にしたフィールド: 1"), std::string::npos) << cat.err;
    CliResult original = runCli({"cat", "--separator=comma", folder.file("in.csv")});
    EXPECT_EQ(original.status, 0) << original.err;
    // Without --csv the same file follows the rules of the TAB text, so the two outputs have to
    // differ.
    EXPECT_NE(original.out, cat.out);

    ASSERT_EQ(runScript("put A1 1234.5\nset A1 format %.2f\\t円\nput B1 =A1*2\nput C1 a,b\nput 2!A1 =1!A1/3\n"
                        "save " +
                        folder.file("book.vlb") + "\n")
                  .status,
              0);
    // By default the values are written as shown, so 1234.5 becomes "1,234.50円" and needs quotes
    // for its comma; plain writes the bare number. Page 2 holds 1234.5/3 = 411.5. Page 3 is empty,
    // which leaves nothing but the byte order mark. Options take their value after an equals sign
    // or as the next argument.
    struct Case {
        std::vector<std::string> options;
        std::string written;
    } cases[] = {
        {{"--csv"}, "\"1,234.50円\",\"2,469\",\"a,b\"\r\n"},
        {{"--csv", "--csv-values=plain"}, "1234.5,2469,\"a,b\"\r\n"},
        {{"--csv", "--csv-page", "2", "--csv-values", "plain"}, "411.5\r\n"},
        {{"--csv", "--write-encoding=utf8-bom", "--csv-page=3"}, "\xEF\xBB\xBF"},
        {{"--csv", "--write-encoding=sjis"}, sjis("\"1,234.50円\",\"2,469\",\"a,b\"\r\n")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(folder.file("book.vlb"));
        args.push_back(folder.file("out.csv"));
        CliResult r = runCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(folder.read("out.csv"), c.written) << c.options.back();
    }
    // What it writes it reads back: a number shown with its separators is a number again, one
    // with a unit stays the text it shows.
    CliResult back = runCli({"--csv"}, "open " + folder.file("out.csv") + "\nget A1\nshow B1\n");
    // out.csv still holds the last case, the shown values in Shift JIS. "2,469" comes back as the
    // number 2469, and "1,234.50円" stays text because of its unit.
    EXPECT_EQ(back.out, "1,234.50円\n1\t2469\t0\t2,469\t2469\n");
    // Pages run from 1 to 10, and --csv itself takes no value. These are option faults, so the
    // status is 2 and no file is created.
    for (const char* bad : {"--csv-page=0", "--csv-page=11", "--csv-values=raw", "--csv=1"}) {
        CliResult r = runCli({bad, "convert", folder.file("book.vlb"), folder.file("bad.csv")});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(std::filesystem::exists(folder.file("bad.csv"))) << bad;
    }
}

// What a read of another program's book left out goes to standard error, once, and the tool
// goes on: the status stays 0.
TEST(CliExchange, WhatAReadLeftOutIsSaidOnStandardError) {
    const std::string peers = std::string(VELMOR_SOURCE_DIR) + "/tests/files/peers/";
    for (const char* book : {"libreoffice-varied.ods", "gnumeric-varied.xlsx"}) {
        CliResult r = runCli({"cat", peers + book});
        EXPECT_EQ(r.status, 0) << book << ": " << r.err;
        const size_t head = r.err.find("VELMOR の表に持てないもの");
        EXPECT_NE(head, std::string::npos) << r.err;
        // Searching again from just behind the first hit proves that the heading is printed a
        // single time.
        EXPECT_EQ(r.err.find("VELMOR の表に持てないもの", head + 1), std::string::npos) << "once";
        // The merged cells are counted and kept as separate cells, and the text of the book still
        // reaches standard output.
        EXPECT_NE(r.err.find("セルの結合 (結合しないセルにしました): 1"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("日本語テキスト"), std::string::npos) << r.out;
    }
}
