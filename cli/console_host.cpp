// The tool's host objects: messages on standard error, scripted answers, terminal progress,
// fixed font metrics.
#include "cli/console_host.h"

#include "model/text_encoding.h"

namespace cli {

// Takes this object's mutex first and then, through wipe, the bar's. TerminalProgress calls
// nothing here, so the two are not taken in the opposite order.
void ConsoleInterface::showMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progress_) progress_->wipe();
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

TerminalProgress::TerminalProgress(std::FILE* terminal, bool shown, ClockFunction clock)
    : terminal_(terminal), shown_(shown), clock_(std::move(clock)) {}

TerminalProgress::~TerminalProgress() {
    {
        // The flag changes under the mutex so that the ticker cannot test it and then miss the
        // wake-up. The lock must end before join, because the ticker needs the mutex to return
        // from its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void TerminalProgress::begin(const char* step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_) started_ = now();
    active_ = true;
    step_ = step;
    minimum_ = maximum_ = 0;
    // -2 equals neither -1 (the name alone) nor a percentage from 0 to 100, so the next setValue
    // that is due draws whatever it gets.
    shownPercent_ = -2;
    if (drawn_) draw(-1);  // the user sees the bar already: it names the new step at once
    // Started at the first step that may be shown, and then kept for later steps until the
    // destructor joins it.
    if (shown_ && !ticker_.joinable()) ticker_ = std::thread([this] { tick(); });
}

void TerminalProgress::tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The wait releases the mutex, so other calls get through. A step without values thus
        // shows up about a quarter second after its second is over at the latest; a spurious
        // wake-up does no harm, as the conditions are tested again.
        wake_.wait_for(lock, std::chrono::milliseconds(250));
        if (!stopping_ && !drawn_ && due()) draw(-1);
    }
}

void TerminalProgress::setRange(int minimum, int maximum) {
    std::lock_guard<std::mutex> lock(mutex_);
    minimum_ = minimum;
    maximum_ = maximum;
    shownPercent_ = -2;
}

void TerminalProgress::setValue(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_ || !due()) return;
    int percent = -1;  // no range: the step's name alone
    if (maximum_ > minimum_) {
        long long span = static_cast<long long>(maximum_) - minimum_;
        // Widened before subtracting and multiplying: 30000000 of 50000000, times 100, is beyond a
        // 32-bit int.
        long long done = static_cast<long long>(value) - minimum_;
        if (done < 0) done = 0;
        if (done > span) done = span;
        percent = static_cast<int>(done * 100 / span);
    }
    if (percent != shownPercent_) draw(percent);
}

namespace {
constexpr int kBarWidth = 40;
constexpr int kLineWidth = 12 + 2 + kBarWidth + 5;  // the widest step name, the bar, " 100%"
}  // namespace

// The caller holds mutex_. A negative percent prints the name padded to the full width, which
// covers an older bar; 37 percent gives 37 * 40 / 100 = 14 marks and 26 dots.
void TerminalProgress::draw(int percent) {
    if (percent < 0) {
        std::fprintf(terminal_, "\r%-*s", kLineWidth, step_);
    } else {
        int filled = percent * kBarWidth / 100;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(kBarWidth - filled), '.');
        std::fprintf(terminal_, "\r%-12s[%s] %3d%%", step_, bar.c_str(), percent);
    }
    std::fflush(terminal_);
    shownPercent_ = percent;
    drawn_ = true;
}

void TerminalProgress::wipe() {
    std::lock_guard<std::mutex> lock(mutex_);
    wipeLocked();
}

// The caller holds mutex_; finish does so already, and locking a std::mutex twice in one thread is
// undefined.
void TerminalProgress::wipeLocked() {
    if (drawn_) {
        // So that messages and the next prompt start on a clean line.
        std::fprintf(terminal_, "\r%*s\r", kLineWidth + 2, "");
        std::fflush(terminal_);
    }
    drawn_ = false;
    shownPercent_ = -2;
}

void TerminalProgress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    wipeLocked();
    active_ = false;
    step_ = "";
}

namespace {
// Converts at 96 dots per inch and rounds to the nearest by adding half the divisor: 110 (11
// points) gives (10560 + 360) / 720 = 15, and 120 gives 16.
int pixels(int tenthsOfPoint) { return (tenthsOfPoint * 96 + 360) / 720; }
}  // namespace

int FixedFontMeasure::letterHeight(const std::string&, int tenthsOfPoint, int) { return pixels(tenthsOfPoint); }

int FixedFontMeasure::textWidth(const std::string&, int tenthsOfPoint, int, const std::string& text) {
    int em = pixels(tenthsOfPoint);
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte takes the next byte with it as one character; at the very end of the text it
        // has no partner and counts as a single byte. At em 16, one double-byte and two
        // single-byte characters give 16 + 8 + 8 = 32.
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
