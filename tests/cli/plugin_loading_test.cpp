// The plug-in library is loaded by the first formula that calls it: a library that faults while
// it loads touches no run without plug-in calls.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_runner.h"

namespace {

TEST(CliPluginLoading, ALibraryThatFaultsWhileLoadingTouchesOnlyRunsThatCallIt) {
    ScratchFolder folder;
    namespace fs = std::filesystem;
    // A copy of the tool with the faulting library beside it, where the tool looks first.
    const std::string program = folder.file("velmor-cli");
    fs::copy_file(cliProgram(), program);
    fs::copy_file(VELMOR_FAULTING_PLUGIN, folder.file("libvlbfunc1.so"));
    const std::string example = std::string(VELMOR_SOURCE_DIR) + "/docs/example.vlb";
    const CliResult expected = runCli({"cat", example});
    ASSERT_EQ(expected.status, 0) << expected.err;

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string script;
        bool callsThePlugin;
    };
    const Case cases[] = {
        {"a book read and shown", {"cat", example}, "", false},
        {"a script of formulas", {}, "put A1 =1+2\nput B1 =Sum(A1:A2)*2\nget B1\n", false},
        {"a text that only looks like a call", {}, "put A1 '@max(1,2)\nget A1\n", false},
        {"a formula calling the plug-in", {}, "put A1 =@max(1,2)\nget A1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = runProgram(program, c.args, c.script, folder.path());
        if (c.callsThePlugin) {
            // The library runs inside the program: its fault is the program's.
            EXPECT_NE(r.status, 0);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        if (!c.args.empty()) { EXPECT_EQ(r.out, expected.out); }
    }
}

}  // namespace
