#pragma once
// CPlenxView, the sheet widget: paints the grid, takes keys and the mouse, carries the view's
// commands and the right-click menu; the recalculation thread reaches it through a ViewRelay.
#include <QImage>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/command_table.h"
#include "grid/grid_painter.h"
#include "grid/sheet_grid.h"

class BookDocument;
class QMenu;
class QScrollBar;
class QTimer;
class GridFonts;
class Selection;
class ViewRelay;
struct ReplaceResult;
struct EncodeError;

// Shows the message of a text that code page 932 cannot hold.
void refuseText(const EncodeError& error);

// The grid window of a book. Several views may show one document; the one shown last receives
// the recalculation thread's repaints. Texts handed to and from the frame are Unicode; inside,
// the engine's code page 932.
class CPlenxView : public QWidget, private SheetGridHost {
    Q_OBJECT
public:
    explicit CPlenxView(BookDocument& document, QWidget* parent = nullptr);
    ~CPlenxView() override;

    BookDocument& document() const { return document_; }
    SheetGrid& grid() { return grid_; }
    const SheetGrid& grid() const { return grid_; }

    // The first layout of the view on its book: registers the view with the book, compiles the
    // cells read from a file, takes the saved position, the initial page tabs and the default
    // and header fonts. Runs once; the first showing calls it when nobody did before.
    void firstLayout();

    // Before a save: the position of the view that shows the book (the one shown last) becomes
    // the book's saved view position. A book no view shows keeps the one it has.
    static void storeViewPosition(BookDocument& document);

    // The address box text (anchor:cursor while a range is being extended).
    QString currentAddress() const;
    int currentPage() const { return grid_.cursor().page; }
    // What the formula box shows: the typed entry, or the cursor cell's input.
    QString formulaText() const;
    int zoom() const;

    // The picture the grid was last painted into (follows the window size).
    const QImage& surface() const { return surface_; }
    // Paints the grid into any painter of the given size (no bars, no signals).
    void paintTo(QPainter& painter, const QSize& size);

    // Printing. Rows on each printed sheet: 55 in every new window, set by the page setup.
    int rowsPerPage() const { return rowsPerPage_; }
    void setRowsPerPage(int rows) { rowsPerPage_ = std::max(1, rows); }
    // The printed sheets offered are 1 to this.
    int printSheetCount() const;
    // What printed sheet number (1 for the first) holds of the page shown.
    PrintSheet printSheet(int number) const;
    // Draws printed sheet number into a painter of kSheetUnitsPerInch units to the inch
    // (grid/grid_print.h), area being the printable part of the paper in those units.
    void paintSheet(QPainter& painter, int number, const QSize& area);

    // The view's commands, by their ids (grid/command_ids.h), as its one table holds them:
    // runCommand is false when the command is disabled or none of the view's, commandEnabled
    // false for a command that is none of the view's.
    bool runCommand(int command);
    bool commandEnabled(int command) const;
    // The right-click menu ("Float Menu"); the caller owns it.
    QMenu* createFloatMenu(QWidget* parent);
    // The status-bar prompt of a command, which the right-click menu's items show: the window
    // above hands down the one its menus and tool bar show. Without it the items have none.
    void setStatusTips(std::function<QString(int command)> tip) { statusTip_ = std::move(tip); }
    // What the window's commands make of a key: NoCommands while there are none (a grid on its
    // own; the edit keys then act in the grid), Owned for a command's key (it never reaches the
    // grid, so a disabled command's key does nothing), Free otherwise. The window above hands
    // it down; without it the grid has no commands.
    enum class CommandKey { NoCommands, Free, Owned };
    void setCommandKeys(std::function<CommandKey(const QKeyEvent& key)> keys) { commandKeys_ = std::move(keys); }

