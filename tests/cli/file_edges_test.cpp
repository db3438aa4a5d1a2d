// velmor-cli at the edges of the file system: files that are not files, a user's files beside
// the book that look like a save's leftovers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/cli_runner.h"

namespace {

// Opening a FIFO for reading waits for a writer, and /dev/zero never reaches an end, so a reader
// that merely opened these names would hang or run on without end. The refusal must hold for a
// book, a text and a spreadsheet name alike, since the extension says nothing about what the name
// leads to.
TEST(CliFileEdges, WhatIsNoRegularFileIsRefusedWithItsReason) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.file("pipe.vlb").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.file("zeros.txt"));
    std::filesystem::create_symlink("/dev/zero", folder.file("zeros.xlsx"));
    for (const char* name : {"pipe.vlb", "zeros.txt", "zeros.xlsx"}) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"cat", folder.file(name)},
              std::vector<std::string>{"convert", folder.file(name), folder.file("out.vlb")}}) {
            CliResult r = runCli(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("通常のファイルではありません"), std::string::npos) << r.err;
        }
        // A failed open ends the script, so "after" must not be printed even though the echo
        // itself could run.
        CliResult r = runScript("open " + folder.file(name) + "\necho after\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("after"), std::string::npos);
    }
    // All three names convert to the same out.vlb, so one check after the loop covers them: a
    // refused input leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.vlb")));
}

TEST(CliFileEdges, ASaveInEveryFormatKeepsTheUsersLookAlikeFiles) {
    for (const char* name : {"report.vlb", "report.txt", "report.xlsx", "report.ods"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string dot = std::string(".") + name;
        const std::vector<std::string> lookAlikes = {dot + ".backup", dot + ".2026v1", dot + ".Ab12Cd", dot + ".000000",
                                                     dot + "~velmor-save.Ab12Cd"};
        for (const std::string& f : lookAlikes) folder.write(f, "the user's own");
        // The first save creates the file and the second replaces an existing one. Both run with
        // the look-alikes present, for example ".report.vlb.Ab12Cd".
        CliResult r = runScript("put A1 1\nsave " + folder.file(name) + "\nput A1 2\nsave " + folder.file(name) + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& f : lookAlikes) EXPECT_EQ(folder.read(f), "the user's own") << f;
    }
}

}  // namespace

namespace {
TEST(CliFileEdges, MalformedUtf8InAScriptIsRefusedWithWhereItStarts) {
    // The offset counts in the text given to the cell: "ab", then a character broken at its third byte.
    CliResult r = runScript("put A1 ab\xE3\x81\x02z\nput A2 never\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1: UTF-8 として正しくないバイトがあります (先頭から 2 バイトの位置)"), std::string::npos)
        << r.err;
    // 0x02 is no continuation byte. A decoder that only took its low six bits would join E3 81 02
    // into 0x3000 + 0x40 + 0x02 = U+3042, so that character must not turn up in the message.
    EXPECT_EQ(r.err.find("U+3042"), std::string::npos) << r.err;
}
}  // namespace
