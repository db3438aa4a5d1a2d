// Start-up and shut-down: the settings read and written, the window placement, the book that
// is opened first, the command line.
#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMdiArea>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include "book/cell_input.h"
#include "files/document.h"
#include "shell/plenx_doc.h"
#include "shell/qsettings_store.h"
#include "shell/status_text.h"
#include "shell_support.h"

using namespace shelltest;

// Runs the program from start to exit and checks what it takes from the settings and what it
// leaves there. A test usually fills the store, calls start(), works on the main frame, calls
// finish() and reads the store again; several do a second start to see the state come back. Values
// are written at exit, so the store is to be read after finish(). The table size and the last
// run's data are shared by the whole process, and tests that change them or depend on them reset
// them by hand.
class StartupTest : public ShellTest {
protected:
    // A small native book on disk.
    QString savedBook(const QString& name) {
        // The document is local and is gone on return, so the program later opens the book from
        // disk and not one still held here.
        BookDocument doc;
        doc.newDocument();
        QString p = path(name);
        EXPECT_TRUE(doc.save(p.toStdString()));
        return p;
    }
};

TEST_F(StartupTest, FirstRunShowsANewBookAndReady) {
    CMainFrame& frame = start();
    ASSERT_EQ(frame.documents().size(), 1u);
    CPlenxDoc* doc = frame.activeDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->title().startsWith("Book"));
    EXPECT_TRUE(doc->pathName().isEmpty());
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(frame.menuId(), 129);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(statusPaneText(), u8("ﾚﾃﾞｨ"));
    EXPECT_EQ(settings().reopenLast, 1);
    // Nothing was stored, so the last run's top is still -1, the value that stands for no saved
    // placement.
    EXPECT_EQ(lastRun().top, -1);
}

TEST_F(StartupTest, TableSizeComesFromTheSettings) {
    store.setInt("Settei", "_pages", 12);
    store.setInt("Settei", "_cols", 40);
    store.setInt("Settei", "_rows", 500);
    start();
    EXPECT_EQ(tableSize().pages, 12);
    EXPECT_EQ(tableSize().columns, 40);
    EXPECT_EQ(tableSize().rows, 500);
    finish();
    // The table size outlives the program object. Without this, tests running later in the process
    // could find 12 pages, 40 columns and 500 rows.
    setTableSize(TableSize{});
}

TEST_F(StartupTest, ExitWritesSettingsAndLastRun) {
    CMainFrame& frame = start();
    frame.move(40, 50);
    frame.resize(700, 500);
    settle();
    // Taken while the window still exists; after finish() the frame is not to be used.
    QRect outer = frame.frameGeometry();
    finish();
    // The fallback -5 is a value none of these keys is expected to hold, so a key that was never
    // written shows up as a failure.
    EXPECT_EQ(store.getInt("Settei", "Kidou", -5), 1);
    EXPECT_EQ(store.getInt("Settei", "_pages", -5), 10);
    EXPECT_EQ(store.getInt("LastFile", "Mleft", -5), outer.left());
    EXPECT_EQ(store.getInt("LastFile", "Mtop", -5), outer.top());
    // The right edge is left plus width, one more than QRect::right() gives. A frame at 40 that is
    // 700 wide is stored as 740, where right() would say 739. The bottom edge follows the same
    // rule.
    EXPECT_EQ(store.getInt("LastFile", "Mright", -5), outer.left() + outer.width());
    EXPECT_EQ(store.getInt("LastFile", "Mbottom", -5), outer.top() + outer.height());
    EXPECT_EQ(store.getInt("LastFile", "SHOW", -5), 1);
    // A book never saved leaves no path to reopen.
    EXPECT_EQ(store.getString("LastFile", "pfname", "x"), "");
    EXPECT_FALSE(store.getString("CtrBar", "State", "").empty());
}

