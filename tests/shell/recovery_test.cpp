// Recovery copies in the window: the interval in the general settings, the copies a run keeps and
// removes, and the books a run that ended abnormally left, offered at the next start.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <filesystem>

#include "editing/cell_entry.h"
#include "editing/undo_history.h"
#include "files/file_texts.h"
#include "files/recovery.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "shell/command_registry.h"
#include "shell/plenx_doc.h"
#include "shell/recovery_keeper.h"
#include "shell/settings_dialog.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// Fixture for runs that follow one another on the same folder and settings store. A test ends a
// run with finish() or crash(), starts the next with start(), and looks at what the first left in
// the recovery folder.
class RecoveryTest : public ShellTest {
protected:
    // Enters UTF-8 text as a user's entry and waits for the recalculation, so that a copy or a
    // check made next sees finished values. checkModified lets the document notice the change,
    // without which copyModified would have nothing to copy.
    void put(CPlenxDoc& doc, CellAddress a, const char* text) {
        int errorPosition = 0;
        enterCellText(doc.document(), a, sjis(text), errorPosition);
        doc.checkModified();
        waitUntilIdle(doc.book());
    }
    // Gives the cell's input, not its shown value, as UTF-8. A cell that does not exist gives an
    // empty string, just as an empty one does.
    static std::string inputAt(CPlenxDoc& doc, CellAddress a) {
        waitUntilIdle(doc.book());
        const Cell* c = doc.book().findCell(a);
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    // The data folder is the one ShellTest::SetUp puts into XDG_DATA_HOME, so the copies vanish
    // with the test's temporary folder.
    QString recoveryRoot() const { return path(QStringLiteral("data/Korvane/VELMOR/recovery")); }
    // The copies in every run's folder.
    QStringList copies() const {
        QStringList found;
        QDirIterator it(recoveryRoot(), {QStringLiteral("*.vlb")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }
    // Ends the run as a crash would: the process goes, its copies stay behind it.
    void crash() {
        // Ending the application properly removes its copies, so they are set aside first and put
        // back once it is gone. Callers wait for the writing to end before this, or a half-written
        // copy could be set aside. The root is removed before the rename because a folder cannot
        // be renamed onto one that has files in it.
        const std::string root = recoveryRoot().toStdString();
        const std::string aside = path(QStringLiteral("aside")).toStdString();
        std::filesystem::copy(root, aside, std::filesystem::copy_options::recursive);
        finish();
        app.reset();
        std::filesystem::remove_all(root);
        std::filesystem::rename(aside, root);
    }
    // The offer appears while events are handled after the start, hence the settle. Null means
    // that no dialog was found, which some tests expect.
    CRecoveryDialog* offered() {
        settle();
        return app->mainFrame()->findChild<CRecoveryDialog*>(QStringLiteral("recoveryDialog"));
    }
    CPlenxDoc* documentTitled(const QString& title) {
        for (CPlenxDoc* d : app->mainFrame()->documents())
            if (d->title() == title) return d;
        return nullptr;
    }
};
}  // namespace

TEST_F(RecoveryTest, TheIntervalIsAGeneralSetting) {
    start();
    CSettingsDialog dialog(settings(), store);
    auto* minutes = qobject_cast<QLineEdit*>(dialog.control(1090));
    ASSERT_NE(minutes, nullptr);
    EXPECT_EQ(minutes->text(), "10");
    struct Case {
        const char* typed;
        int kept;
        const char* message;
    } cases[] = {
        {"0", 0, nullptr},  // no copies
        {"121", 0, "0 から 120 までの整数を入力してください。"},
        {"x", 0, "整数を入力してください。"},
        {"5", 5, nullptr},
    };
    // The cases share one dialog and build on each other: "121" and "x" are refused, so the 0
    // accepted first is still in force, until "5" replaces it.
    for (const Case& c : cases) {
        ui.messages.clear();
        minutes->setText(u8(c.typed));
        dialog.accept();
        EXPECT_EQ(settings().recoveryMinutes, c.kept) << c.typed;
        if (c.message) {
            ASSERT_EQ(ui.messages.size(), 1u) << c.typed;
            EXPECT_EQ(ui.messages[0], c.message);
        }
    }
}

TEST_F(RecoveryTest, AModifiedBookHasACopyUntilItIsSaved) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    ASSERT_NE(doc, nullptr);
    frame.recovery().copyModified();
    // Files may still be on their way after copyModified returns, so each check of the folder or
    // of hasCopy comes after this wait.
    frame.recovery().waitForWriting();
    EXPECT_TRUE(copies().isEmpty()) << "a book without changes needs no copy";
    put(*doc, {1, 1, 1}, "work");
    frame.recovery().copyModified();
    frame.recovery().waitForWriting();
    EXPECT_TRUE(frame.recovery().hasCopy(*doc));
    EXPECT_EQ(copies().size(), 1);
    // The book has no name yet, so saving asks for one and the scripted dialog hands out this
    // path.
    dialogs.saveNames = {path("work.vlb")};
    ASSERT_TRUE(frame.saveDocument(*doc));
    EXPECT_FALSE(frame.recovery().hasCopy(*doc));
    EXPECT_TRUE(copies().isEmpty()) << "the saved file holds the work";
    EXPECT_EQ(readFile(path("work.vlb")).find("Sik\twork") != std::string::npos, true);

    // A burst of edits in the window makes a copy without waiting for the interval.
    view = frame.activeView();
    view->setFocus();
    // Each round types a digit and moves down, which enters it in a cell of its own: kBurst
    // entries in all. copyModified is not called here, so the copy found below is the keeper's own
    // doing.
    for (int i = 0; i < CRecoveryKeeper::kBurst; ++i) {
        QTest::keyClicks(view, "1");
        QTest::keyClick(view, Qt::Key_Down);
    }
    frame.recovery().waitForWriting();
    EXPECT_TRUE(frame.recovery().hasCopy(*doc));
    // A normal end takes every copy with it.
    finish();
    // The book still has unsaved digits at this end. No save answer is queued, so a save prompt
    // gets Discard and the run can close.
    app.reset();
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(RecoveryTest, TheNextStartOffersTheBooksOfACrashedRun) {
    writeFile(path("prices.vlb"), "");
    {
        CMainFrame& frame = start();
        EXPECT_EQ(offered(), nullptr) << "nothing to offer after a normal end";
        CPlenxDoc* untitled = frame.activeDocument();
        put(*untitled, {1, 1, 1}, "never saved");
        dialogs.saveNames = {path("prices.vlb")};
        ASSERT_TRUE(frame.saveDocument(*untitled));
        // This edit comes after the save, so the copy holds a formula in B2 that prices.vlb lacks.
        // The checks after the restore can thus tell the copy from the file.
        put(*untitled, {2, 2, 1}, "=1+2");
        frame.recovery().copyModified();
        frame.recovery().waitForWriting();
        crash();
    }
    // The file's bytes as the crashed run left them, compared again after the restore.
    const std::string saved = readFile(path("prices.vlb"));

    // Later: the copy stays for the start after.
    start();
    // The offer is put off in a run of its own, ended normally, to show that such an end does not
    // remove the copies of another run.
    ASSERT_NE(offered(), nullptr);
    QTest::mouseClick(offered()->findChild<QPushButton*>(QStringLiteral("later")), Qt::LeftButton);
    finish();
    app.reset();

    start();
    CRecoveryDialog* dialog = offered();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("copies"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(u8("prices.vlb")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("restore")), Qt::LeftButton);
    settle();
    CPlenxDoc* restored = documentTitled(QStringLiteral("prices.vlb"));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isModified());
    EXPECT_EQ(restored->pathName(), path("prices.vlb"));
    EXPECT_EQ(inputAt(*restored, {2, 2, 1}), "=1+2");
    // The formula must be live again and not just kept as text: =1+2 shows 3. The inputAt call
    // above has already waited for the calculation.
    EXPECT_EQ(shownText(restored->book(), *restored->book().findCell({2, 2, 1})), "3");
    EXPECT_EQ(readFile(path("prices.vlb")), saved) << "a copy never replaces the user's file by itself";
    finish();
    app.reset();
    // The restored book was closed unsaved, yet its copy must not come up a second time.
    start();
    EXPECT_EQ(offered(), nullptr) << "a restored copy is not offered again";
}

// A copy is restored under its file's name only while that file is as the copy found it: a file
// written since holds changes of its own, which the first 上書き保存 would throw away.
TEST_F(RecoveryTest, ACopyWhoseFileChangedSinceIsRestoredAsANewBook) {
    struct Case {
        const char* how;
        bool changedSince;  // else deleted
    };
    const Case cases[] = {{"written after the copy", true}, {"deleted after the copy", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Both cases share the test's folder. Clearing it keeps copies of the first case from
        // being offered in the second.
        std::filesystem::remove_all(recoveryRoot().toStdString());
        writeFile(path("prices.vlb"), "");
        {
            CMainFrame& frame = start();
            CPlenxDoc* doc = frame.activeDocument();
            put(*doc, {1, 1, 1}, "saved");
            dialogs.saveNames = {path("prices.vlb")};
            ASSERT_TRUE(frame.saveDocument(*doc));
            put(*doc, {1, 2, 1}, "in the copy");
            frame.recovery().copyModified();
            frame.recovery().waitForWriting();
            crash();
        }
        const std::filesystem::path file = path("prices.vlb").toStdString();
        std::string written;
        if (c.changedSince) {
            // As another program saving the book a few minutes after the copy.
            written = readFile(path("prices.vlb"));
            // Only the time moves, by five minutes; the bytes stay the same. The change is
            // therefore recognized without any difference in content, and the later comparison
            // with written shows that the restore left the file alone.
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::minutes(5));
        } else {
            std::filesystem::remove(file);
        }
        ui.messages.clear();

        start();
        ASSERT_NE(offered(), nullptr);
        QTest::mouseClick(offered()->findChild<QPushButton*>(QStringLiteral("restore")), Qt::LeftButton);
        settle();
        CPlenxDoc* restored = nullptr;
        // The title depends on the case, so the book is looked up by A2, which was entered after
        // the save and is in the copy alone.
        for (CPlenxDoc* d : app->mainFrame()->documents())
            if (inputAt(*d, {1, 2, 1}) == "in the copy") restored = d;
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->isModified());
        if (c.changedSince) {
            EXPECT_TRUE(restored->pathName().isEmpty()) << "上書き保存 asks for a name";
            EXPECT_NE(restored->title(), QStringLiteral("prices.vlb"));
            ASSERT_FALSE(ui.messages.empty());
            EXPECT_NE(ui.messages.back().find("新しいブックとして復元しました"), std::string::npos);
            EXPECT_NE(ui.messages.back().find(file.string()), std::string::npos);
            EXPECT_EQ(readFile(path("prices.vlb")), written);
        } else {
            EXPECT_EQ(restored->pathName(), path("prices.vlb")) << "saving puts the file back";
            EXPECT_EQ(restored->title(), QStringLiteral("prices.vlb"));
            // With the file deleted there are no newer changes to protect, so the book keeps its
            // name and no message may speak of a new book.
            for (const std::string& m : ui.messages) EXPECT_EQ(m.find("新しいブック"), std::string::npos) << m;
        }
        finish();
        app.reset();
    }
}

