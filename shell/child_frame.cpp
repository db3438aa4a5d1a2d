// CChildFrame: one window of a document, with its formula bar, the view and the page tab strip.
#include "shell/child_frame.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/memory_guard.h"
#include "model/host.h"
#include "model/text_encoding.h"
#include "grid/command_table.h"
#include "grid/plenx_view.h"
#include "shell/pictures.h"
#include "shell/print_flow.h"
#include "shell/plenx_doc.h"
#include "shell/status_text.h"

namespace {
// The formula box holds at most this many bytes of code page 932.
constexpr int kFormulaBoxBytes = 1027;

// The callback lives in a function-local static, so it exists from the first use on and starts
// empty. setSheetNameDialog writes through the returned reference and connectView reads through
// it; an empty function counts as no dialog. The four accessors below work the same way.
std::function<void(CChildFrame&, int, const QString&)>& sheetNameDialog() {
    static std::function<void(CChildFrame&, int, const QString&)> dialog;
    return dialog;
}
std::function<void(CChildFrame&)>& cellFormatDialog() {
    static std::function<void(CChildFrame&)> dialog;
    return dialog;
}
std::function<void(CChildFrame&)>& ruledLinesDialog() {
    static std::function<void(CChildFrame&)> dialog;
    return dialog;
}
std::function<void(CChildFrame&, bool)>& findDialog() {
    static std::function<void(CChildFrame&, bool)> dialog;
    return dialog;
}
std::function<void(CChildFrame&, int)>& editDialog() {
    static std::function<void(CChildFrame&, int)> dialog;
    return dialog;
}

// A width of 0 leaves the box free to stretch in its row; a positive width pins it. The parent
// passed in owns the box.
QLineEdit* makeBox(QWidget* parent, const char* name, Qt::Alignment alignment, int width) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(alignment);
    box->setFixedHeight(26);
    if (width > 0) box->setFixedWidth(width);
    return box;
}

// A decimal integer at the start of the text: blanks and a sign allowed, no digits gives 0.
int leadingInteger(const QString& text) {
    // Traced for " -12a": the blank is skipped, the minus sets the flag, 1 and 2 build n = 12, the
    // letter ends the loop and the result is -12.
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The index moves past the sign in both cases, while the flag is set for a minus alone.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    // The test accepts the ASCII digits 0 to 9; a full-width digit ends the number like a letter
    // would.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = n * 10 + (text[i++].unicode() - '0');
        if (n > 1000000000) break;  // far beyond any page count
    }
    return static_cast<int>(negative ? -n : n);
}
}  // namespace

FormulaBar::FormulaBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("formulaBar"));
    QFont f(QString::fromUtf8("ＭＳ ゴシック"));
    f.setPointSize(11);
    // Set on the bar before its children exist; the boxes and the button take the font over from
    // their parent.
    setFont(f);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    pageBox = makeBox(this, "pageBox", Qt::AlignCenter, 40);
    addressBox = makeBox(this, "addressBox", Qt::AlignCenter, 84);
    zoomButton = new QToolButton(this);
    zoomButton->setObjectName(QStringLiteral("zoomButton"));
    zoomButton->setText(QString::fromUtf8("⇔"));
    zoomButton->setAutoRaise(false);
    // Without a focus policy a click on the button does not pull the keyboard focus out of a box
    // by itself; zoomButtonClicked decides where it goes.
    zoomButton->setFocusPolicy(Qt::NoFocus);
    formulaBox = makeBox(this, "formulaBox", Qt::AlignLeft | Qt::AlignVCenter, 0);
    row->addWidget(pageBox);
    row->addWidget(addressBox);
    row->addWidget(zoomButton);
    // The stretch of 1 gives the formula box the width that the fixed boxes and the button leave
    // over.
    row->addWidget(formulaBox, 1);
}

