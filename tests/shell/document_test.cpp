// The document layer: open, save, save as, close with the modified prompt, the same-title
// refusal, the text-save confirmation, the caption and dropped files.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "editing/cell_entry.h"
#include "editing/cell_format.h"
#include "files/document.h"
#include "formula/recalc.h"
#include "grid/grid_fonts.h"
#include "shell/child_frame.h"
#include "shell/plenx_doc.h"
#include "shell/progress_dialog.h"
#include "shell_support.h"

using namespace shelltest;

// Tests work on books saved beforehand through the document layer, so that no window or remembered
// state of the shell is involved in making them.
class DocumentTest : public ShellTest {
protected:
    // Creates the folder, saves an empty book there and returns its full path. A failed save is
    // recorded with EXPECT, since ASSERT can't be used in a function that returns a value.
    QString savedBook(const QString& folderName, const QString& name) {
        QDir(folder.path()).mkpath(folderName);
        BookDocument doc;
        doc.newDocument();
        QString p = QDir(path(folderName)).filePath(name);
        EXPECT_TRUE(doc.save(p.toStdString()));
        return p;
    }
};

TEST_F(DocumentTest, SaveAsNamesTheBook) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    doc->setModifiedFlag(true);
    // Read now because the save replaces the title with the file's name.
    QString untitled = doc->title();
    dialogs.saveNames = {path("first")};
    CommandRegistry::action(57603)->trigger();  // never saved: save asks for a name
    ASSERT_EQ(dialogs.suggestions.size(), 1u);
    EXPECT_EQ(dialogs.suggestions[0], untitled + ".vlb");
    // A name typed without an extension becomes a native book.
    EXPECT_EQ(doc->pathName(), path("first.vlb"));
    EXPECT_EQ(doc->title(), u8("first.vlb"));
    EXPECT_FALSE(doc->isModified());
    // A search from the back limited to position 0 is a starts-with test: it gives 0 only if the
    // file begins with this text.
    EXPECT_EQ(readFile(path("first.vlb")).rfind("- VELMOR SaveVersion", 0), 0u);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(frame.recentFiles().value(0), path("first.vlb"));
}

TEST_F(DocumentTest, SavingAsTextAsksFirst) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    ui.answers = {false};
    dialogs.saveNames = {path("out.txt")};
    CommandRegistry::action(57604)->trigger();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "タブ区切りのテキストで保存します");
    EXPECT_FALSE(QFile::exists(path("out.txt")));
    // Refusing the question must leave the book untitled; otherwise the next Ctrl+S would write to
    // a file that was never made.
    EXPECT_TRUE(doc->pathName().isEmpty());
    ui.answers = {true};
    dialogs.saveNames = {path("out.txt")};
    CommandRegistry::action(57604)->trigger();
    EXPECT_TRUE(QFile::exists(path("out.txt")));
    EXPECT_EQ(doc->pathName(), path("out.txt"));
}

// Two books with the same file name in different folders count as the same title, and neither may
// be saved while both are open.
TEST_F(DocumentTest, SameTitleRefusesToSave) {
    QString one = savedBook("one", "same.vlb"), two = savedBook("two", "same.vlb");
    std::string before = readFile(one);
    CMainFrame& frame = start();
    CPlenxDoc* first = frame.openDocument(one);
    CPlenxDoc* second = frame.openDocument(two);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    first->setModifiedFlag(true);
    EXPECT_FALSE(frame.saveDocument(*first));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "保存出来ませんでした\n\n同じ名前のｼ-ﾄが開いています\n　　　どちらかを別名で保存して下さい");
    // The refusal has to come before the file is touched, so its bytes are compared with those
    // read at the start.
    EXPECT_EQ(readFile(one), before);
    EXPECT_TRUE(first->isModified());
    EXPECT_EQ(first->pathName(), one);
    // Save As under another name is refused too while the twin is open.
    dialogs.saveNames = {path("other.vlb")};
    // Even a free name doesn't help, because the book's present title is the one that clashes.
    EXPECT_FALSE(frame.saveDocumentAs(*first));
    EXPECT_FALSE(QFile::exists(path("other.vlb")));
    // Once the twin is closed the book saves.
    ASSERT_TRUE(frame.closeDocument(*second));
    EXPECT_TRUE(frame.saveDocument(*first));
    EXPECT_FALSE(first->isModified());
}

