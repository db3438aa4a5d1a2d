// SheetGrid: geometry, scrolling, the mouse gestures, the keys, pointing mode and the commits of
// the typed entry and the formula box, all without Qt.
#include "grid/sheet_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "editing/cell_entry.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"

namespace {
// The pointer counts as on a border when it is less than 5 pixels from it on either side, so the
// zone is 9 pixels wide.
constexpr int kBorderZone = 5;
// An entry whose last character is one of these is waiting for an operand, so an arrow, Shift or a
// mouse press then starts pointing instead of ending the entry.
const char kPointingOperators[] = "=+-/*(:^&|,";

// The range test for the arrows relies on their key codes being consecutive, with kKeyLeft the
// lowest and kKeyDown the highest.
bool isPointingKey(int key) { return key == kKeyMouse || key == kKeyShift || (key >= kKeyLeft && key <= kKeyDown); }

// Start of the last character of a code page 932 text (a double-byte character counts whole).
size_t lastCharacterStart(const std::string& text) {
    // The scan has to run from the front: the second byte of a double-byte character can have the
    // value of a lead byte or of an ASCII character, so the end of the text alone does not tell
    // where a character starts. A lead byte with nothing after it counts as a character of one
    // byte, and an empty text gives 0.
    size_t i = 0, last = 0;
    while (i < text.size()) {
        last = i;
        i += (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return last;
}

// Should high lie below low, low wins.
int clampTo(int v, int low, int high) { return std::max(low, std::min(v, high)); }

CellAddress clampToTable(CellAddress a) {
    const TableSize& t = tableSize();
    return CellAddress{clampTo(a.column, 1, t.columns), clampTo(a.row, 1, t.rows), clampTo(a.page, 1, t.pages)};
}

const std::string& cycleMessage() {
    // Converted to the engine's code page on the first call and kept, so the returned reference
    // stays valid.
    static const std::string t =
        sjis("循環参照に関連するセルです（発見されたセルの値は括弧で表示されます）\n値は再計算の度に更新されます");
    return t;
}

// Where a slide by distance pixels from the first row (column) start leads: one step each time
// the pointer has travelled half of the next size past the previous step.
template <typename SizeOf>
int slideTarget(int start, int distance, int limit, SizeOf size) {
    // With sizes of 20 and start 5, a distance of 9 stays at 5, while 10 to 29 lead to 6 and 30
    // leads to 7. The same holds backwards with negative distances, and a distance of 0 stays at
    // start. The result can be limit + 1 or 0 when the pointer travels past the table's ends, so
    // the caller has to clamp it.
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
    // A last item ending exactly on the edge still fits. When last lies before first nothing is
    // measured and the answer is true, which clampTopRowToEnd relies on.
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
    // With a header of 40, sizes of 80 and an extent of 300, starting at 1, the ends fall at 120,
    // 200, 280 and 360, so 4 is returned although it is partly cut off. The last item need not be
    // measured, as count is the answer whether it crosses the edge or not.
    if (first >= count) return count;
    int sum = header;
    for (int i = first; i < count; ++i) {
        sum += size(i);
        if (sum > extent) return i;
    }
    return count;
}

// Where a position along the column (row) header lands, the columns (rows) starting from first
// after header pixels: on the border after one, inside one, or past the last one of the table.
// The column and the row header share it, so that their borders can never disagree.
struct HeaderHit {
    enum Kind { kBorder, kInside, kBeyond } kind;
    int index;  // the column (row); for kBeyond the last one
    int start;  // for kBorder: where the column (row) before the border begins
};

template <typename SizeOf>
HeaderHit headerHit(int first, int count, int header, int position, SizeOf size) {
    // With a header of 40, sizes of 80 and first 3, position 118 and position 123 both give the
    // border after 3 with start 40, while 130 runs on to the next end at 200 and gives inside 4. A
    // position at or before the end of the header skips the loop and gives first - 1, which
    // callers must expect.
    int i = first, end = header;
    while (end < position) {
        if (i > count) return {HeaderHit::kBeyond, i - 1, 0};
        const int s = size(i);
        end += s;
        // The test comes after adding the size, so a position a few pixels past a border still
        // belongs to the item before it. Where items are narrower than the zone, the first border
        // within reach wins.
        if (std::abs(position - end) < kBorderZone) return {HeaderHit::kBorder, i, end - s};
        ++i;
    }
    return {HeaderHit::kInside, i - 1, 0};
}
}  // namespace

SlideOrigin& slideOrigin() {
    // One origin serves all the grids of the process. Its pending flag makes the next slide note
    // its own starting point before it scrolls anything.
    static SlideOrigin origin;
    return origin;
}

SheetGrid::SheetGrid(BookDocument& document) : document_(document) {}

CellBook& SheetGrid::book() const { return document_.book; }
SizeTable& SheetGrid::sizes() const { return document_.sizes; }

// Sizes belong to a page, and the page meant is the cursor's. Changing cursor_.page therefore
// changes the whole geometry: hit tests, visible rows and scrolling.
int SheetGrid::columnWidth(int column) const { return document_.sizes.columnWidth(column, cursor_.page); }
int SheetGrid::rowHeight(int row) const { return document_.sizes.rowHeight(row, cursor_.page); }
// The size table keeps the header sizes as column 0 and row 0 of page 0, so they are the same on
// all pages.
int SheetGrid::headerWidth() const { return document_.sizes.columnWidth(0, 0); }
int SheetGrid::headerHeight() const { return document_.sizes.rowHeight(0, 0); }

// ---- geometry -------------------------------------------------------------------------------

HitResult SheetGrid::hitTest(int x, int y, bool record) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const int w0 = headerWidth(), h0 = headerHeight();
    // The address starts out as the cursor's, so a coordinate that no branch below sets, such as
    // the column for a hit on the corner, is still the cursor's.
    HitResult hit{HitNone, cursor_};
    if (y < h0) {
        hit.address.row = y / 12;
        if (x <= w0) {
            hit.kind = HitCorner;
            return hit;
        }
        const HeaderHit h = headerHit(leftColumn, maxColumns, w0, x, [this](int k) { return columnWidth(k); });
        if (h.kind == HeaderHit::kBeyond) return hit;
        hit.address.column = h.index;
        hit.kind = h.kind == HeaderHit::kBorder ? HitColumnBorder : HitColumnHeader;
        // Only a button press asks for recording. Moves also come through here, and if they
        // recorded, a drag in progress could switch to another border.
        if (h.kind == HeaderHit::kBorder && record) {
            resizeColumn = h.index;
            resizeColumnLeft = h.start;
        }
        return hit;
    }
    if (x < w0) {
        hit.address.column = 0;
        const HeaderHit h = headerHit(topRow, maxRows, h0, y, [this](int r) { return rowHeight(r); });
        hit.address.row = h.index;
        hit.kind = h.kind == HeaderHit::kBorder ? HitRowBorder : h.kind == HeaderHit::kInside ? HitRowHeader : HitNone;
        if (h.kind == HeaderHit::kBorder && record) {
            resizeRow = h.index;
            resizeRowTop = h.start;
        }
        return hit;
    }
    // Both loops step past the row or column they find, hence the - 1 below. With topRow 10, a y
    // exactly at the header's end takes no step and gives row 9, the one before the first visible.
    // A point below or to the right of the table gives its last row or column, still as HitCell.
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
    // Scrolls no further than needed. A cursor above the window becomes the top row; one below
    // moves the top row down until the cursor's row fits whole, stopping at that row itself if it
    // is taller than the window. The columns work the same way.
    if (topRow > cursor_.row) {
        while (topRow > cursor_.row && topRow > 1) --topRow;
    } else {
        while (!rowsFit(cursor_.row) && topRow < cursor_.row) ++topRow;
    }
    if (leftColumn > cursor_.column) {
        while (leftColumn > cursor_.column && leftColumn > 1) --leftColumn;
    } else {
        while (!columnsFit(cursor_.column) && leftColumn < cursor_.column) ++leftColumn;
    }
    topRow = std::max(topRow, 1);
    leftColumn = std::max(leftColumn, 1);
}

// ---- scrolling ------------------------------------------------------------------------------

void SheetGrid::setScrollBar(int total, int position) {
    // The values are kept because the line and thumb steps pass the stored total on unchanged,
    // while the page steps, the wheel and the thumb's release set a new one.
    scrollTotal = total;
    scrollPosition = position;
    if (host_) host_->scrollBarChanged(total, position);
}

void SheetGrid::clampTopRowToEnd() {
    // Callers may set topRow past the end of the table first: the last row then counts as fitting,
    // and this loop walks back. It stops at the first top row from which the last row no longer
    // fits whole, or at 1.
    const int maxRows = tableSize().rows;
    while (topRow > 1 && rowsFit(maxRows)) --topRow;
}

// With topRow 1 and a table of 1000 rows the total is 1 + 100 + 1000 = 1101. It is not the number
// of rows in the table.
void SheetGrid::initialScrollBar() { setScrollBar(topRow + tableSize().rows / 10 + 1000, topRow); }

int SheetGrid::scrollPageDown() {
    const int old = topRow;
    // The row that crosses the lower edge becomes the top one, so a row that was cut off is shown
    // in full next.
    topRow = lastVisibleRow();
    clampTopRowToEnd();
    setScrollBar(topRow + 1000, topRow);
    // The result is the old top row less the new one, so it is negative after moving down: from
    // row 1 to row 21 it is -20. The key handler subtracts it from the cursor's row, and 0 tells
    // it that nothing moved.
    return old - topRow;
}

int SheetGrid::scrollPageUp() {
    // Goes up for as long as the old top row still fits in the window, so the old top row ends up
    // at the lower edge, or the top row reaches 1. The result is positive here, unlike that of
    // scrollPageDown.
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
    // A thumb position past the table's end needs no check of its own, as this call brings topRow
    // back.
    clampTopRowToEnd();
    setScrollBar(scrollTotal, topRow);
    redraw(true);
}

void SheetGrid::thumbReleased() {
    // While the thumb is dragged the total stays put, so the scale does not shift under the
    // pointer. The release sets it to 1000 past the new top row.
    setScrollBar(topRow + 1000, topRow);
    redraw(true);
}

void SheetGrid::wheel(int delta) {
    // A positive delta scrolls up: 120 gives -12, so twelve rows. The division drops the
    // remainder, so a delta below 10 in size moves nothing.
    topRow = clampTo(topRow + delta / -10, 1, tableSize().rows);
    clampTopRowToEnd();
    redraw(true);
    setScrollBar(topRow + 1000, topRow);
}

// ---- mouse ----------------------------------------------------------------------------------

void SheetGrid::leftButtonDown(int x, int y) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const HitResult hit = hitTest(x, y, true);
    // Closes a drag whose button release never arrived. It must run before the new sizes are noted
    // below, or the old drag's starting sizes would be overwritten and lost to the history.
    finishResizing();
    mouseMode = hit.kind;
    // The sizes are copied at the press because every move of the drag writes new ones straight
    // into the table.
    if (hit.kind == HitColumnBorder || hit.kind == HitRowBorder) sizesBeforeResizing_ = sizes().entries();
    // The pixel rows and columns on the header boundaries report the row or column before the
    // first visible one; row 0 and column 0 are no cells.
    const int k = clampTo(hit.address.column, 1, maxColumns);
    const int r = clampTo(hit.address.row, 1, maxRows);
    switch (hit.kind) {
    case HitColumnHeader:
        settleSelection(true);
        // Must come before the cursor moves: if pointing starts here, the cursor's present cell is
        // remembered as the one the formula is typed for.
        updatePointing(kKeyMouse);
        anchor_.row = 1;
        anchor_.column = cursor_.column = k;
        cursor_.row = maxRows;
        extending_ = true;
        redraw(true);
        writePointReference(true);
        break;
    case HitRowHeader:
        settleSelection(true);
        updatePointing(kKeyMouse);
        anchor_.column = 1;
        anchor_.row = cursor_.row = r;
        cursor_.column = maxColumns;
        extending_ = true;
        redraw(true);
        writePointReference(true);
        break;
    case HitCell:
        settleSelection(shiftDown);
        updatePointing(kKeyMouse);
        // A press on the boundary pixels reports the column or row before the first visible one.
        // That coordinate of the selection then stays as it was.
        if (hit.address.column >= leftColumn) cursor_.column = anchor_.column = k;
        if (hit.address.row >= topRow) cursor_.row = anchor_.row = r;
        anchor_.page = cursor_.page;
        if (host_) host_->captureMouse(true);
        // Outside pointing mode a click on a cell drops the typed entry without entering it
        // anywhere.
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
    // Does nothing when no border drag is open, so the press and the release can both call it
    // freely.
    if (!sizesBeforeResizing_) return;
    UndoRecord record(document_);
    record.noteSizes(std::move(*sizesBeforeResizing_)).showing(CellRange(cursor_, anchor_));
    // Moving the sizes out does not empty the holder itself. Without the reset the next press or
    // release would record the same drag again.
    sizesBeforeResizing_.reset();
}

void SheetGrid::leftButtonUp() {
    finishResizing();
    if (host_) host_->captureMouse(false);
    // Zero steps make autoScrollPass find nothing to do, which ends the scrolling of a range drag.
    scrollStepX = 0;
    scrollStepY = 0;
}

void SheetGrid::rightButtonDown(int flags, bool& openMenu) {
    // Left and right held together without the middle button are the range drag, so that
    // combination alone suppresses the menu.
    openMenu = (flags & (kMouseLeft | kMouseRight | kMouseMiddle)) != (kMouseLeft | kMouseRight);
}

void SheetGrid::mouseMove(int x, int y, int flags) {
    const int buttons = flags & (kMouseLeft | kMouseRight | kMouseMiddle);
    // The comparison is with the whole of flags, so any other bit set beside the left button, not
    // just another button, rules out a slide.
    const bool sliding = flags == kMouseLeft && mouseMode == HitCell;
    // Any move that is not a slide arms the origin again, so the next slide starts from where the
    // view and pointer are then.
    if (!sliding) slideOrigin().pending = true;
    // With the left button down the shape is left alone, so the resize cursor stays even when the
    // pointer strays from the border during a drag.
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
        // The origin is taken anew on each move until the pointer is over a cell, and nothing
        // scrolls before that.
        if (hitTest(x, y, false).kind == HitCell) o.pending = false;
        return;
    }
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    // The target is worked out from the origin and not from the current position, so rounding does
    // not build up and moving the pointer back brings the view back. Dragging up or left gives a
    // positive distance and so shows later rows or columns.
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
    // Keeps the divisions below from dividing by zero.
    const int zoom = std::max(1, sizes().zoom);
    const CellRange range = selectionRange();
    if (mouseMode == HitColumnBorder) {
        // Pixels are turned back into the size at 100 percent, which is what the table stores: at
        // zoom 150 with the column starting at 40, x = 190 gives 150 * 100 / 150 = 100. Dragging
        // past the column's start leaves a width of 1, so it never becomes zero or negative.
        const int width = std::max(1, (x - resizeColumnLeft) * 100 / zoom);
        // Dragging the border of a selected column gives all the selected columns the same width;
        // any other border changes its own column alone. Rows follow the same rule.
        if (resizeColumn >= range.first.column && resizeColumn <= range.last.column) {
            for (int k = range.first.column; k <= range.last.column; ++k)
                sizes().setColumnWidth(k, cursor_.page, width);
        } else {
            sizes().setColumnWidth(resizeColumn, cursor_.page, width);
        }
    } else {
        const int height = std::max(1, (y - resizeRowTop) * 100 / zoom);
        if (resizeRow >= range.first.row && resizeRow <= range.last.row) {
            for (int r = range.first.row; r <= range.last.row; ++r) sizes().setRowHeight(r, cursor_.page, height);
        } else {
            sizes().setRowHeight(resizeRow, cursor_.page, height);
        }
    }
    redraw(true);
    document_.setModified(true);
    if (host_) host_->documentChanged();
}

