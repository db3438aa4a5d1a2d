#include "grid/sheet_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "book/cell_input.h"
#include "book/document.h"
#include "book/settings.h"
#include "book/text_encoding.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"

namespace {
constexpr int kBorderZone = 5;
const char kPointingOperators[] = "=+-/*(:^&|,";

bool isPointingKey(int key) { return key == kKeyMouse || key == kKeyShift || (key >= kKeyLeft && key <= kKeyDown); }

// Start of the last character of a code page 932 text (a double-byte character counts whole).
size_t lastCharacterStart(const std::string& text) {
    size_t i = 0, last = 0;
    while (i < text.size()) {
        last = i;
        i += (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return last;
}

int clampTo(int v, int low, int high) { return std::max(low, std::min(v, high)); }

// Where a slide by distance pixels from the first row (column) start leads: one step each time
// the pointer has travelled half of the next size past the previous step.
template <typename SizeOf>
int slideTarget(int start, int distance, int limit, SizeOf size) {
    int i = start;
    if (distance > 0) {
        int sum = -(size(i) / 2);
        while (i <= limit) {
            sum += size(i);
            if (sum > distance) break;
            ++i;
        }
    } else {
        int sum = size(i) / 2;
        while (i >= 1) {
            sum -= size(i);
            if (sum < distance) break;
            --i;
        }
    }
    return i;
}

// Whether first..last fit after the header in the window's extent.
template <typename SizeOf>
bool fitsFrom(int first, int last, int header, int extent, SizeOf size) {
    int sum = header;
    for (int i = first; i <= last; ++i) {
        sum += size(i);
        if (sum > extent) return false;
    }
    return true;
}

// The row (column) from first on that crosses the window's edge; the last one when none does.
template <typename SizeOf>
int crossingEdge(int first, int count, int header, int extent, SizeOf size) {
    if (first >= count) return count;
    int sum = header;
    for (int i = first; i < count; ++i) {
        sum += size(i);
        if (sum > extent) return i;
    }
    return count;
}
}  // namespace

SlideOrigin& slideOrigin() {
    static SlideOrigin origin;
    return origin;
}

SheetGrid::SheetGrid(BookDocument& document) : document_(document) {}

CellBook& SheetGrid::book() const { return document_.book; }
SizeTable& SheetGrid::sizes() const { return document_.sizes; }

int SheetGrid::columnWidth(int column) const { return document_.sizes.columnWidth(column, cursor.page); }
int SheetGrid::rowHeight(int row) const { return document_.sizes.rowHeight(row, cursor.page); }
int SheetGrid::headerWidth() const { return document_.sizes.columnWidth(0, 0); }
int SheetGrid::headerHeight() const { return document_.sizes.rowHeight(0, 0); }

// ---- geometry -------------------------------------------------------------------------------

HitResult SheetGrid::hitTest(int x, int y, bool record) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const int w0 = headerWidth(), h0 = headerHeight();
    HitResult hit{HitNone, cursor};
    if (y < h0) {
        hit.address.row = y / 12;
        if (x <= w0) {
            hit.kind = HitCorner;
            return hit;
        }
        int k = leftColumn, right = w0;
        while (right < x) {
            if (k > maxColumns) return hit;
            const int w = columnWidth(k);
            right += w;
            if (std::abs(x - right) < kBorderZone) {
                hit.kind = HitColumnBorder;
                hit.address.column = k;
                if (record) {
                    resizeColumn = k;
                    resizeColumnLeft = right - w;
                }
                return hit;
            }
            ++k;
        }
        hit.address.column = k - 1;
        hit.kind = HitColumnHeader;
        return hit;
    }
    if (x < w0) {
        hit.address.column = 0;
        int r = topRow, bottom = h0;
        while (bottom < y && r <= maxRows) {
            const int h = rowHeight(r);
            bottom += h;
            if (std::abs(y - bottom) < kBorderZone) {
                hit.kind = HitRowBorder;
                hit.address.row = r;
                if (record) {
                    resizeRow = r;
                    resizeRowTop = bottom - h;
                }
                return hit;
            }
            ++r;
        }
        hit.address.row = r - 1;
        hit.kind = bottom >= y ? HitRowHeader : HitNone;
        return hit;
    }
    int r = topRow, bottom = h0;
    while (bottom < y && r <= maxRows) bottom += rowHeight(r++);
    int k = leftColumn, right = w0;
    while (right < x && k <= maxColumns) right += columnWidth(k++);
    hit.address.row = r - 1;
    hit.address.column = k - 1;
    hit.kind = HitCell;
    return hit;
}

bool SheetGrid::columnsFit(int column) const {
    return fitsFrom(leftColumn, column, headerWidth(), clientWidth, [this](int k) { return columnWidth(k); });
}

bool SheetGrid::rowsFit(int row) const {
    return fitsFrom(topRow, row, headerHeight(), clientHeight, [this](int r) { return rowHeight(r); });
}

int SheetGrid::lastVisibleColumn() const {
    return crossingEdge(leftColumn, tableSize().columns, headerWidth(), clientWidth,
                        [this](int k) { return columnWidth(k); });
}

int SheetGrid::lastVisibleRow() const {
    return crossingEdge(topRow, tableSize().rows, headerHeight(), clientHeight, [this](int r) { return rowHeight(r); });
}

void SheetGrid::scrollToCursor() {
    if (topRow > cursor.row) {
        while (topRow > cursor.row && topRow > 1) --topRow;
    } else {
        while (!rowsFit(cursor.row) && topRow < cursor.row) ++topRow;
    }
    if (leftColumn > cursor.column) {
        while (leftColumn > cursor.column && leftColumn > 1) --leftColumn;
    } else {
        while (!columnsFit(cursor.column) && leftColumn < cursor.column) ++leftColumn;
    }
    topRow = std::max(topRow, 1);
    leftColumn = std::max(leftColumn, 1);
}

// ---- scrolling ------------------------------------------------------------------------------

void SheetGrid::setScrollBar(int total, int position) {
    scrollTotal = total;
    scrollPosition = position;
    if (host_) host_->scrollBarChanged(total, position);
}

void SheetGrid::clampTopRowToEnd() {
    const int maxRows = tableSize().rows;
    while (topRow > 1 && rowsFit(maxRows)) --topRow;
}

void SheetGrid::initialScrollBar() { setScrollBar(topRow + tableSize().rows / 10 + 1000, topRow); }

int SheetGrid::scrollPageDown() {
    const int old = topRow;
    topRow = lastVisibleRow();
    clampTopRowToEnd();
    setScrollBar(topRow + 1000, topRow);
    return old - topRow;
}

int SheetGrid::scrollPageUp() {
    const int old = topRow;
    while (rowsFit(old) && topRow > 1) --topRow;
    setScrollBar(topRow + 1000, topRow);
    return old - topRow;
}

void SheetGrid::lineUp() {
    if (topRow > 1) --topRow;
    setScrollBar(scrollTotal, topRow);
    redraw(true);
}

void SheetGrid::lineDown() {
    ++topRow;
    clampTopRowToEnd();
    setScrollBar(scrollTotal, topRow);
    redraw(true);
}

void SheetGrid::thumbTrack(int position) {
    topRow = std::max(position, 1);
    clampTopRowToEnd();
    setScrollBar(scrollTotal, topRow);
    redraw(true);
}

void SheetGrid::thumbReleased() {
    setScrollBar(topRow + 1000, topRow);
    redraw(true);
}

void SheetGrid::wheel(int delta) {
    topRow = clampTo(topRow + delta / -10, 1, tableSize().rows);
    clampTopRowToEnd();
    redraw(true);
    setScrollBar(topRow + 1000, topRow);
}

// ---- mouse ----------------------------------------------------------------------------------

void SheetGrid::leftButtonDown(int x, int y) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const HitResult hit = hitTest(x, y, true);
    finishResizing();
    mouseMode = hit.kind;
    if (hit.kind == HitColumnBorder || hit.kind == HitRowBorder) sizesBeforeResizing_ = sizes().entries();
    // The pixel rows and columns on the header boundaries report the row or column before the
    // first visible one; row 0 and column 0 are no cells.
    const int k = clampTo(hit.address.column, 1, maxColumns);
    const int r = clampTo(hit.address.row, 1, maxRows);
    switch (hit.kind) {
    case HitColumnHeader:
        settleSelection(true);
        updatePointing(kKeyMouse);
        anchor.row = 1;
        anchor.column = cursor.column = k;
        cursor.row = maxRows;
        extending = true;
        redraw(true);
        writePointReference(true);
        break;
    case HitRowHeader:
        settleSelection(true);
        updatePointing(kKeyMouse);
        anchor.column = 1;
        anchor.row = cursor.row = r;
        cursor.column = maxColumns;
        extending = true;
        redraw(true);
        writePointReference(true);
        break;
    case HitCell:
        settleSelection(shiftDown);
        updatePointing(kKeyMouse);
        if (hit.address.column >= leftColumn) cursor.column = anchor.column = k;
        if (hit.address.row >= topRow) cursor.row = anchor.row = r;
        anchor.page = cursor.page;
        if (host_) host_->captureMouse(true);
        if (!pointing) {
            entryText.clear();
            entryActive = false;
        }
        redraw(true);
        writePointReference(shiftDown);
        break;
    default: writePointReference(shiftDown); break;
    }
}

