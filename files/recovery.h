#pragma once
// Recovery copies: books with unsaved changes written aside while the program runs, so that the
// work survives a crash, and found again by the next run.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/csv_text.h"
#include "model/cell_book.h"
#include "model/page_tab_list.h"
#include "model/size_table.h"

class BookDocument;

// How a book's own file is written again when it is a text file: its kind, its encoding and, for
// CSV, the page and the values. A restored copy (a native book) takes them back, so that saving it
// writes its file as the book read from that file would have written it.
struct RecoveryForm {
    TextFileKind writeKind = TextFileKind::kDelimited;
    TextEncoding writeEncoding = TextEncoding::kShiftJis;
    CsvWriteOptions csv;
};
RecoveryForm recoveryFormOf(const BookDocument& document);
void applyRecoveryForm(BookDocument& document, const RecoveryForm& form);

// What a book's file would hold (each cell's input and look, fonts, sizes, tabs, zoom, the view's
// position), copied under the book's lock so that the copy can be written by another thread
// while the user goes on: the edits wait only for the copy, not for the writing.
class BookSnapshot {
public:
    explicit BookSnapshot(BookDocument& document);
    BookSnapshot(const BookSnapshot&) = delete;
    BookSnapshot& operator=(const BookSnapshot&) = delete;

    // Writes the copy as a native book; any one thread at a time. False when the stream failed.
    bool write(std::ostream& out);
    int32_t cellCount() const { return book_.cellCount(); }
    const RecoveryForm& form() const { return form_; }

private:
    RecoveryForm form_;
    CellBook book_;
    SizeTable sizes_;
    PageTabList tabs_;
};

// A copy left by a run that ended without closing its books.
struct RecoveryCopy {
    std::string file;          // the copy, a native book
    std::string originalPath;  // the book's own file; empty for a book never saved
    std::string title;         // the book's title in that run
    int64_t written = 0;       // when the copy was written, seconds since 1970
    RecoveryForm form;         // how originalPath is written (copies of older runs: the defaults)
};

// Where every run keeps its copies: the recovery folder in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share, then Korvane/VELMOR/recovery).
std::string defaultRecoveryFolder();

// The recovery copies of this run: one folder of its own under the recovery folder, locked while
// the run lasts, so that the next run can tell the folders of runs that ended abnormally (their
// lock went with their process, whatever ended it) from those of runs still going. A copy is
// written beside its place and renamed into it, so a copy is either the old one or the new one
// whole. Thread-safe.
class RecoveryRun {
public:
    explicit RecoveryRun(std::string root = defaultRecoveryFolder());
    // A normal end: this run's copies go.
    ~RecoveryRun();
    RecoveryRun(const RecoveryRun&) = delete;
    RecoveryRun& operator=(const RecoveryRun&) = delete;

    // Before taking a snapshot of the book key (a number the caller gives each book): the ticket
    // the writing of that snapshot presents, so that a copy whose book was saved or closed
    // meanwhile (remove) is not put in place after all.
    uint64_t ticket(int key);
    // Writes the snapshot as the copy of book key. False when it could not be written or its
    // ticket is no longer the book's.
    bool write(int key, uint64_t ticket, BookSnapshot& snapshot, const std::string& originalPath,
               const std::string& title);
    // The book was saved or closed: its copy goes, and a copy being written is not kept.
    void remove(int key);
    // Whether book key has a copy now.
    bool hasCopy(int key) const;
    // This run's folder (made on first use; empty when it cannot be made).
    std::string folder();
    // Removes this run's copies and its folder (the destructor does it too).
    void close();

    // The copies of runs that ended without closing (not this one's), newest first. The folders
    // of such runs that hold no copy are removed on the way.
    std::vector<RecoveryCopy> leftBehind() const;
    // Removes a copy left behind (and its run's folder once that holds no other copy).
    static void discard(const RecoveryCopy& copy);

private:
    bool ensureFolder();

    const std::string root_;
    mutable std::mutex mutex_;
    std::string folder_;
    int lockFile_ = -1;
    std::map<int, uint64_t> tickets_;
    std::map<int, bool> copies_;
    uint64_t nextTicket_ = 1;
};
