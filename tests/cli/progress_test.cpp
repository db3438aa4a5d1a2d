// The progress bar of velmor-cli: nothing for a quick command, the step's name once it takes
// longer than a second, nothing at all when it is not to be shown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/console_host.h"

namespace {

using Clock = cli::TerminalProgress::Clock;

// A terminal stand-in (a temporary file) and a clock the test moves.
struct ProgressFixture {
    std::FILE* file = std::tmpfile();
    std::atomic<Clock::rep> ticks{0};
    Clock::time_point start = Clock::now();
    cli::TerminalProgress::ClockFunction clock() {
        return [this] { return start + Clock::duration(ticks.load()); };
    }
    void advance(std::chrono::milliseconds d) { ticks += std::chrono::duration_cast<Clock::duration>(d).count(); }
    std::string written() {
        std::fflush(file);
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    ~ProgressFixture() { std::fclose(file); }
};

TEST(CliProgress, DrawsOnlyOnceTheCommandHasTakenASecond) {
    ProgressFixture f;
    {
        cli::TerminalProgress bar(f.file, true, f.clock());
        bar.begin("reading");
        bar.setRange(0, 200);
        f.advance(std::chrono::milliseconds(900));
        bar.setValue(50);
        EXPECT_EQ(f.written(), "");
        f.advance(std::chrono::milliseconds(200));
        bar.setValue(100);
        EXPECT_NE(f.written().find("reading     [####################....................]  50%"), std::string::npos)
            << f.written();
        // The next step of the same command is named at once, its second counted already.
        bar.begin("calculating");
        EXPECT_NE(f.written().find("\rcalculating "), std::string::npos) << f.written();
        bar.finish();
        const std::string done = f.written();
        EXPECT_EQ(done.back(), '\r');  // the line is wiped for what follows
        // After a finish the next command counts its own second.
        bar.begin("writing");
        bar.setRange(0, 10);
        bar.setValue(5);
        EXPECT_EQ(f.written(), done);
    }
}

TEST(CliProgress, AStepWithoutValuesIsNamedByTheTicker) {
    ProgressFixture f;
    cli::TerminalProgress bar(f.file, true, f.clock());
    bar.begin("writing");
    f.advance(std::chrono::seconds(2));
    for (int i = 0; i < 100 && f.written().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(f.written().find("\rwriting "), std::string::npos) << f.written();
}

TEST(CliProgress, NothingWhenNotShown) {
    ProgressFixture f;
    {
        cli::TerminalProgress bar(f.file, false, f.clock());
        bar.begin("reading");
        bar.setRange(0, 10);
        f.advance(std::chrono::seconds(5));
        bar.setValue(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bar.finish();
    }
    EXPECT_EQ(f.written(), "");
}

}  // namespace
