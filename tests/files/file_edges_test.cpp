// Opening and saving books at the edges of the file system: files that are not files, files
// that grow while read, files changed by another program, files with other names and owners.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/file_texts.h"
#include "file_test_support.h"

using filetest::RecordingInterface;

namespace {

class FileEdges : public filetest::FolderTest {
protected:
    // A book of one cell saved at path, opened again into doc.
    void savedBook(BookDocument& doc, const std::string& path, const std::string& text = "mine") {
        BookDocument first;
        first.title = "first-" + std::to_string(++made_) + ".vlb";
        first.book.getCell(1, 1, 1, true)->input = text;
        ASSERT_TRUE(first.save(path));
        ASSERT_EQ(doc.open(path), OpenResult::kComplete);
        ui.messages.clear();
        ui.questions.clear();
    }

    RecordingInterface ui;
    int made_ = 0;
};

TEST_F(FileEdges, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(file("folder.vlb").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string target;  // what the name is a symbolic link to; empty: the name itself
    } cases[] = {
        {"pipe", ""},               // a reader would wait for a writer for ever
        {"pipe.vlb", "pipe"},       // the same through a link
        {"zero.vlb", "/dev/zero"},  // endless zeros
        {"zero.txt", "/dev/zero"},
        {"zero.xlsx", "/dev/zero"},
        {"zero.ods", "/dev/zero"},
        {"null.vlb", "/dev/null"},
        {"folder.vlb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.target.empty()) { ASSERT_EQ(symlink(c.target.c_str(), file(c.name).c_str()), 0); }
        ui.messages.clear();
        ui.questions.clear();
        BookDocument doc;
        doc.newDocument();
        const std::string untitled = doc.title;
        EXPECT_EQ(doc.open(file(c.name)), OpenResult::kUnreadable);
        EXPECT_EQ(ui.messages,
                  std::vector<std::string>{file_texts::cannotOpen() + "\n" + file_texts::notRegularFile()});
        EXPECT_TRUE(ui.questions.empty());  // not even the separator of a text file is asked
        EXPECT_TRUE(doc.path.empty());
        EXPECT_EQ(doc.title, untitled);
    }
}

// Appends to the file it reads at the first progress report: a file another program writes to.
class GrowingFile : public ProgressSink {
public:
    explicit GrowingFile(std::string path) : path_(std::move(path)) {}
    void setRange(int, int) override {}
    void setValue(int) override {
        if (grown_) return;
        grown_ = true;
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        for (int i = 0; i < 500; ++i) out << "grown\n";
    }
    bool grown_ = false;

private:
    std::string path_;
};

TEST_F(FileEdges, AReadTakesNoMoreThanTheFileHeldWhenItWasOpened) {
    // Long lines, so that the file is many times any read's buffer.
    const std::string line = std::string(1000, 'a') + "\n";
    std::string text;
    for (int i = 0; i < 2000; ++i) text += line;
    writeFile(file("log.txt"), text);
    GrowingFile growing(file("log.txt"));
    BookDocument doc;
    EXPECT_EQ(doc.open(file("log.txt"), &growing), OpenResult::kComplete);
    ASSERT_TRUE(growing.grown_);
    EXPECT_EQ(doc.book.getCell(1, 2000, 1, false)->input.str(), std::string(1000, 'a'));
    EXPECT_EQ(doc.book.findCell(CellAddress{1, 2001, 1}), nullptr);
    EXPECT_EQ(doc.book.cellCount(), 2000);
}

TEST_F(FileEdges, AFileChangedSinceItWasReadIsReplacedOnlyAfterAQuestion) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
        bool asks;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, false},
        {"rewritten in place", [](const std::string& p) { std::ofstream(p, std::ios::app) << "theirs\n"; }, true},
        {"touched only",
         [](const std::string& p) {
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         },
         true},
        {"replaced by another file",
         [](const std::string& p) {
             std::ofstream(p + ".new", std::ios::binary) << "- VELMOR SaveVersion \t1\nEND\n";
             ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         true},
        {"removed", [](const std::string& p) { ASSERT_EQ(std::remove(p.c_str()), 0); }, false},
    };
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", OK" : ", Cancel"));
            const std::string path = file(std::string("b") + std::to_string(made_) + ".vlb");
            BookDocument doc;
            savedBook(doc, path);
            doc.book.getCell(2, 1, 1, true)->input = std::string("edit");
            doc.setModified();
            c.change(path);
            const std::string before = contents(path);
            ui.answers = {replace};
            const bool saved = doc.save(path);
            EXPECT_EQ(ui.questions.empty(), !c.asks);
            if (c.asks) { EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::replaceChangedFile()}); }
            const bool expectSaved = !c.asks || replace;
            EXPECT_EQ(saved, expectSaved);
            EXPECT_EQ(doc.isModified(), !expectSaved);
            if (expectSaved) {
                EXPECT_NE(contents(path).find("edit"), std::string::npos);
                // The file is this book's again: the next save asks nothing.
                ui.questions.clear();
                doc.setModified();
                EXPECT_TRUE(doc.save(path));
                EXPECT_TRUE(ui.questions.empty());
            } else {
                EXPECT_EQ(contents(path), before);
            }
            ui.answers.clear();
            ui.questions.clear();
        }
    }
}

