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
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <span>

#include "files/file_texts.h"
#include "model/host.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "model/text_encoding.h"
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
const char* const kRecentSection = "Recent File List";
const char* const kFolderSection = "Recent Folder";
constexpr size_t kMaxBarStateBytes = 16 * 1024;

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

using namespace menu;

// The menus, a table of lines each; the menu bars, a table of titled menus each.
const MenuLine kFileWithoutBook[] = {
    item(cmd::FileNew), item(cmd::FileOpen), separator(),
    item(cmd::FilePrintSetup), separator(),
    items(cmd::FileMruFirst, CMainFrame::kRecentFiles), separator(),
    item(cmd::AppExit),
};
const MenuLine kFileWithBook[] = {
    item(cmd::FileNew), item(cmd::FileOpen), item(cmd::FileClose), item(cmd::FileSave), item(cmd::FileSaveAs),
    separator(),
    item(cmd::FilePrint), item(cmd::PageSetup), item(cmd::FilePrintPreview), item(cmd::FilePrintSetup),
    separator(),
    items(cmd::FileMruFirst, CMainFrame::kRecentFiles), separator(),
    item(cmd::AppExit),
};
const MenuLine kEditMenu[] = {
    item(cmd::EditUndo), item(cmd::EditRedo), separator(),
    item(cmd::EditCopy), item(cmd::EditCut), item(cmd::EditPaste), item(cmd::PasteValues), item(cmd::ClipboardPaste),
    separator(),
    item(cmd::EditFind), item(cmd::EditReplace), item(cmd::FindNext), item(cmd::FindPrevious), separator(),
    sub("フィル"), item(cmd::FillDown), item(cmd::FillRight), item(cmd::FillSeries), item(cmd::FillPages), end(),
};
const MenuLine kViewMenu[] = {item(cmd::ViewToolBar), item(cmd::ViewStatusBar)};
const MenuLine kSettingsMenu[] = {item(cmd::CellFormat), item(cmd::GeneralSettings), item(cmd::Recalculate)};
const MenuLine kOperationsMenu[] = {
    sub("挿入"), item(cmd::InsertRows), item(cmd::InsertColumns), item(cmd::InsertPage), end(),
    sub("削除"), item(cmd::DeleteRows), item(cmd::DeleteColumns), item(cmd::DeletePage), item(cmd::Cut), end(),
    separator(),
    item(cmd::Cut), item(cmd::EditCopy, "ｺﾋﾟ-"), item(cmd::PasteFormulas), item(cmd::PasteValuesOnly),
    item(cmd::PasteAttributes),
    separator(),
    item(cmd::ClipboardPaste, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け"), item(cmd::ClipboardCopyValues), item(cmd::ClipboardCopyFormulas),
    separator(),
    item(cmd::RuledLines),
    separator(),
    item(cmd::Sort),
    separator(),
    item(cmd::GeneralSettings, "全体の設定"), item(cmd::CellFormat, "選択範囲の設定"), item(cmd::PageTabSet),
};
// The open windows are listed after these.
const MenuLine kWindowMenu[] = {
    item(cmd::WindowNew), item(cmd::WindowCascade), item(cmd::WindowTile), item(cmd::WindowArrange), separator(),
};
const MenuLine kHelpMenu[] = {item(cmd::AppAbout), item(cmd::Help)};

struct BarMenu {
    const char* title;
    std::span<const MenuLine> lines;
};
const BarMenu kBarWithoutBook[] = {
    {"ﾌｧｲﾙ(&F)", kFileWithoutBook}, {"表示(&V)", kViewMenu}, {"ﾍﾙﾌﾟ(&H)", kHelpMenu}, {"設定", kSettingsMenu},
};
const BarMenu kBarWithBook[] = {
    {"ﾌｧｲﾙ(&F)", kFileWithBook}, {"編集(&E)", kEditMenu}, {"表示(&V)", kViewMenu}, {"設定", kSettingsMenu},
    {"操作", kOperationsMenu}, {"ｳｨﾝﾄﾞｳ(&W)", kWindowMenu}, {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
};

// The tool bar, 0 for a separator.
const int kToolBar[] = {cmd::FileNew,   cmd::FileOpen, cmd::FileSave, 0, cmd::Cut, cmd::EditCopy, cmd::EditPaste, 0,
                        cmd::FilePrint, 0, cmd::AppAbout, cmd::FunctionHelp, cmd::GoToPageOne, cmd::Magnifier};
}  // namespace

QPrinter& sharedPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

CMainFrame::CMainFrame(SettingsStore& store, QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      registry_(new CommandRegistry(this)),
      mdi_(new QMdiArea(this)),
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
    QSize room = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1024, 720);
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

// Menus ---------------------------------------------------------------------------------------

void CMainFrame::buildMenus() {
    CommandRegistry& r = *registry_;
    // A line with a text of its own shows the command under that text, following its state.
    const MenuAction action = [&r](QMenu& into, int id, const char* text) {
        return text ? r.labelled(id, u(text), &into) : r.find(id);
    };
    auto bar = [&](std::span<const BarMenu> titled) {
        QList<QMenu*> built;
        for (const BarMenu& m : titled) {
            auto* menu = new QMenu(u(m.title), this);
            fillMenu(*menu, m.lines, action);
            if (m.lines.data() == std::data(kWindowMenu)) listWindows(*menu);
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
        for (qsizetype i = std::size(kWindowMenu); i < all.size(); ++i) {
            window.removeAction(all[i]);
            delete all[i];
        }
        int n = 0;
        for (QMdiSubWindow* w : mdi_->subWindowList()) {
            QString caption = w->windowTitle();
            caption.remove(QStringLiteral("[*]"));
            QAction* a = window.addAction(QStringLiteral("&%1 %2").arg(++n).arg(caption));
            // Only the active window is marked; the others show no box at all.
            a->setCheckable(w == mdi_->activeSubWindow());
            a->setChecked(a->isCheckable());
            connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        }
    });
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
    for (int id : kToolBar) {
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
    sumPane_ = new CSelectionSumPane(bar);
    bar->addPermanentWidget(sumPane_);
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
    recovery_->watch(doc);
    recovery_->watch(*frame);
    // Child frames show themselves maximised. Restored, they take three quarters of the client
    // area, cascaded after the windows already there: left to its size hint, a frame is a strip
    // of bars without a single row of the grid.
    const QSize room = mdi_->viewport()->size();
    sub->resize(std::max(room.width() * 3 / 4, 640), std::max(room.height() * 3 / 4, 400));
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    const int earlier = static_cast<int>(mdi_->subWindowList().size()) - 1;
    sub->move(step * (earlier % 8), step * (earlier % 8));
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

CPlenxDoc* CMainFrame::openRecoveredDocument(const RecoveryCopy& copy) {
    auto doc = std::make_unique<CPlenxDoc>();
    if (!doc->readFile(QString::fromStdString(copy.file), this)) return nullptr;
    BookDocument& d = doc->document();
    // A file written after the copy (by another program, or by hand) holds changes the copy lacks:
    // under the file's name, the next 上書き保存 would throw them away without a word.
    const QFileInfo originalFile(QString::fromStdString(copy.originalPath));
    const bool fileChanged = !copy.originalPath.empty() && originalFile.exists() &&
                             originalFile.lastModified().toSecsSinceEpoch() > copy.written;
    // The book as it was when the copy was made: under its own name, with its changes unsaved,
    // its file untouched until the user saves. A book never saved takes a new untitled name,
    // as this run may have made a book of the old one's name already; so does a book whose file
    // changed since, which then stands beside that file's book.
    if (copy.originalPath.empty() || fileChanged) {
        d.newDocument();
    } else {
        d.path = copy.originalPath;
        d.title = QFileInfo(QString::fromStdString(copy.originalPath)).fileName().toStdString();
        // A text or CSV file is written again as it was read, not as TAB text in Shift-JIS.
        applyRecoveryForm(d, copy.form);
    }
    // The book opened from its file at this start (the last book reopened) is the copy's older
    // state: the copy takes its place rather than stand beside it under the same name.
    if (!copy.originalPath.empty() && !fileChanged) {
        const QFileInfo original(QString::fromStdString(copy.originalPath));
        for (CPlenxDoc* open : documents())
            if (!open->isModified() && !open->pathName().isEmpty() && QFileInfo(open->pathName()) == original) {
                closeDocument(*open);
                break;
            }
    }
    documents_.push_back(std::move(doc));
    CPlenxDoc* opened = documents_.back().get();
    opened->setModifiedFlag(true);
    attachFrame(*opened);
    if (fileChanged) {
        std::string text = dialog_texts::recoveredAsNewBook();
        if (auto where = utf8ToSjis(copy.originalPath)) text += "\n" + *where;
        userInterface().showMessage(text);
    }
    return opened;
}

void CMainFrame::offerRecovery() {
    std::vector<RecoveryCopy> copies = recovery_->run().leftBehind();
    if (copies.empty()) return;
    // Window-modal: the start goes on, the window waits for the answer.
    auto* dialog = new CRecoveryDialog(*this, std::move(copies));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

CPlenxDoc* CMainFrame::openDocument(const QString& path, TextEncoding encoding, TextFileKind kind) {
    QString full = QFileInfo(path).absoluteFilePath();
    for (const auto& d : documents_) {
        if (!d->pathName().isEmpty() && QFileInfo(d->pathName()) == QFileInfo(full)) {
            if (auto fs = framesOf(*d); !fs.empty()) mdi_->setActiveSubWindow(subWindowOf(fs.front()));
            return d.get();
        }
    }
    auto doc = std::make_unique<CPlenxDoc>();
    doc->document().readEncoding = encoding;
    doc->document().readKind = kind;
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
    return writeDocument(doc, doc.pathName());
}

bool CMainFrame::writeDocument(CPlenxDoc& doc, const QString& path) {
    const bool saved = doc.onSaveDocument(path, this);
    // A save refused because another open book has the same title marks that other book modified,
    // and the engine has no signal for it: every book's flag is read again.
    for (CPlenxDoc* d : documents()) d->checkModified();
    return saved;
}

bool CMainFrame::saveDocumentAs(CPlenxDoc& doc) {
    QString suggested = doc.pathName().isEmpty() ? withNativeExtension(doc.title()) : doc.pathName();
    QString path = shellDialogs().saveFileName(this, suggested);
    if (path.isEmpty()) return false;
    // Under the name of another open book the save would replace that book's file behind its back
    // and leave two books of one name, neither of which saves again: refused before anything is
    // written, as a save of one of two such books is.
    const QString key = withNativeExtension(QFileInfo(path).fileName());
    for (CPlenxDoc* d : documents()) {
        if (d != &doc && withNativeExtension(d->title()) == key) {
            userInterface().showMessage(file_texts::sameTitleOpen());
            return false;
        }
    }
    // The encoding and the kind of text stay the document's for later saves; a failed save
    // leaves the old ones.
    BookDocument& d = doc.document();
    const TextEncoding before = d.writeEncoding;
    const TextFileKind kindBefore = d.writeKind;
    const CsvWriteOptions csvBefore = d.csvOptions;
    if (shellDialogs().chosenKind() == TextFileKind::kCsv) {
        // The page shown now is the one offered; later saves keep the page chosen here.
        CPlenxView::storeViewPosition(d);
        CsvWriteOptions options = d.csvOptions;
        options.page = d.book.savedCursor[2];
        if (!shellDialogs().askCsvOptions(this, tableSize().pages, options)) return false;
        d.csvOptions = options;
        d.writeKind = TextFileKind::kCsv;
    } else {
        d.writeKind = TextFileKind::kDelimited;
    }
    d.writeEncoding = shellDialogs().chosenEncoding();
    if (!writeDocument(doc, path)) {
        d.writeEncoding = before;
        d.writeKind = kindBefore;
        d.csvOptions = csvBefore;
        return false;
    }
    addRecentFile(doc.pathName());
    // Only a folder a book went into: the next chooser would start in one that refused it.
    rememberFolder(doc.pathName());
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
        std::string p = readStoredPath(store_, kRecentSection, "File" + std::to_string(i));
        if (!p.empty()) recent_ << QFile::decodeName(QByteArray::fromStdString(p));
    }
    updateRecentMenu();
}

void CMainFrame::saveRecentFiles() {
    // Paths as the file system spells them, whatever their characters.
    int slot = 0;
    for (const QString& path : recent_)
        store_.setPath(kRecentSection, "File" + std::to_string(++slot), QFile::encodeName(path).toStdString());
    while (slot < kRecentFiles) store_.setPath(kRecentSection, "File" + std::to_string(++slot), std::string());
}

QString CMainFrame::fileDialogFolder() const {
    if (CPlenxDoc* doc = activeDocument(); doc && !doc->pathName().isEmpty())
        return QFileInfo(doc->pathName()).absolutePath();
    const std::string stored = readStoredPath(store_, kFolderSection, "Folder");
    const QString folder = QFile::decodeName(QByteArray::fromStdString(stored));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void CMainFrame::rememberFolder(const QString& chosenPath) {
    store_.setPath(kFolderSection, "Folder", QFile::encodeName(QFileInfo(chosenPath).absolutePath()).toStdString());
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
    // A bar state is a few hundred bytes; anything much longer was not written by this program.
    if (state.size() > kMaxBarStateBytes) state.clear();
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
            {cmd::WindowNew, [](CMainFrame& f) {
                 if (CPlenxDoc* doc = f.activeDocument()) f.newWindow(*doc);
             }, withBook},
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

void CMainFrame::openWithDialog() {
    QString path = shellDialogs().openFileName(this);
    if (path.isEmpty()) return;
    rememberFolder(path);
    openDocument(path, shellDialogs().chosenEncoding(), shellDialogs().chosenKind());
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