// The strip carries one more tab than there are names: an empty, hidden one at the end. Making it
// current is how the bar shows that no named tab is selected, and the index methods below leave it
// out of their counts.
PageTabBar::PageTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageTabBar"));
    QFont f(QString::fromUtf8("ＭＳ Ｐゴシック"));
    f.setPointSize(10);
    setFont(f);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    previousButton = new QToolButton(this);
    previousButton->setObjectName(QStringLiteral("previousPage"));
    previousButton->setArrowType(Qt::LeftArrow);
    previousButton->setFocusPolicy(Qt::NoFocus);
    // Holding the arrow down repeats its clicked signal, so the frame goes on stepping pages until
    // the button is let go.
    previousButton->setAutoRepeat(true);
    nextButton = new QToolButton(this);
    nextButton->setObjectName(QStringLiteral("nextPage"));
    nextButton->setArrowType(Qt::RightArrow);
    nextButton->setFocusPolicy(Qt::NoFocus);
    nextButton->setAutoRepeat(true);
    tabStrip = new QTabBar(this);
    tabStrip->setObjectName(QStringLiteral("tabStrip"));
    tabStrip->setShape(QTabBar::RoundedSouth);
    tabStrip->setFocusPolicy(Qt::NoFocus);
    tabStrip->setExpanding(false);
    tabStrip->setUsesScrollButtons(true);
    tabStrip->setDrawBase(true);
    // Only a click moves between tabs: the wheel would change the selection without the view.
    tabStrip->installEventFilter(this);
    row->addWidget(previousButton);
    row->addWidget(nextButton);
    row->addSpacing(4);
    row->addWidget(tabStrip, 1);
    // Creates the hidden tab at once. Without it tabCount would return -1 until the first refill.
    setTabs({});
}

// Returning true swallows the strip's wheel events before QTabBar sees them; other events pass on
// with false.
bool PageTabBar::eventFilter(QObject* watched, QEvent* event) {
    return watched == tabStrip && event->type() == QEvent::Wheel;
}

// Leaves out the hidden last tab, so this relies on setTabs having run, which the constructor sees
// to.
int PageTabBar::tabCount() const { return tabStrip->count() - 1; }

QString PageTabBar::tabText(int index) const {
    return index >= 0 && index < tabCount() ? tabStrip->tabText(index) : QString();
}

// Gives -1 while the hidden tab is current, the same value that selectTab takes for no selection.
int PageTabBar::selectedTab() const {
    int i = tabStrip->currentIndex();
    return i >= 0 && i < tabCount() ? i : -1;
}

// Rebuilds the strip and leaves nothing selected; the caller picks the tab afterwards, as
// refillTabs does. With the names A and B the strip holds three tabs, tabCount is 2, the hidden
// tab has index 2 and selectedTab gives -1.
void PageTabBar::setTabs(const QStringList& names) {
    // Removing and adding tabs changes the current index several times; the blocker keeps those
    // passing states from going out as signals.
    QSignalBlocker block(tabStrip);
    while (tabStrip->count() > 0) tabStrip->removeTab(0);
    for (const QString& n : names) tabStrip->addTab(n);
    int none = tabStrip->addTab(QString());
    tabStrip->setTabVisible(none, false);
    // Selected after it was hidden: QTabBar moves away from a tab that is hidden while current,
    // and with no names the added tab is current as soon as it is added.
    tabStrip->setCurrentIndex(none);
}

void PageTabBar::selectTab(int index) {
    QSignalBlocker block(tabStrip);
    // Any index outside the named tabs falls to the hidden one: with two names, -1 and 5 both
    // select index 2.
    tabStrip->setCurrentIndex(index >= 0 && index < tabCount() ? index : tabCount());
}

