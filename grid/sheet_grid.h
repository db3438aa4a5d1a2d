#pragma once
// SheetGrid, the grid state of one view without Qt: the page and cells shown, the cursor and the
// selection, the typed entry and pointing mode, keys and mouse gestures, and the commits of input.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cell_address.h"
#include "model/cell_range.h"
#include "model/size_table.h"

class BookDocument;
class CellBook;
class SizeTable;

// What lies under a window pixel.
enum HitKind : int {
    HitNone = 0,
    HitColumnBorder = 2,
    HitRowBorder = 3,
    HitCorner = 4,
    HitColumnHeader = 5,
    HitRowHeader = 6,
    HitCell = 7,
};

struct HitResult {
    HitKind kind = HitNone;
    CellAddress address;
};

// Key codes of the keys the grid acts on (the desktop's virtual-key numbers).
enum GridKey : int {
    kKeyMouse = 0,
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyShift = 16,
    kKeyCtrl = 17,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    kKeyTab = 9,
    // Shift+Tab, which the desktop reports as a key of its own.
    kKeyBackTab = 0x109,
};

// Mouse buttons and modifier keys held during a mouse message.
enum GridMouseFlag : int {
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseShift = 4,
    kMouseCtrl = 8,
    kMouseMiddle = 16,
};

// What a grid asks of the window that shows it. Every text is code page 932.
class SheetGridHost {
public:
    virtual ~SheetGridHost() = default;
    virtual void redraw(bool updateBars) = 0;
    virtual void showFormulaText(const std::string& text, int position) = 0;
    virtual void showAddress(const std::string& address, int page) = 0;
    virtual void scrollBarChanged(int total, int position) = 0;
    virtual void beep() = 0;
    // The mouse is held by the grid until the left button goes up.
    virtual void captureMouse(bool) {}
    // The auto-scroll requests were set; the worker should run a pass soon.
    virtual void wakeAutoScroll() {}
    // The document was changed by the grid (sizes, cell input).
    virtual void documentChanged() {}
};

enum CursorShape : int { kCursorNone = 0, kCursorSizeColumns = 1, kCursorSizeRows = 2 };

// The grid state of one view: which page and which cells are shown, the cursor and the
// selection, the typed entry and pointing mode, the mouse gestures. Geometry is computed from
// the client size and the document's SizeTable on every call; nothing about it is cached.
class SheetGrid {
public:
    explicit SheetGrid(BookDocument& document);

    void setHost(SheetGridHost* host) { host_ = host; }
    void setClientSize(int width, int height) {
        clientWidth = width;
        clientHeight = height;
    }

    BookDocument& document() const { return document_; }
    CellBook& book() const;
    SizeTable& sizes() const;

    // Sizes at the zoom: w(k) and h(r) on the cursor's page, w0 and h0 on page 0.
    int columnWidth(int column) const;
    int rowHeight(int row) const;
    int headerWidth() const;
    int headerHeight() const;

    // Geometry.
    HitResult hitTest(int x, int y, bool record);
    bool columnsFit(int column) const;
    bool rowsFit(int row) const;
    int lastVisibleColumn() const;
    int lastVisibleRow() const;
    void scrollToCursor();

    // Scrolling; each updates the scroll bar and redraws as the gesture requires.
    int scrollPageUp();
    int scrollPageDown();
    void lineUp();
    void lineDown();
    void thumbTrack(int position);
    void thumbReleased();
    void wheel(int delta);
    // The scroll bar as the view is first shown.
    void initialScrollBar();

    // Mouse.
    void leftButtonDown(int x, int y);
    void leftButtonUp();
    void rightButtonDown(int flags, bool& openMenu);
    void mouseMove(int x, int y, int flags);
    // One pass of the auto-scroll worker: 0 idle (no step possible), 1 a vertical step, 2 a
    // horizontal step (the pacing is the caller's).
    int autoScrollPass();

