// The program's own copy buffer: cells copied with their attributes and pasted in the chosen
// form, formulas moved by the distance.
#include "editing/copy_paste.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/texts.h"
#include "editing/edit_support.h"
#include "editing/texts.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {
struct CopyState {
    CellBook buffer;
    CellRange range;
};

CopyState& state() {
    static CopyState s;
    return s;
}

// The part of the selection's first page inside the table; false when none is.
bool clipToTable(const CellRange& r, CellRange& out) {
    const TableSize& t = tableSize();
    int page = r.first.page;
    if (page < 1 || page > t.pages) return false;
    out.first = {std::max(r.first.column, 1), std::max(r.first.row, 1), page};
    out.last = {std::min(r.last.column, t.columns), std::min(r.last.row, t.rows), page};
    return out.first.column <= out.last.column && out.first.row <= out.last.row;
}

void copyFields(const CellBook& fromBook, const Cell& from, CellBook& toBook, Cell& to) {
    toBook.dropResultText(to);
    to.kind = from.kind;
    to.setFontIndex(from.fontIndex());
    to.textLength = from.textLength;
    to.textStart = from.textStart;
    to.setTextColor(from.textColor());
    to.setBackColor(from.backColor());
    to.setLineBits(from.lineBits());
    to.setTopLineColor(from.topLineColor());
    to.setLeftLineColor(from.leftLineColor());
    to.setThousandsMode(from.thousandsMode());
    to.setAlignment(from.alignment());
    to.cycleMark = from.cycleMark;
    to.value = from.value;
    to.setFormat(from.format());
    to.input = from.input;
    if (from.textStart == kTextInBook) toBook.setResultText(to, fromBook.cellText(from));
}

// A cell's font index names an entry of its own book's table; the buffer keeps the source's
// table so the font can be found again in whatever book receives the paste.
int fontIndexIn(CellBook& destination, const FontTable& sourceFonts, int index) {
    const FontTable::Entry* e = sourceFonts.entry(index);
    if (!e) return index;
    int found = destination.fonts.find(e->size, e->face, e->style);
    if (found >= 0) return found;
    int added = destination.fonts.appendEntry(*e);
    return added >= 0 ? added : index;
}

// Copies the cells of r's first page into the buffer at their own addresses; they are added to copied.
void copyInto(CellBook& book, const CellRange& r, CellBook& buffer, std::vector<Cell*>& copied) {
    for (int row = r.first.row; row <= r.last.row; ++row) {
        for (auto it = book.cells.lowerBound({r.first.column, row, r.first.page}); it != book.cells.end(); ++it) {
            Cell* c = *it;
            if (c->address.page != r.first.page || c->address.row != row || c->address.column > r.last.column) break;
            copyFields(book, *c, buffer, *buffer.getCell(c->address, true));
            copied.push_back(c);
        }
    }
}

void showStatus(CellBook& book, const std::string& text) {
    if (BookView* v = book.view.load()) v->statusText(text);
}
}  // namespace

CellBook& copyBuffer() { return state().buffer; }

CellRange copiedRange() {
    std::lock_guard<std::recursive_mutex> lock(state().buffer.mutex());
    return state().range;
}

void clearCopyBuffer() {
    CopyState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.buffer.mutex());
    s.buffer.clearCells();
    s.buffer.fonts.clear();
    s.range = CellRange();
}

bool copyCells(const Selection& selection, bool cut) {
    BookDocument& document = selection.document;
    CellBook& book = document.book;
    CopyState& s = state();
    CellRange r;
    if (!clipToTable(selection.range(), r)) return false;

    CellBook::EditLock bookLock(book);
    std::lock_guard<std::recursive_mutex> bufferLock(s.buffer.mutex());
    s.range = r;
    s.buffer.clearCells();
    s.buffer.fonts = book.fonts;

    std::vector<Cell*> copied;
    copyInto(book, r, s.buffer, copied);
    if (!cut) return true;

    UndoRecord record(document, r);
    for (Cell* c : copied) {
        c->setTextColor(-1);
        c->setBackColor(-1);
        c->setLineBits(c->lineBits() & (~0xFFu));
        c->setTopLineColor(c->topLineColor() & (~0xFFFFFFu));
        c->setLeftLineColor(c->leftLineColor() & (~0xFFFFFFu));
        int errorPosition = 0;
        setCellText(book, *c, "", errorPosition, kInputReplace, false);
    }
    requestRecalc(book, copied);
    editing::finishEdit(document);
    return true;
}

