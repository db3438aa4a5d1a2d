// CPlenxView: the widget over the Qt-free SheetGrid. Its commands and the right-click menu are in
// grid/view_commands.cpp; the recalculation thread reaches it through its ViewRelay
// (grid/view_relay.cpp).
#include "grid/plenx_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <vector>

#include "editing/memory_guard.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/texts.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/recalc.h"
#include "grid/grid_fonts.h"
#include "grid/grid_painter.h"
#include "grid/view_relay.h"

namespace {
// The views laid out, in the order they were first shown (user-interface thread only): when the
// view a book repaints goes away, the one shown before it takes over.
std::vector<CPlenxView*>& shownViews() {
    // Built at the first call. There is no lock, so calls must stay on the user-interface thread.
    static std::vector<CPlenxView*> views;
    return views;
}

// The engine's text goes through UTF-8 to become a QString; the other direction is utf8ToSjis.
QString toQt(const std::string& sjis) { return QString::fromStdString(sjisToUtf8(sjis)); }
}  // namespace

void refuseText(const EncodeError& error) {
    EncodeError shown = error;
    std::optional<std::string> message = utf8ToSjis(cannotStoreMessage(shown));
    if (!message) {
        // The message names the character, which the engine's code page cannot show either.
        const QList<uint> code = QString::fromStdString(error.character).toUcs4();
        // Names the first code point in hexadecimal, padded to four digits: é becomes U+00E9,
        // while a longer code such as U+1F600 keeps its five. Plain ASCII fits the code page, so
        // the second conversion is not stopped by the character again.
        shown.character = code.isEmpty()
                              ? std::string()
                              : QStringLiteral("U+%1").arg(code[0], 4, 16, QLatin1Char('0')).toUpper().toStdString();
        message = utf8ToSjis(cannotStoreMessage(shown));
    }
    userInterface().showMessage(message.value_or(std::string()));
}

namespace {

// The desktop's key codes of the keys the grid knows; printable keys that are no letter or digit
// get a code the grid treats as "any other key".
int gridKeyCode(const QKeyEvent* e) {
    const int key = e->key();
    switch (key) {
    case Qt::Key_Backspace: return kKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyCtrl;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Delete: return kKeyDelete;
    // Shift+Tab can arrive as Key_Tab with the Shift modifier or as Key_Backtab; both give the
    // grid the same code.
    case Qt::Key_Tab: return (e->modifiers() & Qt::ShiftModifier) ? kKeyBackTab : kKeyTab;
    case Qt::Key_Backtab: return kKeyBackTab;
    case Qt::Key_Space: return 32;
    default: break;
    }
    // Qt's codes for these keys equal the ASCII digits and capital letters, so they pass through
    // unchanged.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
    return 0xFF;
}

int mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    int flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMouseLeft;
    if (buttons & Qt::RightButton) flags |= kMouseRight;
    if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
    if (modifiers & Qt::ShiftModifier) flags |= kMouseShift;
    if (modifiers & Qt::ControlModifier) flags |= kMouseCtrl;
    return flags;
}
}  // namespace

// Builds the view without registering it with the book; firstLayout does that. Until then redraw
// does nothing, paintEvent only fills the background, and key presses and mouse presses and moves
// are ignored.
CPlenxView::CPlenxView(BookDocument& document, QWidget* parent)
    : QWidget(parent), document_(document), grid_(document), fonts_(std::make_unique<GridFonts>()) {
    relay_ = ViewRelay::make(this);
    grid_.setHost(this);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint event, so paintEvent has to cover the
    // region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this attribute Qt sends no input method events, and composed Japanese text would not
    // reach inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Moves arrive with no button held too, which mouseMoveEvent needs to change the cursor shape
    // as the mouse passes.
    setMouseTracking(true);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    // A click on the bar leaves the keyboard with the grid.
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->setRange(1, 1001);
    scrollBar_->setPageStep(10);
    // Qt emits this after moving the slider position but before the bar's value follows. The grid
    // scrolls by its own rules, and the position is then overwritten with its top row, so the bar
    // shows where the grid really went.
    connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: grid_.lineUp(); break;
        case QAbstractSlider::SliderSingleStepAdd: grid_.lineDown(); break;
        case QAbstractSlider::SliderPageStepSub:
            grid_.scrollPageUp();
            grid_.redraw(true);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            grid_.scrollPageDown();
            grid_.redraw(true);
            break;
        case QAbstractSlider::SliderMove: grid_.thumbTrack(scrollBar_->sliderPosition()); break;
        default: return;
        }
        scrollBar_->setSliderPosition(grid_.topRow);
    });
    connect(scrollBar_, &QScrollBar::sliderReleased, this, [this] { grid_.thumbReleased(); });
    autoScrollTimer_ = new QTimer(this);
    // Each tick decides whether and after what pause the next one comes, so the timer must not
    // repeat by itself.
    autoScrollTimer_->setSingleShot(true);
    autoScrollTimer_->setTimerType(Qt::PreciseTimer);
    connect(autoScrollTimer_, &QTimer::timeout, this, &CPlenxView::autoScrollTick);
    resize(640, 480);
}