// One drag of a border is one step of the history, however many sizes it went through.
void SheetGrid::finishResizing() {
    if (!sizesBeforeResizing_) return;
    UndoRecord record(document_);
    record.noteSizes(std::move(*sizesBeforeResizing_)).showing(CellRange(cursor, anchor));
    sizesBeforeResizing_.reset();
}

void SheetGrid::leftButtonUp() {
    finishResizing();
    if (host_) host_->captureMouse(false);
    scrollStepX = 0;
    scrollStepY = 0;
}

void SheetGrid::rightButtonDown(int flags, bool& openMenu) {
    openMenu = (flags & (kMouseLeft | kMouseRight | kMouseMiddle)) != (kMouseLeft | kMouseRight);
}

void SheetGrid::mouseMove(int x, int y, int flags) {
    const int buttons = flags & (kMouseLeft | kMouseRight | kMouseMiddle);
    const bool sliding = flags == kMouseLeft && mouseMode == HitCell;
    if (!sliding) slideOrigin().pending = true;
    if (!(buttons & kMouseLeft)) {
        const HitKind kind = hitTest(x, y, false).kind;
        cursorShape = kind == HitColumnBorder ? kCursorSizeColumns
                      : kind == HitRowBorder  ? kCursorSizeRows
                                              : kCursorNone;
    }
    if (sliding) {
        slide(x, y);
    } else if (buttons == kMouseLeft && (mouseMode == HitColumnBorder || mouseMode == HitRowBorder)) {
        resize(x, y);
    } else if (buttons == (kMouseLeft | kMouseRight) &&
               (mouseMode == HitCell || mouseMode == HitColumnHeader || mouseMode == HitRowHeader)) {
        rangeDrag(x, y);
    }
}