// Save As under the name of another open book would replace that book's file and leave two books
// that neither save: refused before anything is written, whatever folder the name is in.
TEST_F(DocumentTest, SaveAsUnderTheNameOfAnotherOpenBookIsRefused) {
    const QString open = savedBook("one", "open.vlb");
    // Kept so that each case can show that the open book's file was not replaced.
    const std::string openBytes = readFile(open);
    struct Case {
        const char* what;
        QString target;
        bool saved;
    };
    // The refused cases come first and the saved ones last. The comparison is by file name
    // including the added extension, ignores the folder and respects case, so OPEN.vlb is allowed
    // beside open.vlb.
    const Case cases[] = {
        {"the other book's file", open, false},
        {"its name in another folder", path("open.vlb"), false},
        {"its name without the extension", path("open"), false},
        {"the untitled book's name", QString(), false},  // filled in below
        {"a name of its own", path("mine.vlb"), true},
        {"the name differs in case", path("OPEN.vlb"), true},
    };
    CMainFrame& frame = start();
    CPlenxDoc* untitled = frame.activeDocument();
    ASSERT_NE(untitled, nullptr);
    // The untitled book has no file, yet its title with the extension is taken too. The title is
    // known only once the shell runs, hence the empty target in the table.
    const QString untitledFile = path(untitled->title() + ".vlb");
    CPlenxDoc* other = frame.openDocument(open);
    ASSERT_TRUE(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh book per case, so that the path is empty and a refused case can be seen to leave
        // it so.
        CommandRegistry::action(57600)->trigger();  // a new book, the one saved
        CPlenxDoc* doc = frame.activeDocument();
        // Makes sure the book about to be saved is neither of the two whose names are taken.
        ASSERT_TRUE(doc && doc != untitled && doc != other);
        doc->setModifiedFlag(true);
        ui.messages.clear();
        dialogs.saveNames = {c.target.isEmpty() ? untitledFile : c.target};
        EXPECT_EQ(frame.saveDocumentAs(*doc), c.saved);
        EXPECT_EQ(readFile(open), openBytes);
        EXPECT_FALSE(other->isModified());
        EXPECT_FALSE(untitled->isModified());
        if (c.saved) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_FALSE(doc->isModified());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0],
                      "保存出来ませんでした\n\n同じ名前のｼ-ﾄが開いています\n　　　どちらかを別名で保存して下さい");
            // After a refusal the book must still count as unsaved and have no path, as if Save As
            // had not been tried.
            EXPECT_TRUE(doc->isModified());
            EXPECT_TRUE(doc->pathName().isEmpty());
            EXPECT_FALSE(QFile::exists(path("open.vlb")));
            EXPECT_FALSE(QFile::exists(untitledFile));
        }
    }
    // The refused books are still modified; clearing the flags keeps the end of the test from
    // asking about them.
    for (CPlenxDoc* d : frame.documents()) d->setModifiedFlag(false);
}

