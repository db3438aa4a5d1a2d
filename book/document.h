#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "book/cell_book.h"
#include "book/delimited_text.h"
#include "book/page_tab_list.h"
#include "book/size_table.h"
#include "exchange/book_exchange.h"

class FontMeasure;
class ProgressSink;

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
    std::string path;   // file-system bytes; empty for a new book
    std::string title;  // the file name (file-system bytes), or "Book1", "Book2"... for a new book

    // The encoding of delimited text: how open reads it (kAuto recognises UTF-8) and how save
    // and write write it (Shift-JIS unless the user chose UTF-8).
    TextEncoding readEncoding = TextEncoding::kAuto;
    TextEncoding writeEncoding = TextEncoding::kShiftJis;

    // After opening an .xlsx or .ods book: the values the file held for the formulas VELMOR
    // translated, to compare with its own results once the book is calculated.
    std::vector<CachedValue> fileValues;

    // A new untitled document: the next of "Book1", "Book2", ... in this process.
    void newDocument();

    // Reads the file into this freshly constructed document: a native book when the name ends in
    // "vlb" (any case), an .xlsx or .ods book by those endings, otherwise delimited text with the
    // separator the user chooses. A file
    // that is not a book or holds addresses beyond the table size opens as far as it was read
    // (the reader showed why). Returns false, with a message, when the file cannot be read.
    bool open(const std::string& filePath, ProgressSink* progress = nullptr, FontMeasure* fonts = nullptr);

    // Saves under filePath after the checks of a save: no other open document may have the same
    // title, and a name without ".vlb" is confirmed as a save of TAB-separated text. A file name
    // without any '.' gets ".vlb". The file is replaced only when it was written completely; on
    // failure it stays as it was, this document stays modified and false is returned.
    bool save(const std::string& filePath, ProgressSink* progress = nullptr);

    // Writes the book in the format its name chooses: native when it ends in ".vlb" (any case),
    // .xlsx or .ods by those endings, TAB-separated text otherwise.
    bool write(std::ostream& out, const std::string& name, ProgressSink* progress = nullptr) const;

    // The open documents, oldest first.
    static std::vector<BookDocument*> openDocuments();

    static bool readsAsNative(const std::string& name);   // ends in "vlb", any case
    static bool writesAsNative(const std::string& name);  // ends in ".vlb", any case

private:
    bool modified_ = false;
};

// Replaces the file at path with what write puts into the stream: the text goes to a temporary
// file in the same folder, flushed to the disk, then renamed over the target (through a symbolic
// link to its target). When write returns false or anything fails the old file is untouched.
bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& write);