// The bar, the view and the tab strip are stacked in one column with the stretch on the view. The
// signals are connected after the widgets exist, and connectView comes last because it uses the
// view and both bars.
CChildFrame::CChildFrame(CPlenxDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), formulaBar_(new FormulaBar(this)), tabBar_(new PageTabBar(this)) {
    setObjectName(QStringLiteral("childFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new CPlenxView(document.document(), this);
    view_->setObjectName(QStringLiteral("view"));
    // The right-click menu's items prompt as the menus and the tool bar do.
    view_->setStatusTips([](int command) {
        const QAction* shared = CommandRegistry::action(command);
        return shared ? shared->statusTip() : QString();
    });
    view_->setCommandKeys([](const QKeyEvent& key) {
        // Three answers are possible: no registry exists, the registry claims the key for a
        // command, or the key is free for the view.
        const CommandRegistry* commands = CommandRegistry::instance();
        if (!commands) return CPlenxView::CommandKey::NoCommands;
        return commands->ownsKey(&key) ? CPlenxView::CommandKey::Owned : CPlenxView::CommandKey::Free;
    });
    column->addWidget(formulaBar_);
    column->addWidget(view_, 1);
    column->addWidget(tabBar_);

    // Until the view is laid out both zoom pictures show 100%.
    formulaBar_->zoomButton->setIcon(QIcon(zoomPicture(100)));
    formulaBar_->zoomButton->setIconSize(QSize(31, 28));
    shownZoom_ = 100;

    connect(formulaBar_->pageBox, &QLineEdit::returnPressed, this, &CChildFrame::commitPageBox);
    connect(formulaBar_->addressBox, &QLineEdit::returnPressed, this, &CChildFrame::commitAddressBox);
    connect(formulaBar_->formulaBox, &QLineEdit::returnPressed, this, &CChildFrame::commitFormulaBox);
    // The textEdited signal comes from the user's typing and not from setText, so putting the old
    // text back below, or showing a cell's text in showFormulaText, does not run this handler
    // again.
    connect(formulaBar_->formulaBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The box holds a bounded number of bytes: input beyond them is refused. The view
        // converts the text once, to measure it and to mirror it.
        if (!view()->setEntryText(text, kFormulaBoxBytes)) {
            // Read before setText, which moves the caret. If 5 characters pasted at position 10
            // are refused, the caret stands at 15 and the text has grown by 5, so it goes back to
            // 10.
            int cursor = formulaBar_->formulaBox->cursorPosition();
            int grown = text.size() - lastAcceptedFormula_.size();
            formulaBar_->formulaBox->setText(lastAcceptedFormula_);
            formulaBar_->formulaBox->setCursorPosition(std::max(0, cursor - grown));
            userInterface().beep();
            return;
        }
        // The text to return to when a later edit is refused; showFormulaText sets it too.
        lastAcceptedFormula_ = text;
    });
    connect(formulaBar_->zoomButton, &QToolButton::pressed, this,
            [this] { formulaBar_->zoomButton->setIcon(QIcon(zoomPicture(pressedZoom()))); });
    // QToolButton emits released before clicked, so this puts the current picture back first and
    // zoomButtonClicked then replaces it with the new zoom's.
    connect(formulaBar_->zoomButton, &QToolButton::released, this,
            [this] { formulaBar_->zoomButton->setIcon(QIcon(zoomPicture(shownZoom_))); });
    connect(formulaBar_->zoomButton, &QToolButton::clicked, this, &CChildFrame::zoomButtonClicked);
    connect(tabBar_->previousButton, &QToolButton::clicked, this, [this] { spin(-1); });
    connect(tabBar_->nextButton, &QToolButton::clicked, this, [this] { spin(+1); });
    // This signal also comes for a click on the tab already selected, and with -1 for a click
    // beside the tabs; tabClicked sorts these out.
    connect(tabBar_->tabStrip, &QTabBar::tabBarClicked, this, &CChildFrame::tabClicked);
    tabBar_->tabStrip->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the strip's own coordinates, while the menu opens at screen
    // coordinates.
    connect(tabBar_->tabStrip, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showTabMenu(tabBar_->tabStrip->mapToGlobal(p)); });
    for (QLineEdit* box : {formulaBar_->pageBox, formulaBar_->addressBox, formulaBar_->formulaBox})
        box->installEventFilter(this);
    connect(&document_, &CPlenxDoc::modifiedChanged, this, &CChildFrame::captionChanged);
    connect(&document_, &CPlenxDoc::titleChanged, this, &CChildFrame::captionChanged);
    connectView();
}

CChildFrame::~CChildFrame() = default;