// A CSV file's book restored after a crash is saved back as that CSV, in its encoding and with its
// mark, not as TAB text in Shift-JIS.
TEST_F(RecoveryTest, ARestoredCsvBookIsSavedAsCsv) {
    // A UTF-8 mark, then one line whose first field needs its quotes because of the comma inside.
    // All of this has to survive the restore and the save.
    writeFile(path("data.csv"), "\xEF\xBB\xBF\"a,b\",1\r\n");
    {
        CMainFrame& frame = start();
        dialogs.chooseKind(TextFileKind::kCsv);
        dialogs.chooseEncoding(TextEncoding::kAuto);
        dialogs.openNames = {path("data.csv")};
        CommandRegistry::action(57601)->trigger();
        settle();
        CPlenxDoc* doc = frame.activeDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->pathName(), path("data.csv"));
        // B2 lies below the only line of the file, so saving must add a second line with an empty
        // first field.
        put(*doc, {2, 2, 1}, "日本");
        frame.recovery().copyModified();
        frame.recovery().waitForWriting();
        crash();
    }
    start();
    ASSERT_NE(offered(), nullptr);
    QTest::mouseClick(offered()->findChild<QPushButton*>(QStringLiteral("restore")), Qt::LeftButton);
    settle();
    CPlenxDoc* restored = documentTitled(QStringLiteral("data.csv"));
    ASSERT_NE(restored, nullptr);
    // Cleared so that the list holds just what this save asks. With no answer queued the question
    // gets a yes, and the book stays CSV.
    ui.questions.clear();
    ASSERT_TRUE(app->mainFrame()->saveDocument(*restored));
    EXPECT_EQ(ui.questions, std::vector<std::string>{sjisToUtf8(file_texts::saveAsCsv())});
    // The mark and the quoted first line are unchanged, then comes the comma after the empty A2
    // and 日本 in UTF-8, three bytes for each character.
    EXPECT_EQ(readFile(path("data.csv")), "\xEF\xBB\xBF\"a,b\",1\r\n,\xE6\x97\xA5\xE6\x9C\xAC\r\n");
}

