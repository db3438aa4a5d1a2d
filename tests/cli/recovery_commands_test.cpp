// Recovery copies through velmor-cli: a run killed with SIGKILL in the middle of its editing
// leaves its copy, which the next run lists, restores or discards; a normal end leaves none.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include "tests/cli/cli_runner.h"

namespace {
// A velmor-cli that reads its script from a pipe, so that it is still running when killed.
class RunningCli {
public:
    // Starts the tool with its standard input and output on two pipes held by this object. The
    // caller's entries come first, and the inherited HOME and XDG_DATA_HOME are left out, so
    // neither name can appear twice and the tool finds its data where the test wants it.
    explicit RunningCli(const std::vector<std::string>& environment) {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        std::string program = cliProgram();
        std::vector<std::string> entries = environment;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0) entries.push_back(entry);
        }
        // These are pointers into the strings of entries, so entries must not change between here
        // and execve. The closing null pointer is the end mark execve needs.
        std::vector<char*> envp;
        for (std::string& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{program.data(), nullptr};
        // The strings and pointer lists are built before the fork, which leaves the child with
        // only system calls to make.
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child must not keep the writing end of its own input, or it would never see the
            // end of its script.
            close(in[1]);
            close(out[0]);
            execve(program.c_str(), argv.data(), envp.data());
            // Reached only when execve fails. _exit skips the exit handlers and stream buffers
            // that the child copied from the test process.
            _exit(127);
        }
        // With the parent's copy of out[1] closed, read reports end of file once the tool has
        // gone, instead of waiting on.
        close(in[0]);
        close(out[1]);
        toTool_ = in[1];
        fromTool_ = out[0];
    }
    ~RunningCli() {
        close(toTool_);
        close(fromTool_);
        // After killHard pid_ is -1, and kill(-1) would signal every process the user may signal.
        // The guard also covers a failed fork.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void send(const std::string& lines) {
        ASSERT_EQ(write(toTool_, lines.data(), lines.size()), ssize_t(lines.size()));
    }
    // What the tool prints, until a line equal to marker (at most ten seconds).
    std::string readUntil(const std::string& marker) {
        std::string got;
        // Each of the 100 turns waits at most 100 ms, which gives the ten seconds. The search runs
        // over all the text so far, so a marker split between two reads is still found.
        for (int i = 0; i < 100 && got.find(marker + "\n") == std::string::npos; ++i) {
            pollfd p{fromTool_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(fromTool_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // Kills the tool in the middle of its script; its exit status says it was killed.
    bool killHard() {
        // SIGKILL cannot be caught, so the tool gets no chance to tidy up. The result is false if
        // the tool had already ended by itself.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        // The process is reaped and its number may be reused, so the destructor must not signal it
        // again.
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int toTool_ = -1;
    int fromTool_ = -1;
};

// The runs of one test share this home folder, which is how a later run finds the copy of an
// earlier one. GoogleTest builds a new fixture for each test, so copies do not pass between tests.
class CliRecovery : public ::testing::Test {
protected:
    std::vector<std::string> environment() const {
        return {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("data")};
    }
    CliResult script(const std::string& text) { return runCli({}, text, "", environment()); }
    ScratchFolder home;
};
}  // namespace

TEST_F(CliRecovery, AKilledRunLeavesItsCopyForTheNext) {
    {
        RunningCli tool(environment());
        // A1 changes again after recovery-copy, so restoring must bring back "unsaved work" and
        // not the later text.
        tool.send(
            "put A1 unsaved work\nput A2 =A3*2\nput A3 21\nrecovery-copy\nput A1 typed after the copy\necho ready\n");
        // The lines run in order, so "ready" proves that the copy was written before the kill.
        ASSERT_NE(tool.readUntil("ready").find("ready"), std::string::npos);
        ASSERT_TRUE(tool.killHard());
    }
    CliResult listed = script("recoverable\n");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("1\t", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\tBook1\t"), std::string::npos) << listed.out;

    CliResult restored = script("recover 1\nget A1\nget A2\nrecoverable\necho --\n");
    ASSERT_EQ(restored.status, 0) << restored.err;
    // A2 is 21*2 = 42. Nothing stands between 42 and "--" because recoverable has no copy left to
    // list.
    EXPECT_EQ(restored.out, "unsaved work\n42\n--\n") << "the copy is calculated again, and it goes once restored";
    EXPECT_EQ(script("recoverable\n").out, "");
}

TEST_F(CliRecovery, ANormalEndLeavesNoCopyAndADiscardedOneGoes) {
    EXPECT_EQ(script("put A1 x\nrecovery-copy\n").status, 0);
    EXPECT_EQ(script("recoverable\n").out, "") << "a run that ended normally took its copy with it";
    {
        RunningCli tool(environment());
        tool.send("put A1 x\nrecovery-copy\necho ready\n");
        tool.readUntil("ready");
        ASSERT_TRUE(tool.killHard());
    }
    CliResult r = script("discard 1\nrecoverable\necho --\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "--\n");
    CliResult none = script("recover 1\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no run left a recovery copy"), std::string::npos) << none.err;
}