CPlenxView::~CPlenxView() {
    autoScrollTimer_->stop();
    // Detached before the view's members go, since the relay outlives the view.
    relay_->detach();
    auto& views = shownViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    BookView* next = nullptr;
    // Walks from the view shown last to the first, after this one was taken out of the list, and
    // stops at the nearest view of the same document. With none left next stays null and the book
    // has no view.
    for (auto it = views.rbegin(); it != views.rend() && !next; ++it)
        if (&(*it)->document_ == &document_) next = (*it)->relay_;
    BookView* mine = relay_;
    // Replaces the book's view only if it is still this one. If a later view has taken over the
    // repaints, the exchange fails and that view keeps them.
    document_.book.view.compare_exchange_strong(mine, next);
}

void CPlenxView::firstLayout() {
    if (laidOut_) return;
    laidOut_ = true;
    syncClientSize();
    CellBook& book = document_.book;
    CellBook::EditLock lock(book);
    book.view = relay_;
    shownViews().push_back(this);
    const uint8_t before = book.busyFlags.fetch_or(kBusyInitialising);
    if ((before & ~kBusyInitialising) == 0) emit statusTextChanged(QStringLiteral("初期化中..."));
    grid_.initialScrollBar();

    const ViewPosition& saved = document_.view.savedCursor;
    grid_.jumpTo(CellAddress{saved.column, saved.row, saved.page}, saved.firstColumn, saved.firstRow);

    const uint8_t after = book.busyFlags.fetch_and(static_cast<uint8_t>(~kBusyInitialising)) & ~kBusyInitialising;
    if (after == 0) emit statusTextChanged(QStringLiteral("ﾚﾃﾞｨ"));

    // A new book has no page tabs yet; one that was read got them when it was opened.
    PageTabList& tabs = document_.tabs;
    if (tabs.count() == 0) tabs.addDefaultTabs();
    book.fonts.registerFont(*fonts_, 12, texts::defaultFontFace(), 0);
    registerHeaderFont();
    setFocus();
    emit pageTabsChanged();
}

// The headers' font goes into the book's font table, so it is written with the book's fonts;
// registered here, after the default font, and never while painting, which only reads the
// document. Its size holds the zoom. The caller holds the book.
void CPlenxView::registerHeaderFont() {
    ViewState& view = document_.view;
    if (view.headerFontIndex != -1) return;
    const Settings& set = settings();
    view.headerFontIndex =
        document_.book.fonts.selectFont(*fonts_, set.fontSize, set.headerFace, 0, "1", view.zoom).index;
}

void CPlenxView::storeViewPosition(BookDocument& document) {
    const CPlenxView* view = ViewRelay::viewOf(document.book);
    if (!view) return;
    const SheetGrid& g = view->grid_;
    const CellAddress& cursor = g.cursor();
    document.view.savedCursor = {cursor.column, cursor.row, cursor.page, g.leftColumn, g.topRow};
}

QString CPlenxView::currentAddress() const { return toQt(grid_.addressText()); }
QString CPlenxView::formulaText() const { return toQt(grid_.formulaText()); }
int CPlenxView::zoom() const { return document_.view.zoom; }

// ---- painting -------------------------------------------------------------------------------

void CPlenxView::paintTo(QPainter& painter, const QSize& size) {
    // Painting only reads: the recalculation thread lets it in within a long evaluation.
    CellBook::ReadLock lock(document_.book);
    GridPainter(grid_, *fonts_).paint(painter, size.width(), size.height());
}

