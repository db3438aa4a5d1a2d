// CMainFrame: menus, tool bar and status bar, the documents and their child frames, recent
// files and folders, and the commands of the main window.
#include "shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "book/host.h"
#include "book/settings_store.h"
#include "book/text_encoding.h"
#include "shell/child_frame.h"
#include "shell/command_ids.h"
#include "shell/pictures.h"
#include "shell/plenx_doc.h"
#include "shell/shared_printer.h"
#include "shell/shell_dialogs.h"
#include "shell/status_text.h"

#include "grid/plenx_view.h"

namespace {
const char* const kRecentSection = "Recent File List";
const char* const kFolderSection = "Recent Folder";

QString u(const char* text) { return QString::fromUtf8(text); }

// The about box's page: the documentation installed beside the program, else the project's site.
QUrl aboutAddress() {
    QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/velmor/README.md");
    if (QFileInfo::exists(installed)) return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
    return QUrl(QStringLiteral("https://www.korvane.example/velmor/"));
}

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
        QMetaObject::invokeMethod(main_, [this] {
            QWidget* under = QApplication::activeModalWidget();
            if (!QApplication::activePopupWidget()) giveKeyboardBack(under ? under : main_);
        }, Qt::QueuedConnection);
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
    : QMainWindow(parent), store_(store), registry_(new CommandRegistry(this)), mdi_(new QMdiArea(this)) {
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

    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { refreshState(); });
    // Commands follow the state of the active view between events, as an idle update would.
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(250);
    connect(idleTimer_, &QTimer::timeout, this, [this] { refreshState(); });
    idleTimer_->start();
    setFileDialogFolder([this] { return fileDialogFolder(); });
    qApp->installEventFilter(new ModalDialogWatcher(this));
    // Until a placement is stored: most of the screen, not more than a comfortable size.
    QSize room = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1024, 720);
    resize(std::min(1280, room.width() * 9 / 10), std::min(900, room.height() * 9 / 10));
}

CMainFrame::~CMainFrame() {
    setStatusPane(nullptr);
    setFileDialogFolder(nullptr);
    idleTimer_->stop();
    // The frames go before the documents they show.
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        w->removeEventFilter(this);
        delete w;
    }
    documents_.clear();
}

// Menus ---------------------------------------------------------------------------------------

