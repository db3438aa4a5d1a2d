#pragma once
#include <string>

#include "book/cell_book.h"
#include "book/page_tab_list.h"
#include "book/size_table.h"

// The engine side of a document: the book, its sizes and page tabs, its name and modified flag.
// The window layer wraps it; the command-line tool and the tests use it directly.
class BookDocument {
public:
    BookDocument();
    BookDocument(const BookDocument&) = delete;
    BookDocument& operator=(const BookDocument&) = delete;

    CellBook book;
    SizeTable sizes;
    PageTabList tabs;

    bool isModified() const { return modified_; }
    void setModified(bool m = true) { modified_ = m; }
    std::string path;   // file-system bytes; empty for a new book
    std::string title;  // "Book1" for a new book

private:
    bool modified_ = false;
};