TEST_F(StartupTest, SecondStartComesBackWithBookAndPlacement) {
    QString book = savedBook("last.vlb");
    // Paths are held in the store as Shift_JIS, so the UTF-8 path is converted both when it is set
    // and when it is compared.
    store.setString("LastFile", "pfname", *utf8ToSjis(book.toStdString()));
    store.setInt("LastFile", "Mleft", 30);
    store.setInt("LastFile", "Mtop", 20);
    store.setInt("LastFile", "Mright", 830);
    store.setInt("LastFile", "Mbottom", 620);
    CMainFrame& frame = start();
    ASSERT_EQ(frame.documents().size(), 1u);
    EXPECT_EQ(frame.activeDocument()->pathName(), book);
    EXPECT_EQ(frame.activeDocument()->title(), u8("last.vlb"));
    // The stored edges give the size by subtraction: 830 - 30 = 800 wide and 620 - 20 = 600 high.
    EXPECT_EQ(frame.frameGeometry(), QRect(30, 20, 800, 600));
    finish();
    EXPECT_EQ(store.getString("LastFile", "pfname", ""), *utf8ToSjis(book.toStdString()));
}

// A placement from a settings file edited by hand, or saved on a larger or another screen, is
// brought onto the screen there is.
TEST_F(StartupTest, ASavedPlacementIsBroughtOntoTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        int left, top, right, bottom;
    };
    // The last case is beyond int arithmetic: 300 minus the smallest int is 2147483948, more than
    // an int can hold. That smallest int is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    const Case cases[] = {
        {"40000 x 40000", 0, 0, 40000, 40000},
        {"the largest bottom", 10, 10, 500, 2147483647},
        {"far to the right", 50000, 20, 50600, 420},
        {"from the smallest left", -2147483647 - 1, 0, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.setInt("LastFile", "Mleft", c.left);
        store.setInt("LastFile", "Mtop", c.top);
        store.setInt("LastFile", "Mright", c.right);
        store.setInt("LastFile", "Mbottom", c.bottom);
        // Each case is a full run of its own. The exit at its end stores a placement too, which is
        // why all four edges are set anew at the top of the loop.
        CMainFrame& frame = start();
        const QRect placed = frame.frameGeometry();
        EXPECT_LE(placed.width(), screen.width());
        EXPECT_LE(placed.height(), screen.height());
        EXPECT_TRUE(screen.intersects(placed));
        // The top edge must lie on the screen, while the left edge may hang over: a frame starting
        // left of the screen is tested at the screen's own left border.
        EXPECT_TRUE(screen.contains(QPoint(std::max(placed.left(), screen.left()), placed.top())));
        finish();
    }
}

TEST_F(StartupTest, ReopenOffReadsAndWritesNoLastFile) {
    QString book = savedBook("last.vlb");
    store.setInt("Settei", "Kidou", 0);
    store.setString("LastFile", "pfname", *utf8ToSjis(book.toStdString()));
    store.setInt("LastFile", "Mtop", 20);
    store.setInt("LastFile", "SHOW", 3);
    CMainFrame& frame = start();
    ASSERT_EQ(frame.documents().size(), 1u);
    // The book named in the store does exist, so a new book here shows that the entry was not
    // followed.
    EXPECT_TRUE(frame.activeDocument()->pathName().isEmpty());
    EXPECT_FALSE(frame.isMaximized());
    // Moves the window away from the stored top, so that an exit which wrote the placement would
    // change the 20 expected below.
    frame.move(200, 200);
    finish();
    EXPECT_EQ(store.getInt("LastFile", "Mtop", -5), 20);
    EXPECT_EQ(store.getInt("LastFile", "SHOW", -5), 3);
}

TEST_F(StartupTest, MissingLastBookGivesANewOne) {
    store.setString("LastFile", "pfname", *utf8ToSjis(path("gone.vlb").toStdString()));
    CMainFrame& frame = start();
    ASSERT_EQ(frame.documents().size(), 1u);
    EXPECT_TRUE(frame.activeDocument()->pathName().isEmpty());
    // The missing file is reported to the user, and the start still ends with one new book.
    EXPECT_FALSE(ui.messages.empty());
}

TEST_F(StartupTest, MaximisedStateComesBack) {
    store.setInt("LastFile", "SHOW", 3);
    CMainFrame& frame = start();
    EXPECT_TRUE(frame.isMaximized());
    finish();
    EXPECT_EQ(store.getInt("LastFile", "SHOW", -5), 3);
}

TEST_F(StartupTest, CommandLineFileOpensAsBook) {
    QString book = savedBook("named.vlb");
    CMainFrame& frame = start({book});
    // The named file takes the place of the new book a plain start would show.
    ASSERT_EQ(frame.documents().size(), 1u);
    EXPECT_EQ(frame.activeDocument()->pathName(), book);
    EXPECT_EQ(frame.recentFiles().value(0), book);
}