void CMainFrame::buildMenus() {
    CommandRegistry& r = *registry_;
    auto item = [&](QMenu* m, int id) { m->addAction(r.find(id)); };
    auto alias = [&](QMenu* m, int id, const char* text) { m->addAction(r.labelled(id, u(text), m)); };
    auto recentItems = [&](QMenu* m) {
        for (int i = 0; i < kRecentFiles; ++i) m->addAction(r.find(cmd::FileMruFirst + i));
    };

    // File menus: the one without a book and the one with.
    QMenu* fileNoBook = new QMenu(u("ﾌｧｲﾙ(&F)"), this);
    item(fileNoBook, cmd::FileNew);
    item(fileNoBook, cmd::FileOpen);
    fileNoBook->addSeparator();
    item(fileNoBook, cmd::FilePrintSetup);
    fileNoBook->addSeparator();
    recentItems(fileNoBook);
    fileNoBook->addSeparator();
    item(fileNoBook, cmd::AppExit);

    QMenu* fileBook = new QMenu(u("ﾌｧｲﾙ(&F)"), this);
    item(fileBook, cmd::FileNew);
    item(fileBook, cmd::FileOpen);
    item(fileBook, cmd::FileClose);
    item(fileBook, cmd::FileSave);
    item(fileBook, cmd::FileSaveAs);
    fileBook->addSeparator();
    item(fileBook, cmd::FilePrint);
    item(fileBook, cmd::PageSetup);
    item(fileBook, cmd::FilePrintPreview);
    item(fileBook, cmd::FilePrintSetup);
    fileBook->addSeparator();
    recentItems(fileBook);
    fileBook->addSeparator();
    item(fileBook, cmd::AppExit);
    fileMenus_ = {fileNoBook, fileBook};

    auto viewMenu = [&] {
        QMenu* m = new QMenu(u("表示(&V)"), this);
        item(m, cmd::ViewToolBar);
        item(m, cmd::ViewStatusBar);
        return m;
    };
    auto helpMenu = [&] {
        QMenu* m = new QMenu(u("ﾍﾙﾌﾟ(&H)"), this);
        item(m, cmd::AppAbout);
        item(m, cmd::Help);
        return m;
    };
    auto settingsMenu = [&] {
        QMenu* m = new QMenu(u("設定"), this);
        item(m, cmd::CellFormat);
        item(m, cmd::GeneralSettings);
        item(m, cmd::Recalculate);
        return m;
    };

    QMenu* edit = new QMenu(u("編集(&E)"), this);
    item(edit, cmd::EditUndo);
    item(edit, cmd::EditRedo);
    edit->addSeparator();
    item(edit, cmd::EditCopy);
    item(edit, cmd::EditCut);
    item(edit, cmd::EditPaste);
    item(edit, cmd::PasteValues);
    item(edit, cmd::ClipboardPaste);

    QMenu* operations = new QMenu(u("操作"), this);
    QMenu* insert = operations->addMenu(u("挿入"));
    item(insert, cmd::InsertRows);
    item(insert, cmd::InsertColumns);
    item(insert, cmd::InsertPage);
    QMenu* remove = operations->addMenu(u("削除"));
    item(remove, cmd::DeleteRows);
    item(remove, cmd::DeleteColumns);
    item(remove, cmd::DeletePage);
    item(remove, cmd::Cut);
    operations->addSeparator();
    item(operations, cmd::Cut);
    alias(operations, cmd::EditCopy, "ｺﾋﾟ-");
    item(operations, cmd::PasteFormulas);
    item(operations, cmd::PasteValuesOnly);
    item(operations, cmd::PasteAttributes);
    operations->addSeparator();
    alias(operations, cmd::ClipboardPaste, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け");
    item(operations, cmd::ClipboardCopyValues);
    item(operations, cmd::ClipboardCopyFormulas);
    operations->addSeparator();
    item(operations, cmd::RuledLines);
    operations->addSeparator();
    alias(operations, cmd::GeneralSettings, "全体の設定");
    alias(operations, cmd::CellFormat, "選択範囲の設定");
    item(operations, cmd::PageTabSet);

    QMenu* window = new QMenu(u("ｳｨﾝﾄﾞｳ(&W)"), this);
    item(window, cmd::WindowNew);
    item(window, cmd::WindowCascade);
    item(window, cmd::WindowTile);
    item(window, cmd::WindowArrange);
    window->addSeparator();
    // The open windows follow, as the desktop lists them.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        QList<QAction*> all = window->actions();
        for (int i = 5; i < all.size(); ++i) {
            window->removeAction(all[i]);
            delete all[i];
        }
        int n = 0;
        for (QMdiSubWindow* w : mdi_->subWindowList()) {
            QString caption = w->windowTitle();
            caption.remove(QStringLiteral("[*]"));
            QAction* a = window->addAction(QStringLiteral("&%1 %2").arg(++n).arg(caption));
            // Only the active window is marked; the others show no box at all.
            a->setCheckable(w == mdi_->activeSubWindow());
            a->setChecked(a->isCheckable());
            connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        }
    });

    menusNoBook_ = {fileNoBook, viewMenu(), helpMenu(), settingsMenu()};
    menusBook_ = {fileBook, edit, viewMenu(), settingsMenu(), operations, window, helpMenu()};
    for (QMenu* m : menusNoBook_ + menusBook_) connect(m, &QMenu::aboutToShow, this, [this] { refreshState(); });
    updateRecentMenu();
}

QList<QMenu*> CMainFrame::menus(int menuId) const { return menuId == kMenuBarNoBook ? menusNoBook_ : menusBook_; }