void SheetGrid::slide(int x, int y) {
    SlideOrigin& o = slideOrigin();
    if (o.pending) {
        o.x = x;
        o.y = y;
        o.leftColumn = leftColumn;
        o.topRow = topRow;
        if (hitTest(x, y, false).kind == HitCell) o.pending = false;
        return;
    }
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    int r = slideTarget(o.topRow, o.y - y, maxRows, [this](int i) { return rowHeight(i); });
    int k = slideTarget(o.leftColumn, o.x - x, maxColumns, [this](int i) { return columnWidth(i); });
    k = clampTo(k, 1, maxColumns);
    r = clampTo(r, 1, maxRows);
    if (k != leftColumn || r != topRow) {
        leftColumn = k;
        topRow = r;
        redraw(true);
    }
}

void SheetGrid::resize(int x, int y) {
    const int zoom = std::max(1, sizes().zoom);
    int range[6];
    selectionRange(range);
    if (mouseMode == HitColumnBorder) {
        const int width = std::max(1, (x - resizeColumnLeft) * 100 / zoom);
        if (resizeColumn >= range[0] && resizeColumn <= range[3]) {
            for (int k = range[0]; k <= range[3]; ++k) sizes().setColumnWidth(k, cursor.page, width);
        } else {
            sizes().setColumnWidth(resizeColumn, cursor.page, width);
        }
    } else {
        const int height = std::max(1, (y - resizeRowTop) * 100 / zoom);
        if (resizeRow >= range[1] && resizeRow <= range[4]) {
            for (int r = range[1]; r <= range[4]; ++r) sizes().setRowHeight(r, cursor.page, height);
        } else {
            sizes().setRowHeight(resizeRow, cursor.page, height);
        }
    }
    redraw(true);
    document_.setModified(true);
    if (host_) host_->documentChanged();
}