void SheetGrid::rangeDrag(int x, int y) {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    // An arrow key's code stands in for the drag, so that dragging after an operator starts
    // pointing and does not end one already on.
    updatePointing(kKeyRight);
    const HitResult hit = hitTest(x, y, false);
    const int hc = hit.address.column, hr = hit.address.row;
    const int lastColumn = lastVisibleColumn(), lastRow = lastVisibleRow();
    // The step grows with the distance past the edge: with last visible column 8, column 8 gives 1
    // and column 9 gives 2; with first visible column 3, column 3 gives -1 and column 2 gives -2.
    // In between it is 0 and the view stands still.
    scrollStepX = hc >= lastColumn ? hc - lastColumn + 1 : hc <= leftColumn ? hc - leftColumn - 1 : 0;
    scrollStepY = hr >= lastRow ? hr - lastRow + 1 : hr <= topRow ? hr - topRow - 1 : 0;
    if (host_) host_->wakeAutoScroll();
    const CellAddress before = cursor_;
    if (mouseMode == HitCell) {
        cursor_.column = hc;
        cursor_.row = hr;
    } else if (mouseMode == HitColumnHeader) {
        cursor_.column = hc;
        cursor_.row = maxRows;
    } else {
        cursor_.row = hr;
        cursor_.column = maxColumns;
    }
    // The hit can name column or row 0, or the one before the first visible, so both are brought
    // back into the table before anything uses the cursor.
    cursor_.column = clampTo(cursor_.column, 1, maxColumns);
    cursor_.row = clampTo(cursor_.row, 1, maxRows);
    settleSelection(true);
    writePointReference(true);
    if (cursor_ != before) redraw(true);
}