// The refused save marks the other book of the title modified, which the engine tells nobody:
// both captions show the mark at once, also where the save came from closing a window.
TEST_F(DocumentTest, ARefusedSaveMarksTheTwinsCaptionAtOnce) {
    QString one = savedBook("one", "same.vlb"), two = savedBook("two", "same.vlb");
    CMainFrame& frame = start();
    CPlenxDoc* first = frame.openDocument(one);
    CPlenxDoc* second = frame.openDocument(two);
    ASSERT_TRUE(first && second);
    settle();
    first->setModifiedFlag(true);
    // The twin starts clean, so a mark found on it later can come only from the refused save.
    ASSERT_FALSE(second->isModified());
    // Finds the MDI window around the book's first child frame; null if the book has no frame
    // left.
    auto windowOf = [&frame](CPlenxDoc* doc) {
        const std::vector<CChildFrame*> frames = frame.framesOf(*doc);
        return frames.empty() ? nullptr : qobject_cast<QMdiSubWindow*>(frames.front()->parentWidget());
    };
    ASSERT_NE(windowOf(first), nullptr);
    dialogs.saveAnswers = {ShellDialogs::Save};
    // Closing asks whether to save, the scripted answer is Save, and the save is refused over the
    // shared title. The close must then be called off.
    windowOf(first)->close();
    ASSERT_EQ(ui.messages.size(), 1u);
    for (CPlenxDoc* doc : {first, second}) {
        SCOPED_TRACE(doc == first ? "the book closed" : "its twin");
        EXPECT_TRUE(doc->isModified());
        ASSERT_NE(windowOf(doc), nullptr);  // a book that could not be saved keeps its window
        EXPECT_TRUE(windowOf(doc)->isWindowModified());
    }
}

TEST_F(DocumentTest, OpeningTheSameFileTwiceShowsTheOpenBook) {
    QString one = savedBook("one", "book.vlb");
    CMainFrame& frame = start();
    CPlenxDoc* a = frame.openDocument(one);
    CPlenxDoc* b = frame.openDocument(one);
    EXPECT_EQ(a, b);
    // The second opening must not add a window either, which the equal pointers alone would not
    // show.
    EXPECT_EQ(frame.framesOf(*a).size(), 1u);
}

TEST_F(DocumentTest, ForeignFileAsksForTheSeparator) {
    QString csv = path("data.csv");
    writeFile(csv, "1,2\n3,4\n");
    CMainFrame& frame = start();
    ui.answers = {false};  // No: comma
    CPlenxDoc* doc = frame.openDocument(csv);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "デ－タをタブ区切りで読みこみます\n「いいえ」を選んだ場合は , で区切ります");
    // Column 2, row 2 of page 1. Split at the comma, the second line gives 3 and 4; split at tabs
    // it would have stayed one field in column 1.
    EXPECT_EQ(doc->book().findCell(CellAddress{2, 2, 1})->input, "4");
}

TEST_F(DocumentTest, CaptionShowsTheModifiedFlag) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    QMdiSubWindow* sub = frame.mdiArea()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    // Qt replaces the [*] with the modified mark while the window is flagged modified, so the raw
    // title stays the same.
    EXPECT_EQ(sub->windowTitle(), doc->title() + "[*]");
    EXPECT_FALSE(sub->isWindowModified());
    // Sets the flag on the document beneath, which does not update the captions by itself;
    // refreshState carries it to the child window and the main window.
    doc->document().setModified(true);  // as the engine does it
    frame.refreshState();
    EXPECT_TRUE(sub->isWindowModified());
    EXPECT_TRUE(frame.isWindowModified());
    EXPECT_TRUE(frame.windowTitle().startsWith("VELMOR - " + doc->title()));
}

TEST_F(DocumentTest, ClosingTheLastWindowOfAModifiedBookAsks) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    doc->setModifiedFlag(true);
    // Two windows on one modified book: only the closing of the last one could lose its changes.
    frame.newWindow(*doc);
    settle();
    ASSERT_EQ(frame.framesOf(*doc).size(), 2u);
    // The first of two windows closes without a question.
    frame.mdiArea()->subWindowList().value(0)->close();
    settle();
    EXPECT_TRUE(dialogs.asked.empty());
    ASSERT_EQ(frame.framesOf(*doc).size(), 1u);
    // Cancel must keep both the window and the book, so the same close can be tried again below
    // with Discard.
    dialogs.saveAnswers = {ShellDialogs::Cancel};
    frame.mdiArea()->subWindowList().value(0)->close();
    settle();
    EXPECT_EQ(dialogs.asked.size(), 1u);
    ASSERT_EQ(frame.documents().size(), 1u);
    dialogs.saveAnswers = {ShellDialogs::Discard};
    frame.mdiArea()->subWindowList().value(0)->close();
    settle();
    settle();
    EXPECT_TRUE(frame.documents().empty());
    // 128 is the menu shown with no book open; with a book it is 129.
    EXPECT_EQ(frame.menuId(), 128);
}

