// The window among the desktop's conventions: Qt's own texts in Japanese, where the file
// choosers start, the printer set-up, the lock-key panes, the window menu's marks and the
// keyboard after a dialog.
#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <functional>

#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/plenx_doc.h"
#include "shell/status_text.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// Runs act on the next modal dialog as soon as it shows (while its exec runs), then closes it
// if act left it open.
void whenModal(std::function<void(QWidget*)> act) {
    // The timer lives on the heap because the caller opens the dialog only after this function
    // returns. It polls until a modal dialog is visible, so follow each call with something that
    // opens one; otherwise it would act on a later dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before act runs: act may spin an event loop, and another tick there would run it
        // a second time.
        timer->stop();
        timer->deleteLater();
        act(modal);
        if (auto* d = qobject_cast<QDialog*>(modal); d && d->isVisible()) d->reject();
    });
    timer->start();
}

// The range runs from hiragana through katakana to the common kanji. Half-width katakana lie above
// it and don't count, and an empty text gives false.
bool hasJapanese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x3040 && c.unicode() <= 0x9FFF) return true;
    return false;
}

class DesktopTest : public ShellTest {
protected:
    // The program's own dialogs, not the scripted ones.
    void useRealDialogs() { setShellDialogs(nullptr); }
};

TEST_F(DesktopTest, QtsStandardTextsAreJapanese) {
    start();
    // The box is never shown; its standard buttons have their texts as soon as it is built.
    QMessageBox box(QMessageBox::Question, QStringLiteral("VELMOR"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        SCOPED_TRACE(static_cast<int>(b));
        EXPECT_TRUE(hasJapanese(box.button(b)->text())) << box.button(b)->text().toStdString();
    }
    QFileDialog chooser;
    // A native chooser would not have Qt's own child widgets, so the label looked up next would be
    // missing.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_TRUE(hasJapanese(lookIn->text())) << lookIn->text().toStdString();
}

TEST_F(DesktopTest, FileChoosersStartInTheBooksFolderElseTheLastOne) {
    QDir(folder.path()).mkpath("books");
    QDir(folder.path()).mkpath("elsewhere");
    const QString books = path("books"), elsewhere = path("elsewhere");
    // The content is no book, so the step choosing this file shows that the folder is remembered
    // from the choice, not from a successful opening.
    writeFile(QDir(elsewhere).filePath("other.vlb"), "no book");
    BookDocument saved;
    saved.newDocument();
    ASSERT_TRUE(saved.save(QDir(books).filePath("one.vlb").toStdString()));
    CMainFrame& frame = start();
    useRealDialogs();
    // One chooser visit: before prepares the state, command opens the chooser, and its folder is
    // compared with expected.
    struct Step {
        const char* what;
        std::function<void()> before;
        int command;
        QString expected;  // the folder the chooser shows
    };
    // The steps build on each other and must stay in this order. The folder chosen in the second
    // is overridden by the book opened in the third, and the fourth needs that book still active.
    const Step steps[] = {
        {"no folder yet", [] {}, cmd::FileOpen, QDir::currentPath()},
        {"the folder last chosen",
         [&] {
             // Chosen in a chooser: the next one starts there.
             whenModal([&](QWidget* w) {
                 auto* d = qobject_cast<QFileDialog*>(w);
                 ASSERT_NE(d, nullptr);
                 const QString chosen = QDir(elsewhere).filePath("other.vlb");
                 d->setDirectory(elsewhere);
                 // Typed as a user does: a file selected in the list before the chooser's folder
                 // thread has listed it is forgotten on a loaded machine.
                 auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                 ASSERT_NE(name, nullptr);
                 name->setText(chosen);
                 // Called through the base class because QFileDialog declares its accept
                 // protected.
                 static_cast<QDialog*>(d)->accept();
                 // A chooser that rejects the typed name stays open, so this catches a choice that
                 // was not taken.
                 ASSERT_FALSE(d->isVisible());
             });
             CommandRegistry::action(cmd::FileOpen)->trigger();
             settle();
         },
         cmd::FileOpen, elsewhere},
        {"the active book's folder", [&] { frame.openDocument(QDir(books).filePath("one.vlb")); }, cmd::FileOpen,
         books},
        {"saving the book elsewhere", [] {}, cmd::FileSaveAs, books},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        settle();
        QString shown;
        // Only notes the folder; whenModal then cancels the chooser, so these visits choose
        // nothing themselves.
        whenModal([&](QWidget* w) {
            if (auto* d = qobject_cast<QFileDialog*>(w)) shown = d->directory().absolutePath();
        });
        CommandRegistry::action(s.command)->trigger();
        settle();
        // Canonical paths on both sides, since the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(shown).canonicalPath(), QDir(s.expected).canonicalPath());
    }
    // The folder survives the run in the settings.
    finish();
    ShellTest::TearDown();
    ShellTest::SetUp();
    // With no book open, no book's folder takes precedence and the remembered one shows. It is
    // still elsewhere: the book in books was opened without a chooser and its Save As was
    // cancelled.
    CMainFrame& again = start();
    while (!again.documents().empty()) again.closeDocument(*again.documents().front());
    EXPECT_EQ(QDir(again.fileDialogFolder()).canonicalPath(), QDir(elsewhere).canonicalPath());
}

TEST_F(DesktopTest, PrinterSetUpOnlyChoosesAndSetsUp) {
    CMainFrame& frame = start();
    bool seen = false;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QPrintDialog*>(w);
        ASSERT_NE(d, nullptr);
        // An ASSERT inside the lambda leaves only the lambda, so the test itself checks this flag
        // afterwards.
        seen = true;
        EXPECT_EQ(d->windowTitle(), u8("ﾌﾟﾘﾝﾀの設定"));
        // Page range, current page and selection matter only when something is printed, so the
        // set-up must not offer them.
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintCurrentPage));
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintSelection));
        // No button promises printing: the dialog's own button accepts the settings.
        int accepting = 0;
        for (QDialogButtonBox* box : d->findChildren<QDialogButtonBox*>()) {
            for (QAbstractButton* b : box->buttons()) {
                const QString text = b->text();
                EXPECT_FALSE(text.contains(u8("印刷")) || text.contains(QStringLiteral("Print"))) << text.toStdString();
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                    ++accepting;
                    // Compared with Qt's translation of OK, so the check holds in whatever
                    // language is installed.
                    EXPECT_EQ(text, QCoreApplication::translate("QPlatformTheme", "OK"));
                }
            }
        }
        EXPECT_EQ(accepting, 1);
        d->reject();
    });
    CommandRegistry::action(cmd::FilePrintSetup)->trigger();
    settle();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeWindow(), &frame);
}