int SheetGrid::autoScrollPass() {
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    bool vertical = false;
    // The cursor moves along with the view, so the range keeps growing while the pointer rests at
    // the edge. Upwards and sideways a pass moves by one; downwards it moves by the full step, so
    // a pointer further below scrolls faster.
    if (scrollStepY < 0 && topRow > 1) {
        --topRow;
        cursor_.row = clampTo(cursor_.row - 1, 1, maxRows);
        vertical = true;
    } else if (scrollStepY > 0 && lastVisibleRow() < maxRows) {
        topRow += scrollStepY;
        cursor_.row = clampTo(cursor_.row + scrollStepY, 1, maxRows);
        vertical = true;
    }
    if (scrollStepX < 0 && leftColumn > 1) {
        --leftColumn;
        cursor_.column = clampTo(cursor_.column - 1, 1, maxColumns);
        return 2;
    }
    if (scrollStepX > 0 && lastVisibleColumn() < maxColumns) {
        ++leftColumn;
        cursor_.column = clampTo(cursor_.column + 1, 1, maxColumns);
        return 2;
    }
    // The result is 2 when the columns moved, with or without the rows, 1 when only the rows did,
    // and 0 when there was nothing to scroll.
    return vertical ? 1 : 0;
}

// ---- keys -----------------------------------------------------------------------------------