void SheetGrid::rangeDrag(int x, int y) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    updatePointing(kKeyRight);
    const HitResult hit = hitTest(x, y, false);
    const int hc = hit.address.column, hr = hit.address.row;
    const int lastColumn = lastVisibleColumn(), lastRow = lastVisibleRow();
    scrollStepX = hc >= lastColumn ? hc - lastColumn + 1 : hc <= leftColumn ? hc - leftColumn - 1 : 0;
    scrollStepY = hr >= lastRow ? hr - lastRow + 1 : hr <= topRow ? hr - topRow - 1 : 0;
    if (host_) host_->wakeAutoScroll();
    const CellAddress before = cursor;
    if (mouseMode == HitCell) {
        cursor.column = hc;
        cursor.row = hr;
    } else if (mouseMode == HitColumnHeader) {
        cursor.column = hc;
        cursor.row = maxRows;
    } else {
        cursor.row = hr;
        cursor.column = maxColumns;
    }
    cursor.column = clampTo(cursor.column, 1, maxColumns);
    cursor.row = clampTo(cursor.row, 1, maxRows);
    settleSelection(true);
    writePointReference(true);
    if (cursor != before) redraw(true);
}

int SheetGrid::autoScrollPass() {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    bool vertical = false;
    if (scrollStepY < 0 && topRow > 1) {
        --topRow;
        cursor.row = clampTo(cursor.row - 1, 1, maxRows);
        vertical = true;
    } else if (scrollStepY > 0 && lastVisibleRow() < maxRows) {
        topRow += scrollStepY;
        cursor.row = clampTo(cursor.row + scrollStepY, 1, maxRows);
        vertical = true;
    }
    if (scrollStepX < 0 && leftColumn > 1) {
        --leftColumn;
        cursor.column = clampTo(cursor.column - 1, 1, maxColumns);
        return 2;
    }
    if (scrollStepX > 0 && lastVisibleColumn() < maxColumns) {
        ++leftColumn;
        cursor.column = clampTo(cursor.column + 1, 1, maxColumns);
        return 2;
    }
    return vertical ? 1 : 0;
}

// ---- keys -----------------------------------------------------------------------------------

void SheetGrid::keyDown(int key) {
    const int maxRows = tableSize().rows;
    keyHandled = 0;
    updatePointing(key);
    int range[6];
    selectionRange(range);
    switch (key) {
    case kKeyShift: shiftDown = true; break;
    case kKeyCtrl: ctrlDown = true; break;
    case kKeyEnter: keyHandled = 1; break;
    case kKeyEscape: {
        pointing = false;
        std::lock_guard<std::recursive_mutex> lock(book().mutex());
        entryText = book().getCell(cursor, false)->input;
        entryActive = false;
        showFormulaText(entryText, 0);
        keyHandled = 1;
        break;
    }
    case kKeyPageUp:
        if (ctrlDown) {
            keyHandled = nextPage();
        } else {
            const int n = scrollPageUp();
            if (cursor.row - n >= 1) cursor.row -= n;
            if (!shiftDown) anchor = cursor;
            keyHandled = n;
        }
        break;
    case kKeyPageDown:
        if (ctrlDown) {
            keyHandled = previousPage();
        } else {
            const int n = scrollPageDown();
            if (cursor.row - n <= maxRows) cursor.row -= n;
            if (!shiftDown) anchor = cursor;
            keyHandled = n;
        }
        break;
    case kKeyHome:
        cursor.column = cursor.row = anchor.column = anchor.row = 1;
        leftColumn = topRow = 1;
        // The anchor follows to page 1 as well: Home always collapses onto its new position.
        if (ctrlDown) cursor.page = anchor.page = 1;
        keyHandled = 1;
        break;
    case kKeyLeft: keyHandled = moveLeft(); break;
    case kKeyUp: keyHandled = moveUp(); break;
    case kKeyRight: keyHandled = moveRight(); break;
    case kKeyDown: keyHandled = moveDown(); break;
    // Tab and Shift+Tab commit and move one cell as the arrows do; Shift never extends here.
    case kKeyTab: keyHandled = moveRight(); break;
    case kKeyBackTab: keyHandled = moveLeft(); break;
    case kKeyDelete:
        entryText.clear();
        entryActive = true;
        keyHandled = 1;
        break;
    default: break;
    }
    if (keyHandled == 0) return;
    if (key == kKeyEnter) {
        // Enter commits without moving: a range typed into stays selected.
        if (cursor == anchor) extending = false;
    } else if (key == kKeyTab || key == kKeyBackTab) {
        settleSelection(false);
    } else {
        settleSelection(shiftDown);
    }
    if (entryActive && !pointing)
        commitEntry(range, key == kKeyDelete ? 2 + (ctrlDown ? 1 : 0) : 0);
    else
        writePointReference(shiftDown);
    redraw(true);
}