TEST_F(DocumentTest, DroppedFilesOpen) {
    QString one = savedBook("one", "dropped.vlb");
    CMainFrame& frame = start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(one)});
    // The drag is sent as a pair of events, as a desktop would. Both point to the same data
    // without owning it, so it has to outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &drop);
    settle();
    ASSERT_NE(frame.activeDocument(), nullptr);
    EXPECT_EQ(frame.activeDocument()->pathName(), one);
}

TEST_F(DocumentTest, RecentListKeepsTen) {
    CMainFrame& frame = start();
    // Twelve names into a list of ten: f11 ends up in front, and f0 and f1 fall off the end. The
    // files need not exist.
    for (int i = 0; i < 12; ++i) frame.addRecentFile(path(QStringLiteral("f%1.vlb").arg(i)));
    ASSERT_EQ(frame.recentFiles().size(), 10);
    EXPECT_EQ(frame.recentFiles().front(), path("f11.vlb"));
    // Already in the list, so it moves to the front instead of being added twice; the length stays
    // ten.
    frame.addRecentFile(path("f5.vlb"));
    EXPECT_EQ(frame.recentFiles().front(), path("f5.vlb"));
    EXPECT_EQ(frame.recentFiles().size(), 10);
    EXPECT_EQ(frame.recentFiles().count(path("f5.vlb")), 1);
}

TEST_F(DocumentTest, RecentEntryThatFailsIsDropped) {
    CMainFrame& frame = start();
    // No such file exists, so opening it from the menu is bound to fail.
    frame.addRecentFile(path("gone.vlb"));
    // The added entry reaches the menu action only through this refresh; before it, the action's
    // state may be out of date.
    frame.refreshState();
    ASSERT_TRUE(CommandRegistry::action(57616)->isEnabled());
    CommandRegistry::action(57616)->trigger();
    EXPECT_TRUE(frame.recentFiles().isEmpty());
    EXPECT_FALSE(CommandRegistry::action(57616)->isEnabled());
}

TEST(ProgressWindowTest, ShowsRangeAndValue) {
    QWidget parent;
    parent.resize(600, 400);
    CProgressDialog progress(&parent);
    // The parent is never shown in this test, so the question is whether the window would be
    // visible with it.
    EXPECT_FALSE(progress.isVisibleTo(&parent));
    // Giving the range is what makes the window appear; no separate show is needed.
    progress.setRange(0, 5000);
    EXPECT_TRUE(progress.isVisibleTo(&parent));
    progress.setValue(1000);
    EXPECT_EQ(progress.bar().minimum(), 0);
    EXPECT_EQ(progress.bar().maximum(), 5000);
    EXPECT_EQ(progress.bar().value(), 1000);
    progress.finish();
    EXPECT_FALSE(progress.isVisibleTo(&parent));
}

// While a read can be cancelled the progress window holds the other windows' input back; a box
// the read shows meanwhile (the list of what a file held that the book cannot) still takes its own,
// by key and by click, and Escape there closes the box without cancelling the read.
TEST(ProgressWindowTest, ABoxShownDuringACancellableReadTakesItsInput) {
    QWidget parent;
    parent.resize(600, 400);
    // Shown for real, because the test sends keys and clicks, and the hold on input needs a window
    // to act on.
    parent.show();
    CProgressDialog progress(&parent, CProgressDialog::kCancellable);
    progress.setRange(0, 10);
    // The call is more than a query: the first one starts the hold, so it has to come before the
    // boxes.
    ASSERT_FALSE(progress.cancelRequested());  // from here it holds the input back
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "key" : "click");
        QMessageBox box(QMessageBox::Information, QStringLiteral("VELMOR"), QStringLiteral("lost"), QMessageBox::Ok,
                        &parent);
        box.setWindowModality(Qt::ApplicationModal);
        // Shown without exec so the test goes on and can send the input itself. The modality is
        // set by hand to make it the active modal widget all the same.
        box.show();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeModalWidget(), &box);
        if (byKey)
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(box.isVisible());
    }
    // Escape was pressed in the first round, but it belonged to the box and must not count as a
    // wish to cancel.
    EXPECT_FALSE(progress.cancelRequested());
    // Without a box, the parent's input is still held back and Escape cancels.
    QTest::keyClick(&parent, Qt::Key_Escape);
    EXPECT_TRUE(progress.cancelRequested());
    progress.finish();
}