void SheetGrid::keyDown(int key) {
    const int maxRows = tableSize().rows;
    // Stays 0 for keys that do nothing here. The character function reads it afterwards, so a key
    // that acted does not also type its character.
    keyHandled = 0;
    updatePointing(key);
    // Taken after updatePointing, which may put the cursor back on the formula's cell, and before
    // the key moves it. The commit below thus fills the cells the entry was typed in, not those
    // the cursor goes to.
    const CellRange range = selectionRange();
    switch (key) {
    case kKeyShift: shiftDown = true; break;
    case kKeyCtrl: ctrlDown = true; break;
    case kKeyEnter: keyHandled = 1; break;
    case kKeyEscape: {
        pointing = false;
        CellBook::ReadLock lock(book());
        // The cell's input is put back for display only. With entryActive false it will not be
        // committed, and the next character typed replaces it.
        entryText = book().getCell(cursor_, false)->input.str();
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
            if (cursor_.row - n >= 1) cursor_.row -= n;
            // Without Shift the anchor must follow here already: settleSelection below sends an
            // extended selection back to its anchor, which would undo the cursor's move.
            if (!shiftDown) anchor_ = cursor_;
            keyHandled = n;
        }
        break;
    case kKeyPageDown:
        if (ctrlDown) {
            keyHandled = previousPage();
        } else {
            const int n = scrollPageDown();
            // n is negative or 0 here, so subtracting it moves down: a scroll from top row 1 to 21
            // takes a cursor in row 5 to row 25. A cursor that would leave the table keeps its
            // row.
            if (cursor_.row - n <= maxRows) cursor_.row -= n;
            if (!shiftDown) anchor_ = cursor_;
            keyHandled = n;
        }
        break;
    case kKeyHome:
        cursor_.column = cursor_.row = anchor_.column = anchor_.row = 1;
        leftColumn = topRow = 1;
        // The anchor_ follows to page 1 as well: Home always collapses onto its new position.
        if (ctrlDown) cursor_.page = anchor_.page = 1;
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
        // An empty entry marked active is what makes the commit below clear the selected cells.
        // With Ctrl held the colours are reset too.
        entryText.clear();
        entryActive = true;
        keyHandled = 1;
        break;
    default: break;
    }
    // Shift, Ctrl, ordinary characters and moves refused at the table's edge end here, so a
    // pending entry stays pending.
    if (keyHandled == 0) return;
    if (key == kKeyEnter) {
        // Enter commits without moving: a range typed into stays selected.
        if (cursor_ == anchor_) extending_ = false;
    } else if (key == kKeyTab || key == kKeyBackTab) {
        settleSelection(false);
    } else {
        settleSelection(shiftDown);
    }
    // While pointing, a move is part of typing the formula: it rewrites the reference instead of
    // committing.
    if (entryActive && !pointing)
        commitEntry(range, key == kKeyDelete ? kFillDelete | (ctrlDown ? kFillResetColours : 0) : 0);
    else
        writePointReference(shiftDown);
    redraw(true);
}