// Runs once, from the constructor. A dialog first installed later is therefore not connected in
// this frame, though one that replaces another is used at once, since the lambdas fetch the stored
// function at each call. It must not be emptied while a connected frame lives, because calling an
// empty std::function throws.
void CChildFrame::connectView() {
    CPlenxView* v = view();
    connect(v, &CPlenxView::selectionChanged, this, [this](const QString& address, int page) {
        // Commands that need a range (the fills, the sort) follow the selection's shape, which
        // the address text tells.
        const bool reshaped = formulaBar_->addressBox->text() != address;
        // The comparison above has to come before this line, which overwrites the old address.
        formulaBar_->addressBox->setText(address);
        formulaBar_->pageBox->setText(QString::number(page));
        if (auto* r = CommandRegistry::instance(); r && reshaped) r->updateEnabled();
    });
    connect(v, &CPlenxView::formulaTextShown, this, &CChildFrame::showFormulaText);
    connect(v, &CPlenxView::pageShown, this, [this](int page) {
        auto found = document_.document().tabs.findTab(page);
        // A page without a tab of its own passes -1, which leaves no tab highlighted.
        tabBar_->selectTab(found.exists ? found.position : -1);
    });
    // The recalculation thread emits this one: the connection queues it to this thread.
    connect(v, &CPlenxView::statusTextChanged, this, [](const QString& text) { showStatusText(text); });
    connect(v, &CPlenxView::pageTabsChanged, this, &CChildFrame::refillTabs);
    // The zoom is the book's: a click in another window of the book changes this one's too.
    connect(v, &CPlenxView::zoomChanged, this, [this](int zoom) { showZoomPictures(zoom); });
    connect(v, &CPlenxView::modified, this, [this] {
        // The change marked the engine's document: the caption follows.
        document_.checkModified();
        // The undo command and its key follow the change at once.
        if (auto* r = CommandRegistry::instance()) r->updateEnabled();
    });
    // Whatever a command of the view changed, the enabled states follow at once.
    connect(v, &CPlenxView::commandRun, this, [] {
        if (auto* r = CommandRegistry::instance()) r->updateEnabled();
    });
    // An undo or redo may bring the book back to its saved state, and may change its tabs.
    connect(v, &CPlenxView::historyMoved, this, [this] {
        document_.checkModified();
        refillTabs();
        if (auto* r = CommandRegistry::instance()) r->updateEnabled();
    });
    // Without its dialog a command stays disabled: the view enables it once somebody listens.
    if (sheetNameDialog()) {
        connect(v, &CPlenxView::sheetNameRequested, this,
                [this](int page, const QString& name) { sheetNameDialog()(*this, page, name); });
    }
    if (cellFormatDialog()) connect(v, &CPlenxView::cellFormatRequested, this, [this] { cellFormatDialog()(*this); });
    if (ruledLinesDialog()) connect(v, &CPlenxView::ruledLinesRequested, this, [this] { ruledLinesDialog()(*this); });
    if (findDialog())
        connect(v, &CPlenxView::findRequested, this, [this](bool replace) { findDialog()(*this, replace); });
    if (editDialog())
        connect(v, &CPlenxView::editDialogRequested, this, [this](int command) { editDialog()(*this, command); });
}

// With the text "=1+", position 1 selects the "1", position 3 puts the caret at the end, and a
// negative position means no fault and puts the caret at the start.
void CChildFrame::showFormulaText(const QString& text, int selectPosition) {
    QLineEdit* box = formulaBar_->formulaBox;
    // Recorded along with the box, so that a refused edit returns to this text and not to that of
    // the cell shown before.
    lastAcceptedFormula_ = text;
    box->setText(text);
    if (selectPosition >= 0 && selectPosition < text.size()) {
        box->setSelection(selectPosition, 1);
    } else if (selectPosition >= 0) {
        // A fault at the very end (a formula cut short): the caret waits there to go on typing.
        box->deselect();
        box->setCursorPosition(text.size());
    } else {
        box->deselect();
        box->setCursorPosition(0);
    }
}

void CChildFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    firstShowing();
}

// Show events can come many times, for instance after the window was hidden, but the first layout
// is done once per frame.
void CChildFrame::firstShowing() {
    if (firstShown_) return;
    // Set before the work starts, so a show event arriving during it returns at once.
    firstShown_ = true;
    CPlenxView* v = view();
    v->firstLayout();
    // Read after firstLayout, and ahead of the setFocus at the end, because SetZoomButton moves
    // the focus to the formula bar.
    SetZoomButton(v->zoom());
    refillTabs();
    v->redraw(true);
    v->setFocus();
}

