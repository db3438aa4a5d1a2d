// CMainFrame's opening and saving of books: the file chooser, save as, the question before a
// modified book goes, and files dropped on the window.
#include "shell/main_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "files/file_texts.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "shell/plenx_doc.h"
#include "shell/shell_dialogs.h"
#include "grid/plenx_view.h"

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
        options.page = d.view.savedCursor.page;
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
    case ShellDialogs::Cancel: return false;
    case ShellDialogs::Save: return saveDocument(doc);
    case ShellDialogs::Discard: break;
    }
    return true;
}

bool CMainFrame::saveAllModified() {
    for (CPlenxDoc* doc : documents())
        if (!saveModified(*doc)) return false;
    return true;
}

void CMainFrame::openWithDialog() {
    QString path = shellDialogs().openFileName(this);
    if (path.isEmpty()) return;
    rememberFolder(path);
    openDocument(path, shellDialogs().chosenEncoding(), shellDialogs().chosenKind());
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
