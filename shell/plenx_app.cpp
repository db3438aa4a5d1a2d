// CPlenxApp: the plug-in library and fonts before the main window, the start-up with the last
// run's state, and the end that records it.
#include "shell/plenx_app.h"

#include "grid/grid_fonts.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QStatusBar>

#include "model/host.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "model/text_encoding.h"
#include "editing/copy_paste.h"
#include "shell/dialog_commands.h"
#include "shell/dialog_texts.h"
#include "shell/main_frame.h"
#include "shell/plenx_doc.h"
#include "shell/shell_dialogs.h"
#include "shell/window_placement.h"

CPlenxApp::CPlenxApp(SettingsStore& store, UserInterface* ui)
    : store_(store), boxes_(ui ? nullptr : std::make_unique<QtUserInterface>()), ui_(ui ? ui : boxes_.get()) {}

CPlenxApp::~CPlenxApp() {
    if (mainFrame_) exitInstance();
}

void CPlenxApp::mapFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    // The faces of the books and templates, and what stands in for them on this desktop.
    for (const FaceSubstitute& f : faceSubstitutes())
        QFont::insertSubstitutions(QString::fromUtf8(f.windowsFace), f.desktopFaces);
    QFont ui = QFont(QString::fromUtf8("ＭＳ Ｐゴシック"));
    ui.setPointSize(10);
    if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic"))) return;
    QApplication::setFont(ui);
}

void CPlenxApp::installTranslations() {
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    // Qt's own texts (standard buttons, the file choosers) in the program's language.
    auto* qt = new QTranslator(qApp);
    if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

bool CPlenxApp::initInstance(const QStringList& files) {
    mapFonts();
    installTranslations();
    setUserInterface(ui_);

    // Settings and the last run, then the table size every book of this run has.
    Settings& s = settings();
    LastRun& run = lastRun();
    loadSettings(store_, s, run);
    setTableSize(TableSize{s.columns, s.rows, s.pages});

    mainFrame_ = std::make_unique<CMainFrame>(store_);
    CMainFrame& frame = *mainFrame_;
    installDialogs(frame, store_);
    frame.loadRecentFiles();
    frame.restoreBarState();

    // The saved rectangle is the window's place in the normal state; a window shown minimised or
    // maximised gets it before, so that restoring it brings it back there. It is brought onto the
    // screens there are now: the settings file may come from another desktop or have been edited.
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    const std::optional<QRect> saved =
        run.top >= 0 ? placementOnScreens(run.left, run.top, run.right, run.bottom, screens) : std::nullopt;
    const bool placed = saved.has_value();
    auto place = [&] {
        frame.move(saved->topLeft());
        frame.resize(saved->size() - (frame.frameGeometry().size() - frame.size()));
    };
    switch (run.showCommand) {
    case 2:
    case 3:
        if (placed) place();
        run.showCommand == 2 ? frame.showMinimized() : frame.showMaximized();
        break;
    default:
        frame.show();
        if (placed) place();
        break;
    }
    frame.update();

    bool opened = false;
    // A last book whose reading the start before never finished (it hung or crashed the program)
    // is not read again: every later start would end the same way before its window is usable.
    const std::string unfinished = unfinishedReopening(store_);
    if (!unfinished.empty()) markReopening(store_, std::string());
    if (!run.path.empty() && s.reopenLast && run.path != unfinished) {
        markReopening(store_, run.path);
        opened = frame.openDocument(QFile::decodeName(QByteArray::fromStdString(run.path)));
        markReopening(store_, std::string());
    }
    // The books named on the command line are what the user asked to see; an empty Book1 is
    // only made when none of them (nor the last book) could be opened.
    bool named = false;
    for (const QString& f : files)
        if (frame.openDocument(f)) named = true;
    if (!opened && !named) frame.newDocument();
    // Not reopening the book is said, with its name, so that the user knows where it went.
    if (!run.path.empty() && s.reopenLast && run.path == unfinished) {
        std::string text = dialog_texts::lastBookNotReopened();
        if (auto where = utf8ToSjis(QFile::decodeName(QByteArray::fromStdString(run.path)).toStdString()))
            text += "\n" + *where;
        userInterface().showMessage(text);
    }
    // Nothing is copied yet: the remembered range is the first cell.
    clearCopyBuffer();
    frame.refreshState();
    frame.update();
    frame.offerRecovery();
    return true;
}

void CPlenxApp::exitInstance(bool leaveBooks) {
    if (!mainFrame_) return;
    mainFrame_->saveRecentFiles();
    mainFrame_->saveBarState();
    if (leaveBooks) mainFrame_->leaveDocumentsAtExit();
    mainFrame_.reset();
    saveSettings(store_, settings(), lastRun());
    setUserInterface(nullptr);
}
