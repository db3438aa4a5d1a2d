#pragma once
// Inserting and deleting rows, columns and pages of a selection.
#include <string>
#include <vector>

#include "editing/selection.h"

class CellBook;
class UserInterface;
struct CellState;

// Rows, columns or pages first..last of every page of a book.
struct Band {
    enum Axis { kRows, kColumns, kPages };
    Axis axis = kRows;
    int first = 1;
    int last = 1;
    bool contains(const CellAddress& a) const {
        int v = axis == kRows ? a.row : axis == kColumns ? a.column : a.page;
        return v >= first && v <= last;
    }
};

// Removes every cell of the book that lies in the band, after asking once with message (OK or
// Cancel) through questions, or the process's user interface when null. Returns false when the
// user cancelled (nothing was removed), true otherwise, also when no cell lay in the band (then
// nothing is asked). The cells it removes are noted in removed when given.
bool removeBand(CellBook& book, const Band& band, const std::string& message, UserInterface* questions = nullptr,
                std::vector<CellState>* removed = nullptr);

// Insert empty rows (columns, pages) before the selection's first row (column, page), as many as
// it spans, moving the later ones on every page, or delete the rows (columns, pages) the selection
// spans. Every formula of the book follows the cells that moved; what is pushed past the end of the
// table or lies in the deleted band is removed after a confirmation. Returns false when the user
// cancelled or the selection holds no row (column, page) of the table; the book is unchanged then.
// They wait for the book's recalculation to finish first: call them without holding its mutex.
// Each change is one step of the document's undo history.
bool insertRows(const Selection& selection, UserInterface* questions = nullptr);
bool insertColumns(const Selection& selection, UserInterface* questions = nullptr);
bool deleteRows(const Selection& selection, UserInterface* questions = nullptr);
bool deleteColumns(const Selection& selection, UserInterface* questions = nullptr);
bool insertPages(const Selection& selection, UserInterface* questions = nullptr);
bool deletePages(const Selection& selection, UserInterface* questions = nullptr);

// Whether a change of rows or columns enters every cell of the book again, as a change of pages
// does, instead of moving the formulas' code and links with their cells. Both give the same book;
// the tests compare them.
void setBandChangesReenterEveryCell(bool every);
