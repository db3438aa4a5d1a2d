#pragma once
// CMainFrame, the main window: menus, tool bar, status bar, and the child frames of the open
// documents.
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

#include "files/delimited_text.h"
#include "grid/command_table.h"
#include "shell/command_registry.h"

class CChildFrame;
class CPlenxDoc;
class CPlenxView;
class CRecoveryKeeper;
class CSelectionSumPane;
struct RecoveryCopy;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class SettingsStore;
struct LastRun;

// The main window: menus (one bar while no book is open, another while one is), the tool bar,
// the status bar with its message pane and key indicators, and the child frames of the open
// books in a multiple-document area. It also keeps the open documents and the recent-file list.
class CMainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    static constexpr int kRecentFiles = 10;

    explicit CMainFrame(SettingsStore& store, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CommandRegistry& commands() { return *registry_; }
    QMdiArea* mdiArea() const { return mdi_; }
    QToolBar* toolBar() const { return toolBar_; }
    QLabel* messagePane() const { return messagePane_; }
    // The sum, average and count of the numbers in the active view's selection.
    CSelectionSumPane* selectionSumPane() const { return sumPane_; }

    // Documents and their frames.
    CPlenxDoc* newDocument();
    // Opens a book (or activates the frame of a book already open from that file); null when
    // it could not be read.
    // encoding: how delimited text is read (the type chosen in the open dialog).
    CPlenxDoc* openDocument(const QString& path, TextEncoding encoding = TextEncoding::kAuto,
                            TextFileKind kind = TextFileKind::kDelimited);
    // Opens a recovery copy as the modified book it stands for; null when it cannot be read.
    CPlenxDoc* openRecoveredDocument(const RecoveryCopy& copy);
    // At the start: the books a run that ended abnormally left behind, offered in a dialog that
    // does not hold up the start.
    void offerRecovery();
    // The recovery copies of the open books.
    CRecoveryKeeper& recovery() { return *recovery_; }
    bool saveDocument(CPlenxDoc& doc);
    bool saveDocumentAs(CPlenxDoc& doc);
    // Closes every frame of the document after asking about unsaved changes; false if cancelled.
    bool closeDocument(CPlenxDoc& doc);
    // Asks whether to save a modified book (and saves it); false when the user cancels or the
    // save fails.
    bool saveModified(CPlenxDoc& doc);
    // Asks about every modified book; false when the user cancels.
    bool saveAllModified();
    CChildFrame* newWindow(CPlenxDoc& doc);
    std::vector<CPlenxDoc*> documents() const;
    std::vector<CChildFrame*> frames() const;
    std::vector<CChildFrame*> framesOf(const CPlenxDoc& doc) const;
    CChildFrame* activeFrame() const;
    CPlenxDoc* activeDocument() const;
    CPlenxView* activeView() const;

    // The recent-file list, newest first.
    QStringList recentFiles() const { return recent_; }
    void addRecentFile(const QString& path);
    // After a book of another program was opened: the message listing the cells whose
    // calculated results differ from the values in the file, once the calculation is done.
    void reportDifferingValues(CPlenxDoc& doc);
    void loadRecentFiles();
    void saveRecentFiles();

    // Where the file choosers start: the active book's folder, else the folder last chosen in
    // one (kept in the settings), else none (the working folder).
    QString fileDialogFolder() const;

    // The bar state ("CtrBar") and the record of the last run.
    void saveBarState();
    // At the program's end, after every book was saved or given up: the windows go, the books are
    // left to the system, which takes their memory back at once, where taking a big book apart
    // cell by cell would hold the ending program for a noticeable moment. Each book's thread is
    // stopped first, so nothing runs in a left book while the program ends.
    void leaveDocumentsAtExit();
    void restoreBarState();
    // The main window's rectangle and, with a book active, its show state and path.
    void recordLastRun(LastRun& record) const;

    // The two menu bars, by the numbers of their resources: without a book open, with one.
    enum MenuBar : int { kMenuBarNoBook = 128, kMenuBarBook = 129 };
    // The menu bar shown now.
    int menuId() const { return menuId_; }
    QList<QMenu*> menus(int menuId) const;

    bool handlesCommand(int id) const override;
    void onCommand(int id) override;

    // Updates the menu bar, the enabled commands and the captions at once.
    void refreshState();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The main window's own commands, those that need no view.
    static const CommandTable<CMainFrame>& commandTable();
    void buildMenus();
    // The window menu lists the open windows after its commands.
    void listWindows(QMenu& window);
    void openWithDialog();
    // Saves the book under the path (CPlenxDoc::onSaveDocument) and reads every book's flag again.
    bool writeDocument(CPlenxDoc& doc, const QString& path);
    void buildToolBar();
    void buildStatusBar();
    void showMenu(int menuId);
    void updateCaptions();
    void updateRecentMenu();
    QMdiSubWindow* subWindowOf(const CChildFrame* frame) const;
    CChildFrame* attachFrame(CPlenxDoc& doc);
    void frameClosed(CChildFrame* frame);
    void deleteDocument(CPlenxDoc* doc);
    void arrangeIcons();
    void showAbout();
    void goToPageOne();
    void openRecent(int index);
    void rememberFolder(const QString& chosenPath);

    SettingsStore& store_;
    CommandRegistry* registry_;
    QMdiArea* mdi_;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    CSelectionSumPane* sumPane_ = nullptr;
    CRecoveryKeeper* recovery_;
    std::vector<QLabel*> indicators_;  // kana, caps, num, scroll
    QList<QMenu*> menusNoBook_;
    QList<QMenu*> menusBook_;
    int menuId_ = 0;
    std::vector<std::unique_ptr<CPlenxDoc>> documents_;
    QStringList recent_;
};