TEST_F(DocumentTest, ABookCutShortOpensWithAWarningAndTheFirstSaveAsksBeforeReplacingIt) {
    QString damaged = savedBook("cut", "damaged.vlb");
    {
        // Replaces the empty book with thirty rows, so that half of the file still holds some
        // cells.
        BookDocument doc;
        doc.newDocument();
        for (int row = 1; row <= 30; ++row) doc.book.getCell(1, row, 1, true)->input = "row" + std::to_string(row);
        ASSERT_TRUE(doc.save(damaged.toStdString()));
    }
    const std::string whole = readFile(damaged);
    // Cutting at half the size loses the closing END line but keeps the start, including A1, which
    // is looked up after opening.
    const std::string cut = whole.substr(0, whole.size() / 2);
    CMainFrame& frame = start();
    struct Case {
        const char* what;
        bool replace;
    } cases[] = {{"cancelled", false}, {"confirmed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since the confirmed one replaces it.
        writeFile(damaged, cut);
        ui.messages.clear();
        ui.questions.clear();
        CPlenxDoc* doc = frame.openDocument(damaged);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], "ファイル「" + damaged.toStdString() +
                                      "」は終わりの行（END）の前で切れています\n切れる前までを読み込みました");
        EXPECT_EQ(doc->pathName(), damaged);
        EXPECT_NE(doc->book().findCell(CellAddress{1, 1, 1}), nullptr);
        // The same answer serves the question that the first Ctrl+S will raise.
        ui.answers = {c.replace};
        CommandRegistry::action(57603)->trigger();  // Ctrl+S
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0],
                  "このブックはファイルの途中までしか読み込んでいません\n元のファイルを今の内容で置き換えますか");
        // The file still equals the cut bytes exactly when the replacement was declined.
        EXPECT_EQ(readFile(damaged) == cut, !c.replace);
        // Only the first save asks.
        ui.questions.clear();
        CommandRegistry::action(57603)->trigger();
        // Once confirmed, the file is whole again and saving is silent. After a refusal nothing
        // was replaced, so the next save has to ask again.
        EXPECT_EQ(ui.questions.size(), c.replace ? 0u : 1u);
        // Lets the book close without the save prompt, so the next case can open the same path
        // afresh.
        doc->setModifiedFlag(false);
        ASSERT_TRUE(frame.closeDocument(*doc));
    }
}

TEST_F(DocumentTest, CtrlSAsksBeforeReplacingAFileChangedSinceItWasOpened) {
    const QString file = savedBook("changed", "shared.vlb");
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.openDocument(file);
    ASSERT_NE(doc, nullptr);
    // Another program (another VELMOR, velmor-cli) writes the file meanwhile.
    const std::string theirs = readFile(file) + "\n";
    writeFile(file, theirs);
    doc->setModifiedFlag(true);
    ui.questions.clear();
    ui.answers = {false};
    CommandRegistry::action(57603)->trigger();  // Ctrl+S
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(
        ui.questions[0],
        "このブックのファイルは読み込んだ後で他のプログラムに変更されています\n元のファイルを今の内容で置き換えますか");
    EXPECT_EQ(readFile(file), theirs);
    // Declining must keep the changes marked as unsaved, or closing the book would drop them
    // without a word.
    EXPECT_TRUE(doc->document().isModified());
    ui.questions.clear();
    ui.answers = {true};
    CommandRegistry::action(57603)->trigger();
    EXPECT_EQ(ui.questions.size(), 1u);
    // After the confirmed save the other program's version is gone and the book's own content
    // stands in the file.
    EXPECT_NE(readFile(file), theirs);
    EXPECT_FALSE(doc->document().isModified());
    doc->setModifiedFlag(false);
    ASSERT_TRUE(frame.closeDocument(*doc));
}

