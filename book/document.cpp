#include "book/document.h"

BookDocument::BookDocument() {
    book.sizeTable = &sizes;
    book.pageTabs = &tabs;
    book.setZoom(100);
}
