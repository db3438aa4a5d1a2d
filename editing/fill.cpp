// The fills: down, right and onto pages through the paste's own machinery, so that a fill moves
// formulas exactly as a paste does; the series as numbers entered into the cells. One step of the
// history each.
#include "editing/fill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/settings.h"
#include "editing/copy_paste.h"
#include "editing/edit_support.h"
#include "editing/undo_history.h"
#include "formula/recalc.h"

namespace {
constexpr int kFillForm = kPasteAttributes | kPasteFormat;

bool clip(const CellRange& wanted, CellRange& r) {
    const TableSize& t = tableSize();
    r.first = {std::max(wanted.first.column, 1), std::max(wanted.first.row, 1), std::max(wanted.first.page, 1)};
    r.last = {std::min(wanted.last.column, t.columns), std::min(wanted.last.row, t.rows),
              std::min(wanted.last.page, t.pages)};
    return r.first.column <= r.last.column && r.first.row <= r.last.row && r.first.page <= r.last.page;
}

// Runs fill with the cells it enters recalculated together at the end, as one step that shows `where`.
template <typename F>
void asOneStep(BookDocument& document, const CellRange& where, F&& fill) {
    CellBook& book = document.book;
    CellBook::EditLock lock(book);
    UndoRecord record(document, where);
    std::vector<Cell*> entered;
    std::exception_ptr failure;
    try {
        fill(record, entered);
    } catch (...) { failure = std::current_exception(); }
    requestRecalc(book, entered);
    editing::finishEdit(document);
    if (failure) std::rethrow_exception(failure);
}

bool fillAlong(BookDocument& document, const CellRange& wanted, bool down) {
    CellRange r;
    if (!clip(wanted, r) || (down ? r.rows() : r.columns()) < 2) return false;
    asOneStep(document, r, [&](UndoRecord&, std::vector<Cell*>& entered) {
        for (int page = r.first.page; page <= r.last.page; ++page) {
            CellRange source({r.first.column, r.first.row, page}, {r.last.column, r.last.row, page});
            CellRange target = source;
            if (down) {
                source.last.row = source.first.row;
                target.first.row += 1;
            } else {
                source.last.column = source.first.column;
                target.first.column += 1;
            }
            pasteWithin(document.book, source, target, kFillForm, entered);
        }
    });
    return true;
}

// A number as a user would type it: fifteen significant digits, all a double holds for sure, so
// that steps of 0.1 write 0.3 and not what three tenths come to in binary.
std::string seriesText(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

const Cell* numberAt(const CellBook& book, const CellAddress& a) {
    const Cell* c = book.findCell(a);
    return c && c->isNumeric() ? c : nullptr;
}
}  // namespace

bool fillDown(BookDocument& document, const CellRange& range) { return fillAlong(document, range, true); }
bool fillRight(BookDocument& document, const CellRange& range) { return fillAlong(document, range, false); }

bool fillSeries(BookDocument& document, const CellRange& wanted, std::optional<double> step,
                std::optional<double> stop) {
    CellRange r;
    if (!clip(wanted, r) || r.singleCell()) return false;
    if (step && !std::isfinite(*step)) return false;
    CellBook& book = document.book;
    // The first cells are read for their values: formulas among them must have their final ones.
    waitUntilIdle(book);
    // Down each column, or along the one row.
    const bool down = r.rows() > 1;
    const int lines = down ? r.columns() : r.rows();
    const int length = down ? r.rows() : r.columns();
    bool changed = false;
    asOneStep(document, r, [&](UndoRecord&, std::vector<Cell*>& entered) {
        for (int page = r.first.page; page <= r.last.page; ++page) {
            for (int line = 0; line < lines; ++line) {
                auto cellAt = [&](int i) {
                    return down ? CellAddress{r.first.column + line, r.first.row + i, page}
                                : CellAddress{r.first.column + i, r.first.row + line, page};
                };
                const Cell* first = numberAt(book, cellAt(0));
                if (!first) continue;
                const double start = first->value;
                double by = 1;
                int from = 1;
                if (step) {
                    by = *step;
                } else if (const Cell* second = numberAt(book, cellAt(1))) {
                    by = second->value - start;
                    from = 2;
                }
                for (int i = from; i < length; ++i) {
                    // Each from the start, so that rounding does not build up along the series.
                    const double v = start + by * i;
                    if (stop && (by >= 0 ? v > *stop : v < *stop)) break;
                    Cell* c = book.getCell(cellAt(i), true);
                    int errorPosition = 0;
                    setCellText(book, *c, seriesText(v), errorPosition, kInputReplace, false);
                    entered.push_back(c);
                    changed = true;
                }
            }
        }
    });
    return changed;
}

bool fillPages(BookDocument& document, const CellRange& wanted, int firstPage, int lastPage) {
    CellRange r;
    if (!clip(wanted, r)) return false;
    const TableSize& t = tableSize();
    if (firstPage > lastPage) std::swap(firstPage, lastPage);
    firstPage = std::max(firstPage, 1);
    lastPage = std::min(lastPage, t.pages);
    const int sourcePage = r.first.page;
    if (firstPage > lastPage || (firstPage == lastPage && firstPage == sourcePage)) return false;
    CellRange source = r;
    source.last.page = sourcePage;
    CellRange all = source;
    all.first.page = std::min(firstPage, sourcePage);
    all.last.page = std::max(lastPage, sourcePage);
    asOneStep(document, all, [&](UndoRecord& record, std::vector<Cell*>& entered) {
        record.showing(source);
        for (int page = firstPage; page <= lastPage; ++page) {
            if (page == sourcePage) continue;
            CellRange target = source;
            target.first.page = target.last.page = page;
            pasteWithin(document.book, source, target, kFillForm, entered);
        }
    });
    return true;
}