void CPlenxView::paintSurface(bool updateBars) {
    // A slot of the signals sent below may ask for a repaint while one is under way. The request
    // is only noted, and the loop paints again afterwards, so no second painter is opened on
    // surface_. Several requests become one more pass, which updates the bars if any of them
    // wanted it.
    if (painting_) {
        repaintPending_ = true;
        pendingBars_ = pendingBars_ || updateBars;
        return;
    }
    painting_ = true;
    syncClientSize();
    bool bars = updateBars;
    do {
        repaintPending_ = false;
        pendingBars_ = false;
        // At least one pixel each way, because a QImage of zero width or height is null and cannot
        // be painted on.
        const QSize size(std::max(1, grid_.clientWidth), std::max(1, grid_.clientHeight));
        // At the screen's own resolution, so that texts stay sharp on a high-density screen.
        const qreal ratio = devicePixelRatioF();
        // The image is remade only when the size or the ratio changes. An area of 800 by 600 at a
        // ratio of 1.5 gets 1200 by 900 pixels, while the painter still counts in 800 by 600.
        if (surface_.deviceIndependentSize().toSize() != size || surface_.devicePixelRatio() != ratio) {
            surface_ = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
            surface_.setDevicePixelRatio(ratio);
        }
        {
            // The inner block ends the painter before the signals go out, as their slots may read
            // the picture through surface().
            QPainter p(&surface_);
            paintTo(p, size);
        }
        surfaceFresh_ = true;
        if (bars) {
            grid_.showFormulaText(grid_.formulaText(), -1);
            grid_.showAddress();
        }
        emit pageShown(grid_.cursor().page);
        // A further pass updates the bars only if a request made during this one asked for it.
        bars = pendingBars_;
    } while (repaintPending_);
    painting_ = false;
    // Only schedules a paint event; paintEvent then copies the finished picture to the window.
    update();
}

void CPlenxView::redraw(bool updateBars) {
    if (!laidOut_) return;
    // An entry paints at once; a recalculation that finished before it needs no paint of its own.
    if (auto* relay = dynamic_cast<ViewRelay*>(document_.book.view.load())) relay->repaintCovered();
    paintSurface(updateBars);
    // Every window of a book shows the book as it is now, not as it was when last clicked.
    for (CPlenxView* other : otherViewsOfBook()) other->paintSurface(updateBars);
}

std::vector<CPlenxView*> CPlenxView::otherViewsOfBook() const {
    std::vector<CPlenxView*> others;
    for (CPlenxView* v : shownViews())
        if (v != this && &v->document_ == &document_) others.push_back(v);
    return others;
}

void CPlenxView::tabsChanged() {
    const QPointer<CPlenxView> alive(this);
    for (CPlenxView* other : otherViewsOfBook()) emit other->pageTabsChanged();
    if (alive) emit pageTabsChanged();
}

void CPlenxView::paintEvent(QPaintEvent* event) {
    // The size may have changed since the last paint. A stale or wrongly sized picture is painted
    // again here; otherwise uncovering the window costs no more than copying the image.
    syncClientSize();
    if (laidOut_ &&
        (!surfaceFresh_ || surface_.deviceIndependentSize().toSize() != QSize(grid_.clientWidth, grid_.clientHeight)))
        paintSurface(true);
    QPainter p(this);
    if (!laidOut_ || surface_.isNull()) {
        p.fillRect(event->rect(), palette().window());
        return;
    }
    p.setClipRegion(event->region());
    p.drawImage(QPoint(0, 0), surface_);
}

void CPlenxView::syncClientSize() {
    const int bar = scrollBar_->sizeHint().width();
    const QRect place(width() - bar, 0, bar, height());
    if (scrollBar_->geometry() != place) scrollBar_->setGeometry(place);
    const int w = std::max(0, width() - bar), h = height();
    // Only a real change reaches the grid and makes the picture stale. A window 640 wide with a
    // bar of 16 leaves the grid 624. Input handlers call this first so that the grid judges
    // positions by the current size.
    if (w != grid_.clientWidth || h != grid_.clientHeight) {
        grid_.setClientSize(w, h);
        surfaceFresh_ = false;
    }
}

void CPlenxView::resizeEvent(QResizeEvent*) { syncClientSize(); }

void CPlenxView::showEvent(QShowEvent*) {
    if (!laidOut_) firstLayout();
}

// ---- bars -----------------------------------------------------------------------------------

