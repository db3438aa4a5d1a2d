#pragma once
// The tool's side of the engine's host interfaces: messages on standard error, scripted answers to
// questions, a progress bar on a terminal, and fixed font metrics.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "model/host.h"

namespace cli {

// Messages go to standard error (UTF-8). Questions are answered with the answer set beforehand and
// remembered, so that a command can print the confirmation it was asked.
class ConsoleInterface : public UserInterface {
public:
    explicit ConsoleInterface(std::FILE* messages) : messages_(messages) {}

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
    bool answer_ = true;
    std::vector<std::string> questions_;
};

// A one-line bar on standard error, drawn only when standard error is a terminal.
class TerminalProgress : public ProgressSink {
public:
    explicit TerminalProgress(std::FILE* terminal);
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void finish() override;

private:
    void draw(int percent);
    std::FILE* terminal_;
    bool enabled_;
    bool drawn_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    int shownPercent_ = -1;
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