TEST_F(RecoveryTest, DiscardedCopiesGo) {
    {
        CMainFrame& frame = start();
        put(*frame.activeDocument(), {1, 1, 1}, "lost on purpose");
        frame.recovery().copyModified();
        frame.recovery().waitForWriting();
        crash();
    }
    start();
    ASSERT_NE(offered(), nullptr);
    QTest::mouseClick(offered()->findChild<QPushButton*>(QStringLiteral("discard")), Qt::LeftButton);
    settle();
    // The one document is the book the start opened by itself; nothing was restored next to it.
    EXPECT_EQ(app->mainFrame()->documents().size(), 1u);
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(RecoveryTest, Picture) {
    const QString folder = qEnvironmentVariable("VELMOR_SCREENSHOTS");
    // Pictures are made only on request: without the variable the test counts as skipped, not as
    // passed.
    if (folder.isEmpty()) GTEST_SKIP() << "VELMOR_SCREENSHOTS names no folder";
    CMainFrame& frame = start();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // Two made-up entries, five and fifteen minutes old: a book with a file, and one never saved,
    // which has a title but no path.
    CRecoveryDialog dialog(frame,
                           {{"", "/home/user/帳簿.vlb", "帳簿.vlb", now - 300, {}}, {"", "", "Book2", now - 900, {}}});
    dialog.resize(520, 220);
    dialog.show();
    settle();
    dialog.grab().save(folder + QStringLiteral("/recovery-dialog.png"));
    // The general settings, with the interval of the copies.
    CSettingsDialog settingsDialog(settings(), store);
    settingsDialog.show();
    settle();
    settingsDialog.grab().save(folder + QStringLiteral("/dialog-settings.png"));
}
