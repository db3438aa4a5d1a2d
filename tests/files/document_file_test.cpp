/*
 * Runs opening and saving of books against real files and compares the result, the questions and
 * messages shown, and the bytes and names left on disk. Answers are queued in ui before a call
 * that asks, and its lists are cleared between steps because they gather up. The title of every
 * live document matters: two open books with the same title block a save, so tests give spare
 * documents other titles. Tests of temporary files run twice, with unnamed and with named ones,
 * and some mount a small file system to make a save run out of room.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/file_texts.h"
#include "formula/recalc.h"
#include "file_test_support.h"
#include "scratch_mount.h"

using filetest::RecordingInterface;

namespace {

// A fresh folder per test, removed with everything in it.
class DocumentFiles : public filetest::FolderTest {
protected:
    // Hidden names are listed too, since named temporary files begin with a dot and a leftover has
    // to show. Sorting is needed because readdir promises no order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        DIR* d = opendir(folder.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") result.push_back(e->d_name);
        closedir(d);
        std::sort(result.begin(), result.end());
        return result;
    }

    // Lives as long as the fixture, so questions and messages of all documents in a test end up in
    // the same lists.
    RecordingInterface ui;
};

TEST_F(DocumentFiles, NewDocumentsAreNumbered) {
    BookDocument a, b;
    a.newDocument();
    b.newDocument();
    ASSERT_EQ(a.title.rfind("Book", 0), 0u);
    // Compared with each other and not with fixed numbers, because the count is shared by the
    // documents of the process and earlier tests may have used some up. The 4 skips "Book".
    EXPECT_EQ(std::stoi(b.title.substr(4)), std::stoi(a.title.substr(4)) + 1);
    EXPECT_TRUE(a.path.empty());
    EXPECT_FALSE(a.isModified());
    EXPECT_EQ(a.sizes.storedColumnWidth(0, 0), 50);
    EXPECT_EQ(a.view.zoom, 100);
}

TEST_F(DocumentFiles, TheNameChoosesTheFormat) {
    // One rule for reading and writing: a name that opens as a book is saved as one.
    struct Case {
        const char* name;
        // True where the name ends in the three letters vlb in any case. No dot is needed before
        // them, so dataVlb and book.xvlb count, while vl is too short and a.vlb.txt ends
        // differently.
        bool native;
    } cases[] = {
        {"a.vlb", true},     {"A.VLB", true},  {"x.VlB", true}, {"dataVlb", true},    {"book.xvlb", true},
        {"data.csv", false}, {"x.txt", false}, {"vl", false},   {"a.vlb.txt", false}, {"book.xlsx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BookDocument::namesNativeBook(c.name), c.native);
    }
}

TEST_F(DocumentFiles, SavesAndOpensANativeBook) {
    BookDocument doc;
    doc.newDocument();
    doc.book.getCell(1, 1, 1, true)->input = std::string("hello");
    doc.setModified();
    ASSERT_TRUE(doc.save(file("one.vlb")));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.path, file("one.vlb"));
    EXPECT_EQ(doc.title, "one.vlb");
    EXPECT_TRUE(ui.questions.empty());
    // The document is turned into native text again after the save, so the file has to match it
    // byte for byte.
    EXPECT_EQ(contents(file("one.vlb")), filetest::nativeText(doc));
    // No temporary file may remain beside the book.
    EXPECT_EQ(names(), std::vector<std::string>{"one.vlb"});

    BookDocument back;
    ASSERT_EQ(back.open(file("one.vlb")), OpenResult::kComplete);
    EXPECT_EQ(back.book.findCell({1, 1, 1})->input, "hello");
    EXPECT_EQ(back.title, "one.vlb");
    EXPECT_FALSE(back.isModified());
}

TEST_F(DocumentFiles, UpperCaseExtensionReadsAsNative) {
    // Written by hand in the native format, so the test does not depend on what save writes.
    writeFile(file("BIG.VLB"), "- VELMOR SaveVersion \t370 -\nAdr\t1\t1\t1\nSik\t7\nEND\n");
    BookDocument doc;
    ASSERT_EQ(doc.open(file("BIG.VLB")), OpenResult::kComplete);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(doc.book.findCell({1, 1, 1})->input, "7");
}

TEST_F(DocumentFiles, OtherNamesAskForTheSeparator) {
    writeFile(file("data.csv"), "1,234\t5");
    // The book opened is entered: a TAB left inside a field becomes a blank there, as a cell
    // holds one line.
    struct Case {
        bool yes;
        std::vector<std::string> row;
    } cases[] = {{true, {"1234", "5"}}, {false, {"1", "'234 5"}}};
    // Yes means tab: the comma joins 1,234 and 5 is a second field. No means comma: the second
    // field is the text 234, tab, 5, which gets an apostrophe for its second number and then a
    // blank for the tab.
    for (const Case& c : cases) {
        ui.questions.clear();
        ui.answers = {c.yes};
        BookDocument doc;
        ASSERT_EQ(doc.open(file("data.csv")), OpenResult::kComplete);
        EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::askSeparator()});
        std::vector<std::string> row;
        // Goes through the cells in the book's own order, so the test also fixes that column 1
        // comes before column 2.
        for (Cell* cell : doc.book.cells) row.push_back(cell->input.str());
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(doc.path, file("data.csv"));
    }
}

TEST_F(DocumentFiles, SavingUnderATextNameAsksAndExports) {
    BookDocument doc;
    doc.newDocument();
    doc.book.getCell(1, 1, 1, true)->input = std::string("1");
    doc.setModified();
    ui.answers = {false};
    // Declining the question counts as a save that did not happen: no file is made and the book
    // stays modified.
    EXPECT_FALSE(doc.save(file("out.txt")));
    EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::saveAsText()});
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(doc.isModified());

    ui.answers = {true};
    ASSERT_TRUE(doc.save(file("out.txt")));
    // The export format and not the native one, so what is in the file is the input alone, without
    // sizes or colours.
    EXPECT_EQ(contents(file("out.txt")), "###page###1\r\n1");
    EXPECT_EQ(doc.path, file("out.txt"));
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentFiles, ANameWithoutAnExtensionIsSavedAsABook) {
    BookDocument doc;
    doc.newDocument();
    ASSERT_TRUE(doc.save(file("plain")));
    EXPECT_TRUE(ui.questions.empty());
    // The path has the added extension, so the next save goes to the same file and not to "plain".
    EXPECT_EQ(doc.path, file("plain.vlb"));
    EXPECT_EQ(contents(file("plain.vlb")).rfind("- VELMOR SaveVersion", 0), 0u);
}

TEST_F(DocumentFiles, TwoOpenBooksWithTheSameTitleCannotBeSaved) {
    // Two folders, because it is the titles that clash here even though the paths differ.
    mkdir(file("a").c_str(), 0755);
    mkdir(file("b").c_str(), 0755);
    BookDocument first, second;
    first.newDocument();
    second.newDocument();
    ASSERT_TRUE(first.save(file("a/same.vlb")));
    // This save still works: the title compared is the one the document has before the save, here
    // its own Book number, and only afterwards are both called same.vlb.
    ASSERT_TRUE(second.save(file("b/same.vlb")));
    first.setModified(false);
    // Both flags are cleared so that a flag set later can only come from the refused save.
    second.setModified(false);
    // Neither the book's own path nor an unused name helps, since the clash lies in the title
    // first already has.
    for (const std::string& target : {file("a/same.vlb"), file("b/renamed.vlb")}) {
        ui.messages.clear();
        const std::string before = contents(file("a/same.vlb"));
        first.book.getCell(1, 1, 1, true)->input = std::string("changed");
        EXPECT_FALSE(first.save(target));
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::sameTitleOpen()});
        EXPECT_EQ(contents(file("a/same.vlb")), before);
        EXPECT_FALSE(access(file("b/renamed.vlb").c_str(), F_OK) == 0);
        EXPECT_TRUE(second.isModified());  // the other book with that name
        EXPECT_EQ(first.path, file("a/same.vlb"));
        // Cleared for the next target, or the check above would pass on the flag left by this one.
        second.setModified(false);
    }
    // A title without an extension compares as the same book file.
    second.title = "other.vlb";
    BookDocument third;
    third.title = "same";
    ui.messages.clear();
    EXPECT_FALSE(first.save(file("a/same.vlb")));
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(DocumentFiles, OnceTheOtherIsClosedTheBookSaves) {
    auto first = std::make_unique<BookDocument>();
    auto second = std::make_unique<BookDocument>();
    first->title = "twin.vlb";
    second->title = "twin.vlb";
    EXPECT_FALSE(first->save(file("twin.vlb")));
    // Destroying a document takes it off the books that are compared, and the same save then goes
    // through.
    second.reset();
    EXPECT_TRUE(first->save(file("twin.vlb")));
}

TEST_F(DocumentFiles, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    BookDocument doc;
    doc.newDocument();
    doc.book.getCell(1, 1, 1, true)->input = std::string("old");
    ASSERT_TRUE(doc.save(file("keep.vlb")));
    const std::string old = contents(file("keep.vlb"));
    doc.book.getCell(1, 1, 1, true)->input = std::string("new");
    doc.setModified();
    // A folder that does not exist, and a target that cannot be replaced (a folder).
    mkdir(file("folder.vlb").c_str(), 0755);
    // With something in it, the folder cannot be replaced by a rename or removed as an empty one.
    writeFile(file("folder.vlb/inside"), "x");
    for (const std::string& target : {file("missing/keep.vlb"), file("folder.vlb")}) {
        ui.messages.clear();
        EXPECT_FALSE(doc.save(target)) << target;
        // Neither target had a file that the save would have replaced.
        ASSERT_EQ(ui.messages.size(), 1u);
        // Only the beginning is compared, because the reason of the system follows and differs
        // between the two targets.
        EXPECT_EQ(ui.messages[0].rfind(file_texts::cannotSave() + "\n", 0), 0u) << ui.messages[0];
        EXPECT_EQ(ui.messages[0].find(file_texts::originalKept()), std::string::npos);
        EXPECT_TRUE(doc.isModified());
        // The failed target is not taken over: another save to doc.path still goes to the file
        // that worked.
        EXPECT_EQ(doc.path, file("keep.vlb"));
    }
    EXPECT_EQ(contents(file("keep.vlb")), old);
    // A failed save leaves no temporary file, and it does not create the missing folder either.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder.vlb", "keep.vlb"}));
}

TEST_F(DocumentFiles, AWriterThatFailsLeavesTheFileUntouched) {
    writeFile(file("f.vlb"), "previous");
    // The writer has already put out bytes when it reports failure. They must not reach the
    // target, which is replaced only after a writer returns true.
    EXPECT_FALSE(replaceFileContents(file("f.vlb"), [](std::ostream& out) {
        out << "partial";
        return false;
    }));
    EXPECT_EQ(contents(file("f.vlb")), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"f.vlb"});
    EXPECT_TRUE(replaceFileContents(file("f.vlb"), [](std::ostream& out) {
        out << "next";
        return true;
    }));
    EXPECT_EQ(contents(file("f.vlb")), "next");
}

TEST_F(DocumentFiles, SavingKeepsTheFileModeAndFollowsALink) {
    writeFile(file("real.vlb"), "x");
    // A mode that a new file would not usually get, so a file made afresh without copying the mode
    // is noticed.
    chmod(file("real.vlb").c_str(), 0640);
    ASSERT_EQ(symlink("real.vlb", file("link.vlb").c_str()), 0);
    BookDocument doc;
    doc.title = "link.vlb";
    ASSERT_TRUE(doc.save(file("link.vlb")));
    struct stat st;
    // lstat looks at the link itself. A save that renamed its new file onto the link's name would
    // leave a regular file here and the old contents in real.vlb.
    ASSERT_EQ(lstat(file("link.vlb").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file("real.vlb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(file("real.vlb")).rfind("- VELMOR", 0), 0u);
}

TEST_F(DocumentFiles, OpeningFailures) {
    BookDocument missing;
    // A file that cannot be read and a file that is no book have different results and different
    // messages.
    EXPECT_EQ(missing.open(file("nothing.vlb")), OpenResult::kUnreadable);
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cannotOpen()});
    EXPECT_TRUE(missing.path.empty());

    // A refused file gives the document neither its name nor its path, so nothing can save over it.
    for (const std::string& bytes : {std::string(), std::string("not a book\n"), std::string("\x93\xfa\0\x01", 4)}) {
        ui.messages.clear();
        writeFile(file("junk.vlb"), bytes);
        BookDocument junk;
        EXPECT_EQ(junk.open(file("junk.vlb")), OpenResult::kRefused);
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::notNativeFile()});
        // Refusal leaves the book empty, not filled with whatever could be read before the error.
        EXPECT_EQ(junk.book.cellCount(), 0);
        EXPECT_TRUE(junk.path.empty());
        EXPECT_TRUE(junk.title.empty());
    }
}

// A book of n cells with inputs of the given length, for saves that need some room.
void fillBook(BookDocument& doc, int n, size_t inputLength) {
    // Writes column 1 of page 1 from row 1 down, so a second call with a larger n replaces the
    // earlier inputs and adds rows.
    for (int row = 1; row <= n; ++row) doc.book.getCell(1, row, 1, true)->input = std::string(inputLength, 'x');
}

TEST_F(DocumentFiles, ABookCutShortOpensWithAWarningAndItsFirstSaveAsks) {
    BookDocument original;
    original.newDocument();
    fillBook(original, 40, 20);
    ASSERT_TRUE(original.save(file("damaged.vlb")));
    const std::string whole = contents(file("damaged.vlb"));
    // Half of the bytes: the header and some cells are there, the end is not.
    const std::string cut = whole.substr(0, whole.size() / 2);
    original.title = "original.vlb";  // not a twin of the books read below

    struct Case {
        const char* name;
        std::deque<bool> answers;  // to the question before the damaged file is replaced
        bool replaced;
    } cases[] = {{"cancelled", {false}, false}, {"confirmed", {true}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, because the confirmed one replaces it with a whole book.
        writeFile(file("damaged.vlb"), cut);
        ui.messages.clear();
        ui.questions.clear();
        BookDocument doc;
        ASSERT_EQ(doc.open(file("damaged.vlb")), OpenResult::kCutShort);
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cutShortPrefix() + file("damaged.vlb") +
                                                        file_texts::cutShortSuffix()});
        // Unlike a refused file, a damaged one gives the document its path, since part of it was
        // read. That is why the first save to it has to ask.
        EXPECT_EQ(doc.path, file("damaged.vlb"));
        EXPECT_GT(doc.book.cellCount(), 0);
        // Some but not all of the 40 cells: what stood before the cut is kept.
        EXPECT_LT(doc.book.cellCount(), 40);
        ui.answers = c.answers;
        EXPECT_EQ(doc.save(doc.path), c.replaced);
        EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::replacePartlyRead()});
        EXPECT_EQ(contents(file("damaged.vlb")) == cut, !c.replaced);
        EXPECT_EQ(names(), std::vector<std::string>{"damaged.vlb"});
        // Once replaced, the file is whole again and saves go on without the question.
        ui.questions.clear();
        // After a refusal the damaged file would be asked about again, so that case saves under
        // another name. That name holds nothing that was partly read, and no question comes.
        if (c.replaced)
            EXPECT_TRUE(doc.save(doc.path));
        else
            EXPECT_TRUE(doc.save(file("rescued.vlb")));
        EXPECT_TRUE(ui.questions.empty());
        // Removed because the next case expects damaged.vlb to be the only file.
        std::remove(file("rescued.vlb").c_str());
    }
}

TEST_F(DocumentFiles, ABookStoppedAtTheTableSizeAsksBeforeItsFileIsReplaced) {
    // The first cell is inside the table. The second has 12 as its last coordinate and lies
    // outside, so reading stops with one cell kept and one still only in the file.
    const std::string wide =
        "- VELMOR SaveVersion \t370 -\n\nAdr\t1\t1\t1\nSik\tkept\n\nAdr\t1\t1\t12\nSik\tbeyond\nEND\n";
    writeFile(file("wide.vlb"), wide);
    BookDocument doc;
    ASSERT_EQ(doc.open(file("wide.vlb")), OpenResult::kStopped);
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::outsideTableSize()});
    ui.answers = {false};
    EXPECT_FALSE(doc.save(doc.path));
    EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::replacePartlyRead()});
    // Replacing the file would lose the cell that was not read, so after a no it has to be byte
    // for byte the same.
    EXPECT_EQ(contents(file("wide.vlb")), wide);
    // Through a link to it the file is the same one.
    ASSERT_EQ(symlink("wide.vlb", file("alias.vlb").c_str()), 0);
    ui.questions.clear();
    ui.answers = {false};
    doc.title = "alias.vlb";
    // The question depends on the file a name leads to. Comparing path strings would miss it here,
    // as alias.vlb is not the path that was opened.
    EXPECT_FALSE(doc.save(file("alias.vlb")));
    EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::replacePartlyRead()});
    EXPECT_EQ(contents(file("wide.vlb")), wide);
}

TEST_F(DocumentFiles, SavingFollowsTheWholeChainOfLinks) {
    mkdir(file("deep").c_str(), 0755);
    writeFile(file("deep/real.vlb"), "x");
    chmod(file("deep/real.vlb").c_str(), 0640);
    ASSERT_EQ(symlink("deep/real.vlb", file("l2.vlb").c_str()), 0);
    ASSERT_EQ(symlink(file("l2.vlb").c_str(), file("l1.vlb").c_str()), 0);  // absolute, then relative
    // Its target does not exist. The save has to create nowhere.vlb and not put a file in the
    // place of the link.
    ASSERT_EQ(symlink("nowhere.vlb", file("dangling.vlb").c_str()), 0);
    ASSERT_EQ(symlink("dangling.vlb", file("to-dangling.vlb").c_str()), 0);
    struct Case {
        const char* saved;
        std::vector<const char*> links;  // stay links
        const char* real;                // gets the book
    } cases[] = {
        {"l1.vlb", {"l1.vlb", "l2.vlb"}, "deep/real.vlb"},
        {"l2.vlb", {"l1.vlb", "l2.vlb"}, "deep/real.vlb"},
        {"to-dangling.vlb", {"to-dangling.vlb", "dangling.vlb"}, "nowhere.vlb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // Put back for each case, so the book of an earlier case cannot pass for the one saved
        // now.
        writeFile(file("deep/real.vlb"), "x");
        BookDocument doc;
        doc.title = c.saved;
        ASSERT_TRUE(doc.save(file(c.saved)));
        struct stat st;
        for (const char* link : c.links) {
            ASSERT_EQ(lstat(file(link).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        }
        // lstat again, so that the end of the chain has to be a regular file itself and not one
        // more link.
        ASSERT_EQ(lstat(file(c.real).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(contents(file(c.real)), filetest::nativeText(doc));
    }
    struct stat st;
    ASSERT_EQ(stat(file("deep/real.vlb").c_str(), &st), 0);
    // The mode set before the loop has survived saves through one link and through two.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A chain that comes back to itself is refused with the reason; nothing is created.
    ASSERT_EQ(symlink("loop-b.vlb", file("loop-a.vlb").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.vlb", file("loop-b.vlb").c_str()), 0);
    const std::vector<std::string> before = names();
    BookDocument loop;
    loop.title = "loop-a.vlb";
    ui.messages.clear();
    EXPECT_FALSE(loop.save(file("loop-a.vlb")));
    // Following the links has to end by itself and report the system's error for too many links.
    // No line about a kept original appears, as no file was found to keep.
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cannotSave() + "\n" + file_texts::errorReason(ELOOP)});
    EXPECT_EQ(names(), before);
}

// Both ways of making the temporary file: unnamed, and named where the file system cannot.
class TemporaryFiles : public DocumentFiles, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DocumentFiles::SetUp();
        // The parameter is true for unnamed temporary files. It is set before each test because it
        // applies to the process and not to one document.
        setUnnamedTemporaryFiles(GetParam());
    }
    void TearDown() override {
        // Unnamed files are restored for the tests that follow; without this, a run with named
        // ones would change them as well.
        setUnnamedTemporaryFiles(true);
        DocumentFiles::TearDown();
    }
};

TEST_P(TemporaryFiles, ASaveInProgressHoldsItsTemporaryFile) {
    writeFile(file("t.vlb"), "old");
    bool looked = false;
    // The writer is called while the temporary file exists, which makes it the one place where a
    // save in progress can be looked at from outside.
    ASSERT_TRUE(replaceFileContents(file("t.vlb"), [&](std::ostream& out) {
        out << "new";
        std::vector<std::string> seen = names();
        if (GetParam()) {
            // Nothing with a name exists that a killed process could leave behind.
            EXPECT_EQ(seen, std::vector<std::string>{"t.vlb"});
        } else {
            // The book and one temporary file, nothing else.
            EXPECT_EQ(seen.size(), 2u);
            for (const std::string& n : seen) {
                if (n == "t.vlb") continue;
                // Named with the mark, and locked so that no other save takes it for a dead one.
                EXPECT_EQ(n.rfind(temporaryFilePrefix("t.vlb"), 0), 0u) << n;
                int fd = ::open(file(n).c_str(), O_RDONLY);
                // A flock lock belongs to the open file and not to the process, so a second open
                // in the same process is refused like one from another process.
                EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << n;
                char value[64];
                // The attribute holds the name of the book without a closing zero: "t.vlb" is 5
                // bytes.
                EXPECT_EQ(::fgetxattr(fd, kTemporaryFileAttribute, value, sizeof value), 5) << n;
                ::close(fd);
            }
        }
        // Without this flag the test would pass even if the writer were not called and its checks
        // never ran.
        looked = true;
        return true;
    }));
    EXPECT_TRUE(looked);
    EXPECT_EQ(contents(file("t.vlb")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"t.vlb"});
}

// What a save killed before its rename leaves: a file with the temporary name of a save of
// target, proven by its attribute.
void writeLeftover(const std::string& path, const std::string& target, const std::string& text) {
    // The stream is a temporary and is closed at the end of this statement, so the text is in the
    // file before the attribute is set.
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::setxattr(path.c_str(), kTemporaryFileAttribute, target.data(), target.size(), 0), 0) << path;
}

TEST_P(TemporaryFiles, TheNextSaveRemovesOnlyTemporaryFilesNoProcessHolds) {
    writeFile(file("t.vlb"), "old");
    // Name and attribute both have to fit before a file is removed, and it must also be unlocked,
    // regular, of one name and of the same owner. Each entry below breaks one of these or looks
    // similar only.
    const std::string mark = temporaryFilePrefix("t.vlb");
    // Dead: what a killed save of t.vlb leaves.
    for (const std::string& dead : {mark + "Ab12Cd", mark + "000000"})
        writeLeftover(file(dead), "t.vlb", "half a book");
    // Kept: a user's own files that look like temporary ones, and temporary names this save
    // cannot prove its own or that are still in use.
    struct Kept {
        std::string name;
        // Printed when a file is gone, to tell which rule was broken.
        const char* why;
    };
    const std::vector<Kept> kept = {
        {".t.vlb.Ab12Cd", "six letters after the name, no mark"},
        {".t.vlb.000000", "six digits after the name, no mark"},
        {".t.vlb.backup", "a user's backup"},
        {".t.vlb.2026v1", "a user's version"},
        {mark + "Ab12C", "five letters"},
        {mark + "Ab12Cde", "seven letters"},
        {mark + "Ab-2Cd", "not a letter or digit"},
        {temporaryFilePrefix("u.vlb") + "Ab12Cd", "another book's"},
        {"t.vlb~velmor-save.Ab12Cd", "not hidden"},
        {mark + "Plain0", "the name only, no attribute"},
        {mark + "Other0", "the attribute names another book"},
        {mark + "Held00", "a save still running"},
        {mark + "Link00", "a symbolic link"},
        {mark + "Fold00", "a folder"},
        {mark + "Twin00", "a file with a second name"},
        {"twin", "the second name"},
        {mark + "Them00", "another user's"},
        {"t.vlb", "the book"},
    };
    for (const char* plain : {".t.vlb.Ab12Cd", ".t.vlb.000000", ".t.vlb.backup", ".t.vlb.2026v1"})
        writeFile(file(plain), "- VELMOR SaveVersion \t1\nEND\n");  // even one that begins as a book
    // These carry the attribute of t.vlb, so it cannot be what saves them. Their tail, a lock, a
    // second name or another owner has to.
    for (const char* tail : {"Ab12C", "Ab12Cde", "Ab-2Cd", "Held00", "Twin00", "Them00"})
        writeLeftover(file(mark + tail), "t.vlb", "x");
    // The attribute names t.vlb but the name belongs to u.vlb; the two have to agree.
    writeLeftover(file(temporaryFilePrefix("u.vlb") + "Ab12Cd"), "t.vlb", "x");
    writeLeftover(file("t.vlb~velmor-save.Ab12Cd"), "t.vlb", "x");
    writeFile(file(mark + "Plain0"), "- VELMOR SaveVersion \t1\nEND\n");
    // The reverse: the name fits t.vlb and the attribute does not.
    writeLeftover(file(mark + "Other0"), "u.vlb", "x");
    int held = ::open(file(mark + "Held00").c_str(), O_RDONLY);  // a save still running
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(symlink("t.vlb", file(mark + "Link00").c_str()), 0);
    ASSERT_EQ(mkdir(file(mark + "Fold00").c_str(), 0755), 0);
    // A hard link gives the file two names. Removing one would take away a name that somebody made
    // on purpose.
    ASSERT_EQ(link(file(mark + "Twin00").c_str(), file("twin").c_str()), 0);
    // Giving a file to another user needs root. 65534 is simply a user other than the one running
    // the test.
    const bool otherOwner = geteuid() == 0 && chown(file(mark + "Them00").c_str(), 65534, 65534) == 0;
    // Without a new owner it would be an ordinary leftover that the save rightly removes, so it is
    // taken out here and skipped in the check below.
    if (!otherOwner) std::remove(file(mark + "Them00").c_str());

    BookDocument doc;
    doc.title = "t.vlb";
    ASSERT_TRUE(doc.save(file("t.vlb")));
    ::close(held);
    // Listed once after the save, so all checks look at the same state of the folder.
    const std::vector<std::string> left = names();
    for (const Kept& k : kept) {
        if (!otherOwner && k.name == mark + "Them00") continue;
        EXPECT_TRUE(std::find(left.begin(), left.end(), k.name) != left.end()) << k.name << ": " << k.why;
    }
    for (const std::string& dead : {mark + "Ab12Cd", mark + "000000"})
        EXPECT_TRUE(std::find(left.begin(), left.end(), dead) == left.end()) << dead;
    // The book itself carries no mark of a temporary file.
    char value[64];
    // A negative result means that the attribute is absent. It has to be gone from a file that
    // becomes the book, also when that file had it while it was temporary.
    EXPECT_LT(::getxattr(file("t.vlb").c_str(), kTemporaryFileAttribute, value, sizeof value), 0);
}

// The archive of an .xlsx or .ods book goes into the file as it is made: a disk that fills up on
// the way leaves the book that was there, as for a native book.
TEST_F(DocumentFiles, AFullDiskKeepsTheXlsxOrOdsBookThatWasThere) {
    for (const char* name : {"t.xlsx", "t.ods"}) {
        SCOPED_TRACE(name);
        // A separate file system of 64 KB can be filled without touching the disk the tests run
        // on.
        ScratchMount disk("size=64k");
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
        BookDocument doc;
        doc.title = name;
        // Small enough to fit, so there is a book on the disk that the next save could destroy.
        fillBook(doc, 20, 10);
        ASSERT_TRUE(doc.save(disk.file(name)));
        const std::string small = contents(disk.file(name));
        // Digits that pack no better than half: far more than the disk holds.
        uint32_t seed = 1;
        // 3000 rows of 8 numbers with up to ten digits are about 240000 characters. Even packed to
        // half, that is nearly twice the 64 KB.
        for (int row = 1; row <= 3000; ++row)
            for (int column = 1; column <= 8; ++column) {
                // A fixed start gives the same numbers on each run, and unsigned arithmetic wraps
                // around by definition. Repeated or regular inputs would pack so well that the
                // archive might fit.
                seed = seed * 1103515245u + 12345u;
                doc.book.getCell(column, row, 1, true)->input = std::to_string(seed);
            }
        doc.setModified();
        ui.messages.clear();
        EXPECT_FALSE(doc.save(disk.file(name)));
        EXPECT_EQ(ui.messages,
                  std::vector<std::string>{file_texts::cannotSave() + "\n" + file_texts::errorReason(ENOSPC) + "\n" +
                                           file_texts::originalKept()});
        // The error is also kept in the document, so a caller can act on it without reading the
        // message.
        EXPECT_EQ(doc.lastSaveFailure().error, ENOSPC);
        EXPECT_EQ(contents(disk.file(name)), small);
        // Listed here because names() reads the test's folder and not the mounted one.
        DIR* d = opendir(disk.path().c_str());
        std::vector<std::string> left;
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") left.push_back(e->d_name);
        closedir(d);
        EXPECT_EQ(left, std::vector<std::string>{name});
    }
}

TEST_P(TemporaryFiles, ReadOnlyAndFullFileSystemsSayWhy) {
    ScratchMount disk("size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    BookDocument doc;
    doc.title = "t.vlb";
    // A leftover of a killed save filling the disk is removed before the save needs the room.
    writeLeftover(disk.file(temporaryFilePrefix("t.vlb") + "Ab12Cd"), "t.vlb", std::string(64 * 1024, 'x'));
    fillBook(doc, 20, 100);
    // The leftover alone is as big as the disk, so this succeeds only if it is removed before the
    // new file is written.
    ASSERT_TRUE(doc.save(disk.file("t.vlb")));
    const std::string small = contents(disk.file("t.vlb"));

    // Too big for the disk: the old book stays whole, and nothing else is left.
    fillBook(doc, 200, 1000);
    doc.setModified();
    ui.messages.clear();
    // 200 cells of 1000 letters are 200000 bytes for a disk of 65536, so writing fails partway.
    EXPECT_FALSE(doc.save(disk.file("t.vlb")));
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cannotSave() + "\n" + file_texts::errorReason(ENOSPC) +
                                                    "\n" + file_texts::originalKept()});
    EXPECT_EQ(doc.lastSaveFailure().error, ENOSPC);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(contents(disk.file("t.vlb")), small);
    DIR* d = opendir(disk.path().c_str());
    std::vector<std::string> left;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") left.push_back(e->d_name);
    closedir(d);
    // The half-written file is gone too; left there, it would keep the disk full for the next
    // attempt.
    EXPECT_EQ(left, std::vector<std::string>{"t.vlb"});

    // Read-only: a new file and the existing one, each with its own words.
    ASSERT_TRUE(disk.remountReadOnly());
    doc.title = "elsewhere.vlb";  // not a twin of the books saved below
    struct Case {
        const char* name;
        // Whether a file stood under that name. Only then does the message end with the line that
        // the original was kept.
        bool hadOriginal;
    } cases[] = {{"t.vlb", true}, {"new.vlb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        BookDocument other;
        other.title = c.name;
        EXPECT_FALSE(other.save(disk.file(c.name)));
        std::string expected = file_texts::cannotSave() + "\n" + file_texts::errorReason(EROFS);
        if (c.hadOriginal) expected += "\n" + file_texts::originalKept();
        EXPECT_EQ(ui.messages, std::vector<std::string>{expected});
    }
    EXPECT_EQ(contents(disk.file("t.vlb")), small);
}

// The book open leaves is finished: what a window or the tool shows needs no step of its own.
TEST_F(DocumentFiles, OpenEntersTheBookItRead) {
    {
        // The block ends the life of the written document, so only the one that was opened remains
        // when the checks run.
        BookDocument written;
        written.newDocument();
        written.book.getCell(1, 1, 1, true)->input = std::string("21");
        written.book.getCell(2, 1, 1, true)->input = std::string("=A1*2");
        ASSERT_TRUE(written.save(file("book.vlb")));
    }
    // Delimited text holds values: its "=A1*2" is a text.
    writeFile(file("book.txt"), "21\t=A1*2\n");
    struct Case {
        const char* name;
        int kind;
        double value;
    } cases[] = {{"book.vlb", kKindNumber, 42.0}, {"book.txt", kKindString, 0.0}};
    for (const Case& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        ui.questions.clear();
        BookDocument doc;
        OpenOptions options;
        options.separator = '\t';  // asked before: open asks nothing
        // Set by the callback, which shows that open told its caller before it went on to enter
        // the cells.
        bool entering = false;
        options.entering = [&] { entering = true; };
        ASSERT_EQ(doc.open(file(name), options), OpenResult::kComplete);
        EXPECT_TRUE(entering);
        EXPECT_TRUE(ui.questions.empty());
        // Recalculation may still be running when open returns, and reading the value before it is
        // done could find an old one.
        waitUntilIdle(doc.book);
        const Cell* formula = doc.book.getCell(2, 1, 1, false);
        EXPECT_EQ(formula->kind, c.kind);
        // In the native book A1 is 21, so the formula gives 42. In the text file the two separate
        // digits of =A1*2 make the field a text, whose value is 0.
        EXPECT_EQ(formula->value, c.value);
        EXPECT_GT(doc.tabs.count(), 0);
    }
}

// The encoding a text file is saved back in is the one its read decided.
TEST_F(DocumentFiles, OpenTellsTheEncodingOfAText) {
    // The same two characters in both encodings, so the result depends on the bytes and not on the
    // text.
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC", mark = "\xEF\xBB\xBF", shiftJis = "\x93\xFA\x96\x7B";
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding asked;
        // Plain ASCII fits both and is reported as Shift-JIS. When UTF-8 is asked for, the mark in
        // the file decides between the two UTF-8 forms, whichever of them was asked.
        TextEncoding found;
    } cases[] = {
        {"ASCII", "a\tb", TextEncoding::kAuto, TextEncoding::kShiftJis},
        {"Shift-JIS", shiftJis, TextEncoding::kAuto, TextEncoding::kShiftJis},
        {"UTF-8", utf8, TextEncoding::kAuto, TextEncoding::kUtf8},
        {"UTF-8 with its mark", mark + utf8, TextEncoding::kAuto, TextEncoding::kUtf8WithMark},
        {"UTF-8 asked for, no mark", "a", TextEncoding::kUtf8WithMark, TextEncoding::kUtf8},
        {"UTF-8 asked for, a mark", mark + "a", TextEncoding::kUtf8, TextEncoding::kUtf8WithMark},
        {"Shift-JIS asked for", "a", TextEncoding::kShiftJis, TextEncoding::kShiftJis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file("t.txt"), c.bytes);
        // Both ways of reading a text have to agree on the encoding, so each file is opened once
        // with each.
        for (TextFileKind kind : {TextFileKind::kDelimited, TextFileKind::kCsv}) {
            BookDocument doc;
            // Has to be set before open, which reads the file with it.
            doc.readEncoding = c.asked;
            doc.readKind = kind;
            const OpenReport report = doc.open(file("t.txt"));
            ASSERT_EQ(report.result, OpenResult::kComplete);
            EXPECT_EQ(report.textEncoding, c.found);
            EXPECT_EQ(doc.writeEncoding, TextEncoding::kShiftJis) << "whether to keep it is the caller's choice";
        }
    }
    {
        BookDocument written;
        written.newDocument();
        ASSERT_TRUE(written.save(file("book.vlb")));
    }
    // A native book reports no text encoding at all, so a caller can tell it from a text in
    // Shift-JIS.
    EXPECT_EQ(BookDocument().open(file("book.vlb")).textEncoding, std::nullopt);
}

TEST_F(DocumentFiles, OnlyAReadableTextFileNeedsTheSeparator) {
    for (const char* name : {"a.txt", "a.vlb", "a.xlsx", "a.ods", "b.csv"}) writeFile(file(name), "1");
    // The name alone would ask; this one is a folder and cannot be read as a text.
    ASSERT_EQ(::mkdir(file("folder.txt").c_str(), 0700), 0);
    writeFile(file("closed.txt"), "1");
    // No permission bits at all: the file exists, yet an ordinary user cannot open it.
    ASSERT_EQ(::chmod(file("closed.txt").c_str(), 0), 0);
    const bool root = ::geteuid() == 0;  // reads every file
    struct Case {
        const char* name;
        TextFileKind kind;
        // A question is only of use if its answer will be: the name has to mean delimited text,
        // the kind must not already fix the separator as kCsv does, and the file has to be
        // readable. For closed.txt this depends on the user running the test.
        bool asks;
    } cases[] = {
        {"a.txt", TextFileKind::kDelimited, true},      {"b.csv", TextFileKind::kDelimited, true},
        {"b.csv", TextFileKind::kCsv, false},           {"a.vlb", TextFileKind::kDelimited, false},
        {"a.xlsx", TextFileKind::kDelimited, false},    {"a.ods", TextFileKind::kDelimited, false},
        {"none.txt", TextFileKind::kDelimited, false},  {"folder.txt", TextFileKind::kDelimited, false},
        {"closed.txt", TextFileKind::kDelimited, root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BookDocument::asksSeparator(file(c.name), c.kind), c.asks);
    }
}

// Runs every TEST_P above with false and with true, and the printed names say Named or Unnamed in
// place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Both, TemporaryFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