TEST_F(DocumentTest, AFileThatCannotBeABookOpensNothingAndStaysAsItWas) {
    std::string noise;
    // A xorshift generator with a fixed start gives the same noise in each run, so a failure can
    // be repeated. The start must not be zero, since zero would stay zero.
    uint32_t x = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise += static_cast<char>(x & 0xFF);
    }
    struct Case {
        const char* name;
        // The bracketed words are markers, not contents. The loop below makes a folder, a pipe or
        // a link for them, or nothing for the missing file.
        std::string bytes;  // written as a file unless the case is a folder or a missing file
        const char* message;
    };
    const Case cases[] = {
        {"random.vlb", noise, "VELMORのデ－タファイルではありません"},
        {"empty.vlb", "", "VELMORのデ－タファイルではありません"},
        {"letter.vlb", "Dear reader,\nthis is no book.\n", "VELMORのデ－タファイルではありません"},
        {"a folder.vlb", "<folder>",
         "ファイルを開けませんでした\n通常のファイルではありません（フォルダ、デバイス、名前付きパイプなど）"},
        {"missing.vlb", "<missing>", "ファイルを開けませんでした"},
        // Read for ever before: the window hung with no way out.
        {"pipe.vlb", "<pipe>",
         "ファイルを開けませんでした\n通常のファイルではありません（フォルダ、デバイス、名前付きパイプなど）"},
        {"zeros.vlb", "<zero>",
         "ファイルを開けませんでした\n通常のファイルではありません（フォルダ、デバイス、名前付きパイプなど）"},
    };
    CMainFrame& frame = start();
    // The first round runs beside the untitled book from the start, the second with no book open,
    // as the shell shows different menus in the two states.
    for (bool bookOpen : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bookOpen ? " beside a book" : " alone"));
            // Has work to do only in the first case of the second round: refused files add no
            // book, so the list stays empty after that.
            if (!bookOpen && !frame.documents().empty()) frame.closeDocument(*frame.activeDocument());
            settle();
            const QString file = path(QString::fromUtf8(c.name));
            if (c.bytes == "<folder>") {
                QDir().mkpath(file);
            } else if (c.bytes == "<pipe>") {
                // The pipe is left over from the first round, and making it again would fail.
                if (!QFileInfo::exists(file)) { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }
            } else if (c.bytes == "<zero>") {
                // A link to a device that never ends: a read up to the end of the file would not
                // return.
                if (!QFileInfo::exists(file)) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file)); }
            } else if (c.bytes != "<missing>") {
                writeFile(file, c.bytes);
            }
            const size_t books = frame.documents().size();
            ui.messages.clear();
            dialogs.openNames = {file};
            // Sent as a key to the main window, so the shortcut is tested along with the command.
            QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
            settle();
            EXPECT_EQ(frame.documents().size(), books);
            for (CPlenxDoc* d : frame.documents()) EXPECT_NE(d->pathName(), file);
            // Comparing the whole list demands this message and no second one.
            EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(frame.menuId(), bookOpen ? 129 : 128);
            EXPECT_FALSE(frame.recentFiles().contains(file));
            // Saving afterwards never touches the file.
            dialogs.saveNames.clear();
            QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
            settle();
            // Special files are skipped, since reading the pipe or the endless device could block.
            // The empty file is compared as well: index 0 of an empty string gives a null
            // character, not a bracket.
            if (c.bytes[0] != '<') { EXPECT_EQ(readFile(file), c.bytes); }
            // Holds both ways: the missing file must not have been created by the attempt or by
            // the save.
            EXPECT_EQ(QFileInfo::exists(file), c.bytes != "<missing>");
        }
    }
}