TEST_F(StartupTest, ClosingWithoutBookKeepsShowStateAndPath) {
    store.setString("LastFile", "pfname", "");
    store.setInt("LastFile", "SHOW", 1);
    CMainFrame& frame = start();
    frame.closeDocument(*frame.activeDocument());
    // With a book open this would be stored as 3, as
    // MaximisedWindowComesBackToItsNormalPlaceWhenRestored shows. With the last book closed the
    // exit leaves the 1 alone.
    frame.showMaximized();
    settle();
    finish();
    EXPECT_EQ(store.getInt("LastFile", "SHOW", -5), 1);
}

TEST_F(StartupTest, ClosingAsksAboutEveryModifiedBook) {
    CMainFrame& frame = start();
    frame.activeDocument()->setModifiedFlag(true);
    frame.newDocument()->setModifiedFlag(true);
    frame.newDocument();
    // The answers go to the modified books in turn: the first is discarded, the second cancels the
    // close. The third book is unmodified and is not asked about.
    dialogs.saveAnswers = {ShellDialogs::Discard, ShellDialogs::Cancel};
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_TRUE(frame.isVisible());
    dialogs.asked.clear();
    // A cancelled close throws nothing away: the book answered with Discard is still modified, so
    // both are asked about again.
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST_F(StartupTest, RecentFilesSurviveTheRun) {
    QString a = savedBook("a.vlb"), b = savedBook("b.vlb");
    CMainFrame& frame = start();
    frame.openDocument(a);
    frame.openDocument(b);
    // The file opened last comes first.
    EXPECT_EQ(frame.recentFiles(), QStringList({b, a}));
    finish();
    CMainFrame& again = start();
    EXPECT_EQ(again.recentFiles(), QStringList({b, a}));
    // The menu entry puts its number before the path, with the ampersand making the digit the
    // access key.
    EXPECT_EQ(CommandRegistry::action(57616)->text(), QStringLiteral("&1 ") + b);
    EXPECT_TRUE(CommandRegistry::action(57617)->isEnabled());
}

// The per-user store of the desktop, in a folder of the test's own.
TEST_F(StartupTest, SettingsLiveInThePerUserStore) {
    // Has to come before the first store is made, since a changed path does not reach QSettings
    // objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    // Restores the path in a destructor, so it also happens when an ASSERT leaves the test early.
    // Being declared first, it is destroyed last, after the stores and the second program.
    struct RestorePath {
        ~RestorePath() {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        }
    } restorePath;
    QString book = savedBook("kept.vlb");
    {
        // The scope ends the first program and its store before the file is read back below.
        QSettingsStore perUser;
        CPlenxApp first(perUser, &ui);
        first.initInstance({book});
        CMainFrame& frame = *first.mainFrame();
        frame.move(60, 70);
        frame.resize(640, 480);
        settle();
        frame.close();
        first.exitInstance();
    }
    QSettings stored(QStringLiteral("Korvane"), QStringLiteral("VELMOR"));
    EXPECT_TRUE(QFile::exists(stored.fileName()));
    EXPECT_TRUE(stored.fileName().startsWith(folder.path()));
    EXPECT_EQ(stored.value("Settei/Kidou").toInt(), 1);
    EXPECT_EQ(stored.value("LastFile/pfname").toString(), book);
    EXPECT_EQ(stored.value("Recent File List/File1").toString(), book);
    EXPECT_TRUE(stored.contains("CtrBar/State"));

    // The first run's placement is still in memory. Clearing it makes sure that the 60, 70 found
    // below was read from the file.
    lastRun() = LastRun{};
    QSettingsStore perUser;
    CPlenxApp second(perUser, &ui);
    second.initInstance();
    ASSERT_NE(second.mainFrame()->activeDocument(), nullptr);
    EXPECT_EQ(second.mainFrame()->activeDocument()->pathName(), book);
    EXPECT_EQ(second.mainFrame()->frameGeometry().topLeft(), QPoint(60, 70));
    second.exitInstance();
}

// The program's own end leaves its books to the system instead of taking them apart, even one
// whose recalculation is still running; what the next start reads is written all the same.
TEST_F(StartupTest, TheProgramsEndLeavesItsBooksAndStillWritesTheSettings) {
    QString book = path("left.vlb");
    {
        BookDocument doc;
        doc.newDocument();
        for (int row = 1; row <= 20000; ++row) {
            int errorPosition = 0;
            // Every row adds 1 to the row above, as in A3 = A2 + 1, so the 20000 cells form one
            // chain that can only be calculated in order.
            const std::string text = row == 1 ? "1" : "=A" + std::to_string(row - 1) + "+1";
            setCellText(doc.book, *doc.book.getCell(CellAddress{1, row, 1}, true), text, errorPosition, kInputReplace,
                        false);
        }
        ASSERT_TRUE(doc.save(book.toStdString()));
    }
    CMainFrame& frame = start({book});
    frame.close();
    // The argument selects the program's own end: the main frame is gone afterwards, but the book
    // is still among the open documents, as the last check shows.
    app->exitInstance(true);
    EXPECT_EQ(app->mainFrame(), nullptr);
    EXPECT_EQ(store.getString("Recent File List", "File1", ""), *utf8ToSjis(book.toStdString()));
    const auto open = BookDocument::openDocuments();
    EXPECT_TRUE(std::any_of(open.begin(), open.end(),
                            [&](const BookDocument* d) { return d->path == *utf8ToSjis(book.toStdString()); }));
}

TEST_F(StartupTest, NamedFontsAreDrawnWithInstalledJapaneseFonts) {
    start();
    // The expected families can only be found where these fonts are installed, so the test is
    // skipped elsewhere.
    if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic")))
        GTEST_SKIP() << "fonts-ipafont-gothic missing";
    // QFontInfo tells the font really used, while QFont would only repeat the name asked for.
    EXPECT_EQ(QFontInfo(QFont(u8("ＭＳ Ｐゴシック"))).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(QFont(u8("ＭＳ ゴシック"))).family(), QStringLiteral("IPAGothic"));
    // Every text of the menus has glyphs in the program's font.
    QFontMetrics metrics(QApplication::font());
    for (QChar c : u8("ﾌｧｲﾙ編集表示設定操作ｳｨﾝﾄﾞｳﾍﾙﾌﾟﾚﾃﾞｨ循環参照")) EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
}

TEST_F(StartupTest, BarStateComesBack) {
    CMainFrame& frame = start();
    EXPECT_TRUE(frame.statusBar()->isVisible());
    finish();
    EXPECT_EQ(store.getInt("CtrBar", "StatusBar", -5), 1);
    CMainFrame& again = start();
    // Both commands are toggles. The two bars start visible, so one trigger each hides them, and
    // the third run must find them hidden with the commands unchecked.
    CommandRegistry::action(59393)->trigger();
    CommandRegistry::action(59392)->trigger();
    finish();
    EXPECT_EQ(store.getInt("CtrBar", "StatusBar", -5), 0);
    CMainFrame& third = start();
    EXPECT_FALSE(third.statusBar()->isVisible());
    EXPECT_FALSE(third.toolBar()->isVisible());
    EXPECT_FALSE(CommandRegistry::action(59393)->isChecked());
    EXPECT_FALSE(CommandRegistry::action(59392)->isChecked());
    (void)again;
}

TEST_F(StartupTest, MaximisedWindowComesBackToItsNormalPlaceWhenRestored) {
    CMainFrame& frame = start();
    frame.move(50, 60);
    frame.resize(500, 400);
    settle();
    QRect normal = frame.frameGeometry();
    frame.showMaximized();
    settle();
    finish();
    EXPECT_EQ(store.getInt("LastFile", "SHOW", -5), 3);
    // The edges stored are those of the normal window, although the window is maximised at exit.
    // Storing the maximised size would leave nothing to go back to on restoring.
    EXPECT_EQ(store.getInt("LastFile", "Mleft", -5), normal.left());
    EXPECT_EQ(store.getInt("LastFile", "Mtop", -5), normal.top());
    EXPECT_EQ(store.getInt("LastFile", "Mright", -5), normal.left() + normal.width());
    EXPECT_EQ(store.getInt("LastFile", "Mbottom", -5), normal.top() + normal.height());
    CMainFrame& again = start();
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    settle();
    // Before it is shown the window cannot know its frame: the size may differ by the frame's.
    EXPECT_EQ(again.frameGeometry().topLeft(), normal.topLeft());
    EXPECT_NEAR(again.frameGeometry().width(), normal.width(), 16);
    EXPECT_NEAR(again.frameGeometry().height(), normal.height(), 40);
}
