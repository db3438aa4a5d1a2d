// CMainFrame's documents and their child frames: the list of open books, new ones, windows
// made and closed, books recovered from a crashed run.
#include "shell/main_frame.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

#include "model/host.h"
#include "model/text_encoding.h"
#include "files/recovery.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "shell/pictures.h"
#include "shell/plenx_doc.h"
#include "shell/recovery_keeper.h"
#include "grid/plenx_view.h"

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
        QMetaObject::invokeMethod(
            this,
            [this, docPointer] {
                bool stillShown = false;
                for (CChildFrame* f : frames())
                    if (&f->document() == docPointer) stillShown = true;
                if (!stillShown) deleteDocument(docPointer);
                refreshState();
            },
            Qt::QueuedConnection);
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

CChildFrame* CMainFrame::newWindow(CPlenxDoc& doc) { return attachFrame(doc); }
