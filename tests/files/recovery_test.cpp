// Recovery copies: a snapshot writes what the book's file would hold, a run's copies stay hidden
// from the runs after it while it lasts, and are found once its lock is gone.
#include "files/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/cell_input.h"
#include "files/document.h"
#include "files/native_file.h"
#include "formula/evaluator.h"
#include "model/settings.h"
#include "model/text_encoding.h"

namespace {
class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table size is set through a free function, not through a document, so a size left by
        // another test would otherwise still hold here.
        setTableSize(TableSize{});
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-recovery-XXXXXX").string();
        root = mkdtemp(pattern.data());
        root += "/recovery";
    }
    void TearDown() override { std::filesystem::remove_all(std::filesystem::path(root).parent_path()); }

    // Enters the text through setCellText instead of writing the input field directly. This lets a
    // formula bring in the cells it reads: =A2*2 also creates A2, which a snapshot then counts.
    static void put(BookDocument& d, CellAddress a, const std::string& text) {
        int errorPosition = 0;
        setCellText(d.book, *d.book.getCell(a, true), sjis(text), errorPosition, kInputReplace, false);
    }
    // A missing cell gives an empty string, the same as a cell with empty input. The caller here
    // expects a text, so a missing cell fails it.
    static std::string inputAt(BookDocument& d, CellAddress a) {
        const Cell* c = d.book.findCell(a);
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }

    std::string root;
};
}  // namespace

TEST_F(RecoveryTest, ASnapshotHoldsWhatTheFileWould) {
    BookDocument doc;
    put(doc, {1, 1, 1}, "品目");
    put(doc, {2, 1, 1}, "=A2*2");
    put(doc, {1, 2, 3}, "12.5");
    doc.book.getCell({1, 1, 1}, false)->setBackColor(0x00FF00);
    doc.tabs.insertTab(0, CellAddress{2, 2, 3}, 1, 1, sjis("三月"));
    doc.sizes.setColumnWidth(2, 1, 120);
    // Written before the snapshot is taken and before A1 changes, so direct is the reference for
    // the state the copy has to show.
    std::ostringstream direct;
    writeNative(doc.book, direct);

    BookSnapshot snapshot(doc);
    put(doc, {1, 1, 1}, "changed after");  // the snapshot keeps the state it was taken in
    std::ostringstream copied;
    ASSERT_TRUE(snapshot.write(copied));
    EXPECT_EQ(copied.str(), direct.str());
    // Three cells are put: A1 and B1 on page 1, and A2 on page 3. The formula in B1 adds A2 of
    // page 1, which makes four.
    EXPECT_EQ(snapshot.cellCount(), 4) << "A2, which the formula reads, exists too";
}

TEST_F(RecoveryTest, ASnapshotKeepsTheDocumentsZoomAndViewPosition) {
    BookDocument doc;
    put(doc, {1, 1, 1}, "x");
    doc.book.setZoom(130);
    doc.view.savedCursor = {3, 40, 2, 2, 30};
    std::ostringstream direct;
    writeNative(doc.book, direct);
    // Both lines must be in the reference first. Without this check, two outputs that both lack
    // the zoom or the cursor would compare equal.
    ASSERT_NE(direct.str().find("Zom\t130\n"), std::string::npos);
    ASSERT_NE(direct.str().find("Gmn\t3\t40\t2\t2\t30\n"), std::string::npos);

    BookSnapshot snapshot(doc);
    doc.book.setZoom(75);  // the copy has the view it was taken with
    doc.view.savedCursor = {1, 1, 1, 1, 1};
    std::ostringstream copied;
    ASSERT_TRUE(snapshot.write(copied));
    EXPECT_EQ(copied.str(), direct.str());
}

TEST_F(RecoveryTest, ARunsCopiesAreFoundOnlyAfterItEnded) {
    BookDocument doc;
    put(doc, {1, 1, 1}, "unsaved work");
    auto crashed = std::make_unique<RecoveryRun>(root);
    {
        BookSnapshot snapshot(doc);
        ASSERT_TRUE(crashed->write(7, crashed->ticket(7), snapshot, "/home/u/prices.vlb", "prices.vlb"));
    }
    EXPECT_TRUE(crashed->hasCopy(7));
    RecoveryRun next(root);
    next.folder();
    EXPECT_TRUE(next.leftBehind().empty()) << "a run that is still going keeps its copies to itself";

    // The process ends without closing: its lock goes with it, its folder stays.
    const std::string folder = crashed->folder();
    // What the system does at a crash: the lock's file description closes, the files stay.
    std::filesystem::copy(folder, folder + "-copy");
    crashed.reset();  // a normal end removes its folder
    EXPECT_FALSE(exists(folder));
    // The copied files take the old name. They are new files on which the ended run held no lock,
    // so next sees the folder as one whose process is gone.
    std::filesystem::rename(folder + "-copy", folder);

    std::vector<RecoveryCopy> left = next.leftBehind();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].originalPath, "/home/u/prices.vlb");
    EXPECT_EQ(left[0].title, "prices.vlb");
    EXPECT_GT(left[0].written, 0);
    BookDocument restored;
    std::ifstream in(left[0].file, std::ios::binary);
    ASSERT_EQ(readNative(restored.book, in), NativeReadResult::kComplete);
    EXPECT_EQ(inputAt(restored, {1, 1, 1}), "unsaved work");

    RecoveryRun::discard(left[0]);
    EXPECT_TRUE(next.leftBehind().empty());
    EXPECT_FALSE(exists(folder)) << "the folder of an ended run goes with its last copy";
}

