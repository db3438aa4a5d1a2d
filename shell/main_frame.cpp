// CMainFrame: the main window itself, its start and end, the closing of windows, and the
// route and table of its commands. Its other jobs have files of their own: main_frame_bars.cpp
// (menus, tool bar, status bar), main_frame_documents.cpp (the documents and their frames),
// main_frame_files.cpp (open, save, drag and drop), main_frame_recent.cpp (recent files and
// folders) and main_frame_about.cpp (the about box).
#include "shell/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "files/settings_store.h"
#include "grid/command_table.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "shell/pictures.h"
#include "shell/plenx_doc.h"
#include "shell/shared_printer.h"
#include "shell/recovery_keeper.h"
#include "shell/selection_sum_pane.h"
#include "shell/shell_dialogs.h"
#include "shell/status_text.h"
#include "grid/plenx_view.h"

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

// The printer set-up: chooses the printer and its settings for the printing to come; it prints
// nothing, so its accepting button says OK, not Print, and it asks for no range or copies.
void runPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&sharedPrinter(), parent);
    dialog.setObjectName(QStringLiteral("printerSetup"));
    dialog.setWindowTitle(u("ﾌﾟﾘﾝﾀの設定"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    for (auto* buttons : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QCoreApplication::translate("QPlatformTheme", "OK"));
    dialog.exec();
    giveKeyboardBack(parent);
}

// Whoever opened a modal dialog, the keyboard goes back to the window under it once it closes
// (the dialog that opened it, else the main window): without a window manager nobody else does.
class ModalDialogWatcher : public QObject {
public:
    explicit ModalDialogWatcher(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal() || w == main_) return false;
        QMetaObject::invokeMethod(
            main_,
            [this] {
                QWidget* under = QApplication::activeModalWidget();
                if (!QApplication::activePopupWidget()) giveKeyboardBack(under ? under : main_);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* main_;
};
}  // namespace

QPrinter& sharedPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

CMainFrame::CMainFrame(SettingsStore& store, QWidget* parent)
    : QMainWindow(parent), store_(store), registry_(new CommandRegistry(this)), mdi_(new QMdiArea(this)),
      recovery_(new CRecoveryKeeper(defaultRecoveryFolder(), this)) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("VELMOR"));
    setWindowIcon(applicationIcon());
    setAcceptDrops(true);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(mdi_);

    registry_->setRoute([this] {
        std::vector<CommandTarget*> route;
        CChildFrame* frame = activeFrame();
        if (frame) route.push_back(frame);  // the frame forwards to its view
        if (frame) route.push_back(&frame->document());
        route.push_back(this);
        return route;
    });
    // Every command's shortcut acts in the whole window, whichever menu bar is shown.
    for (int id : registry_->ids()) addAction(registry_->find(id));

    buildToolBar();
    buildStatusBar();
    buildMenus();
    showMenu(kMenuBarNoBook);

    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        refreshState();
        sumPane_->watch(activeView());
    });
    // No idle poll: the enabled commands, the menu bar and the captions follow signals (the active
    // window, a frame made or gone, a command run, the view's edits and history, a dialog applied,
    // the recent files, the handlers set) and a menu looks again before it shows.
    setFileDialogFolder([this] { return fileDialogFolder(); });
    qApp->installEventFilter(new ModalDialogWatcher(this));
    // Until a placement is stored: most of the screen, not more than a comfortable size.
    QSize room =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1024, 720);
    resize(std::min(1280, room.width() * 9 / 10), std::min(900, room.height() * 9 / 10));
}

CMainFrame::~CMainFrame() {
    setStatusPane(nullptr);
    setFileDialogFolder(nullptr);
    // The frames go before the documents they show.
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        w->removeEventFilter(this);
        delete w;
    }
    documents_.clear();
}

void CMainFrame::leaveDocumentsAtExit() {
    // Reachable through this list, so that leak checkers do not count the books as lost.
    static auto* left = new std::vector<std::unique_ptr<CPlenxDoc>>;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        w->removeEventFilter(this);
        delete w;
    }
    for (auto& d : documents_) {
        d->document().book.stopRecalc();
        left->push_back(std::move(d));
    }
    documents_.clear();
}