TEST_F(DocumentTest, ARefusedBookOnTheCommandLineLeavesANewBook) {
    const QString file = path("refused.vlb");
    writeFile(file, "not a book");
    // The path goes in as a command-line argument. A refusal there must not leave the window
    // without a book, so the usual untitled one takes its place.
    CMainFrame& frame = start({file});
    ASSERT_EQ(frame.documents().size(), 1u);
    EXPECT_TRUE(frame.activeDocument()->pathName().isEmpty());
    EXPECT_EQ(readFile(file), "not a book");
}

// The file chooser starts where a book was last saved, never where a save failed.
TEST_F(DocumentTest, AFolderIsRememberedOnlyAfterASaveThereSucceeded) {
    CMainFrame& frame = start();
    for (const char* name : {"good", "bad"}) QDir(folder.path()).mkpath(name);
    // A folder where a book cannot be written even by the superuser: its name is taken by a folder.
    QDir(path("bad")).mkpath("book.vlb");
    // Reads the setting itself, not the shell's idea of it. The store holds Shift-JIS, so the path
    // is converted before its links are resolved.
    auto remembered = [this] {
        return QDir(QString::fromStdString(sjisToUtf8(store.getString("Recent Folder", "Folder", "")))).canonicalPath();
    };
    struct Step {
        const char* what;
        int command;  // save as
        QString chosen;
        QString rememberedAfter;  // canonical
    };
    // The canonical path of a folder that doesn't exist is empty, so both folders are made before
    // this table. The order matters: the failed save must leave good in place.
    const Step steps[] = {
        {"saved as into good", 57604, path("good/book.vlb"), QDir(path("good")).canonicalPath()},
        {"a failed save into bad", 57604, path("bad/book.vlb"), QDir(path("good")).canonicalPath()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ui.messages.clear();
        dialogs.saveNames = {s.chosen};
        // In the second step the target is a folder, so the write fails and the setting must not
        // move to bad.
        CommandRegistry::action(s.command)->trigger();
        settle();
        EXPECT_EQ(remembered(), s.rememberedAfter);
    }
    // A new book, which has no folder of its own, starts the chooser in the good folder.
    frame.newDocument();
    settle();
    EXPECT_EQ(QDir(frame.fileDialogFolder()).canonicalPath(), QDir(path("good")).canonicalPath());
}

// The window shows a book as the document's open finished it: formulas computed, the separator
// asked once before the read, and a text file saved back in the encoding it was read in.
TEST_F(DocumentTest, AnOpenedBookIsShownAsItsOpenFinishedIt) {
    {
        // The inputs are set directly and nothing is calculated here, so the 42 expected later has
        // to come from the opening.
        BookDocument written;
        written.newDocument();
        written.book.getCell(1, 1, 1, true)->input = std::string("21");
        written.book.getCell(2, 1, 1, true)->input = std::string("=A1*2");
        ASSERT_TRUE(written.save(path("formula.vlb").toStdString()));
    }
    const auto writeText = [&](const QString& name, const std::string& bytes) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << bytes;
    };
    // The same character and a 2, in Shift-JIS, in UTF-8, and in UTF-8 with the mark, so only the
    // encoding differs between the three files.
    writeText("sjis.txt", "\x93\xFA,2");
    writeText("utf8.txt", "\xE6\x97\xA5,2");
    writeText("mark.txt", "\xEF\xBB\xBF\xE6\x97\xA5,2");
    CMainFrame& frame = start();
    CPlenxDoc* book = frame.openDocument(path("formula.vlb"));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(ui.questions.empty());
    // The calculation may still be running when openDocument returns; reading the value earlier
    // could find it not yet set.
    waitUntilIdle(book->book());
    EXPECT_EQ(book->book().findCell(CellAddress{2, 1, 1})->value, 42);

    struct Case {
        const char* name;
        TextEncoding written;
    } cases[] = {{"sjis.txt", TextEncoding::kShiftJis},
                 {"utf8.txt", TextEncoding::kUtf8},
                 {"mark.txt", TextEncoding::kUtf8WithMark}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.questions.clear();
        ui.answers = {false};  // No: comma-separated
        CPlenxDoc* text = frame.openDocument(path(c.name));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(ui.questions.size(), 1u);
        // The encoding found while reading is kept for writing, so a later save doesn't change the
        // file's encoding unasked.
        EXPECT_EQ(text->document().writeEncoding, c.written);
        const Cell* second = text->book().findCell(CellAddress{2, 1, 1});
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->input, "2");
    }
}

