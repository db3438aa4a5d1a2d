// Saves with velmor-cli that meet links, read-only and full file systems, and a kill half-way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/files/scratch_mount.h"
#include "tests/cli/cli_runner.h"

namespace {

// Saves books with the tool where a save can go wrong, then looks at its status, its messages and
// what is left on disk. A book goes out either through a script's save command or through convert,
// and the link and slash tests try both. Where contents matter, the bytes are compared with a book
// the tool wrote earlier in the same test, so no knowledge of the format is needed. This helper
// returns the sorted names of a folder, hidden ones included, so that a forgotten temporary file
// shows up in a plain comparison.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the link itself, where stat would follow it and report the real file. A missing
// path also gives false.
bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// The chain is l1.vlb to l2.vlb to real.vlb. A save that renamed a new file over l1.vlb would
// replace the link and leave real.vlb old.
TEST(CliSaving, AChainOfLinksKeepsItsLinksAndTheRealFileGetsTheBook) {
    ScratchFolder folder;
    folder.write("real.vlb", "old");
    ASSERT_EQ(symlink("real.vlb", folder.file("l2.vlb").c_str()), 0);
    ASSERT_EQ(symlink("l2.vlb", folder.file("l1.vlb").c_str()), 0);
    // The same book saved under a plain name serves as the expected bytes, and as the source for
    // convert.
    ASSERT_EQ(runScript("put A1 first\nsave " + folder.file("first.vlb") + "\n").status, 0);
    struct Case {
        const char* how;
        std::vector<std::string> args;
        std::string script;
    } cases[] = {
        {"script", {}, "put A1 first\nsave " + folder.file("l1.vlb") + "\n"},
        {"convert", {"convert", folder.file("first.vlb"), folder.file("l1.vlb")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Puts the old contents back, so the second case cannot pass on what the first one wrote.
        folder.write("real.vlb", "old");
        CliResult r = runCli(c.args, c.script);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(isLink(folder.file("l1.vlb")));
        EXPECT_TRUE(isLink(folder.file("l2.vlb")));
        EXPECT_EQ(folder.read("real.vlb"), folder.read("first.vlb"));
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"first.vlb", "l1.vlb", "l2.vlb", "real.vlb"}));
    }
}

