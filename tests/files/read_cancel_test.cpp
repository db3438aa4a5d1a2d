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

}  // namespace