void CMainFrame::showMenu(int menuId) {
    if (menuId == menuId_) return;
    menuId_ = menuId;
    menuBar()->clear();
    for (QMenu* m : menus(menuId)) menuBar()->addMenu(m);
}

void CMainFrame::buildToolBar() {
    toolBar_ = addToolBar(u("ﾂｰﾙ ﾊﾞｰ"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(16, 15));
    const int layout[] = {cmd::FileNew, cmd::FileOpen, cmd::FileSave, 0,           cmd::Cut,
                          cmd::EditCopy, cmd::EditPaste, 0,           cmd::FilePrint, 0,
                          cmd::AppAbout, cmd::FunctionHelp, cmd::GoToPageOne, cmd::Magnifier};
    for (int id : layout) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = registry_->find(id);
        a->setIcon(toolPicture(id));
        toolBar_->addAction(a);
    }
    registry_->find(cmd::ViewToolBar)->setChecked(true);
    // The empty band beside the tool bar, a place of its own that the user may move about.
    auto* band = addToolBar(QStringLiteral("band"));
    band->setObjectName(QStringLiteral("emptyBand"));
    band->setMinimumWidth(262);
    band->toggleViewAction()->setVisible(false);
    connect(toolBar_, &QToolBar::visibilityChanged, this,
            [this](bool visible) { registry_->find(cmd::ViewToolBar)->setChecked(visible); });
}

void CMainFrame::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    messagePane_ = new QLabel(busy::ready(), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    bar->addWidget(messagePane_, 1);
    for (const char* key : {"ｶﾅ", "CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(u(key), bar);
        pane->setObjectName(QStringLiteral("indicator"));
        indicators_.push_back(pane);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
        // Off until a key press tells the lock states (the desktop offers no way to ask).
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
    }
    setStatusPane(messagePane_);
    registry_->find(cmd::ViewStatusBar)->setChecked(true);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        qApp->installEventFilter(new LockStateWatcher(this, indicators_[1], indicators_[2]));
}

// Documents -----------------------------------------------------------------------------------

std::vector<CPlenxDoc*> CMainFrame::documents() const {
    std::vector<CPlenxDoc*> result;
    for (const auto& d : documents_) result.push_back(d.get());
    return result;
}

std::vector<CChildFrame*> CMainFrame::frames() const {
    std::vector<CChildFrame*> result;
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w->widget())) result.push_back(f);
    return result;
}

std::vector<CChildFrame*> CMainFrame::framesOf(const CPlenxDoc& doc) const {
    std::vector<CChildFrame*> result;
    for (CChildFrame* f : frames())
        if (&f->document() == &doc) result.push_back(f);
    return result;
}

CChildFrame* CMainFrame::activeFrame() const {
    QMdiSubWindow* w = mdi_->activeSubWindow();
    if (!w) w = mdi_->currentSubWindow();
    return w ? qobject_cast<CChildFrame*>(w->widget()) : nullptr;
}

CPlenxDoc* CMainFrame::activeDocument() const {
    CChildFrame* f = activeFrame();
    return f ? &f->document() : nullptr;
}

CPlenxView* CMainFrame::activeView() const {
    CChildFrame* f = activeFrame();
    return f ? f->view() : nullptr;
}

QMdiSubWindow* CMainFrame::subWindowOf(const CChildFrame* frame) const {
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->widget() == frame) return w;
    return nullptr;
}

CChildFrame* CMainFrame::attachFrame(CPlenxDoc& doc) {
    auto* frame = new CChildFrame(doc);
    QMdiSubWindow* sub = mdi_->addSubWindow(frame);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(applicationIcon());
    sub->installEventFilter(this);
    CPlenxDoc* docPointer = &doc;
    connect(frame, &QObject::destroyed, this, [this, docPointer] {
        // Deferred: the frame's own destruction is still under way.
        QMetaObject::invokeMethod(this, [this, docPointer] {
            bool stillShown = false;
            for (CChildFrame* f : frames())
                if (&f->document() == docPointer) stillShown = true;
            if (!stillShown) deleteDocument(docPointer);
            refreshState();
        }, Qt::QueuedConnection);
    });
    connect(frame, &CChildFrame::captionChanged, this, &CMainFrame::updateCaptions);
    // Child frames show themselves maximised.
    sub->showMaximized();
    mdi_->setActiveSubWindow(sub);
    refreshState();
    return frame;
}