namespace {
bool isPlainNumber(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    size_t digits = 0;
    for (; i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.'); ++i) digits += t[i] != '.';
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t exponent = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == t.size();
}

// The text a values paste enters for a cell: what it shows, as the same kind of value. A number
// shown with digit grouping or with the suffix of its format would not compile again (1,234 and
// 12円 are syntax errors), so those are taken off as long as a plain number remains; a text that
// reads like a formula or a number (1-2, 2000/1/2) stays a text.
std::string displayedValue(const CellBook& buffer, const Cell& src) {
    std::string shown = shownText(buffer, src);
    if (!editing::isFormulaOrNumber(shown)) return shown;
    if (src.isText()) return "'" + shown;
    if (!src.isNumeric()) return shown;
    std::string_view body = shown;
    const std::string& format = src.format().str();
    if (const size_t tab = format.find('\t'); tab != std::string::npos) {
        const std::string_view suffix = std::string_view(format).substr(tab + 1);
        if (!suffix.empty() && body.size() > suffix.size() && body.ends_with(suffix)) body.remove_suffix(suffix.size());
    }
    std::string number;
    for (char c : body)
        if (c != ',') number += c;
    return isPlainNumber(number) ? number : shown;
}

// Enters the tiled copies of the buffer into the destination; every cell entered is added to entered.
void pasteBlock(CellBook& book, const CopyState& s, const CellRange& wanted, int form, std::vector<Cell*>& entered) {
    const CellRange& source = s.range;
    const TableSize& t = tableSize();
    const int page = wanted.first.page;
    if (page < 1 || page > t.pages) return;
    const int sourcePage = source.first.page;
    // 64-bit: a destination given far outside the table must not wrap around into it.
    long long firstColumn = wanted.first.column, firstRow = wanted.first.row;
    long long lastColumn = wanted.last.column, lastRow = wanted.last.row;
    if (wanted.singleCell()) {
        lastColumn = firstColumn + source.columns() - 1;
        lastRow = firstRow + source.rows() - 1;
    }
    long long fromColumn = std::max(firstColumn, 1LL), toColumn = std::min(lastColumn, (long long)t.columns);
    long long fromRow = std::max(firstRow, 1LL), toRow = std::min(lastRow, (long long)t.rows);
    for (long long column = fromColumn; column <= toColumn; ++column) {
        const int sourceColumn = source.first.column + int((column - firstColumn) % source.columns());
        for (long long row = fromRow; row <= toRow; ++row) {
            const int sourceRow = source.first.row + int((row - firstRow) % source.rows());
            const CellAddress at{int(column), int(row), page};
            const Cell* from = s.buffer.findCell({sourceColumn, sourceRow, sourcePage});
            // An absent source empties the destination; an absent destination is empty already.
            if (!from && !book.findCell(at)) continue;
            const Cell& src = from ? *from : s.buffer.defaultCell;
            std::string text;
            if (form & kPasteValues) {
                text = displayedValue(s.buffer, src);
            } else {
                text = src.input.str();
                if (editing::isFormulaOrNumber(text))
                    text = shiftFormulaText(text, at.column - sourceColumn, at.row - sourceRow, page - sourcePage,
                                            sourcePage, page);
            }
            Cell* to = book.getCell(at, true);
            int errorPosition = 0;
            setCellText(book, *to, text, errorPosition, kInputReplace, false);
            entered.push_back(to);
            if (form & kPasteColours) {
                to->setTextColor(src.textColor());
                to->setBackColor(src.backColor());
            }
            if (form & kPasteFont) to->setFontIndex(fontIndexIn(book, s.buffer.fonts, src.fontIndex()));
            if (form & kPasteLines) {
                to->setLineBits(src.lineBits());
                to->setTopLineColor(src.topLineColor());
                to->setLeftLineColor(src.leftLineColor());
            }
            if (form & kPasteFormat) {
                to->setFormat(src.format());
                to->setAlignment(src.alignment());
                to->setThousandsMode(src.thousandsMode());
            }
        }
    }
}

// The cells a paste into wanted may change (a single cell stands for the copied size).
CellRange pasteTarget(const CellRange& wanted, const CellRange& source) {
    CellRange target = wanted;
    target.last.page = target.first.page;
    if (wanted.singleCell()) {
        target.last.column = int(std::min<long long>((long long)wanted.first.column + source.columns() - 1, INT32_MAX));
        target.last.row = int(std::min<long long>((long long)wanted.first.row + source.rows() - 1, INT32_MAX));
    }
    return target;
}
}  // namespace

void pasteCells(const Selection& selection, int form) {
    BookDocument& document = selection.document;
    CellBook& book = document.book;
    CopyState& s = state();
    CellBook::EditLock bookLock(book);
    std::lock_guard<std::recursive_mutex> bufferLock(s.buffer.mutex());
    UndoRecord record(document, pasteTarget(selection.range(), s.range));

    book.busyFlags.fetch_or(kBusyPasting);
    showStatus(book, texts::pasting());
    // Queued together at the end: one walk of the dependencies instead of one per cell.
    std::vector<Cell*> entered;
    // A book that cannot take another cell (the message has been shown) keeps what was pasted,
    // and the paste still ends as a paste does.
    std::exception_ptr failure;
    try {
        pasteBlock(book, s, selection.range(), form, entered);
    } catch (...) { failure = std::current_exception(); }
    requestRecalc(book, entered);
    editing::finishEdit(document);
    if ((book.busyFlags.fetch_and(uint8_t(~kBusyPasting)) & ~kBusyPasting) == 0) showStatus(book, texts::ready());
    if (failure) std::rethrow_exception(failure);
}

void pasteWithin(CellBook& book, const CellRange& source, const CellRange& target, int form,
                 std::vector<Cell*>& entered) {
    // A buffer of its own: the process's copy buffer holds what the user copied.
    static CopyState own;
    CopyState& s = own;
    CellRange r;
    if (!clipToTable(source, r)) return;
    CellBook::EditLock bookLock(book);
    std::lock_guard<std::recursive_mutex> bufferLock(s.buffer.mutex());
    s.range = r;
    s.buffer.clearCells();
    s.buffer.fonts = book.fonts;
    std::vector<Cell*> copied;
    copyInto(book, r, s.buffer, copied);
    pasteBlock(book, s, target, form, entered);
    s.buffer.clearCells();
}
