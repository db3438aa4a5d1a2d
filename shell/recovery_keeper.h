#pragma once
// CRecoveryKeeper, the recovery copies of the open books of the main window, and CRecoveryDialog,
// which offers the copies a crashed run left behind.
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <map>
#include <memory>
#include <vector>

#include "files/recovery.h"

class CChildFrame;
class CMainFrame;
class CPlenxDoc;
class QListWidget;
class QTimer;

// Writes every open book with unsaved changes to its recovery copy every few minutes (the
// settings' recoveryMinutes; 0 turns it off) and after a burst of changes. The user's edits wait
// only for the snapshot; a worker thread writes the copy. A save (the book no longer modified)
// and a close remove the book's copy; a normal end of the program removes them all, so that
// only a run that ended abnormally leaves copies behind.
class CRecoveryKeeper : public QObject {
    Q_OBJECT
public:
    // The changes after which a book is copied without waiting for the interval.
    static constexpr int kBurst = 50;

    explicit CRecoveryKeeper(std::string folder, QObject* parent = nullptr);
    // Waits for a copy being written, then ends the run normally.
    ~CRecoveryKeeper() override;

    RecoveryRun& run() { return *run_; }
    // A book opened or made: its copy follows its modified flag and its life.
    void watch(CPlenxDoc& doc);
    // A window on a book: its edits count towards a burst.
    void watch(CChildFrame& frame);
    // Copies every book with unsaved changes now (what the interval does).
    void copyModified();
    // Takes the interval from the settings again.
    void followSettings();
    // Blocks until no copy is being written.
    void waitForWriting();
    bool hasCopy(const CPlenxDoc& doc) const;

private:
    void copy(CPlenxDoc& doc);
    void forget(const CPlenxDoc* doc);

    std::unique_ptr<RecoveryRun> run_;
    QThreadPool writer_;
    QTimer* timer_;
    std::map<const CPlenxDoc*, int> keys_;
    std::map<const CPlenxDoc*, int> changes_;              // edits since the last copy
    std::map<const CPlenxDoc*, QElapsedTimer> lastBurst_;  // since the last copy a burst made
    int nextKey_ = 1;
};

// Lists the books a run that ended abnormally left behind, with the times of their copies, and
// offers 復元 (each chosen copy opens as a modified book under its own name), 破棄 (the chosen
// copies go) or 後で (they are offered again at the next start).
class CRecoveryDialog : public QDialog {
    Q_OBJECT
public:
    CRecoveryDialog(CMainFrame& frame, std::vector<RecoveryCopy> copies);

    void restoreChosen();
    void discardChosen();

private:
    std::vector<RecoveryCopy> chosen() const;
    CMainFrame& frame_;
    std::vector<RecoveryCopy> copies_;
    QListWidget* list_;
};