void CMainFrame::deleteDocument(CPlenxDoc* doc) {
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() == doc) {
            documents_.erase(it);
            return;
        }
    }
}

CPlenxDoc* CMainFrame::newDocument() {
    documents_.push_back(std::make_unique<CPlenxDoc>());
    CPlenxDoc* doc = documents_.back().get();
    doc->newDocument();
    attachFrame(*doc);
    return doc;
}

CPlenxDoc* CMainFrame::openDocument(const QString& path, TextEncoding encoding) {
    QString full = QFileInfo(path).absoluteFilePath();
    for (const auto& d : documents_) {
        if (!d->pathName().isEmpty() && QFileInfo(d->pathName()) == QFileInfo(full)) {
            if (auto fs = framesOf(*d); !fs.empty()) mdi_->setActiveSubWindow(subWindowOf(fs.front()));
            return d.get();
        }
    }
    auto doc = std::make_unique<CPlenxDoc>();
    doc->document().readEncoding = encoding;
    if (!doc->readFile(full, this)) return nullptr;
    documents_.push_back(std::move(doc));
    CPlenxDoc* opened = documents_.back().get();
    addRecentFile(full);
    attachFrame(*opened);
    if (!opened->document().fileValues.empty()) reportDifferingValues(*opened);
    return opened;
}

void CMainFrame::reportDifferingValues(CPlenxDoc& doc) {
    // Once the view has entered the book and its calculation is done, the results are compared
    // with the values the file held; the window stays usable meanwhile.
    QPointer<CPlenxDoc> watched(&doc);
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [watched, timer] {
        if (!watched) {
            timer->deleteLater();
            return;
        }
        BookDocument& d = watched->document();
        CellBook& book = d.book;
        if (!book.view.load() || book.busyFlags.load() != 0) return;
        {
            std::unique_lock<std::recursive_mutex> lock(book.mutex(), std::try_to_lock);
            if (!lock.owns_lock() || !book.pendingRecalc().empty()) return;
        }
        timer->stop();
        timer->deleteLater();
        std::vector<std::string> differing = cellsDifferingFromFile(book, d.fileValues);
        d.fileValues.clear();
        if (!differing.empty()) userInterface().showMessage(differingCellsMessage(differing));
    });
    timer->start();
}

bool CMainFrame::saveDocument(CPlenxDoc& doc) {
    if (doc.pathName().isEmpty()) return saveDocumentAs(doc);
    return doc.onSaveDocument(doc.pathName(), this);
}

bool CMainFrame::saveDocumentAs(CPlenxDoc& doc) {
    QString suggested = doc.pathName().isEmpty() ? withNativeExtension(doc.title()) : doc.pathName();
    QString path = shellDialogs().saveFileName(this, suggested);
    if (path.isEmpty()) return false;
    rememberFolder(path);
    // The encoding stays the document's for later saves; a failed save leaves the old one.
    const TextEncoding before = doc.document().writeEncoding;
    doc.document().writeEncoding = shellDialogs().chosenEncoding();
    if (!doc.onSaveDocument(path, this)) {
        doc.document().writeEncoding = before;
        return false;
    }
    addRecentFile(doc.pathName());
    return true;
}

bool CMainFrame::saveModified(CPlenxDoc& doc) {
    if (!doc.isModified()) return true;
    switch (shellDialogs().askSaveChanges(this, doc.title())) {
    case ShellDialogs::Cancel:
        return false;
    case ShellDialogs::Save:
        return saveDocument(doc);
    case ShellDialogs::Discard:
        break;
    }
    return true;
}