void CPlenxView::showFormulaText(const std::string& text, int position) {
    // position counts bytes in the engine's code page, while the formula box counts QString
    // characters. The text before it is converted and measured: in "=あB" byte 3 is the B, and the
    // prefix "=あ" has length 2, so character 2 is selected. A negative position selects nothing.
    int selected = -1;
    if (position >= 0) {
        // A position past the end is taken as the end of the text.
        const size_t p = std::min<size_t>(static_cast<size_t>(position), text.size());
        selected = static_cast<int>(toQt(text.substr(0, p)).size());
    }
    emit formulaTextShown(toQt(text), selected);
}

void CPlenxView::showAddress(const std::string& address, int page) { emit selectionChanged(toQt(address), page); }

void CPlenxView::scrollBarChanged(int total, int position) {
    // The grid has already moved; blocking the bar's signals keeps it from reporting that move
    // back.
    const QSignalBlocker block(scrollBar_);
    // The range grows to hold a position past total, for example 1 to 1200 for a total of 1001 and
    // position 1200. Otherwise setValue would cut the position to the maximum.
    scrollBar_->setRange(1, std::max(total, position));
    scrollBar_->setValue(position);
}

void CPlenxView::beep() { userInterface().beep(); }

void CPlenxView::commitBeforeJump() {
    grid_.commitPendingEntry();
    // Left behind, the box's text would be shown at the cell the jump lands on, and Enter would
    // put it there over what that cell holds.
    if (!grid_.entryActive && !grid_.pointing) grid_.entryText.clear();
}

void CPlenxView::markModified() {
    document_.setModified(true);
    emit modified();
}

// ---- the frame's requests -------------------------------------------------------------------

bool CPlenxView::setPage(int page) {
    if (page < 1 || page > tableSize().pages) {
        beep();
        // Updating the bars puts the page really shown back into the page box, in place of the
        // refused number.
        redraw(true);
        return false;
    }
    commitBeforeJump();
    grid_.setSelectionPage(page);
    redraw(true);
    setFocus();
    return true;
}

bool CPlenxView::gotoAddress(const QString& text) {
    std::optional<std::string> sjisText = utf8ToSjis(text.toStdString());
    CellAddress address{};
    bool accepted = false;
    if (sjisText) {
        // Only the first 20 bytes are read as an address, and line breaks among them are dropped.
        std::string t = sjisText->substr(0, 20);
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }), t.end());
        size_t at = 0;
        const int flags = parseCellAddress(t, at, grid_.cursor().page, address);
        // Three conditions must hold: the text parses, the address lies inside the table, and no
        // '(' follows directly, so "A1(" is refused. The length check comes first so that an
        // address ending the text reads nothing past it.
        accepted =
            flags != 0 && insideTable(address.column, address.row, address.page) && !(at < t.size() && t[at] == '(');
    }
    if (!accepted) {
        beep();
        redraw(true);
        return false;
    }
    commitBeforeJump();
    grid_.jumpTo(address);
    redraw(true);
    setFocus();
    return true;
}

bool CPlenxView::setEntryText(const QString& text, int maxBytes) {
    std::optional<std::string> sjisText = utf8ToSjis(text.toStdString());
    if (!sjisText) return true;
    if (static_cast<int>(sjisText->size()) > maxBytes) return false;
    grid_.entryText = std::move(*sjisText);
    return true;
}

int CPlenxView::commitEntry(const QString& text) {
    EncodeError error;
    std::optional<std::string> sjisText = utf8ToSjis(text.toStdString(), &error);
    if (!sjisText) {
        refuseText(error);
        return -1;
    }
    const int result = grid_.commitFormulaText(*sjisText);
    // The grid takes the keyboard back only after an accepted entry. After a refusal the focus is
    // left where it is, so the text can be corrected.
    if (result >= 0) setFocus();
    return result;
}

void CPlenxView::setZoom(int percent) {
    CellBook& book = document_.book;
    {
        CellBook::EditLock lock(book);
        fonts_->clear();
        document_.view.headerFontIndex = -1;
        book.setZoom(percent);
        registerHeaderFont();
    }
    for (CPlenxView* other : otherViewsOfBook()) {
        other->fonts_->clear();
        emit other->zoomChanged(percent);
    }
    emit zoomChanged(percent);
    redraw(true);
    setFocus();
}

void CPlenxView::stepPage(int direction) {
    // The page step is reported to pointing mode as an arrow key, unlike formulaBoxFocused, whose
    // code 0xFF ends the mode.
    grid_.updatePointing(kKeyRight);
    commitBeforeJump();
    // Any direction that is not positive, zero included, goes to the previous page.
    if (direction > 0)
        grid_.nextPage();
    else
        grid_.previousPage();
    // No key event is at hand here, so the Shift state the grid keeps from its own key handling is
    // used.
    grid_.settleSelection(grid_.shiftDown);
    grid_.writePointReference(grid_.shiftDown);
    redraw(true);
}

