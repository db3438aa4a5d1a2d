// A read the user cancels through the progress sink stops and leaves no document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/document.h"
#include "file_test_support.h"

namespace {

using namespace filetest;

// Asks to stop at the given look (0: never).
class CancellingProgress : public RecordingProgress {
public:
    explicit CancellingProgress(int stopAt) : stopAt_(stopAt) {}
    bool cancelRequested() override { return ++looks == stopAt_; }
    int looks = 0;

private:
    int stopAt_;
};

TEST(ReadCancelTest, ACancelledReadStopsAndLeavesNoDocument) {
    RecordingInterface ui;
    const std::string folder = ::testing::TempDir();
    // A native book and a text of many lines each.
    BookDocument written;
    written.newDocument();
    std::string text;
    for (int row = 1; row <= 2000; ++row) {
        written.book.getCell(CellAddress{1, row, 1}, true)->input = std::to_string(row);
        text += std::to_string(row) + "\t" + std::to_string(row * 2) + "\n";
    }
    const std::string book = folder + "/cancel-long.vlb", table = folder + "/cancel-long.txt";
    ASSERT_TRUE(written.save(book));
    std::ofstream(table, std::ios::binary) << text;
    struct Case {
        const char* what;
        std::string path;
        int stopAt;
        OpenResult expected;
    };
    const Case cases[] = {
        {"a book, cancelled", book, 1, OpenResult::kCancelled},
        {"a book, cancelled later", book, 2, OpenResult::kCancelled},
        {"a book, not cancelled", book, 0, OpenResult::kComplete},
        {"a text, cancelled", table, 1, OpenResult::kCancelled},
        {"a text, not cancelled", table, 0, OpenResult::kComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        CancellingProgress progress(c.stopAt);
        BookDocument doc;
        EXPECT_EQ(doc.open(c.path, &progress), c.expected);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_GT(progress.looks, 0);
        EXPECT_EQ(progress.finished, 1);
        if (c.expected == OpenResult::kCancelled) {
            EXPECT_EQ(progress.looks, c.stopAt);
            // No name: the document is no book of that file, and a save would ask for one.
            EXPECT_EQ(doc.path, "");
        } else {
            EXPECT_EQ(doc.path, c.path);
        }
    }
    std::filesystem::remove(book);
    std::filesystem::remove(table);
}

// Asks to stop at its first look after the given number of values of the read (-1: never).
class CancellingAfterValues : public RecordingProgress {
public:
    explicit CancellingAfterValues(int values) : values_(values) {}
    // The values before the first finish: those of the read, not of the entry of its cells.
    void setValue(int value) override {
        RecordingProgress::setValue(value);
        if (finished == 0) readValues.push_back(value);
    }
    bool cancelRequested() override {
        ++looks;
        if (values_ < 0 || static_cast<int>(readValues.size()) < values_) return false;
        ++cancels;
        return true;
    }
    std::vector<int> readValues;
    int looks = 0;
    int cancels = 0;

private:
    int values_;
};

TEST(ReadCancelTest, ACancelledBookOfAnotherProgramLeavesNoDocument) {
    RecordingInterface ui;
    const std::string folder = ::testing::TempDir();
    // Two sheets of many texts, so that the parts are read in many pieces, and a formula whose
    // value the file holds.
    BookDocument written;
    written.newDocument();
    for (int page = 1; page <= 2; ++page)
        for (int row = 1; row <= 2500; ++row)
            for (int column = 1; column <= 8; ++column)
                written.book.getCell(CellAddress{column, row, page}, true)->input =
                    "text of row " + std::to_string(row) + " column " + std::to_string(column);
    written.book.getCell(CellAddress{6, 1, 1}, true)->input = "=1+2";
    const std::string xlsx = folder + "/cancel-long.xlsx", ods = folder + "/cancel-long.ods";
    ASSERT_TRUE(written.save(xlsx));
    ASSERT_TRUE(written.save(ods));
    struct Case {
        const char* what;
        std::string path;
        int cancelAfter;  // values
        OpenResult expected;
    };
    const Case cases[] = {
        {"an .xlsx book, cancelled at once", xlsx, 0, OpenResult::kCancelled},
        {"an .xlsx book, cancelled on the way", xlsx, 3, OpenResult::kCancelled},
        {"an .xlsx book, not cancelled", xlsx, -1, OpenResult::kComplete},
        {"an .ods book, cancelled at once", ods, 0, OpenResult::kCancelled},
        {"an .ods book, cancelled on the way", ods, 3, OpenResult::kCancelled},
        {"an .ods book, not cancelled", ods, -1, OpenResult::kComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        CancellingAfterValues progress(c.cancelAfter);
        BookDocument doc;
        EXPECT_EQ(doc.open(c.path, &progress), c.expected);
        // A cancel says nothing, as no other read does of these books.
        EXPECT_TRUE(ui.messages.empty());
        ASSERT_FALSE(progress.ranges.empty());
        EXPECT_GT(progress.ranges.front().second, 0);
        EXPECT_GE(progress.finished, 1);
        // The values climb within the range.
        for (size_t i = 0; i < progress.readValues.size(); ++i) {
            EXPECT_LE(progress.readValues[i], progress.ranges.front().second);
            if (i > 0) { EXPECT_GT(progress.readValues[i], progress.readValues[i - 1]); }
        }
        if (c.expected == OpenResult::kCancelled) {
            // Asked once more after the cancel, the read would have gone on.
            EXPECT_EQ(progress.cancels, 1);
            EXPECT_EQ(static_cast<int>(progress.readValues.size()), c.cancelAfter);
            EXPECT_EQ(doc.path, "");
        } else {
            EXPECT_GT(progress.readValues.size(), 3u);
            EXPECT_EQ(doc.path, c.path);
            const Cell* last = doc.book.getCell(CellAddress{8, 2500, 2}, false);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->input, "text of row 2500 column 8");
        }
    }
    std::filesystem::remove(xlsx);
    std::filesystem::remove(ods);
}

}  // namespace