bool CMainFrame::closeDocument(CPlenxDoc& doc) {
    if (!saveModified(doc)) return false;
    CPlenxDoc* pointer = &doc;
    for (CChildFrame* f : framesOf(doc))
        if (QMdiSubWindow* w = subWindowOf(f)) {
            w->removeEventFilter(this);
            delete w;
        }
    deleteDocument(pointer);
    refreshState();
    return true;
}

bool CMainFrame::saveAllModified() {
    for (CPlenxDoc* doc : documents())
        if (!saveModified(*doc)) return false;
    return true;
}

CChildFrame* CMainFrame::newWindow(CPlenxDoc& doc) { return attachFrame(doc); }

// Recent files --------------------------------------------------------------------------------

void CMainFrame::addRecentFile(const QString& path) {
    if (path.isEmpty()) return;
    QString full = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(full);
    recent_.prepend(full);
    while (recent_.size() > kRecentFiles) recent_.removeLast();
    updateRecentMenu();
}

void CMainFrame::loadRecentFiles() {
    recent_.clear();
    for (int i = 1; i <= kRecentFiles; ++i) {
        std::string p = store_.getString(kRecentSection, "File" + std::to_string(i), std::string());
        if (!p.empty()) recent_ << QString::fromStdString(sjisToUtf8(p));
    }
    updateRecentMenu();
}

void CMainFrame::saveRecentFiles() {
    // The store keeps texts in code page 932; a path it cannot hold is left out of the list.
    int slot = 0;
    for (const QString& path : recent_)
        if (auto p = utf8ToSjis(path.toStdString()))
            store_.setString(kRecentSection, "File" + std::to_string(++slot), *p);
    while (slot < kRecentFiles) store_.setString(kRecentSection, "File" + std::to_string(++slot), std::string());
}

QString CMainFrame::fileDialogFolder() const {
    if (CPlenxDoc* doc = activeDocument(); doc && !doc->pathName().isEmpty())
        return QFileInfo(doc->pathName()).absolutePath();
    const std::string stored = store_.getString(kFolderSection, "Folder", std::string());
    const QString folder = QString::fromStdString(sjisToUtf8(stored));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void CMainFrame::rememberFolder(const QString& chosenPath) {
    // As the recent files: a folder the store's code page cannot hold is not kept.
    if (auto folder = utf8ToSjis(QFileInfo(chosenPath).absolutePath().toStdString()))
        store_.setString(kFolderSection, "Folder", *folder);
}

void CMainFrame::updateRecentMenu() {
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* a = registry_->find(cmd::FileMruFirst + i);
        if (i < recent_.size()) {
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(recent_[i])));
            a->setVisible(true);
        } else if (i == 0) {
            a->setText(u("最近使ったﾌｧｲﾙ"));
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    registry_->updateEnabled();
}

void CMainFrame::openRecent(int index) {
    if (index < 0 || index >= recent_.size()) return;
    QString path = recent_[index];
    if (!openDocument(path)) {
        recent_.removeAt(index);
        updateRecentMenu();
    }
}

// Bar state and last run -----------------------------------------------------------------------