// The headers' font is an entry of the book's font table, written with the book: a book opened,
// zoomed and given a font is saved with its fonts in the order they came, the file's first, then
// the default and the headers' at the zoom shown, then the one applied.
TEST_F(DocumentTest, TheHeaderFontKeepsItsPlaceInTheSavedFontTable) {
    struct Case {
        int fileZoom;
        int windowZoom;  // 0: the zoom is left as the file has it
        // Face and size of each entry, in the order the saved file must list them.
        std::vector<std::pair<std::string, int>> saved;
    };
    const std::string gothic = sjis("ＭＳ Ｐゴシック"), mincho = sjis("ＭＳ 明朝"), plain = sjis("ＭＳ ゴシック");
    // Header sizes are 12 times the zoom with the fraction dropped: 130% gives 15 from 15.6, 150%
    // gives 18, 80% gives 9 from 9.6. At 100% the header font equals the default, so the two share
    // one entry.
    const Case cases[] = {
        {100, 0, {{mincho, 16}, {gothic, 12}, {plain, 20}}},
        {130, 0, {{mincho, 16}, {gothic, 12}, {gothic, 15}, {plain, 20}}},
        {100, 150, {{mincho, 16}, {gothic, 12}, {gothic, 18}, {plain, 20}}},
        {130, 80, {{mincho, 16}, {gothic, 12}, {gothic, 15}, {gothic, 9}, {plain, 20}}},
    };
    GridFonts measure;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileZoom << "% then " << c.windowZoom << "%");
        const QString file = path(QStringLiteral("zoom%1-%2.vlb").arg(c.fileZoom).arg(c.windowZoom));
        {
            // The 16-point font is applied before the book is saved, which puts it first in the
            // file's table.
            BookDocument written;
            written.newDocument();
            written.book.setZoom(c.fileZoom);
            int e = 0;
            enterCellText(written, CellAddress{1, 1, 1}, "x", e);
            ASSERT_TRUE(applyFont(written, CellRange(CellAddress{1, 1, 1}, CellAddress{1, 1, 1}), 16, mincho, measure));
            ASSERT_TRUE(written.save(file.toStdString()));
        }
        ASSERT_NO_FATAL_FAILURE(startWithBook({file}));
        // The zoom has to change before the next font is applied, because the table keeps the
        // order of arrival.
        if (c.windowZoom) view->setZoom(c.windowZoom);
        settle();
        CPlenxDoc& doc = *app->mainFrame()->activeDocument();
        ASSERT_TRUE(
            applyFont(doc.document(), CellRange(CellAddress{2, 2, 1}, CellAddress{2, 2, 1}), 20, plain, measure));
        ASSERT_TRUE(app->mainFrame()->saveDocument(doc));
        // Ends this run of the program completely, so the next case starts a new one with its own
        // book.
        finish();
        app.reset();

        BookDocument read;
        // Read back through a new document, so the table compared is the one in the file, not the
        // one left in memory.
        ASSERT_EQ(read.open(file.toStdString()).result, OpenResult::kComplete);
        std::vector<std::pair<std::string, int>> fonts;
        for (int i = 0; i < read.book.fonts.count(); ++i)
            fonts.emplace_back(read.book.fonts[i].face, read.book.fonts[i].size);
        // Equality of the whole list also rules out duplicates and entries for zooms that were not
        // shown.
        EXPECT_EQ(fonts, c.saved);
    }
}