void SheetGrid::commitEntry(const int range[6], int flags) {
    int errorPosition = 0;
    const int result = fillCells(document_, entryText, errorPosition, range, flags);
    if (result < 0 && host_) host_->beep();
    if (host_) host_->documentChanged();
    entryText.clear();
    entryActive = false;
}

bool SheetGrid::commitPendingEntry() {
    if (!entryActive || pointing) return false;
    int range[6];
    selectionRange(range);
    commitEntry(range, 0);
    return true;
}

void SheetGrid::keyUp(int key) {
    if (key == kKeyShift) shiftDown = false;
    if (key == kKeyCtrl) ctrlDown = false;
}

void SheetGrid::character(unsigned char ch) {
    if (keyHandled != 0) return;
    if (!entryActive) entryText.clear();
    if (ch == kKeyBackspace) {
        if (!entryText.empty()) entryText.erase(lastCharacterStart(entryText));
    } else {
        entryText.push_back(static_cast<char>(ch));
        entryActive = true;
    }
    showFormulaText(entryText, -1);
}

// ---- selection and navigation ---------------------------------------------------------------

int SheetGrid::moveBy(int32_t& coordinate, int delta, int limit) {
    if (delta < 0 ? coordinate < 2 : coordinate >= limit) {
        scrollToCursor();
        return 0;
    }
    coordinate += delta;
    scrollToCursor();
    return 1;
}

int SheetGrid::moveLeft() { return moveBy(cursor.column, -1, tableSize().columns); }
int SheetGrid::moveRight() { return moveBy(cursor.column, +1, tableSize().columns); }
int SheetGrid::moveUp() { return moveBy(cursor.row, -1, tableSize().rows); }
int SheetGrid::moveDown() { return moveBy(cursor.row, +1, tableSize().rows); }

int SheetGrid::nextPage() {
    cursor.page = cursor.page >= tableSize().pages ? 1 : cursor.page + 1;
    return 1;
}

int SheetGrid::previousPage() {
    cursor.page = cursor.page <= 1 ? tableSize().pages : cursor.page - 1;
    return 1;
}

void SheetGrid::settleSelection(bool extend) {
    if (extend) {
        extending = true;
    } else if (extending) {
        extending = false;
        cursor = anchor;
    } else {
        anchor = cursor;
    }
}

void SheetGrid::updatePointing(int key) {
    const bool pointingKey = isPointingKey(key);
    if (!pointing) {
        if (!pointingKey || entryText.empty()) return;
        const size_t last = lastCharacterStart(entryText);
        if (last + 1 != entryText.size() || !std::strchr(kPointingOperators, entryText[last])) return;
        pointing = true;
        pointOrigin = cursor;
        pointPrefix = entryText;
    } else if (!pointingKey) {
        pointing = false;
        cursor = anchor = pointOrigin;
        redraw(true);
    }
}

void SheetGrid::writePointReference(bool extend) {
    if (!pointing) return;
    // The reference is written as the formula's own cell sees it: a cell on another page than
    // the one the formula is typed for gets its page prefix.
    const int page = pointOrigin.page;
    std::string reference = formatCellAddress(cursor, 0, page);
    if (extend) reference = formatCellAddress(anchor, 0, page) + ":" + reference;
    entryText = pointPrefix + reference;
    entryActive = true;
    showFormulaText(entryText, -1);
}

void SheetGrid::showFormulaText(const std::string& text, int position) {
    if (host_) host_->showFormulaText(text, position);
}

std::string SheetGrid::addressText() const {
    std::string text = formatCellAddress(cursor, 0, anchor.page);
    if (extending) text = formatCellAddress(anchor, 0, anchor.page) + ":" + text;
    return text;
}

void SheetGrid::showAddress() {
    if (host_) host_->showAddress(addressText(), cursor.page);
}

void SheetGrid::selectionRange(int range[6]) const {
    range[0] = std::min(cursor.column, anchor.column);
    range[1] = std::min(cursor.row, anchor.row);
    range[2] = std::min(cursor.page, anchor.page);
    range[3] = std::max(cursor.column, anchor.column);
    range[4] = std::max(cursor.row, anchor.row);
    range[5] = std::max(cursor.page, anchor.page);
}

std::string SheetGrid::formulaText() const {
    if (!entryText.empty()) return entryText;
    std::lock_guard<std::recursive_mutex> lock(book().mutex());
    return book().getCell(cursor, false)->input.str();
}