void SheetGrid::commitEntry(const CellRange& range, int flags) {
    int errorPosition = 0;
    const int result = fillCells(document_, entryText, errorPosition, range, flags);
    // A refused entry is not kept for correction: after the beep it is cleared like an accepted
    // one.
    if (result < 0 && host_) host_->beep();
    if (host_) host_->documentChanged();
    entryText.clear();
    entryActive = false;
}

bool SheetGrid::commitPendingEntry() {
    // While pointing, the selection is what the formula refers to and not where it belongs, so
    // nothing may be committed then.
    if (!entryActive || pointing) return false;
    commitEntry(selectionRange(), 0);
    return true;
}

int SheetGrid::commitFormulaText(std::string input) {
    // The box's line break goes here, once: the first carriage return, then the first line feed
    // (the entry makes blanks of any others).
    if (size_t cr = input.find('\r'); cr != std::string::npos) input.erase(cr, 1);
    if (size_t lf = input.find('\n'); lf != std::string::npos) input.erase(lf, 1);
    int errorPosition = 0;
    // Goes into the cursor's cell alone, even when a range is selected, unlike an entry typed in
    // the grid, which fills the range.
    const int result = enterCellText(document_, cursor_, input, errorPosition);
    if (host_) host_->documentChanged();
    // The box's text is in the cell now: nothing stays pending for the grid's next key.
    entryText.clear();
    entryActive = false;
    if (result < 0) {
        // The cell shows its error text at once; the box keeps the text with the fault marked.
        redraw(false);
        // The repaint above leaves the boxes as they are, so the faulty text stays in the formula
        // box instead of the cell's.
        showFormulaText(input, static_cast<int>(sourcePosition(input, static_cast<size_t>(errorPosition))));
        if (result == kErrorCycle) userInterface().showMessage(cycleMessage());
        return result;
    }
    redraw(true);
    return result;
}

