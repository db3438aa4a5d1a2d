// CFindDialog: its two sides, the last search it hands to the views, and what it says.
#include "shell/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <optional>

#include "editing/find_replace.h"
#include "editing/texts.h"
#include "formula/address_text.h"
#include "grid/plenx_view.h"
#include "model/host.h"
#include "model/text_encoding.h"
#include "shell/child_frame.h"
#include "shell/command_registry.h"
#include "shell/dialog_units.h"
#include "shell/main_frame.h"
#include "shell/status_text.h"

namespace {
// Gathers the search text and options from one modeless dialog into the shared lastSearch() record
// and has the current view act on them. Finding, replacing one and replacing all begin with
// takeSearch, which asks for the view anew, converts the text to code page 932 and fills the
// record; if it fails, nothing is searched. The view's result then comes back as a message in the
// dialog and the status bar. install creates the dialog and connects it to the child frames' find
// command.
QString u(const char* text) { return QString::fromUtf8(text); }
QString fromBook(const std::string& sjis) { return QString::fromStdString(sjisToUtf8(sjis)); }

// The refused cells named in the message: enough to find them, not a wall of addresses.
constexpr size_t kRefusedShown = 10;

// The values are the tab indexes, so they must keep the order in which the constructor adds the
// tabs.
enum Side { kFindSide, kReplaceSide };
}  // namespace

// Takes a function instead of a view because the dialog stays open while the user moves between
// windows; each action asks for the view that is current then, which may be null.
CFindDialog::CFindDialog(std::function<CPlenxView*()> view, QWidget* parent) : QDialog(parent), view_(std::move(view)) {
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(u("検索"));
    setModal(false);
    setFont(templateFont("ＭＳ Ｐゴシック", 9));

    sides_ = new QTabBar(this);
    sides_->setObjectName(QStringLiteral("sides"));
    sides_->addTab(u("検索"));
    sides_->addTab(u("置換"));
    // Clicking a tab leaves the keyboard focus in the text field.
    sides_->setFocusPolicy(Qt::NoFocus);

    findText_ = new QLineEdit(this);
    findText_->setObjectName(QStringLiteral("findText"));
    replaceText_ = new QLineEdit(this);
    replaceText_->setObjectName(QStringLiteral("replaceText"));
    replaceLabel_ = new QLabel(u("置換後の文字列(&E):"), this);
    replaceLabel_->setBuddy(replaceText_);
    auto* findLabel = new QLabel(u("検索する文字列(&N):"), this);
    findLabel->setBuddy(findText_);

    lookIn_ = new QComboBox(this);
    lookIn_->setObjectName(QStringLiteral("lookIn"));
    // The code reads this box by index: 0 searches the inputs, 1 the displayed values. A new or
    // moved item means changing takeSearch and sideChanged too.
    lookIn_->addItems({u("式"), u("値")});
    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("scope"));
    // takeSearch maps index 0 to the selection, 1 to the page and anything else to the book;
    // showSide also relies on 0 being the selection.
    scope_->addItems({u("選択範囲"), u("ページ"), u("ブック")});
    scope_->setCurrentIndex(1);
    matchCase_ = new QCheckBox(u("大文字と小文字を区別する(&C)"), this);
    matchCase_->setObjectName(QStringLiteral("matchCase"));
    wholeCell_ = new QCheckBox(u("セル内容が完全に同一(&O)"), this);
    wholeCell_->setObjectName(QStringLiteral("wholeCell"));

    next_ = new QPushButton(u("次を検索(&F)"), this);
    next_->setObjectName(QStringLiteral("findNext"));
    // Enter in either text field presses this button.
    next_->setDefault(true);
    previous_ = new QPushButton(u("前を検索(&B)"), this);
    previous_->setObjectName(QStringLiteral("findPrevious"));
    replace_ = new QPushButton(u("置換(&R)"), this);
    replace_->setObjectName(QStringLiteral("replace"));
    replaceAll_ = new QPushButton(u("すべて置換(&A)"), this);
    replaceAll_->setObjectName(QStringLiteral("replaceAll"));
    auto* close = new QPushButton(u("閉じる"), this);
    close->setObjectName(QStringLiteral("close"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findText_, 0, 1);
    fields->addWidget(replaceLabel_, 1, 0);
    fields->addWidget(replaceText_, 1, 1);
    auto* lookInLabel = new QLabel(u("検索対象(&L):"), this);
    lookInLabel->setBuddy(lookIn_);
    fields->addWidget(lookInLabel, 2, 0);
    fields->addWidget(lookIn_, 2, 1);
    auto* scopeLabel = new QLabel(u("検索場所(&H):"), this);
    scopeLabel->setBuddy(scope_);
    fields->addWidget(scopeLabel, 3, 0);
    fields->addWidget(scope_, 3, 1);
    fields->addWidget(matchCase_, 4, 0, 1, 2);
    fields->addWidget(wholeCell_, 5, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {next_, previous_, replace_, replaceAll_, close}) buttons->addWidget(b);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(fields, 1);
    body->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addWidget(sides_);
    all->addLayout(body);
    all->addWidget(message_);

    connect(sides_, &QTabBar::currentChanged, this, &CFindDialog::sideChanged);
    connect(next_, &QPushButton::clicked, this, &CFindDialog::findNext);
    connect(previous_, &QPushButton::clicked, this, &CFindDialog::findPrevious);
    connect(replace_, &QPushButton::clicked, this, &CFindDialog::replaceOne);
    connect(replaceAll_, &QPushButton::clicked, this, &CFindDialog::replaceEverything);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The window's keys for repeating a search act here too.
    auto* again = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(again, &QShortcut::activated, this, &CFindDialog::findNext);
    auto* back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(back, &QShortcut::activated, this, &CFindDialog::findPrevious);
    // The first tab became current before the signal was connected, so the fields of the replace
    // side have to be hidden by an explicit call.
    sideChanged(kFindSide);
}