TEST_F(FileEdges, SavingUnderAnotherNameAsksNothingOfTheOldFile) {
    BookDocument doc;
    savedBook(doc, file("old.vlb"));
    std::ofstream(file("old.vlb"), std::ios::app) << "theirs\n";
    EXPECT_TRUE(doc.save(file("new.vlb")));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_NE(contents(file("old.vlb")).find("theirs"), std::string::npos);
}

TEST_F(FileEdges, ABookNamedAfterAnotherFileAsksNothingOfThatFile) {
    // A recovered book is read from its copy and then takes its own file's name: the file's
    // changes since are not the copy's.
    BookDocument doc;
    savedBook(doc, file("copy.vlb"));
    writeFile(file("own.vlb"), "- VELMOR SaveVersion \t1\nEND\n");
    doc.path = file("own.vlb");
    doc.title = "own.vlb";
    EXPECT_TRUE(doc.save(file("own.vlb")));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_NE(contents(file("own.vlb")).find("mine"), std::string::npos);
}

TEST_F(FileEdges, AFileWithOtherNamesIsReplacedOnlyAfterAQuestion) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "OK" : "Cancel");
        const std::string path = file(replace ? "linked-ok.vlb" : "linked-cancel.vlb");
        BookDocument doc;
        savedBook(doc, path);
        ASSERT_EQ(link(path.c_str(), (path + ".other").c_str()), 0);
        const std::string before = contents(path);
        doc.book.getCell(2, 1, 1, true)->input = std::string("edit");
        ui.answers = {replace};
        EXPECT_EQ(doc.save(path), replace);
        EXPECT_EQ(ui.questions, std::vector<std::string>{file_texts::replaceLinkedFile()});
        // The other name goes on naming what the file held, as the question said.
        EXPECT_EQ(contents(path + ".other"), before);
        EXPECT_EQ(contents(path) != before, replace);
        ui.questions.clear();
    }
}

// A POSIX access control list as the system keeps it in its attribute: the owner rw-, user
// 65534 r--, the group r--, the mask r--, others ---.
std::string sampleAcl() {
    std::string acl;
    auto put16 = [&](unsigned v) { acl.push_back(char(v & 0xFF)), acl.push_back(char(v >> 8)); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    put32(2);
    struct Entry {
        unsigned tag, perm, id;
    } entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 4, 65534}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    for (const Entry& e : entries) put16(e.tag), put16(e.perm), put32(e.id);
    return acl;
}

std::string attribute(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(n));
}

TEST_F(FileEdges, ASaveKeepsOwnerGroupAccessListsAndAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    BookDocument doc;
    savedBook(doc, file("theirs.vlb"));
    const std::string path = file("theirs.vlb");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(setxattr(path.c_str(), "user.comment", "kept", 4, 0), 0);
    const std::string acl = sampleAcl();
    const bool acls = setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    doc.book.getCell(2, 1, 1, true)->input = std::string("edit");
    ASSERT_TRUE(doc.save(path));
    struct stat s;
    ASSERT_EQ(stat(path.c_str(), &s), 0);
    EXPECT_EQ(s.st_uid, 65534u);
    EXPECT_EQ(s.st_gid, 65534u);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    EXPECT_EQ(attribute(path, "user.comment"), "kept");
    if (acls) { EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl); }
    EXPECT_NE(contents(path).find("edit"), std::string::npos);
}

TEST_F(FileEdges, AnOwnerThatCannotBeKeptKeepsTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    // A shared folder where another user may write: root's book in it, saved by user 65534.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    BookDocument doc;
    savedBook(doc, file("shared.vlb"));
    const std::string path = file("shared.vlb");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const std::string before = contents(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        doc.book.getCell(2, 1, 1, true)->input = std::string("edit");
        doc.setModified();
        ui.messages.clear();
        if (doc.save(path)) _exit(11);
        if (doc.lastSaveFailure().cause != SaveFailure::kOwnerNotKept) _exit(12);
        const std::string expected = file_texts::cannotSave() + "\n" + file_texts::ownerNotKept() + "\n" +
                                     file_texts::errorReason(EPERM) + "\n" + file_texts::originalKept();
        if (ui.messages != std::vector<std::string>{expected}) _exit(13);
        if (!doc.isModified()) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(path), before);
    struct stat s;
    ASSERT_EQ(stat(path.c_str(), &s), 0);
    EXPECT_EQ(s.st_uid, 0u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