// A name ending in a folder separator is a folder, not a book of the hidden name ".vlb" in it.
TEST(CliSaving, ANameEndingInASlashFailsAndWritesNothing) {
    ScratchFolder folder;
    folder.write("in.vlb", "");
    // Replaces the empty file by a real book, so that convert fails because of its target and not
    // its source.
    ASSERT_EQ(runScript("put A1 1\nsave " + folder.file("in.vlb") + "\n").status, 0);
    const std::string slash = folder.path() + "/";
    struct Case {
        const char* how;
        std::vector<std::string> args;
        std::string script;
    } cases[] = {
        {"script", {}, "put A1 1\nsave " + slash + "\necho not reached\n"},
        {"convert", {"convert", folder.file("in.vlb"), slash}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CliResult r = runCli(c.args, c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot write " + slash), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("not reached"), std::string::npos);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"in.vlb"});
    }
}

// The order matters: a small book is saved first, the full disk must leave it alone, and the same
// disk is then made read-only for the last attempt.
TEST(CliSaving, ReadOnlyAndFullFileSystemsFailWithTheSystemsReason) {
    ScratchMount disk("size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    ScratchFolder folder;
    // 300 cells of 500 letters make 150000 characters, against a file system of 65536 bytes.
    ASSERT_EQ(runScript("fill A1:A300 " + std::string(500, 'x') + "\nsave " + folder.file("big.vlb") + "\n").status, 0);
    ASSERT_EQ(runScript("put A1 small\nsave " + disk.file("book.vlb") + "\n").status, 0);
    // The bytes are taken before the failing saves and compared after both of them.
    const std::string small = [&] {
        std::ifstream in(disk.file("book.vlb"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    CliResult full = runCli({"convert", folder.file("big.vlb"), disk.file("book.vlb")});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("ディスクの空き容量が足りません"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("元のファイルはそのまま残っています"), std::string::npos) << full.err;
    // The part that was written before the space ran out must be gone as well.
    EXPECT_EQ(namesIn(disk.path()), std::vector<std::string>{"book.vlb"});

    ASSERT_TRUE(disk.remountReadOnly());
    // other.vlb is a new name, so the message must not speak of an original file that was kept, as
    // it does for book.vlb above.
    CliResult readOnly = runScript("put A1 x\nsave " + disk.file("other.vlb") + "\n");
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_NE(readOnly.err.find("Read-only file system"), std::string::npos) << readOnly.err;
    EXPECT_EQ(readOnly.err.find("元のファイル"), std::string::npos) << readOnly.err;  // there was none
    std::ifstream in(disk.file("book.vlb"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), small);
}

TEST(CliSaving, AFolderWithoutWritePermissionFailsWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ScratchFolder folder;
    // Mode 0555 lets the folder be listed and entered, but no file can be created in it.
    mkdir(folder.file("locked").c_str(), 0555);
    CliResult r = runScript("put A1 x\nsave " + folder.file("locked/b.vlb") + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("アクセスが拒否されました"), std::string::npos) << r.err;
    // Removing a folder's entries needs write permission on it, so that is given back before the
    // scratch folder goes.
    chmod(folder.file("locked").c_str(), 0755);
}

// Saves killed at random moments, half of them while the book is being written: the target is
// always one whole book, the old or the new, and once a save has run nothing else is left.
TEST(CliSaving, KilledSavesLeaveAWholeBookAndNothingElse) {
    ScratchFolder folder;
    for (const char* name : {"a", "b"})
        ASSERT_EQ(
            runScript("fill A1:Z3000 " + std::string(name) + "\nsave " + folder.file(std::string(name) + ".vlb") + "\n")
                .status,
            0);
    const std::string books[] = {folder.read("a.vlb"), folder.read("b.vlb")};
    ASSERT_EQ(runCli({"convert", folder.file("a.vlb"), folder.file("target.vlb")}).status, 0);
    // The comparisons below rest on this: converting a.vlb gives the very bytes of a.vlb, so a
    // whole book can be told by equality alone.
    ASSERT_EQ(folder.read("target.vlb"), books[0]);

    const std::string program = cliProgram();
    // Forks by hand because the test needs the process number while the save is still running. The
    // caller must kill and reap the child.
    auto start = [&](const std::string& source) {
        std::string in = folder.file(source), out = folder.file("target.vlb");
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), "convert", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // True once the child holds a file of the folder open for writing: the save has begun.
    auto writing = [&](pid_t pid) {
        // Linux lists a process's open files here as links. The mode is not looked at: a path
        // inside the folder with no ".vlb" after the folder's part counts, which leaves out a.vlb,
        // b.vlb and target.vlb.
        std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = opendir(fds.c_str());
        if (!d) return false;
        bool found = false;
        while (dirent* e = readdir(d)) {
            char target[4096];
            // readlink adds no closing zero, so the text is built from n. It fails for "." and
            // "..", which are not links, and the test on n passes over them.
            ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, n).rfind(folder.path() + "/", 0) == 0 &&
                std::string(target, n).find(".vlb", folder.path().size()) == std::string::npos)
                found = true;
        }
        closedir(d);
        return found;
    };
    // One undisturbed save is the measure for the delays below, so they suit slow and fast
    // machines alike. It also leaves book b in the target, which is where previous starts.
    auto timed = std::chrono::steady_clock::now();
    ASSERT_EQ(runCli({"convert", folder.file("b.vlb"), folder.file("target.vlb")}).status, 0);
    const auto whole = std::chrono::steady_clock::now() - timed;
    std::string previous = books[1];

    // The fixed seed gives the same delays in proportion on each run, though the exact moment of a
    // kill still varies with the machine.
    std::mt19937 random(2026);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        const int source = run % 2;
        pid_t pid = start(source == 0 ? "a.vlb" : "b.vlb");
        // Even runs save a.vlb and are killed anywhere within the length of a whole save, perhaps
        // before writing starts or after it ends.
        if (run % 2 == 0) {
            std::this_thread::sleep_for(whole * std::uniform_real_distribution<double>(0, 1)(random));
        } else {
            // Odd runs save b.vlb and wait until the writing is seen, then up to 20 ms more. The
            // limit of four whole saves ends the wait if the child finishes unseen.
            for (auto limit = std::chrono::steady_clock::now() + whole * 4; !writing(pid);)
                if (std::chrono::steady_clock::now() > limit) break;
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        }
        // This is harmless if the child has already ended, because its number stays reserved until
        // waitpid. Reaping it before the read ensures that nothing is still writing.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = folder.read("target.vlb");
        // In run 0 the target holds b and the source is a, so either is right, while a mixture or
        // a cut-off file equals neither. Only the size is printed, as the books are large.
        EXPECT_TRUE(now == previous || now == books[source]) << now.size();
        previous = now;
    }
    // Killed saves may have left partial files, so one complete save runs before the names are
    // checked.
    ASSERT_EQ(runCli({"convert", folder.file("a.vlb"), folder.file("target.vlb")}).status, 0);
    EXPECT_EQ(folder.read("target.vlb"), books[0]);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a.vlb", "b.vlb", "target.vlb"}));
}
