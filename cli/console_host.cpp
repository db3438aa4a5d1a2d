// The tool's host objects: messages on standard error, scripted answers, terminal progress,
// fixed font metrics.
#include "cli/console_host.h"

#include <unistd.h>

#include "model/text_encoding.h"

namespace cli {

void ConsoleInterface::showMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(messages_, "velmor-cli: %s\n", sjisToUtf8(text).c_str());
    std::fflush(messages_);
}

bool ConsoleInterface::ask(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    questions_.push_back(text);
    return answer_;
}

bool ConsoleInterface::askOkCancel(const std::string& text) { return ask(text); }
bool ConsoleInterface::askYesNo(const std::string& text) { return ask(text); }

void ConsoleInterface::setAnswer(bool okOrYes) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = okOrYes;
}

std::vector<std::string> ConsoleInterface::takeQuestions() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(questions_);
    return taken;
}

TerminalProgress::TerminalProgress(std::FILE* terminal)
    : terminal_(terminal), enabled_(terminal && isatty(fileno(terminal))) {}

void TerminalProgress::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    shownPercent_ = -1;
}

void TerminalProgress::setValue(int value) {
    if (!enabled_ || maximum_ <= minimum_) return;
    long long span = static_cast<long long>(maximum_) - minimum_;
    long long done = static_cast<long long>(value) - minimum_;
    if (done < 0) done = 0;
    if (done > span) done = span;
    int percent = static_cast<int>(done * 100 / span);
    if (percent != shownPercent_) draw(percent);
}

void TerminalProgress::draw(int percent) {
    constexpr int kWidth = 40;
    int filled = percent * kWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::fprintf(terminal_, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(terminal_);
    shownPercent_ = percent;
    drawn_ = true;
}

void TerminalProgress::finish() {
    if (drawn_) {
        // Wipe the bar so that messages and the next prompt start on a clean line.
        std::fprintf(terminal_, "\r%*s\r", 47, "");
        std::fflush(terminal_);
    }
    drawn_ = false;
    shownPercent_ = -1;
}

namespace {
int pixels(int tenthsOfPoint) { return (tenthsOfPoint * 96 + 360) / 720; }
}  // namespace

int FixedFontMeasure::letterHeight(const std::string&, int tenthsOfPoint, int) { return pixels(tenthsOfPoint); }

int FixedFontMeasure::textWidth(const std::string&, int tenthsOfPoint, int, const std::string& text) {
    int em = pixels(tenthsOfPoint);
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            width += em;
            ++i;
        } else {
            width += (em + 1) / 2;
        }
    }
    return width;
}

}  // namespace cli
