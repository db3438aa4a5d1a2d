#pragma once
// The tool's side of the engine's host interfaces: messages on standard error, scripted answers to
// questions, a progress bar on a terminal, and fixed font metrics.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/host.h"

namespace cli {

class TerminalProgress;

// Messages go to standard error (UTF-8). Questions are answered with the answer set beforehand and
// remembered, so that a command can print the confirmation it was asked.
class ConsoleInterface : public UserInterface {
public:
    explicit ConsoleInterface(std::FILE* messages) : messages_(messages) {}
    // A bar on the same terminal, wiped before each message.
    void setProgress(TerminalProgress* progress) { progress_ = progress; }

    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    bool askYesNo(const std::string& text) override;

    // The answer to every following question: OK / Yes when true.
    void setAnswer(bool okOrYes);
    // The questions asked since the last call (code page 932), oldest first.
    std::vector<std::string> takeQuestions();

private:
    bool ask(const std::string& text);
    std::mutex mutex_;
    std::FILE* messages_;
    TerminalProgress* progress_ = nullptr;
    bool answer_ = true;
    std::vector<std::string> questions_;
};

// A one-line bar on standard error that says what the tool is doing (reading, calculating,
// writing), drawn only when standard error is a terminal and the step has taken longer than a
// second: a quick command prints nothing that a terminal would have to take back.
class TerminalProgress : public ProgressSink {
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;
    // shown: whether to draw at all (false when standard error is no terminal, or --quiet);
    // clock: where the time comes from (a test's own).
    TerminalProgress(std::FILE* terminal, bool shown, ClockFunction clock = Clock::now);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    // The step that follows, with its name; its range is unknown (no percentage) until setRange.
    // The second counts from the first step after finish: the steps of one command (reading,
    // calculating, writing) count together.
    void begin(const char* step);
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    // Takes the bar off the line for a message; the next value draws it again.
    void wipe();
    // The command is done: the bar goes, and the next step counts its second anew.
    void finish() override;

private:
    Clock::time_point now() const { return clock_(); }
    void draw(int percent);
    void wipeLocked();
    bool due() const { return active_ && now() - started_ >= std::chrono::seconds(1); }
    // Draws the step once its second is over, for steps that report no values (writing a
    // workbook, a recalculation that is one long formula).
    void tick();
    std::FILE* terminal_;
    bool shown_;
    ClockFunction clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread ticker_;
    bool stopping_ = false;
    bool drawn_ = false;
    bool active_ = false;  // a step began since the last finish
    const char* step_ = "";
    Clock::time_point started_{};
    int minimum_ = 0;
    int maximum_ = 0;
    int shownPercent_ = -2;
};

// Metrics of a screen at 96 dots per inch, the same for every face: a line is as high as the
// em square, a single-byte character half an em wide and a double-byte character a whole em.
// Files written by the tool do not depend on the fonts installed where it runs.
class FixedFontMeasure : public FontMeasure {
public:
    int letterHeight(const std::string& face, int tenthsOfPoint, int style) override;
    int textWidth(const std::string& face, int tenthsOfPoint, int style, const std::string& text) override;
};

}  // namespace cli
