#pragma once
// BookDocument, one open book as every front end uses it: the CellBook, sizes and page tabs, its
// path and title, the modified flag, opening and saving.
#include <functional>
#include <map>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_book.h"
#include "files/delimited_text.h"
#include "model/page_tab_list.h"
#include "model/size_table.h"
#include "files/book_exchange.h"

class FontMeasure;
class ProgressSink;

// State that a layer above the book keeps for each document and that dies with it (the editing
// commands' undo history); the document only owns it.
class DocumentAttachment {
public:
    virtual ~DocumentAttachment() = default;
};

// How reading a file into a document went. Whether the window shows a book it read is the
// window's choice; the tool fails on everything but kComplete.
enum class OpenResult {
    kComplete,    // read to its end
    kCutShort,    // a native book that ends before its "END" line: the whole lines before it are read
    kStopped,     // stopped at an address or page beyond the table size; what came before is read
    kRefused,     // not a native book; nothing was read
    kUnreadable,  // the file could not be opened or read
};

// Why replacing a file failed.
struct SaveFailure {
    int error = 0;             // the system's error number; EIO when the writer gave up
    bool hadOriginal = false;  // a file was there to be replaced (and is still there, untouched)
};

// Whether a file name ends in `tail` (lower case), ASCII letters of the name compared without case.
bool fileNameEndsWith(const std::string& name, std::string_view tail);

// The engine side of a document: the book, its sizes and page tabs, its name and modified flag,
// and how it is read from and written to a file. The window layer wraps it; the command-line
// tool and the tests use it directly. Questions and messages go through userInterface().
class BookDocument {
public:
    // Builds the book, sizes and tabs and joins the list of open documents.
    BookDocument();
    ~BookDocument();
    BookDocument(const BookDocument&) = delete;
    BookDocument& operator=(const BookDocument&) = delete;

    CellBook book;
    SizeTable sizes;
    PageTabList tabs;

    bool isModified() const { return modified_; }
    void setModified(bool m = true) { modified_ = m; }
    // Counts the times the document became equal to its file (read or saved), so that whoever
    // keeps a history of changes can tell which state is the saved one.
    unsigned long savedGeneration() const { return savedGeneration_; }
    std::unique_ptr<DocumentAttachment> history;
    std::string path;   // file-system bytes; empty for a new book
    std::string title;  // the file name (file-system bytes), or "Book1", "Book2"... for a new book

    // The encoding of delimited text: how open reads it (kAuto recognises UTF-8) and how save
    // and write write it (Shift-JIS unless the user chose UTF-8).
    TextEncoding readEncoding = TextEncoding::kAuto;
    TextEncoding writeEncoding = TextEncoding::kShiftJis;

    // After opening an .xlsx or .ods book: the values the file held for the formulas VELMOR
    // translated, to compare with its own results once the book is calculated.
    std::vector<CachedValue> fileValues;
    // ... and how many of its formulas had no VELMOR equivalent and were read as their values.
    int formulasReadAsValues = 0;
    // ... and in how many cells characters code page 932 cannot hold became the geta mark.
    int charactersReplaced = 0;
    // The notes other programs gave cells (UTF-8): the book has no notes of its own, but writing
    // it again as .xlsx or .ods keeps them.
    std::map<CellAddress, std::string> notes;

    // A new untitled document: the next of "Book1", "Book2", ... in this process.
    void newDocument();

    // Reads the file into this freshly constructed document: a native book when the name ends in
    // "vlb" (any case), an .xlsx or .ods book by those endings, otherwise delimited text with the
    // separator the user chooses. Every result but kComplete has been explained in a message;
    // the document takes the file's name unless the result is kRefused or kUnreadable.
    OpenResult open(const std::string& filePath, ProgressSink* progress = nullptr, FontMeasure* fonts = nullptr);

    // Saves under filePath after the checks of a save: no other open document may have the same
    // title, a name without ".vlb" is confirmed as a save of TAB-separated text, and the first
    // save over a file that was read cut short or stopped at the table size is confirmed. A file name without any '.' gets
    // ".vlb". The file is replaced only when it was written completely; on failure it stays as
    // it was, the message says why, this document stays modified and false is returned.
    bool save(const std::string& filePath, ProgressSink* progress = nullptr);
    // Why the last save that reached the file system failed (error 0 when it did not fail there).
    const SaveFailure& lastSaveFailure() const { return lastSaveFailure_; }

    // Writes the book in the format its name chooses: native when it ends in ".vlb" (any case),
    // .xlsx or .ods by those endings, TAB-separated text otherwise.
    bool write(std::ostream& out, const std::string& name, ProgressSink* progress = nullptr) const;

    // The open documents, oldest first.
    static std::vector<BookDocument*> openDocuments();

    static bool readsAsNative(const std::string& name);   // ends in "vlb", any case
    static bool writesAsNative(const std::string& name);  // ends in ".vlb", any case

private:
    bool modified_ = false;
    unsigned long savedGeneration_ = 0;
    // The file this book was read from when not all of it was read (or some of its formulas
    // only as values), and the question its first replacement asks.
    std::string partlyReadFile_;
    const std::string* replaceQuestion_ = nullptr;
    SaveFailure lastSaveFailure_;
};

// Replaces the file at path with what write puts into the stream. The text goes to a temporary
// file in the same folder (unnamed where the file system can, so that nothing outlives a killed
// save), flushed to the disk, then renamed over the target: the end of the chain of symbolic
// links at path, so every link stays. Temporary files of earlier saves of the same target that
// no process holds any more are removed first. When write returns false or anything fails the
// old file is untouched, and failure says why.
bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& write,
                         SaveFailure* failure = nullptr);

// The message of a failed save, with the system's reason (code page 932).
std::string saveFailureMessage(const SaveFailure& failure);

// For tests: false makes saves use named temporary files, as on file systems without unnamed ones.
void setUnnamedTemporaryFiles(bool enabled);