void SheetGrid::keyUp(int key) {
    if (key == kKeyShift) shiftDown = false;
    if (key == kKeyCtrl) ctrlDown = false;
}

void SheetGrid::character(unsigned char ch) {
    if (keyHandled != 0) return;
    // Control codes are keys, never text: stored, they would travel to the clipboard and files.
    if ((ch < 0x20 && ch != kKeyBackspace) || ch == 0x7F) return;
    // The first character starts a new entry and replaces whatever text was only being shown.
    if (!entryActive) entryText.clear();
    if (ch == kKeyBackspace) {
        // A double-byte character goes as a whole, since half of one would spoil the text.
        // Backspace leaves entryActive as it is: with no entry begun the cell stays untouched,
        // while an entry deleted down to nothing is still pending.
        if (!entryText.empty()) entryText.erase(lastCharacterStart(entryText));
    } else {
        // Text arrives byte by byte, so between two calls the entry may end in the first half of a
        // double-byte character.
        entryText.push_back(static_cast<char>(ch));
        entryActive = true;
    }
    showFormulaText(entryText, -1);
}

// ---- selection and navigation ---------------------------------------------------------------

void SheetGrid::selectWholePage() {
    // A typed entry goes where it was typed first, as a move commits it.
    if (entryActive && !pointing) commitEntry(selectionRange(), 0);
    const TableSize& t = tableSize();
    // Anchor and cursor both take the cursor's page, so the selection covers one page even if the
    // range spanned several before.
    anchor_ = CellAddress{1, 1, cursor_.page};
    cursor_ = CellAddress{t.columns, t.rows, cursor_.page};
    extending_ = true;
    redraw(true);
}