bool CFindDialog::replaceSide() const { return sides_->currentIndex() == kReplaceSide; }

QString CFindDialog::message() const { return message_->text(); }

// Switching back to the find side enables the look-in box again but does not restore an earlier
// choice of displayed values.
void CFindDialog::sideChanged(int side) {
    const bool replacing = side == kReplaceSide;
    replaceLabel_->setVisible(replacing);
    replaceText_->setVisible(replacing);
    replace_->setVisible(replacing);
    replaceAll_->setVisible(replacing);
    // Only an input can be replaced: the replace side looks in the inputs.
    if (replacing) lookIn_->setCurrentIndex(0);
    lookIn_->setEnabled(!replacing);
    setWindowTitle(replacing ? u("置換") : u("検索"));
}

// Reuses the open dialog with its earlier text and options. Text is selected at the end so that
// typing replaces it.
void CFindDialog::showSide(bool replace) {
    sides_->setCurrentIndex(replace ? kReplaceSide : kFindSide);
    if (CPlenxView* view = view_ ? view_() : nullptr) {
        const SheetGrid& grid = view->grid();
        const CellRange selection(grid.cursor(), grid.anchor());
        // A selection of several cells is taken as the wish to search inside it. A single cell is
        // merely the cursor, so the scope chosen before stays.
        if (!selection.singleCell()) {
            lastSearch().selection = selection;
            scope_->setCurrentIndex(0);
        }
    }
    message_->clear();
    show();
    raise();
    activateWindow();
    findText_->setFocus();
    findText_->selectAll();
}

void CFindDialog::say(const QString& text) {
    message_->setText(text);
    showStatusText(text);
}

// Returns true only with a view and a usable search text. The text is checked before the record is
// written, so a refused or empty text leaves the options of the last search intact for F3. A false
// result may still come with a view set, so callers must go by the result.
bool CFindDialog::takeSearch(CPlenxView*& view) {
    view = view_ ? view_() : nullptr;
    if (!view) return false;
    EncodeError error;
    std::optional<std::string> text = utf8ToSjis(findText_->text().toStdString(), &error);
    if (!text) {
        refuseText(error);
        return false;
    }
    if (text->empty()) {
        userInterface().beep();
        findText_->setFocus();
        return false;
    }
    LastSearch& search = lastSearch();
    search.options.text = *text;
    // Replacing works on inputs, so the displayed values are ruled out on that side whatever the
    // box holds.
    search.options.displays = lookIn_->currentIndex() == 1 && !replaceSide();
    search.options.matchCase = matchCase_->isChecked();
    search.options.wholeCell = wholeCell_->isChecked();
    search.scope = scope_->currentIndex() == 0   ? FindScope::kSelection
                   : scope_->currentIndex() == 1 ? FindScope::kPage
                                                 : FindScope::kBook;
    if (search.scope == FindScope::kSelection) {
        // The box chosen stays the scope while the cursor steps through its matches.
        const SheetGrid& grid = view->grid();
        const CellRange selection(grid.cursor(), grid.anchor());
        // Stepping to a match can leave just one cell selected. If a box of 3 by 3 cells was
        // stored, a single-cell cursor does not overwrite it, while a new box of several cells
        // does. If the stored selection is itself one cell, the current one takes its place.
        if (!selection.singleCell() || search.selection.singleCell()) search.selection = selection;
    }
    // F3 and Shift+F3 are enabled from now on.
    if (auto* r = CommandRegistry::instance()) r->updateEnabled();
    return true;
}