    // Keys.
    void keyDown(int key);
    void keyUp(int key);
    void character(unsigned char ch);
    // Commits a typed entry into the selection before the view jumps elsewhere (another page, an
    // address); an entry that is pointing at cells stays. True when something was committed.
    bool commitPendingEntry();
    // The formula box's commit, beside the grid's own: input (the line break the box may hold
    // dropped) into the cursor cell, the document marked modified, the typed entry ended. Returns
    // the input's result code. A negative one leaves the input shown with the faulty character
    // selected (and the cycle message shown for a cycle); otherwise the bars show the cell.
    int commitFormulaText(std::string input);

    // The selection: the cursor, the anchor at the other corner of the selected range, and
    // whether the range is being extended (the address box then shows anchor:cursor). Cursor and
    // anchor always name cells of the table: the setters keep each coordinate inside it.
    const CellAddress& cursor() const { return cursor_; }
    const CellAddress& anchor() const { return anchor_; }
    bool extending() const { return extending_; }
    void setCursor(CellAddress address);
    // Anchor and cursor; extending stays as it is unless given.
    void setSelection(CellAddress anchor, CellAddress cursor);
    void setSelection(CellAddress anchor, CellAddress cursor, bool extending);
    // Cursor and anchor to page, rows and columns kept.
    void setSelectionPage(int page);
    // Cursor and anchor to address, shown from the corner leftColumn, topRow (the address itself
    // when no corner is given); every coordinate kept inside the table.
    void jumpTo(CellAddress address);
    void jumpTo(CellAddress address, int leftColumn, int topRow);

    // Selection and navigation.
    int moveLeft();
    int moveRight();
    int moveUp();
    int moveDown();
    int nextPage();
    int previousPage();
    void settleSelection(bool extend);
    // Every cell of the page shown, A1 to the last column and row (Ctrl+A).
    void selectWholePage();
    void updatePointing(int key);
    void writePointReference(bool extend);
    void showFormulaText(const std::string& text, int position);
    void showAddress();
    // The address box text: the cursor, or anchor:cursor while extending.
    std::string addressText() const;
    // The selection, corners in order.
    CellRange selectionRange() const;
    // The text the formula box shows: the typed entry, or the cursor cell's input.
    std::string formulaText() const;

    void redraw(bool updateBars) {
        if (host_) host_->redraw(updateBars);
    }

    // Fields, in the order of the grid record (cursor, anchor and extending are private below).
    bool pointing = false;
    std::string pointPrefix;
    CellAddress pointOrigin{1, 1, 1};
    int scrollStepX = 0;
    int scrollStepY = 0;
    int leftColumn = 1;
    int topRow = 1;
    bool ctrlDown = false;
    bool shiftDown = false;
    std::string entryText;
    bool entryActive = false;
    int keyHandled = 0;
    HitKind mouseMode = HitNone;
    int resizeColumn = 0;
    int resizeColumnLeft = 0;
    int resizeRow = 0;
    int resizeRowTop = 0;

    // The view's part of the state.
    CursorShape cursorShape = kCursorNone;
    int clientWidth = 0;
    int clientHeight = 0;
    int scrollTotal = 0;
    int scrollPosition = 1;

private:
    bool extending_ = false;
    CellAddress cursor_{1, 1, 1};
    CellAddress anchor_{1, 1, 1};

    void setScrollBar(int total, int position);
    // One step of the cursor along a coordinate, refused at 1 and at limit.
    int moveBy(int32_t& coordinate, int delta, int limit);
    // Keeps topRow from passing the point where the last row reaches the bottom edge.
    void clampTopRowToEnd();
    // The grid's commit: the typed entry into the range (fillCells with flags), the entry ended.
    void commitEntry(const CellRange& range, int flags);
    void slide(int x, int y);
    void resize(int x, int y);
    void finishResizing();
    void rangeDrag(int x, int y);

    BookDocument& document_;
    SheetGridHost* host_ = nullptr;
    // The sizes as a drag of a border found them, until the button comes up.
    std::optional<std::vector<SizeTable::Entry>> sizesBeforeResizing_;
};

// The slide origin belongs to the gesture, not to a grid: one set serves every view, since only
// one view has the mouse at a time.
struct SlideOrigin {
    int x = 0;
    int y = 0;
    int leftColumn = 1;
    int topRow = 1;
    bool pending = true;
};
SlideOrigin& slideOrigin();