void CMainFrame::saveBarState() {
    store_.setString("CtrBar", "State", saveState().toBase64().toStdString());
    // The window is already closed here: what counts is whether the user hid the bar.
    store_.setInt("CtrBar", "StatusBar", statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::restoreBarState() {
    std::string state = store_.getString("CtrBar", "State", std::string());
    if (!state.empty()) restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    bool statusVisible = store_.getInt("CtrBar", "StatusBar", 1) != 0;
    statusBar()->setVisible(statusVisible);
    registry_->find(cmd::ViewStatusBar)->setChecked(statusVisible);
    registry_->find(cmd::ViewToolBar)->setChecked(!toolBar_->isHidden());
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

// Desktop -------------------------------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) openDocument(url.toLocalFile());
    event->acceptProposedAction();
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

bool CMainFrame::handlesCommand(int id) const {
    bool book = activeFrame() != nullptr;
    switch (id) {
    case cmd::FileNew:
    case cmd::FileOpen:
    case cmd::FileSave:
    case cmd::FilePrintSetup:
    case cmd::AppExit:
    case cmd::ViewToolBar:
    case cmd::ViewStatusBar:
    case cmd::AppAbout:
    case cmd::GoToPageOne:
        return true;
    case cmd::FileClose:
    case cmd::FileSaveAs:
    case cmd::WindowNew:
    case cmd::WindowCascade:
    case cmd::WindowTile:
    case cmd::WindowArrange:
        return book;
    default:
        if (id >= cmd::FileMruFirst && id <= cmd::FileMruLast) return id - cmd::FileMruFirst < recent_.size();
        return false;
    }
}

void CMainFrame::onCommand(int id) {
    switch (id) {
    case cmd::FileNew:
        newDocument();
        break;
    case cmd::FileOpen: {
        QString path = shellDialogs().openFileName(this);
        if (!path.isEmpty()) {
            rememberFolder(path);
            openDocument(path, shellDialogs().chosenEncoding());
        }
        break;
    }
    case cmd::FileClose:
        if (CPlenxDoc* doc = activeDocument()) closeDocument(*doc);
        break;
    case cmd::FileSave:
        if (CPlenxDoc* doc = activeDocument()) {
            saveDocument(*doc);
        } else {
            saveAllModified();
        }
        break;
    case cmd::FileSaveAs:
        if (CPlenxDoc* doc = activeDocument()) saveDocumentAs(*doc);
        break;
    case cmd::FilePrintSetup:
        runPrinterSetup(this);
        break;
    case cmd::AppExit:
        close();
        break;
    case cmd::ViewToolBar:
        toolBar_->setVisible(!toolBar_->isVisible());
        registry_->find(cmd::ViewToolBar)->setChecked(toolBar_->isVisible());
        break;
    case cmd::ViewStatusBar:
        statusBar()->setVisible(!statusBar()->isVisible());
        registry_->find(cmd::ViewStatusBar)->setChecked(statusBar()->isVisible());
        break;
    case cmd::WindowNew:
        if (CPlenxDoc* doc = activeDocument()) newWindow(*doc);
        break;
    case cmd::WindowCascade:
        for (QMdiSubWindow* w : mdi_->subWindowList()) w->showNormal();
        mdi_->cascadeSubWindows();
        break;
    case cmd::WindowTile:
        for (QMdiSubWindow* w : mdi_->subWindowList()) w->showNormal();
        mdi_->tileSubWindows();
        break;
    case cmd::WindowArrange:
        arrangeIcons();
        break;
    case cmd::AppAbout:
        showAbout();
        break;
    case cmd::GoToPageOne:
        goToPageOne();
        break;
    default:
        if (id >= cmd::FileMruFirst && id <= cmd::FileMruLast) openRecent(id - cmd::FileMruFirst);
        break;
    }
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

void CMainFrame::showAbout() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("aboutBox"));
    dialog.setWindowTitle(u("VELMOR のﾊﾞｰｼﾞｮﾝ情報"));
    QFont f(u("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    dialog.setFont(f);
    auto* layout = new QVBoxLayout(&dialog);
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral("VELMOR ") + QStringLiteral(VELMOR_VERSION), &dialog));
    layout->addWidget(new QLabel(u("3 次元の表計算 ― ページを重ねたシートと式"), &dialog));
    layout->addWidget(new QLabel(u("Copyright (C) Korvane"), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QPushButton* web = buttons->addButton(u("ホームページ"), QDialogButtonBox::ActionRole);
    web->setObjectName(QStringLiteral("button1082"));
    connect(web, &QPushButton::clicked, &dialog, [] { QDesktopServices::openUrl(aboutAddress()); });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
    giveKeyboardBack(this);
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
