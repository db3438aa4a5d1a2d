// CRecoveryKeeper: the interval and the bursts, snapshots taken here and written by a worker;
// CRecoveryDialog: the copies of a crashed run offered at the start.
#include "shell/recovery_keeper.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "grid/plenx_view.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "shell/child_frame.h"
#include "shell/dialog_units.h"
#include "shell/main_frame.h"
#include "shell/plenx_doc.h"

namespace {
// Copies modified books in the background and, at a later start, lets the user reopen or drop what
// was left. The interval timer and the count of edits both end in copy(), which takes a ticket and
// a snapshot on the user-interface thread and queues the writing on a pool of one thread. Books
// are known to the RecoveryRun by number; watch(CPlenxDoc&) gives the number out, and copy()
// passes over a book that has none. The dialog works on its own list of copies and hands the
// chosen ones to the main frame or discards them.
QString u(const char* text) { return QString::fromUtf8(text); }
// After a burst, the next copy waits at least this long: typing on never copies on every key.
constexpr int kBurstPauseMs = 30 * 1000;
}  // namespace

CRecoveryKeeper::CRecoveryKeeper(std::string folder, QObject* parent)
    : QObject(parent), run_(std::make_unique<RecoveryRun>(std::move(folder))), timer_(new QTimer(this)) {
    // One writer: copies of one book never overtake each other.
    writer_.setMaxThreadCount(1);
    connect(timer_, &QTimer::timeout, this, &CRecoveryKeeper::copyModified);
    followSettings();
}

// Queued jobs hold a bare pointer to the RecoveryRun, so the pool has to be empty before the run
// is closed and destroyed.
CRecoveryKeeper::~CRecoveryKeeper() {
    writer_.waitForDone();
    run_->close();
}

void CRecoveryKeeper::followSettings() {
    const int minutes = settings().recoveryMinutes;
    if (minutes <= 0) {
        timer_->stop();
        return;
    }
    // Starting a running timer would begin its wait anew, so an unchanged interval is left to run
    // out. 5 minutes give 5 * 60 * 1000 = 300000 ms.
    if (timer_->interval() != minutes * 60 * 1000 || !timer_->isActive()) timer_->start(minutes * 60 * 1000);
}

void CRecoveryKeeper::watch(CPlenxDoc& doc) {
    // A second call for the same book must not give it a new key or connect its signals twice.
    if (keys_.count(&doc)) return;
    keys_[&doc] = nextKey_++;
    // A save, or an undo back to the saved state: the file holds the work, the copy can go.
    connect(&doc, &CPlenxDoc::modifiedChanged, this, [this, d = &doc](bool modified) {
        if (modified) return;
        run_->remove(keys_[d]);
        // Edits made before the save no longer count towards the next burst.
        changes_[d] = 0;
    });
    // QObject emits destroyed when the CPlenxDoc part is already gone, so forget() may use the
    // pointer as a map key but must not follow it.
    connect(&doc, &QObject::destroyed, this, [this, d = &doc] { forget(d); });
}

void CRecoveryKeeper::watch(CChildFrame& frame) {
    CPlenxView* view = frame.view();
    if (!view) return;
    // Becomes null when the book is destroyed, so a late signal from the view is ignored. The
    // count is kept per book, so edits from several windows on one book add up.
    QPointer<CPlenxDoc> doc(&frame.document());
    connect(view, &CPlenxView::modified, this, [this, doc] {
        if (!doc || settings().recoveryMinutes <= 0) return;
        int& changes = changes_[doc];
        // The count keeps growing while the pause lasts. If the 50th edit copies at second 0 and
        // 50 more follow by second 10, those wait, and the first edit from second 30 on copies at
        // once. Should no edit come, the interval timer picks the book up.
        if (++changes < kBurst) return;
        QElapsedTimer& since = lastBurst_[doc];
        if (since.isValid() && since.elapsed() < kBurstPauseMs) return;
        changes = 0;
        since.start();
        copy(*doc);
    });
}

// Clears every map, since a book made later may get the same address and must not inherit the old
// key, count or pause.
void CRecoveryKeeper::forget(const CPlenxDoc* doc) {
    auto it = keys_.find(doc);
    if (it == keys_.end()) return;
    run_->remove(it->second);
    keys_.erase(it);
    changes_.erase(doc);
    lastBurst_.erase(doc);
}

