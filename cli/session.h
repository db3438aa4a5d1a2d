#pragma once
// One run of the tool: its book, its host objects and its output.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/document.h"
#include "cli/console_host.h"

namespace cli {

class Session {
public:
    // separator: the field separator for reading delimited text (TAB or ','); quiet: no progress
    // on err even when it is a terminal.
    Session(std::FILE* out, std::FILE* err, char separator = '\t', bool quiet = false);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    BookDocument& document() { return *document_; }
    CellBook& book() { return document_->book; }
    ConsoleInterface& ui() { return ui_; }
    FixedFontMeasure& fontMeasure() { return measure_; }
    TerminalProgress& progress() { return progress_; }
    char separator() const { return separator_; }
    // How delimited text is read (kAuto recognises UTF-8) and written (Shift-JIS by default).
    void setTextEncodings(TextEncoding read, TextEncoding write) {
        readEncoding_ = read;
        writeEncoding_ = write;
    }

    // Whether delimited text is read and written as CSV, and what a CSV write takes.
    void setCsv(bool csv, const CsvWriteOptions& options) {
        csv_ = csv;
        csvOptions_ = options;
    }

    // Prints a line of book text (code page 932) as UTF-8.
    void print(std::string_view bookText);
    void printUtf8(std::string_view text);
    void flush();

    // A UTF-8 text of the script in the book's code page; CommandError naming the character
    // when the code page cannot hold it.
    std::string bookText(std::string_view utf8) const;

    // Replaces the book by a new one, as a new book shown in a window starts.
    void newBook();
    // Replaces the book by the file, read by its name as a document does, then compiled as a
    // window's first showing does. CommandError when the file cannot be read.
    void openBook(const std::string& path);
    // Writes the book by the file's name; CommandError when it cannot be written.
    void saveBook(const std::string& path);
    // Blocks until the book's recalculation is done. Never call it holding the book's mutex.
    void waitUntilIdle();
    // For the end of the process: waits for the recalculation, then leaves the book to the
    // system, which takes its memory back at once, instead of taking it apart cell by cell.
    // Nothing is written from the book any more; the session has no book after it.
    void leaveBookAtExit();

    // What a window does when it first shows a new book: the three first page tabs, the default
    // font as entry 0. A book that was read got these when it was opened.
    static void showBook(BookDocument& document, FontMeasure& measure);

private:
    std::FILE* out_;
    char separator_;
    TextEncoding readEncoding_ = TextEncoding::kAuto;
    TextEncoding writeEncoding_ = TextEncoding::kShiftJis;
    bool csv_ = false;
    CsvWriteOptions csvOptions_;
    ConsoleInterface ui_;
    TerminalProgress progress_;
    FixedFontMeasure measure_;
    std::unique_ptr<BookDocument> document_;
};

}  // namespace cli