bool CPlenxView::formulaBoxFocused() {
    // Read before updatePointing, which clears the flag.
    const bool was = grid_.pointing;
    grid_.updatePointing(0xFF);
    return was;
}

void CPlenxView::storeTabPosition() {
    if (grid_.pointing) grid_.pointOrigin.page = grid_.cursor().page;
    PageTabList& tabs = document_.tabs;
    const PageTabList::Found f = tabs.findTab(grid_.cursor().page);
    // A page without a tab has nowhere to keep its position.
    if (!f.exists) return;
    PageTabList::Tab* tab = tabs.mutableTabAt(f.position);
    tab->cursor = grid_.cursor();
    tab->firstColumn = grid_.leftColumn;
    tab->firstRow = grid_.topRow;
}

void CPlenxView::showTab(int index) {
    const PageTabList::Tab* tab = document_.tabs.tabAt(index);
    if (!tab) return;
    commitBeforeJump();
    // Taken before jumpTo, which moves the anchor along with the cursor.
    const CellAddress anchor = grid_.anchor();
    grid_.jumpTo(tab->cursor, tab->firstColumn, tab->firstRow);
    // While pointing at cells the anchor stays where it was.
    if (grid_.pointing) grid_.setSelection(anchor, grid_.cursor());
    redraw(true);
}

// ---- keys and mouse -------------------------------------------------------------------------

bool CPlenxView::focusNextPrevChild(bool) { return false; }

void CPlenxView::typeText(const QString& text) {
    for (const QChar *c = text.constData(), *end = c + text.size(); c < end; ++c) {
        QString one(*c);
        // A character outside the basic plane takes two QChars. Both halves are converted
        // together, so that it is refused as one character and named whole in the message.
        if (c->isHighSurrogate() && c + 1 < end) one += *++c;
        EncodeError error;
        std::optional<std::string> bytes = utf8ToSjis(one.toStdString(), &error);
        if (!bytes) {
            refuseText(error);
            // Characters before the refused one are already in the entry; the rest of the text is
            // dropped.
            return;
        }
        // The grid takes single bytes, so a two-byte character needs two calls: あ arrives as 0x82
        // and then 0xA0.
        for (unsigned char b : *bytes) grid_.character(b);
    }
}

void CPlenxView::keyPressEvent(QKeyEvent* event) {
    // Where an edit by a key that runs out of memory ends, before the failure meets Qt's frames.
    runGuarded([&] {
        if (!laidOut_) return;
        // A key that belongs to a command reaches the grid only while that command is disabled
        // (its shortcut acts otherwise): it then does nothing, as the menu item does.
        const CommandKey commandKey = commandKeys_ ? commandKeys_(*event) : CommandKey::NoCommands;
        if (commandKey == CommandKey::Owned) return;
        if (event->key() == Qt::Key_F9) {
            recalculate();
            return;
        }
        syncClientSize();
        const int key = gridKeyCode(event);
        grid_.keyDown(key);
        if (key == kKeyTab || key == kKeyBackTab) return;
        if (commandKey == CommandKey::NoCommands && (event->modifiers() & Qt::ControlModifier)) {
            // A grid outside the main window has no commands: the menus' keys act here, as the
            // keys of a menu would, whether the item would be enabled or not.
            if (const int command = commandOfKey(*event)) {
                commandTable().find(command)->run(*this);
                return;
            }
        }
        // Ctrl with a letter is a command or nothing: the control code the keyboard gives it is no
        // text. Ctrl+A selects the page, as everywhere else. (Ctrl+Alt is how some keyboards type.)
        if ((event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier)) {
            if (event->key() == Qt::Key_A) grid_.selectWholePage();
            return;
        }
        if (!event->text().isEmpty()) typeText(event->text());
    });
}

void CPlenxView::keyReleaseEvent(QKeyEvent* event) {
    // While a key is held Qt sends repeated releases marked as auto-repeat. Only the real one may
    // reach the grid, or a held key would seem to be let go.
    if (event->isAutoRepeat()) return;
    grid_.keyUp(gridKeyCode(event));
}