TEST_F(DesktopTest, LockPanesFollowTheLockKeysAtOnce) {
    CMainFrame& frame = start();
    // The panes share one object name, so the indexes below depend on the order in which the
    // status bar holds them.
    QList<QLabel*> panes = frame.statusBar()->findChildren<QLabel*>(QStringLiteral("indicator"));
    ASSERT_EQ(panes.size(), 4);
    QLabel* caps = panes[1];
    QLabel* num = panes[2];
    // The watcher the desktop's X11 keyboard gets, fed with the states X11 reports.
    auto* watcher = new LockStateWatcher(&frame, caps, num);
    qApp->installEventFilter(watcher);
    QWidget* target = frame.activeView();
    auto send = [&](QEvent::Type type, int key, quint32 state) {
        // The last number is the event's native modifiers, the field in which X11's lock states
        // arrive; the real keyboard is not consulted.
        QKeyEvent e(type, key, Qt::NoModifier, 0, 0, state, QString());
        QApplication::sendEvent(target, &e);
    };
    const quint32 kLock = 0x02, kNum = 0x10;
    struct Step {
        const char* what;
        QEvent::Type type;
        int key;
        quint32 state;  // as the event reports it: from before the event
        bool capsLit;
        bool numLit;
    };
    // Both releases of Caps Lock report kLock, yet the first must leave the pane lit and the
    // second must put it out. The state at the release can't decide that. What differs is the
    // state at the press before it: 0 when turning on, kLock when turning off.
    const Step steps[] = {
        {"Caps Lock pressed to turn it on", QEvent::KeyPress, Qt::Key_CapsLock, 0, true, false},
        {"and released", QEvent::KeyRelease, Qt::Key_CapsLock, kLock, true, false},
        {"a letter", QEvent::KeyPress, Qt::Key_A, kLock, true, false},
        {"Caps Lock pressed to turn it off", QEvent::KeyPress, Qt::Key_CapsLock, kLock, true, false},
        {"and released: off at once", QEvent::KeyRelease, Qt::Key_CapsLock, kLock, false, false},
        {"Num Lock on", QEvent::KeyPress, Qt::Key_NumLock, 0, false, true},
        {"Num Lock released", QEvent::KeyRelease, Qt::Key_NumLock, kNum, false, true},
        {"Num Lock off", QEvent::KeyPress, Qt::Key_NumLock, kNum, false, true},
        {"Num Lock released: off", QEvent::KeyRelease, Qt::Key_NumLock, kNum, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        send(s.type, s.key, s.state);
        EXPECT_EQ(caps->isEnabled(), s.capsLit);
        EXPECT_EQ(num->isEnabled(), s.numLit);
    }
    qApp->removeEventFilter(watcher);
}

TEST_F(DesktopTest, TheWindowMenuMarksOnlyTheActiveWindow) {
    CMainFrame& frame = start();
    // A second window on the same book plus one on a new book gives three entries, two of them for
    // one book.
    frame.newWindow(*frame.activeDocument());
    frame.newDocument();
    settle();
    QMenu* window = frame.menus(129)[5];
    // Emitted by hand so the menu updates its window list without popping up. The first five
    // actions are fixed entries and are skipped.
    emit window->aboutToShow();
    QList<QAction*> entries = window->actions().mid(5);
    ASSERT_EQ(entries.size(), 3);
    int marked = 0;
    for (QAction* a : entries) {
        SCOPED_TRACE(a->text().toStdString());
        // An entry that is checkable but not checked would be drawn with an empty box, so both
        // must agree.
        EXPECT_EQ(a->isCheckable(), a->isChecked());  // no empty boxes
        marked += a->isChecked();
    }
    EXPECT_EQ(marked, 1);
    // Qt's [*] placeholder is part of the raw title and has to go before comparing. Only the end
    // is matched, as an entry may have something before the title.
    const QString active = frame.mdiArea()->activeSubWindow()->windowTitle().remove(QStringLiteral("[*]"));
    for (QAction* a : entries) {
        if (a->isChecked()) { EXPECT_TRUE(a->text().endsWith(active)) << a->text().toStdString(); }
    }
}

TEST_F(DesktopTest, TheGridHasTheKeyboardAfterADialog) {
    CMainFrame& frame = start();
    useRealDialogs();
    CPlenxView* view = frame.activeView();
    view->setFocus();
    settle();
    struct Case {
        const char* what;
        int command;
    };
    const Case cases[] = {
        {"open cancelled", cmd::FileOpen},
        {"save as cancelled", cmd::FileSaveAs},
        {"printer set-up cancelled", cmd::FilePrintSetup},
        {"about box closed", cmd::AppAbout},
        {"a dialog the window knows nothing of", 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Does nothing in the dialog, so whenModal simply cancels it.
        whenModal([](QWidget*) {});
        if (c.command != 0) {
            CommandRegistry::action(c.command)->trigger();
        } else {
            QDialog other(&frame);
            other.exec();
        }
        settle();
        EXPECT_EQ(QApplication::activeWindow(), &frame);
        // Fatal, because the keys typed next go to whatever widget has the focus.
        ASSERT_EQ(QApplication::focusWidget(), view);
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        settle();
        // Down enters the 7 and moves the cursor one row, so the cases fill A1, A2 and so on. A
        // key lost in one case leaves its row empty.
        const Cell* cell = frame.activeDocument()->book().findCell(CellAddress{1, ++row, 1});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->input, "7");
    }
}

}  // namespace
