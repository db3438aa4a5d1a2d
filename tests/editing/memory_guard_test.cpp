// Running out of memory in the middle of an edit or a read: the program's own message once,
// the books as they were before, nothing else lost.
#include "editing/memory_guard.h"

#include <fstream>
#include <sstream>

#include "editing/bands.h"
#include "editing/cell_format.h"
#include "editing/cell_entry.h"
#include "editing/undo_history.h"
#include "editing_fixture.h"
#include "model/texts.h"

namespace {

// A font measurement that fails as an allocation deep inside it would.
class FailingMeasure : public FontMeasure {
public:
    int letterHeight(const std::string&, int, int) override { throw std::bad_alloc(); }
    int textWidth(const std::string&, int, int, const std::string&) override { throw std::bad_alloc(); }
};

// Progress that fails at its first report, as a read whose next line finds no memory.
class FailingProgress : public ProgressSink {
public:
    void setRange(int, int) override {}
    void setValue(int) override { throw std::bad_alloc(); }
};

std::string bytesOf(BookDocument& d) {
    waitUntilIdle(d.book);
    std::ostringstream out;
    d.write(out, "x.vlb");
    return out.str();
}

class MemoryGuard : public EditingTest {
public:
    // The cases' edits reach the document through the fixture.
    using EditingTest::doc;
    using EditingTest::put;
    using EditingTest::questions;
    using EditingTest::range;
    using EditingTest::select;

protected:
    void SetUp() override {
        EditingTest::SetUp();
        setUserInterface(&questions);
    }
    void TearDown() override {
        setUserInterface(nullptr);
        EditingTest::TearDown();
    }
};

TEST_F(MemoryGuard, AnEditThatRunsOutOfMemoryLeavesEveryBookAsItWas) {
    BookDocument other;
    put(other, "A1", "=1+2");
    put("A1", "x");
    put("C1", "keep");
    int e = 0;
    enterCellText(doc, at("D1"), "earlier", e);  // a step before the failing one stays
    struct Case {
        const char* what;
        std::function<void(MemoryGuard&)> prepare;  // before the action
        std::function<void(MemoryGuard&)> edit;     // the action that fails
    } cases[] = {
        // The store takes two more cells: the paste fails at its third.
        {"a paste the store cannot take",
         [](MemoryGuard& t) {
             copyCells(t.select("A1"), false);
             t.doc.book.cells.setLimit(t.doc.book.cellCount() + 2);
         },
         [](MemoryGuard& t) { pasteCells(t.select("B1", "B5"), kPasteFormulas); }},
        // The colour of the first cell is set before the font is measured.
        {"a format whose font cannot be made", [](MemoryGuard&) {},
         [](MemoryGuard& t) {
             CellFormatValues values;
             values.backColor = 0x123456;
             values.backColorChanged = true;
             values.fontSize = 20;
             values.fontFace = sjis("ＭＳ 明朝");
             FailingMeasure failing;
             applyCellFormat(t.doc, t.range("A1", "C1"), values, failing);
         }},
        // Rows 5 and 6 move up; the fixed reference then reads B6 again, a cell the store
        // cannot make.
        {"a row deletion whose formulas the store cannot compile",
         [](MemoryGuard& t) {
             t.put("A2", "=$B$6+B5");
             t.put("B5", "5");
             t.put("B6", "6");
             waitUntilIdle(t.doc.book);
             t.doc.book.cells.setLimit(t.doc.book.cellCount());
         },
         [](MemoryGuard& t) { deleteRows(t.select("A3"), &t.questions); }},
        {"a fill the store cannot take", [](MemoryGuard& t) { t.doc.book.cells.setLimit(t.doc.book.cellCount() + 3); },
         [](MemoryGuard& t) {
             int error = 0;
             const CellRange box({1, 5, 1}, {4, 9, 1});
             fillCells(t.doc, "=A1+1", error, box, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        const std::string before = bytesOf(doc), otherBefore = bytesOf(other);
        const size_t position = undoHistory(doc).position();
        questions.shown.clear();
        EXPECT_FALSE(runGuarded([&] { c.edit(*this); }));
        doc.book.cells.setLimit(INT32_MAX);
        EXPECT_EQ(questions.shown, std::vector<std::string>{texts::memoryFull()});
        EXPECT_EQ(bytesOf(doc), before);
        EXPECT_EQ(bytesOf(other), otherBefore);
        EXPECT_EQ(undoHistory(doc).position(), position);
        EXPECT_EQ(doc.book.busyFlags & kBusyPasting, 0);
    }
    // The book goes on working, with its history.
    EXPECT_EQ(input("D1"), "earlier");
    ASSERT_TRUE(undoChange(doc));
    EXPECT_EQ(input("D1"), "");
    enterCellText(doc, at("E1"), "=C1", e);
    EXPECT_EQ(display("E1"), "keep");
    EXPECT_TRUE(runGuarded([] {}));
}

class MemoryGuardFiles : public MemoryGuard {
protected:
    void SetUp() override {
        MemoryGuard::SetUp();
        char pattern[] = "/tmp/velmor-memory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::system(("rm -rf '" + folder + "'").c_str());
        MemoryGuard::TearDown();
    }
    std::string folder;
};

TEST_F(MemoryGuardFiles, AReadThatRunsOutOfMemoryOpensNothingAndSaysSo) {
    const std::string path = folder + "/book.vlb";
    {
        BookDocument written;
        written.title = "written.vlb";
        FixedMeasure measure;
        ASSERT_TRUE(applyFont(written, range("A1", "A1"), 12, sjis("ＭＳ Ｐゴシック"), measure));
        for (int row = 1; row <= 200; ++row) put(written, "B" + std::to_string(row), "row" + std::to_string(row));
        ASSERT_TRUE(written.save(path));
    }
    struct Case {
        const char* what;
        std::function<OpenResult(BookDocument&)> open;
    } cases[] = {
        {"a line without memory",
         [&](BookDocument& d) {
             FailingProgress progress;
             return d.open(path, &progress);
         }},
        {"a font without memory",
         [&](BookDocument& d) {
             FailingMeasure measure;
             return d.open(path, nullptr, &measure);
         }},
        {"a store that takes no more cells",
         [&](BookDocument& d) {
             d.book.cells.setLimit(5);
             return d.open(path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        questions.shown.clear();
        BookDocument doc;
        doc.newDocument();
        EXPECT_EQ(c.open(doc), OpenResult::kUnreadable);
        EXPECT_EQ(questions.shown, std::vector<std::string>{texts::memoryFull()});
        EXPECT_TRUE(doc.path.empty());
    }
}

TEST_F(MemoryGuardFiles, ASaveThatRunsOutOfMemoryKeepsTheOldFile) {
    const std::string path = folder + "/kept.vlb";
    std::ofstream(path) << "old";
    SaveFailure failure;
    EXPECT_FALSE(replaceFileContents(
        path,
        [](std::ostream& out) -> bool {
            out << "half";
            throw std::bad_alloc();
        },
        &failure));
    EXPECT_EQ(failure.error, ENOMEM);
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()), 0);
    EXPECT_NE(saveFailureMessage(failure).find(texts::memoryFull()), std::string::npos);
}

}  // namespace