// Cycles 75, 100, 130 and back to 75. Values in between go by range: 90 leads to 100, 110 to 130
// and 125 to 75.
int CChildFrame::nextZoom(int zoom) {
    if (zoom > 120) return 75;
    if (zoom >= 100) return 130;
    return 100;
}

// Takes the focus to the formula bar as well; the callers hand it on to the view afterwards.
// showZoomPictures alone leaves the focus where it is, which is what a zoom change from another
// window needs.
void CChildFrame::SetZoomButton(int zoom) {
    showZoomPictures(zoom);
    formulaBar_->setFocus();
}

void CChildFrame::showZoomPictures(int zoom) {
    // Rounds to the three zooms that have pictures, with the same limits as nextZoom: 110 shows as
    // 100, 125 as 130 and 90 as 75.
    shownZoom_ = zoom > 120 ? 130 : zoom >= 100 ? 100 : 75;
    formulaBar_->zoomButton->setIcon(QIcon(zoomPicture(shownZoom_)));
    formulaBar_->zoomButton->setFixedSize(QSize(35, 30));
    update();
}

void CChildFrame::commitPageBox() {
    QString text = formulaBar_->pageBox->text();
    text.remove('\r');
    text.remove('\n');
    CPlenxView* v = view();
    if (!v) return;
    // Text without a leading number asks for page 0. When the view refuses the page, the focus is
    // not moved and the user can correct the entry.
    if (v->setPage(leadingInteger(text))) v->setFocus();
}

void CChildFrame::commitAddressBox() {
    QString text = formulaBar_->addressBox->text();
    text.remove('\r');
    text.remove('\n');
    CPlenxView* v = view();
    if (!v) return;
    // As with the page box, the focus goes to the view after a successful jump and is left alone
    // otherwise.
    if (v->gotoAddress(text)) v->setFocus();
}

void CChildFrame::commitFormulaBox() {
    const QString text = formulaBar_->formulaBox->text();
    CPlenxView* v = view();
    if (!v) return;
    // The view takes the line break out, shows the circular-reference message and the error
    // position itself; the entry marks the document, whose caption follows the view's signal.
    int result = -1;
    // If the guard reports failure the result means nothing, so the method leaves without moving
    // the focus.
    if (!runGuarded([&] { result = v->commitEntry(text); })) return;
    // A negative result is a refused entry: the focus returns to the box, so the user can go on
    // editing there.
    if (result < 0) {
        formulaBar_->formulaBox->setFocus();
        return;
    }
    v->setFocus();
}

void CChildFrame::zoomButtonClicked() {
    CPlenxView* v = view();
    if (!v) return;
    // Steps from the view's own zoom, not from shownZoom_, which is rounded to a picture.
    int zoom = nextZoom(v->zoom());
    SetZoomButton(zoom);
    v->setZoom(zoom);
    v->setFocus();
}

void CChildFrame::spin(int direction) {
    if (CPlenxView* v = view()) v->stepPage(direction);
}

void CChildFrame::tabClicked(int index) {
    // Drops the -1 of a click beside the tabs and the index of the hidden tab.
    if (index < 0 || index >= tabBar_->tabCount()) return;
    CPlenxView* v = view();
    if (!v) return;
    // Has to run before selectTab, after which the clicked tab would be the selected one and the
    // position of the tab being left would never be stored.
    if (index != tabBar_->selectedTab()) v->storeTabPosition();
    tabBar_->selectTab(index);
    v->showTab(index);
}

// Tabs are added in the order of the document's list, so a position from findTab is also an index
// in the strip. setTabs clears the selection, hence the search for the current page at the end.
void CChildFrame::refillTabs() {
    const PageTabList& tabs = document_.document().tabs;
    QStringList names;
    for (int i = 0; i < tabs.count(); ++i) names << QString::fromStdString(sjisToUtf8(tabs.tabAt(i)->name));
    tabBar_->setTabs(names);
    int page = 1;
    if (CPlenxView* v = view()) page = v->currentPage();
    auto found = tabs.findTab(page);
    tabBar_->selectTab(found.exists ? found.position : -1);
}