// A plain match clears the old message, so that "not found" does not linger beside a found cell. A
// wrapped search still found something and only says at which end it went on.
void CFindDialog::find(bool backward) {
    CPlenxView* view = nullptr;
    if (!takeSearch(view)) return;
    switch (view->findAgain(backward)) {
    case CPlenxView::Found::Match: message_->clear(); break;
    case CPlenxView::Found::Wrapped:
        say(fromBook(backward ? texts::searchWrappedToEnd() : texts::searchWrappedToStart()));
        break;
    case CPlenxView::Found::None: say(fromBook(texts::searchNotFound())); break;
    }
}

void CFindDialog::replaceOne() {
    CPlenxView* view = nullptr;
    if (!takeSearch(view)) return;
    std::optional<std::string> replacement = utf8ToSjis(replaceText_->text().toStdString());
    // The first conversion did not ask for a reason, so a refused text is converted again to get
    // the error for the message.
    if (!replacement) {
        EncodeError error;
        utf8ToSjis(replaceText_->text().toStdString(), &error);
        refuseText(error);
        return;
    }
    // The replacement may end with the view destroyed; the guarded pointer then turns null, and
    // the view must not be used again.
    const QPointer<CPlenxView> alive(view);
    const ReplaceResult r = view->replaceAtCursor(*replacement);
    if (!alive) return;
    // A refused cell stops the stepping: its address is shown and the cursor is not sent on, since
    // find would clear or replace the message.
    if (!r.refused.empty()) {
        say(fromBook(texts::replacementsRefused()) + QLatin1Char(' ') +
            QString::fromStdString(formatCellAddress(r.refused.front(), 0, view->currentPage())));
        return;
    }
    // On to the next match, as a user stepping through the book expects.
    find(false);
}

void CFindDialog::replaceEverything() {
    CPlenxView* view = nullptr;
    if (!takeSearch(view)) return;
    EncodeError error;
    std::optional<std::string> replacement = utf8ToSjis(replaceText_->text().toStdString(), &error);
    if (!replacement) {
        refuseText(error);
        return;
    }
    // Read before the replacement, so the view is not needed afterwards to format the addresses.
    const int page = view->currentPage();
    const ReplaceResult r = view->replaceEverywhere(*replacement);
    // The count is reported even when it is 0 or when some cells were refused.
    QString text = QString::number(r.replaced) + fromBook(texts::cellsReplaced());
    if (!r.refused.empty()) {
        QStringList cells;
        // With 12 refused cells the message lists ten addresses and then "..."; with exactly ten,
        // the list ends without the dots.
        for (size_t i = 0; i < r.refused.size() && i < kRefusedShown; ++i)
            cells << QString::fromStdString(formatCellAddress(r.refused[i], 0, page));
        if (r.refused.size() > kRefusedShown) cells << QStringLiteral("...");
        text += QLatin1Char('\n') + fromBook(texts::replacementsRefused()) + QLatin1Char(' ') + cells.join(u("、"));
    }
    say(text);
}

// One dialog serves all child frames, so the frame passed to the callback is ignored. The main
// window owns the dialog, while the callback is stored statically and can outlive both; the
// guarded pointers make a late call do nothing.
void CFindDialog::install(CMainFrame& frame) {
    QPointer<CMainFrame> main(&frame);
    auto* dialog = new CFindDialog([main]() -> CPlenxView* { return main ? main->activeView() : nullptr; }, &frame);
    QPointer<CFindDialog> kept(dialog);
    CChildFrame::setFindDialog([kept](CChildFrame&, bool replace) {
        if (kept) kept->showSide(replace);
    });
}
