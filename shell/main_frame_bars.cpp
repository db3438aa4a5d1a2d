// CMainFrame's menus, tool bar and status bar, and the state of its bars kept between runs.
#include "shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <iterator>
#include <span>

#include "files/settings_store.h"
#include "grid/command_table.h"
#include "shell/pictures.h"
#include "shell/plenx_doc.h"
#include "shell/selection_sum_pane.h"
#include "shell/status_text.h"

namespace {
// Turns constant tables into the two menu bars, the tool bar and the status bar, and carries the
// bars' state from one run to the next through the settings store. Menus and tool bar take their
// actions from the command registry, so enabling or checking a command shows wherever its action
// appears. Both menu bars are built once at the start, and showMenu then only swaps which one is
// filled in. The bars must be built before restoreBarState runs, as it works on the finished bars
// and their object names.
constexpr size_t kMaxBarStateBytes = 16 * 1024;

QString u(const char* text) { return QString::fromUtf8(text); }

using namespace menu;

// The menus, a table of lines each; the menu bars, a table of titled menus each.
const MenuLine kFileWithoutBook[] = {
    item(cmd::FileNew), item(cmd::FileOpen),
    separator(),        item(cmd::FilePrintSetup),
    separator(),        items(cmd::FileMruFirst, CMainFrame::kRecentFiles),
    separator(),        item(cmd::AppExit),
};
// The recent files take kRecentFiles consecutive command numbers from FileMruFirst, in both file
// menus. CMainFrame::commandTable makes its entries up to FileMruLast, so the two counts have to
// change together.
const MenuLine kFileWithBook[] = {
    item(cmd::FileNew),
    item(cmd::FileOpen),
    item(cmd::FileClose),
    item(cmd::FileSave),
    item(cmd::FileSaveAs),
    separator(),
    item(cmd::FilePrint),
    item(cmd::PageSetup),
    item(cmd::FilePrintPreview),
    item(cmd::FilePrintSetup),
    separator(),
    items(cmd::FileMruFirst, CMainFrame::kRecentFiles),
    separator(),
    item(cmd::AppExit),
};
// A sub line opens a submenu that takes the lines after it until its end line, so the two must
// stay paired.
const MenuLine kEditMenu[] = {
    item(cmd::EditUndo),
    item(cmd::EditRedo),
    separator(),
    item(cmd::EditCopy),
    item(cmd::EditCut),
    item(cmd::EditPaste),
    item(cmd::PasteValues),
    item(cmd::ClipboardPaste),
    separator(),
    item(cmd::EditFind),
    item(cmd::EditReplace),
    item(cmd::FindNext),
    item(cmd::FindPrevious),
    separator(),
    sub("フィル"),
    item(cmd::FillDown),
    item(cmd::FillRight),
    item(cmd::FillSeries),
    item(cmd::FillPages),
    end(),
};
const MenuLine kViewMenu[] = {item(cmd::ViewToolBar), item(cmd::ViewStatusBar)};
const MenuLine kSettingsMenu[] = {item(cmd::CellFormat), item(cmd::GeneralSettings), item(cmd::Recalculate)};
// A second argument replaces the command's usual text in this menu alone: EditCopy appears here
// under its own label, while the edit menu shows the registry's.
const MenuLine kOperationsMenu[] = {
    sub("挿入"),
    item(cmd::InsertRows),
    item(cmd::InsertColumns),
    item(cmd::InsertPage),
    end(),
    sub("削除"),
    item(cmd::DeleteRows),
    item(cmd::DeleteColumns),
    item(cmd::DeletePage),
    item(cmd::Cut),
    end(),
    separator(),
    item(cmd::Cut),
    item(cmd::EditCopy, "ｺﾋﾟ-"),
    item(cmd::PasteFormulas),
    item(cmd::PasteValuesOnly),
    item(cmd::PasteAttributes),
    separator(),
    item(cmd::ClipboardPaste, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け"),
    item(cmd::ClipboardCopyValues),
    item(cmd::ClipboardCopyFormulas),
    separator(),
    item(cmd::RuledLines),
    separator(),
    item(cmd::Sort),
    separator(),
    item(cmd::GeneralSettings, "全体の設定"),
    item(cmd::CellFormat, "選択範囲の設定"),
    item(cmd::PageTabSet),
};
// The open windows are listed after these.
const MenuLine kWindowMenu[] = {
    item(cmd::WindowNew), item(cmd::WindowCascade), item(cmd::WindowTile), item(cmd::WindowArrange), separator(),
};
const MenuLine kHelpMenu[] = {item(cmd::AppAbout), item(cmd::Help)};

// The span does not own its lines: it points into one of the constant tables above, which last as
// long as the program. Its start address also tells buildMenus which table a menu came from.
struct BarMenu {
    const char* title;
    std::span<const MenuLine> lines;
};
const BarMenu kBarWithoutBook[] = {
    {"ﾌｧｲﾙ(&F)", kFileWithoutBook},
    {"表示(&V)", kViewMenu},
    {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
    {"設定", kSettingsMenu},
};
// The view, settings and help tables serve both bars, but each bar gets menu objects of its own.
const BarMenu kBarWithBook[] = {
    {"ﾌｧｲﾙ(&F)", kFileWithBook}, {"編集(&E)", kEditMenu},     {"表示(&V)", kViewMenu}, {"設定", kSettingsMenu},
    {"操作", kOperationsMenu},   {"ｳｨﾝﾄﾞｳ(&W)", kWindowMenu}, {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
};

// The tool bar, 0 for a separator.
const int kToolBar[] = {cmd::FileNew,     cmd::FileOpen,
                        cmd::FileSave,    0,
                        cmd::Cut,         cmd::EditCopy,
                        cmd::EditPaste,   0,
                        cmd::FilePrint,   0,
                        cmd::AppAbout,    cmd::FunctionHelp,
                        cmd::GoToPageOne, cmd::Magnifier};
}  // namespace

// Menus ---------------------------------------------------------------------------------------

void CMainFrame::buildMenus() {
    CommandRegistry& r = *registry_;
    // A line with a text of its own shows the command under that text, following its state.
    const MenuAction action = [&r](QMenu& into, int id, const char* text) {
        // Without a text, the registry's own action goes into the menu, the same object the tool
        // bar uses.
        return text ? r.labelled(id, u(text), &into) : r.find(id);
    };
    auto bar = [&](std::span<const BarMenu> titled) {
        QList<QMenu*> built;
        for (const BarMenu& m : titled) {
            auto* menu = new QMenu(u(m.title), this);
            fillMenu(*menu, m.lines, action);
            // The window menu is recognised by the address of its table, not by its title, so the
            // title can change freely.
            if (m.lines.data() == std::data(kWindowMenu)) listWindows(*menu);
            // Runs before each showing, so the menu's commands are up to date even if no signal
            // announced a change.
            connect(menu, &QMenu::aboutToShow, this, [this] { refreshState(); });
            built << menu;
        }
        return built;
    };
    menusNoBook_ = bar(kBarWithoutBook);
    menusBook_ = bar(kBarWithBook);
    updateRecentMenu();
}

void CMainFrame::listWindows(QMenu& window) {
    // The open windows follow the window menu's commands, as the desktop lists them.
    connect(&window, &QMenu::aboutToShow, this, [this, &window] {
        QList<QAction*> all = window.actions();
        // The first std::size(kWindowMenu) actions, now five, are the fixed commands and the
        // separator; what follows is the list from the last showing. This holds only while each
        // line of that table makes exactly one action. Working on the copied list keeps the
        // indices steady during removal.
        for (qsizetype i = std::size(kWindowMenu); i < all.size(); ++i) {
            window.removeAction(all[i]);
            delete all[i];
        }
        int n = 0;
        for (QMdiSubWindow* w : mdi_->subWindowList()) {
            // updateCaptions ends each title with the "[*]" mark, which Qt replaces only when it
            // draws a title bar. Here it would show as it stands, so a second window titled
            // "Book:2[*]" is listed as "2 Book:2", with the 2 as its access key.
            QString caption = w->windowTitle();
            caption.remove(QStringLiteral("[*]"));
            QAction* a = window.addAction(QStringLiteral("&%1 %2").arg(++n).arg(caption));
            // Only the active window is marked; the others show no box at all.
            a->setCheckable(w == mdi_->activeSubWindow());
            // Checkable was set just for the active window, so the same answer serves as its check
            // mark.
            a->setChecked(a->isCheckable());
            connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        }
    });
}

// Every number but kMenuBarNoBook gives the bar for an open book.
QList<QMenu*> CMainFrame::menus(int menuId) const { return menuId == kMenuBarNoBook ? menusNoBook_ : menusBook_; }

void CMainFrame::showMenu(int menuId) {
    // refreshState calls this after every command and before a menu shows, so an unchanged bar
    // must be left alone rather than emptied under the opening menu. menuId_ starts at 0, which is
    // neither bar's number, so the first call fills the bar.
    if (menuId == menuId_) return;
    menuId_ = menuId;
    // Clearing takes the menus off the bar without deleting them, as the main window is their
    // parent; they can be added again later.
    menuBar()->clear();
    for (QMenu* m : menus(menuId)) menuBar()->addMenu(m);
}

void CMainFrame::buildToolBar() {
    toolBar_ = addToolBar(u("ﾂｰﾙ ﾊﾞｰ"));
    // saveState and restoreState identify tool bars by object name, so renaming this one or the
    // band would lose its stored place.
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(16, 15));
    for (int id : kToolBar) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        // The result is used unchecked: each number in kToolBar other than 0 must be a registered
        // command.
        QAction* a = registry_->find(id);
        a->setIcon(toolPicture(id));
        toolBar_->addAction(a);
    }
    registry_->find(cmd::ViewToolBar)->setChecked(true);
    // The empty band beside the tool bar, a place of its own that the user may move about.
    auto* band = addToolBar(QStringLiteral("band"));
    band->setObjectName(QStringLiteral("emptyBand"));
    band->setMinimumWidth(262);
    // Keeps the band out of the main window's context menu, which otherwise offers a switch for
    // each tool bar.
    band->toggleViewAction()->setVisible(false);
    // The bar can also be hidden through that context menu, without the ViewToolBar command
    // running, so the check mark follows the bar itself.
    connect(toolBar_, &QToolBar::visibilityChanged, this,
            [this](bool visible) { registry_->find(cmd::ViewToolBar)->setChecked(visible); });
}

void CMainFrame::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    messagePane_ = new QLabel(busy::ready(), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    // The stretch of 1 gives the message all the width the permanent panes at the right leave
    // over.
    bar->addWidget(messagePane_, 1);
    sumPane_ = new CSelectionSumPane(bar);
    bar->addPermanentWidget(sumPane_);
    // The order matters: the watcher installed below takes the panes at places 1 and 2, CAP and
    // NUM.
    for (const char* key : {"ｶﾅ", "CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(u(key), bar);
        pane->setObjectName(QStringLiteral("indicator"));
        indicators_.push_back(pane);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // Each pane is measured by its own text, with 12 pixels to spare.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
        // Off until a key press tells the lock states (the desktop offers no way to ask).
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
    }
    // From here on status texts go to this pane; the destructor withdraws it again with a null
    // pointer.
    setStatusPane(messagePane_);
    registry_->find(cmd::ViewStatusBar)->setChecked(true);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        qApp->installEventFilter(new LockStateWatcher(this, indicators_[1], indicators_[2]));
}

// Bar state and last run -----------------------------------------------------------------------

void CMainFrame::saveBarState() {
    // The state is raw bytes, so it is stored as base64 text. It covers the tool bars but not the
    // status bar, which therefore has an entry of its own.
    store_.setString("CtrBar", "State", saveState().toBase64().toStdString());
    // The window is already closed here: what counts is whether the user hid the bar.
    store_.setInt("CtrBar", "StatusBar", statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::restoreBarState() {
    std::string state = store_.getString("CtrBar", "State", std::string());
    // A bar state is a few hundred bytes; anything much longer was not written by this program.
    if (state.size() > kMaxBarStateBytes) state.clear();
    // With nothing stored, or an overlong text dropped above, the bars stay as they were built.
    if (!state.empty()) restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    // Without a stored value the default of 1 shows the status bar.
    bool statusVisible = store_.getInt("CtrBar", "StatusBar", 1) != 0;
    statusBar()->setVisible(statusVisible);
    registry_->find(cmd::ViewStatusBar)->setChecked(statusVisible);
    // Comes last, since restoreState may have hidden the tool bar. isHidden tells whether the bar
    // itself was hidden, even while the main window is not yet on screen, when isVisible would be
    // false in any case.
    registry_->find(cmd::ViewToolBar)->setChecked(!toolBar_->isHidden());
}
