// CMainFrame's recent files and the folder the file chooser starts in, kept in the settings store.
#include "shell/main_frame.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "files/settings_store.h"
#include "grid/command_table.h"
#include "shell/plenx_doc.h"

namespace {
// The names given to the settings store in loading and saving must stay the same, or lists and
// folders stored earlier are no longer found.
const char* const kRecentSection = "Recent File List";
const char* const kFolderSection = "Recent Folder";

QString u(const char* text) { return QString::fromUtf8(text); }
}  // namespace

// Recent files --------------------------------------------------------------------------------

void CMainFrame::addRecentFile(const QString& path) {
    if (path.isEmpty()) return;
    QString full = QFileInfo(path).absoluteFilePath();
    // Taking the path out before putting it in front moves a reopened file up instead of listing
    // it twice. The match is on the absolute path's text, so a symbolic link counts as another
    // file.
    recent_.removeAll(full);
    recent_.prepend(full);
    while (recent_.size() > kRecentFiles) recent_.removeLast();
    updateRecentMenu();
}

void CMainFrame::loadRecentFiles() {
    recent_.clear();
    // Stored slots count from 1 and empty ones are skipped, so File1 and File3 alone load as
    // entries 0 and 1.
    for (int i = 1; i <= kRecentFiles; ++i) {
        std::string p = readStoredPath(store_, kRecentSection, "File" + std::to_string(i));
        if (!p.empty()) recent_ << QFile::decodeName(QByteArray::fromStdString(p));
    }
    updateRecentMenu();
}

// Slots beyond the list's end are written empty, so that entries dropped from a list that became
// shorter do not come back at the next load.
void CMainFrame::saveRecentFiles() {
    // Paths as the file system spells them, whatever their characters.
    int slot = 0;
    for (const QString& path : recent_)
        store_.setPath(kRecentSection, "File" + std::to_string(++slot), QFile::encodeName(path).toStdString());
    while (slot < kRecentFiles) store_.setPath(kRecentSection, "File" + std::to_string(++slot), std::string());
}

// The active book's own folder goes before the remembered one, which counts only while it still
// exists as a folder. Otherwise the result is empty.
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
        // The slots' command ids run on from FileMruFirst, and each of the kRecentFiles slots
        // needs a registered action, since the result is used directly.
        QAction* a = registry_->find(cmd::FileMruFirst + i);
        if (i < recent_.size()) {
            // The path is filled in last, so a percent sign in it is not taken for a place marker.
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(recent_[i])));
            a->setVisible(true);
        } else if (i == 0) {
            // With no recent files the first slot stays visible as a placeholder; openRecent(0)
            // then returns at its range check.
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
        // A failed open returns before addRecentFile, so that call has not moved the entry.
        recent_.removeAt(index);
        updateRecentMenu();
    }
}