// A Shift or Ctrl released while another window has the keyboard never reaches the grid: it would
// stay held for the grid, and Delete would go on resetting colours as Ctrl+Delete.
void CPlenxView::focusOutEvent(QFocusEvent* event) {
    grid_.shiftDown = false;
    grid_.ctrlDown = false;
    QWidget::focusOutEvent(event);
}

void CPlenxView::inputMethodEvent(QInputMethodEvent* event) {
    // Where an edit by a key that runs out of memory ends, before the failure meets Qt's frames.
    runGuarded([&] {
        if (!event->commitString().isEmpty() && laidOut_) {
            grid_.keyHandled = 0;
            typeText(event->commitString());
        }
        event->accept();
    });
}

void CPlenxView::mousePressEvent(QMouseEvent* event) {
    if (!laidOut_) return;
    syncClientSize();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        setFocus();
        grid_.leftButtonDown(p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        // The grid decides through this flag whether the press opens the menu.
        bool open = false;
        grid_.rightButtonDown(mouseFlags(event->buttons(), event->modifiers()), open);
        if (open) openFloatMenu(event->globalPosition().toPoint());
    }
}

void CPlenxView::mouseReleaseEvent(QMouseEvent* event) {
    // Where an edit by a key that runs out of memory ends, before the failure meets Qt's frames.
    runGuarded([&] {
        if (event->button() == Qt::LeftButton) grid_.leftButtonUp();
    });
}

void CPlenxView::mouseMoveEvent(QMouseEvent* event) {
    if (!laidOut_) return;
    syncClientSize();
    const QPoint p = event->position().toPoint();
    grid_.mouseMove(p.x(), p.y(), mouseFlags(event->buttons(), event->modifiers()));
    // Applied after the move, since it reads the shape held by the grid.
    applyCursorShape();
}

void CPlenxView::applyCursorShape() {
    switch (grid_.cursorShape) {
    case kCursorSizeColumns: setCursor(Qt::SizeHorCursor); break;
    case kCursorSizeRows: setCursor(Qt::SizeVerCursor); break;
    default: unsetCursor(); break;
    }
}

void CPlenxView::wheelEvent(QWheelEvent* event) {
    if (!laidOut_) return;
    syncClientSize();
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has a vertical delta of 0 and does not scroll, but is
    // still accepted.
    if (delta != 0) grid_.wheel(delta);
    event->accept();
}

void CPlenxView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu on the button press; this is the keyboard's menu key.
    if (event->reason() == QContextMenuEvent::Keyboard) openFloatMenu(mapToGlobal(rect().center()));
    event->accept();
}

// ---- automatic scrolling --------------------------------------------------------------------
// The worker is a timer on the user-interface thread: its passes never interleave with the
// handling of input, and painting stays on one thread.

namespace {
// Idle means the timer is stopped. In the pass phase the next tick runs a scroll pass; in the
// third the grid has already moved and the next tick only repaints.
enum AutoScrollPhase { kAutoIdle = 0, kAutoPass = 1, kAutoRedrawAfterColumn = 2 };
// Both pauses are in milliseconds. After a pass that returns 2 the repaint comes 130 later and the
// next pass 30 after that, so such passes are about 160 apart, against 30 for the others.
constexpr int kPassPause = 30;
constexpr int kColumnPause = 130;
}  // namespace

void CPlenxView::wakeAutoScroll() {
    // Waking a running scroll does nothing. Otherwise each repeated wake would restart the timer
    // and put off the pass that is due.
    if (autoScrollPhase_ != kAutoIdle) return;
    autoScrollPhase_ = kAutoPass;
    autoScrollTimer_->start(kPassPause);
}

void CPlenxView::autoScrollTick() {
    if (autoScrollPhase_ == kAutoRedrawAfterColumn) {
        redraw(false);
        autoScrollPhase_ = kAutoPass;
        autoScrollTimer_->start(kPassPause);
        return;
    }
    // 2 delays the repaint by the longer pause, and 1 repaints at once and stays in the pass
    // phase. Any other result starts no timer, so scrolling rests until wakeAutoScroll is called
    // again.
    switch (grid_.autoScrollPass()) {
    case 2:
        autoScrollPhase_ = kAutoRedrawAfterColumn;
        autoScrollTimer_->start(kColumnPause);
        break;
    case 1:
        redraw(false);
        autoScrollTimer_->start(kPassPause);
        break;
    default: autoScrollPhase_ = kAutoIdle; break;
    }
}
