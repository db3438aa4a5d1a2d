// The selection as text for the system clipboard, and a clipboard text entered into the cells.
#include "editing/clipboard_text.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/delimited_text.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "editing/edit_support.h"
#include "editing/texts.h"
#include "editing/undo_history.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

// Turns a block of cells into tab-separated text, and such text back into cell inputs. Copying
// clips the selection to the table, then walks it row by row, appending pieces until the block is
// full. Pasting first splits the whole text into fields, since their extent sets the range the
// undo record covers, and only then enters them from the cursor on. Both hold the book's edit lock
// while they touch cells; a paste ends with one recalculation request and the shared end of an
// edit.
std::string copyToClipboard(const Selection& selection, bool formulas, UserInterface* messages) {
    CellBook& book = selection.document.book;
    const TableSize& t = tableSize();
    const CellRange r = selection.range();
    const int page = r.first.page;
    std::string text;
    if (page < 1 || page > t.pages) return text;
    const int firstColumn = std::max(r.first.column, 1), lastColumn = std::min(r.last.column, t.columns);
    const int firstRow = std::max(r.first.row, 1), lastRow = std::min(r.last.row, t.rows);
    if (firstColumn > lastColumn || firstRow > lastRow) return text;

    CellBook::EditLock lock(book);
    const size_t room = kClipboardBlock - 1;  // the terminating NUL takes the last byte
    // A piece goes in whole or not at all, so a cut text never ends inside a cell's text.
    auto append = [&](std::string_view piece) {
        if (text.size() + piece.size() > room) return false;
        text.append(piece);
        return true;
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const Cell* c = book.findCell({column, row, page});
            // An absent cell adds nothing but still gets its separator below, so later columns
            // keep their place.
            bool fits = !c || append(formulas ? c->input.str() : shownText(book, *c));
            if (fits && column < lastColumn) fits = append("\t");
            if (fits && column == lastColumn && row < lastRow) fits = append("\n");
            if (!fits) {
                editing::questionsOr(messages).showMessage(texts::clipboardTooLong());
                return text;
            }
        }
    }
    return text;
}

void pasteFromClipboard(const Selection& selection, std::string_view text) {
    BookDocument& document = selection.document;
    CellBook& book = document.book;
    const TableSize& t = tableSize();
    const CellAddress cursor = selection.cursor;
    if (!insideTable(cursor.column, cursor.row, cursor.page)) return;
    text = text.substr(0, text.find('\0'));

    CellBook::EditLock lock(book);
    // The fields first, so that the step of the history notes only the cells they cover.
    std::vector<std::vector<std::string>> lines;
    size_t at = 0, widest = 0;
    // The sum is the row the next line would take: with the cursor on row 5 of 6, two lines are
    // read and the rest is never parsed.
    while (cursor.row + int(lines.size()) <= t.rows) {
        // A run of CR and LF bytes is one line break: empty lines make no rows.
        at = text.find_first_not_of("\r\n", at);
        if (at == std::string_view::npos) break;
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(parseLine(text.substr(at, end - at), '\t', ','));
        widest = std::max(widest, lines.back().size());
        at = end;
    }
    if (lines.empty() || widest == 0) return;
    // Added as size_t and capped before narrowing to int: from column 3, a widest line of 4 fields
    // ends at column 6.
    const int lastColumn = int(std::min<size_t>(size_t(cursor.column) + widest - 1, size_t(t.columns)));
    // Must stand before the first setCellText, while the cells still hold their old contents.
    UndoRecord record(document, CellRange(cursor, {lastColumn, cursor.row + int(lines.size()) - 1, cursor.page}));
    std::vector<Cell*> entered;
    int row = cursor.row;
    for (const std::vector<std::string>& fields : lines) {
        // A line shorter than the widest leaves the cells right of its last field as they were.
        for (size_t k = 0; k < fields.size() && cursor.column + int(k) <= t.columns; ++k) {
            Cell* cell = book.getCell({cursor.column + int(k), row, cursor.page}, true);
            int errorPosition = 0;
            setCellText(book, *cell, fields[k], errorPosition, kInputReplace, false);
            entered.push_back(cell);
        }
        ++row;
    }
    if (entered.empty()) return;
    requestRecalc(book, entered);
    editing::finishEdit(document);
}
