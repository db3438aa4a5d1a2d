#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "book/cell_book.h"
#include "book/page_tab_list.h"
#include "book/size_table.h"

class FontMeasure;
class ProgressSink;

// State that a layer above the book keeps for each document and that dies with it (the editing
// commands' undo history); the document only owns it.
class DocumentAttachment {
public:
    virtual ~DocumentAttachment() = default;
};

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

    // A new untitled document: the next of "Book1", "Book2", ... in this process.
    void newDocument();

    // Reads the file into this freshly constructed document: a native book when the name ends in
    // "vlb" (any case), otherwise delimited text with the separator the user chooses. A file
    // that is not a book or holds addresses beyond the table size opens as far as it was read
    // (the reader showed why). Returns false, with a message, when the file cannot be read.
    bool open(const std::string& filePath, ProgressSink* progress = nullptr, FontMeasure* fonts = nullptr);

    // Saves under filePath after the checks of a save: no other open document may have the same
    // title, and a name without ".vlb" is confirmed as a save of TAB-separated text. A file name
    // without any '.' gets ".vlb". The file is replaced only when it was written completely; on
    // failure it stays as it was, this document stays modified and false is returned.
    bool save(const std::string& filePath, ProgressSink* progress = nullptr);

    // Writes the book in the format its name chooses: native when it ends in ".vlb" (any case),
    // TAB-separated text otherwise.
    bool write(std::ostream& out, const std::string& name, ProgressSink* progress = nullptr) const;

    // The open documents, oldest first.
    static std::vector<BookDocument*> openDocuments();

    static bool readsAsNative(const std::string& name);   // ends in "vlb", any case
    static bool writesAsNative(const std::string& name);  // ends in ".vlb", any case

private:
    bool modified_ = false;
    unsigned long savedGeneration_ = 0;
};

// Replaces the file at path with what write puts into the stream: the text goes to a temporary
// file in the same folder, flushed to the disk, then renamed over the target (through a symbolic
// link to its target). When write returns false or anything fails the old file is untouched.
bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& write);
