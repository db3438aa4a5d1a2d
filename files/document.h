#pragma once
// BookDocument, one open book as every front end uses it: the CellBook, sizes, page tabs and view state, its
// path and title, the modified flag, opening and saving.
#include <cstdint>
#include <functional>
#include <map>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_book.h"
#include "files/csv_text.h"
#include "files/delimited_text.h"
#include "model/page_tab_list.h"
#include "model/size_table.h"
#include "model/view_state.h"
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
    kCancelled,   // the user stopped the read; nothing is kept, nothing said
};

// What opening a file needs before it reads, and whom it tells how far it got.
struct OpenOptions {
    // The read, then the entry of the cells read (ProgressSink::cancelRequested stops the read).
    ProgressSink* progress = nullptr;
    FontMeasure* fonts = nullptr;  // measures the fonts a book names; the default font is registered too
    // The separator of delimited text, '\t' or ',', asked by the caller before the read where
    // BookDocument::asksSeparator says so. 0: open asks through userInterface() before it reads.
    char separator = 0;
    // Called once the file is read and before its cells are entered (compiled and evaluated).
    std::function<void()> entering;
};

// What opening a file found. It converts to its result, which is all many callers look at.
struct OpenReport {
    OpenResult result = OpenResult::kComplete;
    // A text file's encoding as the read decided it, in which a save writes it back (a UTF-8 file
    // stays UTF-8, with its byte-order mark when it had one); none for a book.
    std::optional<TextEncoding> textEncoding;
    // What the read lost: formulas of another program read as their values, cells whose
    // characters code page 932 cannot hold became the geta mark (as the document's own counts).
    int formulasReadAsValues = 0;
    int charactersReplaced = 0;
    operator OpenResult() const { return result; }
};

// Why replacing a file failed.
struct SaveFailure {
    enum Cause {
        kSystem,             // the system refused (error)
        kOwnerNotKept,       // the new file could not be given the old one's owner and group
        kAttributesNotKept,  // ... nor its access control lists and extended attributes
    };
    int error = 0;             // the system's error number; EIO when the writer gave up
    bool hadOriginal = false;  // a file was there to be replaced (and is still there, untouched)
    Cause cause = kSystem;
};

// Which file a name led to, and when that file was last written: a file replaced, rewritten or
// grown by someone else no longer matches.
struct FileIdentity {
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at path now (the end of its symbolic links); not known when there is none.
FileIdentity fileIdentityAt(const std::string& path);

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
    ViewState view;  // zoom, header font and the view position the file keeps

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
    // How a file that is no book is read and written: the delimited text of VELMOR's own (the
    // separator asked for, numbers taken out of fields; written as the TAB-separated inputs of
    // every page), or CSV as other programs write it (one page of values). A file read as CSV is
    // written back as CSV.
    TextFileKind readKind = TextFileKind::kDelimited;
    TextFileKind writeKind = TextFileKind::kDelimited;
    // The page and the values a CSV write takes; its encoding is writeEncoding.
    CsvWriteOptions csvOptions;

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
    // "vlb" (any case), an .xlsx or .ods book by those endings, otherwise CSV when readKind says
    // so, or delimited text with the separator the user chooses. Every result but kComplete has been explained in a message;
    // the document takes the file's name unless the result is kRefused or kUnreadable. Only a
    // regular file is read (a device or a pipe would never end), and no more of it than it held
    // when it was opened.
    // The book it leaves is finished: every cell read is entered (its formula compiled and its
    // recalculation queued) and a book without page tabs has the default ones, so that the
    // window and the tool only show it.
    OpenReport open(const std::string& filePath, const OpenOptions& options);
    OpenReport open(const std::string& filePath, ProgressSink* progress = nullptr, FontMeasure* fonts = nullptr) {
        OpenOptions options;
        options.progress = progress;
        options.fonts = fonts;
        return open(filePath, options);
    }
    // Whether opening the file needs the separator of delimited text: a regular file that may be
    // read, read as neither a book nor CSV (kind).
    static bool asksSeparator(const std::string& filePath, TextFileKind kind);

    // Saves under filePath after the checks of a save: no other open document may have the same
    // title, a name not ending in "vlb" is confirmed as a save of TAB-separated text (or of CSV), and the first
    // save over a file that was read cut short or stopped at the table size is confirmed, as is
    // a save over this book's file when someone else changed it since it was read or saved,
    // and a save over a file with other names (hard links), which keep the old content. A file name without any '.' gets
    // ".vlb". The file is replaced only when it was written completely; on failure it stays as
    // it was, the message says why, this document stays modified and false is returned.
    bool save(const std::string& filePath, ProgressSink* progress = nullptr);
    // Why the last save that reached the file system failed (error 0 when it did not fail there).
    const SaveFailure& lastSaveFailure() const { return lastSaveFailure_; }

    // Writes the book in the format its name chooses: native when it ends in "vlb" (any case),
    // .xlsx or .ods by those endings, otherwise CSV or TAB-separated text as writeKind says.
    bool write(std::ostream& out, const std::string& name, ProgressSink* progress = nullptr) const;

    // The open documents, oldest first.
    static std::vector<BookDocument*> openDocuments();

    // Whether a file of this name is read and written as a native book: it ends in "vlb", any case.
    static bool namesNativeBook(const std::string& name);

private:
    bool modified_ = false;
    unsigned long savedGeneration_ = 0;
    // The file this book was read from when not all of it was read (or some of its formulas
    // only as values), and the question its first replacement asks.
    std::string partlyReadFile_;
    const std::string* replaceQuestion_ = nullptr;
    SaveFailure lastSaveFailure_;
    // The file this document last read or wrote, and its identity then: it stands for the
    // document's file only while path is still that name (a recovered book takes its name later).
    FileIdentity fileIdentity_;
    std::string identityPath_;
};

// Replaces the file at path with what write puts into the stream. The text goes to a temporary
// file in the same folder (unnamed where the file system can, so that nothing outlives a killed
// save), flushed to the disk, then renamed over the target: the end of the chain of symbolic
// links at path, so every link stays. The new file keeps the old one's mode, owner and group,
// access control lists and extended attributes; where the process may not give it these the
// old file stays and failure says so. Temporary files that earlier saves of the same target
// left behind are removed first: only names with this program's mark, proven to be its own
// (its attribute, or a book's header where the file system has no attributes) and held by no
// process. When write returns false or anything fails the old file is untouched, and failure
// says why. written: the identity of the new file.
bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& write,
                         SaveFailure* failure = nullptr, FileIdentity* written = nullptr);

// The name a save of the file named name (no folder) gives its temporary file, with six letters
// or digits at the end, and the attribute that proves such a file is one.
std::string temporaryFilePrefix(const std::string& name);
extern const char kTemporaryFileAttribute[];

// The message of a failed save, with the system's reason (code page 932).
std::string saveFailureMessage(const SaveFailure& failure);

// For tests: false makes saves use named temporary files, as on file systems without unnamed ones.
void setUnnamedTemporaryFiles(bool enabled);