void CRecoveryKeeper::copyModified() {
    // Gathered first, so that no copying happens inside the loop over keys_. The const_cast is
    // allowed because watch() received the books as non-const references.
    std::vector<CPlenxDoc*> modified;
    for (const auto& [doc, key] : keys_)
        if (doc->isModified()) modified.push_back(const_cast<CPlenxDoc*>(doc));
    for (CPlenxDoc* doc : modified) copy(*doc);
}

void CRecoveryKeeper::copy(CPlenxDoc& doc) {
    auto it = keys_.find(&doc);
    if (it == keys_.end() || !doc.isModified()) return;
    const int key = it->second;
    // Drawn here and not in the job, so the ticket belongs to the moment of the snapshot, however
    // long the job waits in the queue.
    const uint64_t ticket = run_->ticket(key);
    // The user's edits wait for this much only; the writing is the worker's.
    auto snapshot = std::make_shared<BookSnapshot>(doc.document());
    // The job gets strings of its own: by the time the worker runs, the book may have been edited
    // or closed.
    const std::string path = doc.document().path;
    const std::string title = doc.document().title;
    RecoveryRun* run = run_.get();
    writer_.start([run, key, ticket, snapshot, path, title] { run->write(key, ticket, *snapshot, path, title); });
}

void CRecoveryKeeper::waitForWriting() { writer_.waitForDone(); }

// A book that was never watched, or is already forgotten, has no key and so no copy.
bool CRecoveryKeeper::hasCopy(const CPlenxDoc& doc) const {
    auto it = keys_.find(&doc);
    return it != keys_.end() && run_->hasCopy(it->second);
}

CRecoveryDialog::CRecoveryDialog(CMainFrame& frame, std::vector<RecoveryCopy> copies)
    : QDialog(&frame), frame_(frame), copies_(std::move(copies)) {
    setObjectName(QStringLiteral("recoveryDialog"));
    setWindowTitle(u("ブックの復元"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    auto* text = new QLabel(u("前回は正常に終了しませんでした。次のブックの変更を復元できます。"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("copies"));
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    // Row i must stand for copies_[i], because chosen() goes from row to copy by index. Sorting or
    // filtering the list would break that.
    for (const RecoveryCopy& c : copies_) {
        const QString when = QDateTime::fromSecsSinceEpoch(c.written).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        const QString name = QString::fromStdString(c.title);
        const QString where = c.originalPath.empty() ? u("（未保存）") : QString::fromStdString(c.originalPath);
        auto* item = new QListWidgetItem(when + QStringLiteral("  ") + name + QStringLiteral("  ") + where, list_);
        // All rows start selected, so pressing Enter on the default button restores every copy.
        item->setSelected(true);
    }
    auto* restore = new QPushButton(u("復元"), this);
    restore->setObjectName(QStringLiteral("restore"));
    restore->setDefault(true);
    auto* discard = new QPushButton(u("破棄"), this);
    discard->setObjectName(QStringLiteral("discard"));
    auto* later = new QPushButton(u("後で"), this);
    later->setObjectName(QStringLiteral("later"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {restore, discard, later}) buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addWidget(text);
    all->addWidget(list_);
    all->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &CRecoveryDialog::restoreChosen);
    connect(discard, &QPushButton::clicked, this, &CRecoveryDialog::discardChosen);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<RecoveryCopy> CRecoveryDialog::chosen() const {
    std::vector<RecoveryCopy> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) out.push_back(copies_[size_t(i)]);
    return out;
}

void CRecoveryDialog::restoreChosen() {
    // The dialog goes first: a restored book's message would otherwise stand over it.
    const std::vector<RecoveryCopy> copies = chosen();
    // The frame and the chosen copies are held in locals, so the loop after accept() reads no
    // member of the dialog.
    CMainFrame& frame = frame_;
    accept();
    // A copy is discarded only after its book has opened. One that fails to open, or was not
    // chosen, is left alone.
    for (const RecoveryCopy& c : copies)
        if (frame.openRecoveredDocument(c)) RecoveryRun::discard(c);
}

void CRecoveryDialog::discardChosen() {
    for (const RecoveryCopy& c : chosen()) RecoveryRun::discard(c);
    accept();
}
