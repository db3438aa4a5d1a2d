// Session: one run of the tool with its book, host objects and output.
#include "cli/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "model/texts.h"
#include "model/text_encoding.h"
#include "cli/command.h"
#include "formula/recalc.h"

namespace cli {

namespace {
// The steps the progress bar names.
const char kStepReading[] = "reading";
const char kStepCalculating[] = "calculating";
const char kStepWriting[] = "writing";
}  // namespace

Session::Session(std::FILE* out, std::FILE* err, char separator, bool quiet)
    : out_(out), separator_(separator), ui_(err), progress_(err, !quiet && err && isatty(fileno(err))) {
    ui_.setProgress(&progress_);
    setUserInterface(&ui_);
    newBook();
}

Session::~Session() {
    if (document_) waitUntilIdle();
    document_.reset();
    setUserInterface(nullptr);
}

void Session::print(std::string_view bookText) { printUtf8(sjisToUtf8(bookText)); }

void Session::printUtf8(std::string_view text) {
    progress_.finish();
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
}

void Session::flush() {
    progress_.finish();
    std::fflush(out_);
}

std::string Session::bookText(std::string_view utf8) const {
    EncodeError error;
    std::optional<std::string> converted = utf8ToSjis(utf8, &error);
    if (!converted) throw CommandError(cannotStoreMessage(error));
    return *converted;
}

void Session::showBook(BookDocument& document, FontMeasure& measure) {
    if (document.tabs.count() == 0) document.tabs.addDefaultTabs();
    document.book.fonts.registerFont(measure, 12, texts::defaultFontFace(), 0);
}

void Session::newBook() {
    if (document_) waitUntilIdle();
    auto document = std::make_unique<BookDocument>();
    document->newDocument();
    showBook(*document, measure_);
    document_ = std::move(document);
}

void Session::openBook(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw CommandError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw CommandError("cannot read " + path + ": it is a folder");
    waitUntilIdle();
    auto document = std::make_unique<BookDocument>();
    document->readEncoding = readEncoding_;
    progress_.begin(kStepReading);
    document->readKind = csv_ ? TextFileKind::kCsv : TextFileKind::kDelimited;
    OpenOptions options;
    options.progress = &progress_;
    options.fonts = &measure_;
    options.separator = separator_ == '\t' ? '\t' : ',';
    // Entering every cell of a large book takes a while: the bar, if it shows, says so.
    options.entering = [this] { progress_.begin(kStepCalculating); };
    const OpenResult read = document->open(path, options);
    ui_.takeQuestions();
    if (read != OpenResult::kComplete) progress_.finish();
    // A script goes on only with the whole file: the reader's message has said what went wrong.
    switch (read) {
    case OpenResult::kComplete: break;
    case OpenResult::kCutShort: throw CommandError(path + " ends before its END line");
    case OpenResult::kStopped: throw CommandError("reading " + path + " stopped at data beyond the table size");
    case OpenResult::kRefused:
        throw CommandError("cannot read " + path + (BookDocument::namesNativeBook(path) ? ": not a VELMOR book" : ""));
    case OpenResult::kUnreadable: throw CommandError("cannot read " + path);
    case OpenResult::kCancelled: throw CommandError("reading " + path + " was cancelled");
    }
    document_ = std::move(document);
    if (!document_->fileValues.empty()) {
        waitUntilIdle();
        std::vector<std::string> differing = cellsDifferingFromFile(book(), document_->fileValues);
        if (!differing.empty()) ui_.showMessage(differingCellsMessage(differing));
    }
}

void Session::saveBook(const std::string& path) {
    // A name that ends in a folder separator names no file: the book would become a hidden ".vlb"
    // inside that folder.
    if (path.empty() || path.back() == '/')
        throw CommandError("cannot write " + path + ": a folder is not a file name");
    waitUntilIdle();
    // The save asks to confirm a name that is not a book's; the tool writes without asking.
    ui_.setAnswer(true);
    bool written;
    {
        CellBook::EditLock lock(book());
        document_->writeEncoding = writeEncoding_;
        progress_.begin(kStepWriting);
        document_->writeKind = csv_ ? TextFileKind::kCsv : TextFileKind::kDelimited;
        document_->csvOptions = csvOptions_;
        written = document_->save(path, &progress_);
    }
    ui_.takeQuestions();
    if (!written) {
        progress_.finish();
        int error = document_->lastSaveFailure().error;
        throw CommandError("cannot write " + path + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

void Session::waitUntilIdle() {
    CellBook& b = document_->book;
    if (b.waitRecalcIdleFor(std::chrono::milliseconds(100))) return;
    progress_.begin(kStepCalculating);
    do {
        size_t taken = 0, scheduled = 0;
        b.recalcCounts(taken, scheduled);
        progress_.setRange(0, static_cast<int>(std::min<size_t>(scheduled, INT32_MAX)));
        progress_.setValue(static_cast<int>(std::min<size_t>(taken, INT32_MAX)));
    } while (!b.waitRecalcIdleFor(std::chrono::milliseconds(100)));
}

// Where the book left at exit stays reachable, so a leak checker does not take it for a lost one.
BookDocument* bookLeftAtExit = nullptr;

void Session::leaveBookAtExit() {
    if (!document_) return;
    waitUntilIdle();
    bookLeftAtExit = document_.release();
}

}  // namespace cli