void CChildFrame::showTabMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setTitle(QStringLiteral("page"));
    static const MenuLine lines[] = {menu::item(cmd::PageTabSet), menu::item(cmd::PageTabDelete)};
    // The menu shows the registry's shared actions, so its items carry the same enabled states as
    // elsewhere; they are refreshed just before it opens.
    fillMenu(menu, lines, [](QMenu&, int id, const char*) { return CommandRegistry::action(id); });
    if (auto* r = CommandRegistry::instance()) r->updateEnabled();
    QSize size = menu.sizeHint();
    // Centres the menu on the pointer and lifts it by 25 pixels: at x = 300 a menu 120 wide starts
    // at 240. The call blocks until the menu closes, which is why a local menu is enough.
    menu.exec(QPoint(globalPos.x() - size.width() / 2, globalPos.y() - 25));
}

// Call before making the frames that should offer the command, since connectView checks for the
// dialog once per frame. The same holds for the setters below.
void CChildFrame::setSheetNameDialog(std::function<void(CChildFrame&, int, const QString&)> dialog) {
    sheetNameDialog() = std::move(dialog);
}

void CChildFrame::setCellFormatDialog(std::function<void(CChildFrame&)> dialog) {
    cellFormatDialog() = std::move(dialog);
}

void CChildFrame::setRuledLinesDialog(std::function<void(CChildFrame&)> dialog) {
    ruledLinesDialog() = std::move(dialog);
}

// The flag passed on to the dialog tells whether replacing was asked for.
void CChildFrame::setFindDialog(std::function<void(CChildFrame&, bool)> dialog) { findDialog() = std::move(dialog); }
void CChildFrame::setEditDialog(std::function<void(CChildFrame&, int)> dialog) { editDialog() = std::move(dialog); }

const CommandTable<CChildFrame>& CChildFrame::commandTable() {
    using Table = CommandTable<CChildFrame>;
    // A printout may have raised rows for their fonts: the view shows them again.
    const auto printing = [](void (*print)(CChildFrame&, CPlenxView&)) -> Table::Run {
        // The print step is captured as a plain function pointer by value, so the closure in the
        // static table stays valid after this function returns. The entries' lambdas must capture
        // nothing, or they would not convert to that pointer.
        return [print](CChildFrame& frame) {
            // The view is dereferenced without a test, so an entry built with printing needs
            // withView as its condition.
            CPlenxView& v = *frame.view();
            print(frame, v);
            v.redraw(true);
            v.setFocus();
        };
    };
    const Table::Enabled withView = [](const CChildFrame& frame) { return frame.view() != nullptr; };
    static const Table table{
        {cmd::FilePrint, printing([](CChildFrame& f, CPlenxView& v) { printWithDialog(v, &f); }), withView},
        {cmd::FilePrintDirect, printing([](CChildFrame&, CPlenxView& v) { printDirect(v); }), withView},
        {cmd::FilePrintPreview, printing([](CChildFrame& f, CPlenxView& v) { printPreview(v, &f); }), withView},
        {cmd::PageSetup, printing([](CChildFrame& f, CPlenxView& v) { pageSetup(v, &f); }), withView},
    };
    return table;
}

// The frame's own commands, then the view's: whatever the view carries goes to it.
bool CChildFrame::handlesCommand(int id) const {
    if (commandTable().enabled(*this, id)) return true;
    CPlenxView* v = view();
    return v && v->commandEnabled(id);
}

void CChildFrame::onCommand(int id) {
    // Asks in the same order as handlesCommand, so a command in the frame's table does not reach
    // the view once the table has run it.
    if (commandTable().run(*this, id)) return;
    if (CPlenxView* v = view()) v->runCommand(id);
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box == formulaBar_->pageBox || box == formulaBar_->addressBox) {
            // After the click that gave the focus has placed the caret.
            QMetaObject::invokeMethod(
                box, [box] { box->selectAll(); }, Qt::QueuedConnection);
        } else if (box == formulaBar_->formulaBox) {
            // The view is told of the focus here, and its answer decides whether the caret goes to
            // the end. The move is queued for the same reason as the selection above, and naming
            // the box as context drops the call if the box is destroyed first.
            if (CPlenxView* v = view(); v && v->formulaBoxFocused())
                QMetaObject::invokeMethod(
                    box, [box] { box->end(false); }, Qt::QueuedConnection);
        }
    }
    // The focus event is observed and not consumed, so the box still handles it as usual.
    return QWidget::eventFilter(watched, event);
}