int SheetGrid::moveBy(int32_t& coordinate, int delta, int limit) {
    // A refused move still scrolls, which brings the cursor back into view after the wheel or
    // scroll bar has moved away from it. The 0 becomes keyHandled, so the key then commits
    // nothing.
    if (delta < 0 ? coordinate < 2 : coordinate >= limit) {
        scrollToCursor();
        return 0;
    }
    coordinate += delta;
    scrollToCursor();
    return 1;
}

int SheetGrid::moveLeft() { return moveBy(cursor_.column, -1, tableSize().columns); }
int SheetGrid::moveRight() { return moveBy(cursor_.column, +1, tableSize().columns); }
int SheetGrid::moveUp() { return moveBy(cursor_.row, -1, tableSize().rows); }
int SheetGrid::moveDown() { return moveBy(cursor_.row, +1, tableSize().rows); }

int SheetGrid::nextPage() {
    // The pages form a ring: after the last comes the first, and previousPage goes round the other
    // way. The move therefore cannot fail, and the result is 1.
    cursor_.page = cursor_.page >= tableSize().pages ? 1 : cursor_.page + 1;
    return 1;
}

int SheetGrid::previousPage() {
    cursor_.page = cursor_.page <= 1 ? tableSize().pages : cursor_.page - 1;
    return 1;
}

void SheetGrid::setCursor(CellAddress address) { cursor_ = clampToTable(address); }

void SheetGrid::setSelection(CellAddress anchor, CellAddress cursor) {
    // Whether the selection counts as extended is not touched here; the overload with the extra
    // argument sets that as well.
    anchor_ = clampToTable(anchor);
    cursor_ = clampToTable(cursor);
}

void SheetGrid::setSelection(CellAddress anchor, CellAddress cursor, bool extending) {
    setSelection(anchor, cursor);
    extending_ = extending;
}

void SheetGrid::setSelectionPage(int page) { cursor_.page = anchor_.page = clampTo(page, 1, tableSize().pages); }

void SheetGrid::jumpTo(CellAddress address) { jumpTo(address, address.column, address.row); }