// A text file's book restored from its copy (a native book) is saved as its file was read: the
// copy's information keeps the kind, the encoding and the CSV choices.
TEST_F(RecoveryTest, ACopyKeepsHowItsTextFileIsWritten) {
    struct Case {
        const char* how;
        RecoveryForm form;
    };
    const Case cases[] = {
        {"TAB text in Shift-JIS", {TextFileKind::kDelimited, TextEncoding::kShiftJis, {}}},
        {"TAB text in UTF-8 with the mark", {TextFileKind::kDelimited, TextEncoding::kUtf8WithMark, {}}},
        {"CSV of page 2, plain values", {TextFileKind::kCsv, TextEncoding::kUtf8, {2, false, TextEncoding::kUtf8}}},
        {"CSV in Shift-JIS", {TextFileKind::kCsv, TextEncoding::kShiftJis, {1, true, TextEncoding::kShiftJis}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        BookDocument doc;
        put(doc, {1, 1, 1}, "unsaved");
        // write has no parameter for the form, so the form has to reach the information file
        // through the document and its snapshot.
        applyRecoveryForm(doc, c.form);
        auto crashed = std::make_unique<RecoveryRun>(root);
        {
            BookSnapshot snapshot(doc);
            ASSERT_TRUE(crashed->write(1, crashed->ticket(1), snapshot, "/home/u/data.csv", "data.csv"));
        }
        const std::string folder = crashed->folder();
        std::filesystem::copy(folder, folder + "-copy");
        crashed.reset();
        std::filesystem::rename(folder + "-copy", folder);

        RecoveryRun next(root);
        std::vector<RecoveryCopy> left = next.leftBehind();
        ASSERT_EQ(left.size(), 1u);
        BookDocument restored;
        applyRecoveryForm(restored, left[0].form);
        EXPECT_EQ(restored.writeKind, c.form.writeKind);
        // One stored kind sets both fields: for a CSV copy readKind becomes kCsv too, although the
        // copy itself is a native book.
        EXPECT_EQ(restored.readKind, c.form.writeKind);
        EXPECT_EQ(restored.writeEncoding, c.form.writeEncoding);
        EXPECT_EQ(restored.csvOptions.page, c.form.csv.page);
        EXPECT_EQ(restored.csvOptions.displayTexts, c.form.csv.displayTexts);
        EXPECT_EQ(restored.csvOptions.encoding, c.form.csv.encoding);
        // The cases share one root. A copy left here would make the next case find two and fail
        // its size check.
        RecoveryRun::discard(left[0]);
    }

    // The information of an older run has three lines; a damaged fourth line is no form either.
    for (const char* fourth : {"", "form 7 0 0 1 0\n", "form 1 2\n"}) {
        SCOPED_TRACE(fourth);
        BookDocument doc;
        put(doc, {1, 1, 1}, "unsaved");
        // The copy is first written as CSV in UTF-8, so the kDelimited and kShiftJis expected
        // below can come only from the fallback, not from the form of this document.
        applyRecoveryForm(doc, {TextFileKind::kCsv, TextEncoding::kUtf8, {}});
        auto crashed = std::make_unique<RecoveryRun>(root);
        {
            BookSnapshot snapshot(doc);
            ASSERT_TRUE(crashed->write(1, crashed->ticket(1), snapshot, "/home/u/old.txt", "old.txt"));
        }
        const std::string folder = crashed->folder();
        std::filesystem::copy(folder, folder + "-copy");
        crashed.reset();
        std::filesystem::rename(folder + "-copy", folder);
        // Replaces the information of book 1: path, title, time, then the line under test. That is
        // nothing, a form whose first number is 7, or a form that stops after two numbers. The
        // stream is a temporary, so the file is closed before the next run reads it.
        std::ofstream(folder + "/1.info", std::ios::binary) << "/home/u/old.txt\nold.txt\n1799000000\n" << fourth;

        RecoveryRun next(root);
        std::vector<RecoveryCopy> left = next.leftBehind();
        ASSERT_EQ(left.size(), 1u);
        // The time comes from the third line, not from the date of the file, and stays readable
        // when the fourth line is damaged.
        EXPECT_EQ(left[0].written, 1799000000);
        EXPECT_EQ(left[0].form.writeKind, TextFileKind::kDelimited);
        EXPECT_EQ(left[0].form.writeEncoding, TextEncoding::kShiftJis);
        RecoveryRun::discard(left[0]);
    }
}

TEST_F(RecoveryTest, ASavedOrClosedBookKeepsNoCopy) {
    BookDocument doc;
    put(doc, {1, 1, 1}, "x");
    RecoveryRun run(root);
    BookSnapshot snapshot(doc);
    // A ticket is drawn before the write and loses its force when remove is called for that book.
    // With the old ticket write returns false; with a new one the same snapshot is accepted, so
    // the ticket decides and not the snapshot.
    const uint64_t ticket = run.ticket(1);
    // Saved while its copy was being written: the copy is not put in place.
    run.remove(1);
    EXPECT_FALSE(run.write(1, ticket, snapshot, "", "Book1"));
    EXPECT_FALSE(run.hasCopy(1));
    ASSERT_TRUE(run.write(1, run.ticket(1), snapshot, "", "Book1"));
    ASSERT_TRUE(run.write(2, run.ticket(2), snapshot, "", "Book2"));
    const std::string folder = run.folder();
    EXPECT_TRUE(exists(folder + "/1.vlb"));
    run.remove(1);
    EXPECT_FALSE(exists(folder + "/1.vlb"));
    EXPECT_TRUE(exists(folder + "/2.vlb"));
    // Book 2 still has its copy at this point, so close has to remove the folder together with its
    // contents.
    run.close();
    EXPECT_FALSE(exists(folder)) << "a normal end leaves nothing";
}
