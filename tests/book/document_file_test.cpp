/*
 * Exercises BookDocument's opening and saving on real files in a temporary folder, together with
 * replaceFileContents, which swaps a file's contents. Tests drive documents through open, save and
 * setModified, then compare the bytes on disk, the document's path, title and modified flag, and
 * what was asked or reported. Questions and messages arrive in the fixture's ui object without it
 * being passed to a document, and its answers must be set before the call that asks. Its lists
 * keep growing during a test, so they are cleared between the cases of a loop.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "book/file_texts.h"
#include "file_test_support.h"

using filetest::RecordingInterface;

namespace {

// A fresh folder per test, removed with everything in it.
class DocumentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmor-doc-XXXXXX";
        // mkdtemp rewrites the X's in place, so pattern has to be a writable array and is copied
        // to folder only afterwards. A fatal failure here keeps the test body from running.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Binary mode keeps "\r\n" as it is on disk. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before the caller opens it.
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Lists one level only, sorted because readdir promises no order. Comparing the whole list
    // also reveals temporary files a save might leave behind.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        DIR* d = opendir(folder.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") result.push_back(e->d_name);
        closedir(d);
        std::sort(result.begin(), result.end());
        return result;
    }

    std::string folder;
    RecordingInterface ui;
};

TEST_F(DocumentFiles, NewDocumentsAreNumbered) {
    BookDocument a, b;
    a.newDocument();
    b.newDocument();
    // The title is "Book" and a number, so substr(4) is the number. Only the difference between
    // the two is checked, since documents made earlier in the same process may have moved the
    // numbering on.
    ASSERT_EQ(a.title.rfind("Book", 0), 0u);
    EXPECT_EQ(std::stoi(b.title.substr(4)), std::stoi(a.title.substr(4)) + 1);
    EXPECT_TRUE(a.path.empty());
    EXPECT_FALSE(a.isModified());
    EXPECT_EQ(a.sizes.storedColumnWidth(0, 0), 50);
    EXPECT_EQ(a.book.zoom, 100);
}

// Reading looks at the last three letters in either case, with or without a dot: "dataVlb" counts
// as native. Writing also needs the dot, so "xvlb" is not native there.
TEST_F(DocumentFiles, TheNameChoosesTheFormat) {
    EXPECT_TRUE(BookDocument::readsAsNative("a.vlb"));
    EXPECT_TRUE(BookDocument::readsAsNative("A.VLB"));
    EXPECT_TRUE(BookDocument::readsAsNative("dataVlb"));
    EXPECT_FALSE(BookDocument::readsAsNative("data.csv"));
    EXPECT_TRUE(BookDocument::writesAsNative("x.VlB"));
    EXPECT_FALSE(BookDocument::writesAsNative("xvlb"));
    EXPECT_FALSE(BookDocument::writesAsNative("x.txt"));
}

TEST_F(DocumentFiles, SavesAndOpensANativeBook) {
    BookDocument doc;
    doc.newDocument();
    // The last argument makes getCell create the cell, so its result can be dereferenced even in
    // an empty book.
    doc.book.getCell(1, 1, 1, true)->input = std::string("hello");
    doc.setModified();
    ASSERT_TRUE(doc.save(file("one.vlb")));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.path, file("one.vlb"));
    EXPECT_EQ(doc.title, "one.vlb");
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(contents(file("one.vlb")), filetest::nativeText(doc));
    EXPECT_EQ(names(), std::vector<std::string>{"one.vlb"});

    BookDocument back;
    ASSERT_TRUE(back.open(file("one.vlb")));
    EXPECT_EQ(back.book.findCell({1, 1, 1})->input, "hello");
    EXPECT_EQ(back.title, "one.vlb");
    EXPECT_FALSE(back.isModified());
}

TEST_F(DocumentFiles, UpperCaseExtensionReadsAsNative) {
    // A native book typed by hand: Adr gives column, row and page, Sik the cell's input.
    writeFile(file("BIG.VLB"), "- VELMOR SaveVersion \t370 -\nAdr\t1\t1\t1\nSik\t7\nEND\n");
    BookDocument doc;
    ASSERT_TRUE(doc.open(file("BIG.VLB")));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(doc.book.findCell({1, 1, 1})->input, "7");
}

TEST_F(DocumentFiles, OtherNamesAskForTheSeparator) {
    writeFile(file("data.csv"), "1,234\t5");
    // The text is "1,234", a TAB, and "5". Answering yes splits at the TAB, and 1,234 is read as
    // the number 1234. Answering no splits at the comma, leaving "1" and a field with the TAB
    // inside, which is no number and so is kept as text behind an apostrophe.
    struct Case {
        bool yes;
        std::vector<std::string> row;
    } cases[] = {{true, {"1234", "5"}}, {false, {"1", "'234\t5"}}};
    for (const Case& c : cases) {
        ui.questions.clear();
        ui.answers = {c.yes};
        BookDocument doc;
        ASSERT_TRUE(doc.open(file("data.csv")));
        EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::askSeparator()});
        std::vector<std::string> row;
        for (Cell* cell : doc.book.cells) row.push_back(cell->input);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(doc.path, file("data.csv"));
    }
}

TEST_F(DocumentFiles, SavingUnderATextNameAsksAndExports) {
    BookDocument doc;
    doc.newDocument();
    doc.book.getCell(1, 1, 1, true)->input = std::string("1");
    doc.setModified();
    // Declining must leave everything as it was: save returns false, the folder stays empty and
    // the modified flag stays set, so the same document can be saved again below.
    ui.answers = {false};
    EXPECT_FALSE(doc.save(file("out.txt")));
    EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::saveAsText()});
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(doc.isModified());

    ui.answers = {true};
    ASSERT_TRUE(doc.save(file("out.txt")));
    // The text form opens each page with a marker line ending in "\r\n"; no line end follows the
    // last row.
    EXPECT_EQ(contents(file("out.txt")), "###page###1\r\n1");
    EXPECT_EQ(doc.path, file("out.txt"));
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentFiles, ANameWithoutAnExtensionIsSavedAsABook) {
    BookDocument doc;
    doc.newDocument();
    ASSERT_TRUE(doc.save(file("plain")));
    EXPECT_TRUE(ui.questions.empty());
    // The extension becomes part of the document's path too, so path names the file that was
    // really written.
    EXPECT_EQ(doc.path, file("plain.vlb"));
    EXPECT_EQ(contents(file("plain.vlb")).rfind("- VELMOR SaveVersion", 0), 0u);
}

// The check compares the titles of open documents, not the target names. The second save to a
// "same.vlb" still passes because that document is then titled "Book" and a number; afterwards
// both are titled same.vlb, and first is refused even for b/renamed.vlb.
TEST_F(DocumentFiles, TwoOpenBooksWithTheSameTitleCannotBeSaved) {
    mkdir(file("a").c_str(), 0755);
    mkdir(file("b").c_str(), 0755);
    BookDocument first, second;
    first.newDocument();
    second.newDocument();
    ASSERT_TRUE(first.save(file("a/same.vlb")));
    ASSERT_TRUE(second.save(file("b/same.vlb")));
    // Both flags start cleared, so finding second modified further down can only come from the
    // refused save.
    first.setModified(false);
    second.setModified(false);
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
        second.setModified(false);
    }
    // A title without an extension compares as the same book file.
    second.title = "other.vlb";
    // This document was neither opened nor saved; existing with a clashing title is enough. As
    // second has just been renamed, third is the only one left to clash.
    BookDocument third;
    third.title = "same";
    ui.messages.clear();
    EXPECT_FALSE(first.save(file("a/same.vlb")));
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(DocumentFiles, OnceTheOtherIsClosedTheBookSaves) {
    // Held by pointer so that one document can be destroyed in the middle of the test; its
    // destruction is what takes its title out of the comparison.
    auto first = std::make_unique<BookDocument>();
    auto second = std::make_unique<BookDocument>();
    first->title = "twin.vlb";
    second->title = "twin.vlb";
    EXPECT_FALSE(first->save(file("twin.vlb")));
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
    writeFile(file("folder.vlb/inside"), "x");
    // The two targets fail at different points: in a missing folder no file can be created at all,
    // while folder.vlb fails only when it would be replaced.
    for (const std::string& target : {file("missing/keep.vlb"), file("folder.vlb")}) {
        ui.messages.clear();
        EXPECT_FALSE(doc.save(target)) << target;
        EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cannotSave()});
        EXPECT_TRUE(doc.isModified());
        EXPECT_EQ(doc.path, file("keep.vlb"));
    }
    EXPECT_EQ(contents(file("keep.vlb")), old);
    // Neither failure may leave a temporary file behind. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder.vlb", "keep.vlb"}));
}

TEST_F(DocumentFiles, AWriterThatFailsLeavesTheFileUntouched) {
    writeFile(file("f.vlb"), "previous");
    // The writer has already put out some text when it returns false, so what it writes must stay
    // away from the real file until it reports success.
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
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so the check
    // below can tell a kept mode from a default one.
    chmod(file("real.vlb").c_str(), 0640);
    // The link's target is relative and resolves against the link's own folder.
    ASSERT_EQ(symlink("real.vlb", file("link.vlb").c_str()), 0);
    BookDocument doc;
    doc.title = "link.vlb";
    ASSERT_TRUE(doc.save(file("link.vlb")));
    struct stat st;
    // lstat looks at the link itself, proving it was not replaced by a regular file; the stat
    // below follows it to the real file.
    ASSERT_EQ(lstat(file("link.vlb").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file("real.vlb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(file("real.vlb")).rfind("- VELMOR", 0), 0u);
}

TEST_F(DocumentFiles, OpeningFailures) {
    BookDocument missing;
    EXPECT_FALSE(missing.open(file("nothing.vlb")));
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::cannotOpen()});

    ui.messages.clear();
    writeFile(file("junk.vlb"), "not a book\n");
    BookDocument junk;
    // A readable file without the native header still counts as opened: open returns true, the
    // user gets a message and the book has no cells. Only a file that cannot be read makes open
    // return false.
    EXPECT_TRUE(junk.open(file("junk.vlb")));
    EXPECT_EQ(ui.messages, std::vector<std::string>{file_texts::notNativeFile()});
    EXPECT_EQ(junk.book.cellCount(), 0);
}

}  // namespace