void SheetGrid::jumpTo(CellAddress address, int column, int row) {
    const TableSize& t = tableSize();
    // The top-left cell is given apart from the cursor and nothing scrolls afterwards, so the
    // cursor may lie outside the window.
    cursor_ = anchor_ = clampToTable(address);
    leftColumn = clampTo(column, 1, t.columns);
    topRow = clampTo(row, 1, t.rows);
}

void SheetGrid::settleSelection(bool extend) {
    if (extend) {
        extending_ = true;
    } else if (extending_) {
        // Giving up an extended selection returns to its anchor, whatever move was just made: with
        // the anchor on A1 and the cursor on C3, Left without Shift ends on A1.
        extending_ = false;
        cursor_ = anchor_;
    } else {
        anchor_ = cursor_;
    }
}

void SheetGrid::updatePointing(int key) {
    const bool pointingKey = isPointingKey(key);
    if (!pointing) {
        if (!pointingKey || entryText.empty()) return;
        const size_t last = lastCharacterStart(entryText);
        // The last character must be a single byte. The second byte of a double-byte character can
        // equal '^' or '|' and must not be taken for an operator.
        if (last + 1 != entryText.size() || !std::strchr(kPointingOperators, entryText[last])) return;
        pointing = true;
        pointOrigin = cursor_;
        // After "=A1+" an arrow key keeps "=A1+" as the prefix, and the references pointed at are
        // put behind it.
        pointPrefix = entryText;
    } else if (!pointingKey) {
        pointing = false;
        // The cursor returns to the formula's cell, while the entry keeps the reference last
        // written. Typing "+" thus fixes it, and the next arrow starts pointing again with the
        // longer text as prefix.
        cursor_ = anchor_ = pointOrigin;
        redraw(true);
    }
}

void SheetGrid::writePointReference(bool extend) {
    if (!pointing) return;
    // The reference is written as the formula's own cell sees it: a cell on another page than
    // the one the formula is typed for gets its page prefix.
    const int page = pointOrigin.page;
    std::string reference = formatCellAddress(cursor_, 0, page);
    if (extend) reference = formatCellAddress(anchor_, 0, page) + ":" + reference;
    // Built from the prefix every time, so a move replaces the previous reference instead of
    // adding one: "=SUM(" followed by a drag from B2 to C5 reads "=SUM(B2:C5".
    entryText = pointPrefix + reference;
    entryActive = true;
    showFormulaText(entryText, -1);
}

void SheetGrid::showFormulaText(const std::string& text, int position) {
    if (host_) host_->showFormulaText(text, position);
}

std::string SheetGrid::addressText() const {
    // A range reads from its top-left corner to its bottom-right one, whichever corner the
    // cursor is on; a range of one cell is that cell.
    if (!extending_ || cursor_ == anchor_) return formatCellAddress(cursor_, 0, anchor_.page);
    // With the anchor on C5 and the cursor on A2 the text reads A2:C5. Each coordinate is taken
    // separately, since the two corners may be mixed from both cells.
    const CellAddress first{std::min(cursor_.column, anchor_.column), std::min(cursor_.row, anchor_.row),
                            std::min(cursor_.page, anchor_.page)};
    const CellAddress last{std::max(cursor_.column, anchor_.column), std::max(cursor_.row, anchor_.row),
                           std::max(cursor_.page, anchor_.page)};
    return formatCellAddress(first, 0, anchor_.page) + ":" + formatCellAddress(last, 0, anchor_.page);
}

void SheetGrid::showAddress() {
    if (host_) host_->showAddress(addressText(), cursor_.page);
}

CellRange SheetGrid::selectionRange() const { return CellRange(cursor_, anchor_); }

std::string SheetGrid::formulaText() const {
    if (!entryText.empty()) return entryText;
    // The lock is held while the input is copied out of the cell, as the recalculation thread
    // works on the same book.
    CellBook::ReadLock lock(book());
    return book().getCell(cursor_, false)->input.str();
}