    // Finding (grid/view_find.cpp), by the search last made (lastSearch()): the cursor alone to
    // the next (previous) match from it in page, row, column order, the page shown following.
    // Going round past the end (start) shows the message of that in the status pane.
    enum class Found { Match, Wrapped, None };
    Found findAgain(bool backward);
    // The match under the cursor replaced (none when it holds none), or every match of the last
    // search's scope; the book's change ends as the view's edits do.
    ReplaceResult replaceAtCursor(const std::string& replacement);
    ReplaceResult replaceEverywhere(const std::string& replacement);

public slots:
    // Repaints the grid; with updateBars the address, page and formula boxes follow.
    void redraw(bool updateBars = true) override;
    // Page box commit: the cursor and anchor move to the page, rows and columns kept. False
    // (after a beep and a redraw) when the page lies outside the table.
    bool setPage(int page);
    // Address box commit: cursor and anchor to the address, which becomes the top-left cell.
    // False (after a beep and a redraw) when the text names no cell of the table.
    bool gotoAddress(const QString& text);
    // Mirrors the formula box into the typed entry. False, with the entry as it was, when the
    // text takes more than maxBytes bytes in the book's code page; a text the code page cannot
    // hold is accepted and leaves the entry as it was.
    bool setEntryText(const QString& text, int maxBytes);
    // Formula box commit: the text (without its line break) into the cursor cell, through
    // SheetGrid::commitFormulaText. Returns the input's result code; a negative one leaves the
    // text shown with the faulty character selected.
    int commitEntry(const QString& text);
    // The zoom button: fonts remade, header font registered again, sizes scaled.
    void setZoom(int percent);
    // The page spin: -1 the previous page, +1 the next one, with pointing followed.
    void stepPage(int direction);
    // The formula box got the focus: pointing mode ends. True when it was on.
    bool formulaBoxFocused();
    // The tab strip: store the position into the tab being left; jump to tab i.
    void storeTabPosition();
    void showTab(int index);

signals:
    // The address box and page box texts.
    void selectionChanged(const QString& address, int page);
    // The formula box text, with the one character at selectPosition selected (-1 none).
    void formulaTextShown(const QString& text, int selectPosition);
    // After every paint: the page whose tab the tab strip selects.
    void pageShown(int page);
    // The book's status pane text ("再計算中....", "ﾚﾃﾞｨ", "初期化中...").
    void statusTextChanged(const QString& text);
    // The PageTabList changed (tabs added at the first layout, a tab removed, pages inserted or
    // deleted, in this view or in another of the book).
    void pageTabsChanged();
    // The book's zoom changed, in this view or in another of the book: the zoom it draws with.
    void zoomChanged(int percent);
    // The page tab command: the frame runs the sheet name dialog for the page.
    void sheetNameRequested(int page, const QString& proposedName);
    // The cell format (selection) and ruled-line commands: the frame runs their dialogs. Until
    // something listens, the commands stay disabled.
    void cellFormatRequested();
    void ruledLinesRequested();
    // The find commands: the frame shows its find dialog, on its replace side when asked. Until
    // something listens, the commands stay disabled.
    void findRequested(bool replace);
    // The sort, series and fill-pages commands: the frame runs their dialogs (the command tells
    // which). Until something listens, the commands stay disabled.
    void editDialogRequested(int command);
    // The document's modified flag was set.
    void modified();
    // An undo or redo changed the book: its modified flag and tabs may be back to what they were.
    void historyMoved();
    // A command of the view ran: the enabled states of the commands may have changed with it.
    void commandRun(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // SheetGridHost.
    void showFormulaText(const std::string& text, int position) override;
    void showAddress(const std::string& address, int page) override;
    void scrollBarChanged(int total, int position) override;
    void beep() override;
    void captureMouse(bool) override {}
    void wakeAutoScroll() override;
    void documentChanged() override { emit modified(); }

    void paintSurface(bool updateBars);
    // The book's font-table entry for the headers at the view's zoom, when it has none.
    void registerHeaderFont();
    // The other views laid out on the same document: they show every change this one makes.
    std::vector<CPlenxView*> otherViewsOfBook() const;
    // The tab list changed: every view of the book says so to its window.
    void tabsChanged();
    // The grid's client area: the window less the scroll bar.
    void syncClientSize();
    void markModified();
    // A typed entry goes into the cell it was typed in before the page or the address changes;
    // a text edited in the formula box and not entered is dropped, as a click on a cell drops it.
    void commitBeforeJump();
    void autoScrollTick();
    void applyCursorShape();
    void openFloatMenu(const QPoint& globalPos);
    // Typed text into the entry, a character at a time, in the engine's code page.
    void typeText(const QString& text);

    // The commands (grid/view_commands.cpp). An editing step on the selection says what it did:
    // Changed when the book may have changed, Refused when it beeped or explained why not.
    enum class Edit { Kept, Changed, Refused };
    using EditStep = std::function<Edit(CPlenxView& view, const Selection& selection)>;
    static const CommandTable<CPlenxView>& commandTable();
    // Its two parts: the commands that edit or recalculate the cells themselves, and those that
    // ask the window for a dialog, search, or move through the history.
    static CommandTable<CPlenxView> cellCommands();
    static void addDialogCommands(CommandTable<CPlenxView>& table);
    // The view's command of a Ctrl key in a grid without the window's commands; 0 for none.
    static int commandOfKey(const QKeyEvent& key);
    void editSelection(const EditStep& step);
    Edit pasteClipboard(const Selection& selection);
    void recalculate();
    void pageTabSettings();
    void deletePageTab();
    // The edit menu's undo and redo: the cursor goes to the cells the step changed.
    void moveThroughHistory(bool back);

    BookDocument& document_;
    SheetGrid grid_;
    std::function<QString(int)> statusTip_;
    std::function<CommandKey(const QKeyEvent&)> commandKeys_;
    QImage surface_;
    QScrollBar* scrollBar_ = nullptr;
    QTimer* autoScrollTimer_ = nullptr;
    int autoScrollPhase_ = 0;
    std::unique_ptr<GridFonts> fonts_;
    std::unique_ptr<GridFonts> printerFonts_;  // apart, so that printing leaves the screen's alone
    int rowsPerPage_ = 55;
    int printPageNumber_ = 1;
    ViewRelay* relay_ = nullptr;  // kept alive past the view: the recalculation thread may hold it
    bool laidOut_ = false;
    bool painting_ = false;
    bool repaintPending_ = false;
    bool pendingBars_ = false;
    bool surfaceFresh_ = false;
};