void CMainFrame::recordLastRun(LastRun& record) const {
    // A minimised or maximised window keeps the place it comes back to when restored.
    QRect r = frameGeometry();
    if (isMinimized() || isMaximized()) {
        QRect outer = frameGeometry(), inner = geometry();
        r = normalGeometry().marginsAdded(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                   outer.right() - inner.right(), outer.bottom() - inner.bottom()));
    }
    CChildFrame* frame = activeFrame();
    int show = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    ::recordLastRun(record, r.left(), r.top(), r.left() + r.width(), r.top() + r.height(),
                    frame ? &frame->document().document() : nullptr, show);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    recordLastRun(::lastRun());
    if (!saveAllModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (sub && event->type() == QEvent::Close) {
        // Closing the last window of a modified book asks first.
        auto* frame = qobject_cast<CChildFrame*>(sub->widget());
        if (frame && framesOf(frame->document()).size() == 1 && !saveModified(frame->document())) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Commands ------------------------------------------------------------------------------------

const CommandTable<CMainFrame>& CMainFrame::commandTable() {
    using Table = CommandTable<CMainFrame>;
    const Table::Enabled withBook = [](const CMainFrame& f) { return f.activeFrame() != nullptr; };
    const auto withDocument = [](bool (CMainFrame::*act)(CPlenxDoc&)) -> Table::Run {
        return [act](CMainFrame& f) {
            if (CPlenxDoc* doc = f.activeDocument()) (f.*act)(*doc);
        };
    };
    const auto toggle = [](QWidget* (*bar)(CMainFrame&), int id) -> Table::Run {
        return [bar, id](CMainFrame& f) {
            QWidget* b = bar(f);
            b->setVisible(!b->isVisible());
            f.registry_->find(id)->setChecked(b->isVisible());
        };
    };
    const auto arrange = [](void (QMdiArea::*layout)()) -> Table::Run {
        return [layout](CMainFrame& f) {
            for (QMdiSubWindow* w : f.mdi_->subWindowList()) w->showNormal();
            (f.mdi_->*layout)();
        };
    };
    static const Table table = [&] {
        Table t{
            {cmd::FileNew, [](CMainFrame& f) { f.newDocument(); }},
            {cmd::FileOpen, &CMainFrame::openWithDialog},
            {cmd::FileClose, withDocument(&CMainFrame::closeDocument), withBook},
            {cmd::FileSave,
             [](CMainFrame& f) {
                 if (CPlenxDoc* doc = f.activeDocument()) {
                     f.saveDocument(*doc);
                 } else {
                     f.saveAllModified();
                 }
             }},
            {cmd::FileSaveAs, withDocument(&CMainFrame::saveDocumentAs), withBook},
            {cmd::FilePrintSetup, [](CMainFrame& f) { runPrinterSetup(&f); }},
            {cmd::AppExit, [](CMainFrame& f) { f.close(); }},
            {cmd::ViewToolBar, toggle([](CMainFrame& f) -> QWidget* { return f.toolBar_; }, cmd::ViewToolBar)},
            {cmd::ViewStatusBar, toggle([](CMainFrame& f) -> QWidget* { return f.statusBar(); }, cmd::ViewStatusBar)},
            {cmd::WindowNew,
             [](CMainFrame& f) {
                 if (CPlenxDoc* doc = f.activeDocument()) f.newWindow(*doc);
             },
             withBook},
            {cmd::WindowCascade, arrange(&QMdiArea::cascadeSubWindows), withBook},
            {cmd::WindowTile, arrange(&QMdiArea::tileSubWindows), withBook},
            {cmd::WindowArrange, &CMainFrame::arrangeIcons, withBook},
            {cmd::AppAbout, &CMainFrame::showAbout},
            {cmd::GoToPageOne, &CMainFrame::goToPageOne},
        };
        // Each place of the recent-file list, enabled while it holds a file.
        for (int i = 0; i <= cmd::FileMruLast - cmd::FileMruFirst; ++i)
            t.add({cmd::FileMruFirst + i, [i](CMainFrame& f) { f.openRecent(i); },
                   [i](const CMainFrame& f) { return i < f.recent_.size(); }});
        return t;
    }();
    return table;
}

bool CMainFrame::handlesCommand(int id) const { return commandTable().enabled(*this, id); }

void CMainFrame::onCommand(int id) {
    if (const auto* row = commandTable().find(id)) row->run(*this);
    refreshState();
}

void CMainFrame::arrangeIcons() {
    // Minimised windows line up along the bottom edge of the area.
    int x = 0;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->isMinimized()) continue;
        QSize s = w->size();
        w->move(x, mdi_->viewport()->height() - s.height());
        x += s.width();
    }
}

void CMainFrame::goToPageOne() {
    if (CPlenxView* v = activeView()) v->setPage(1);
}

// State ---------------------------------------------------------------------------------------

void CMainFrame::refreshState() {
    for (CPlenxDoc* doc : documents()) doc->checkModified();
    showMenu(documents_.empty() ? kMenuBarNoBook : kMenuBarBook);
    registry_->updateEnabled();
    updateCaptions();
}

void CMainFrame::updateCaptions() {
    for (CPlenxDoc* doc : documents()) {
        std::vector<CChildFrame*> fs = framesOf(*doc);
        for (size_t i = 0; i < fs.size(); ++i) {
            QMdiSubWindow* w = subWindowOf(fs[i]);
            if (!w) continue;
            QString caption = doc->title();
            if (fs.size() > 1) caption += QStringLiteral(":%1").arg(i + 1);
            w->setWindowTitle(caption + QStringLiteral("[*]"));
            w->setWindowModified(doc->isModified());
        }
    }
    CPlenxDoc* active = activeDocument();
    setWindowTitle(active ? QStringLiteral("VELMOR - %1[*]").arg(active->title()) : QStringLiteral("VELMOR"));
    setWindowModified(active && active->isModified());
}
