// A change of rows, columns or pages, and the undo or redo of a change of cells, that runs out of
// memory at any of its allocations: the program's message once and the book exactly as it was,
// whichever allocation failed.
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <sstream>

#include "editing/bands.h"
#include "editing/cell_entry.h"
#include "editing/cell_format.h"
#include "editing/copy_paste.h"
#include "editing/find_replace.h"
#include "editing/memory_guard.h"
#include "editing/undo_history.h"
#include "editing_fixture.h"
#include "model/texts.h"

namespace {
// Counts this thread's allocations down while armed; the one that reaches zero fails. The
// recalculation thread allocates as it pleases.
thread_local long allocationsLeft = 0;
}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMOR_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VELMOR_TEST_SANITIZED)
constexpr bool kSanitized = true;  // the sanitizers bring their own allocator
#else
constexpr bool kSanitized = false;

void* operator new(std::size_t n) {
    if (allocationsLeft > 0 && --allocationsLeft == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// GCC sees free() meet a pointer from operator new; this operator new takes it from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

std::string bytesOf(BookDocument& d) {
    waitUntilIdle(d.book);
    std::ostringstream out;
    d.write(out, "x.vlb");
    return out.str();
}

class BandMemory : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        setUserInterface(&questions);
    }
    void TearDown() override {
        allocationsLeft = 0;
        setUserInterface(nullptr);
        EditingTest::TearDown();
    }

    // Formulas that read single cells, fixed and not, and a range; the numbers and a text they read.
    void putReaders(BookDocument& d) {
        put(d, "A1", "=B3+$C$4*2");
        put(d, "B3", "5");
        put(d, "C4", "7");
        put(d, "D5", "text");
        put(d, "A6", "=SUM(B2:B4)+C4");
    }
    // Those, one on another page, one that a deletion cuts, sizes and tabs on two pages, and a
    // cell at the table's end that an insertion pushes out.
    void fill(BookDocument& d) {
        putReaders(d);
        put(d, "E2", "=B3", 2);
        put(d, "B3", "=A1+1", 2);
        std::string last = "A";
        last += std::to_string(tableSize().rows);
        put(d, last, "last");
        d.sizes.setRowHeight(3, 1, 30);
        d.sizes.setRowHeight(5, 2, 55);
        d.tabs.insertTab(0, {1, 1, 1}, 1, 1, "first");
        d.tabs.insertTab(1, {2, 3, 2}, 1, 1, "second");
        waitUntilIdle(d.book);
    }

    // Runs step on a book that ready makes, with its first allocation failing, then its second,
    // ... until a run needs no more; check(book, done, failed) judges each run: done is what
    // runGuarded said, failed whether the failing allocation was reached. Gives the runs made.
    long failEachAllocation(const std::function<void(BookDocument&)>& ready,
                            const std::function<void(BookDocument&)>& step,
                            const std::function<void(BookDocument&, bool, bool)>& check) {
        long failing = 1;
        for (;; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing));
            if (failing >= 100000) {
                ADD_FAILURE() << "the step never got through";
                return failing;
            }
            auto d = std::make_unique<BookDocument>();
            ready(*d);
            if (HasFailure()) return failing;
            questions.shown.clear();
            const bool done = runGuarded([&] {
                allocationsLeft = failing;
                step(*d);
            });
            const bool failed = allocationsLeft == 0;
            allocationsLeft = 0;
            check(*d, done, failed);
            if (!failed || HasFailure()) return failing;
        }
    }
};

TEST_F(BandMemory, AChangeThatRunsOutOfMemoryAnywhereLeavesTheBookAsItWas) {
    if (kSanitized) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    struct Case {
        const char* what;
        bool (*change)(const Selection&, UserInterface*);
        const char* at;
        int page;
    } cases[] = {
        {"rows inserted", insertRows, "A3", 1},
        {"rows deleted", deleteRows, "A3", 1},
        {"columns inserted", insertColumns, "B1", 1},
        {"columns deleted", deleteColumns, "B1", 1},
        {"pages inserted", insertPages, "A1", 1},
        {"pages deleted", deletePages, "A1", 1},
        {"the second page deleted", deletePages, "A1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before, after;
        {
            BookDocument d;
            fill(d);
            before = bytesOf(d);
            ASSERT_TRUE(c.change(Selection(d, at(c.at, c.page), at(c.at, c.page)), &questions));
            after = bytesOf(d);
            ASSERT_NE(after, before);
            ASSERT_TRUE(undoChange(d));
            ASSERT_EQ(bytesOf(d), before);
        }
        // The first allocation of the change (or of its undo, or of its redo) fails, then the
        // second, ... until none is left.
        enum Step { kMade, kUndone, kRedone };
        for (const Step step : {kMade, kUndone, kRedone}) {
            const bool redoing = step == kRedone, undoing = step == kUndone;
            SCOPED_TRACE(redoing ? "redone" : undoing ? "undone" : "made");
            // What the step starts from and what it gives.
            const std::string& start = undoing ? after : before;
            const std::string& end = undoing ? before : after;
            std::unique_ptr<Selection> selection;
            size_t position = 0;
            const long runs = failEachAllocation(
                [&](BookDocument& d) {
                    fill(d);
                    selection = std::make_unique<Selection>(d, at(c.at, c.page), at(c.at, c.page));
                    if (redoing || undoing) { ASSERT_TRUE(c.change(*selection, &questions)); }
                    if (redoing) { ASSERT_TRUE(undoChange(d)); }
                    position = undoHistory(d).position();
                },
                [&](BookDocument& d) {
                    if (redoing)
                        redoChange(d);
                    else if (undoing)
                        undoChange(d);
                    else
                        c.change(*selection, &questions);
                },
                [&](BookDocument& d, bool done, bool failed) {
                    if (!failed) {
                        EXPECT_TRUE(done);
                        EXPECT_TRUE(questions.shown.empty());
                        EXPECT_EQ(bytesOf(d), end);
                    } else if (done) {
                        // A failure the change takes in its stride (the history forgets its steps
                        // when the new one finds no room): the change is made whole.
                        EXPECT_EQ(bytesOf(d), end);
                    } else {
                        EXPECT_EQ(questions.shown, std::vector<std::string>{texts::memoryFull()});
                        EXPECT_EQ(bytesOf(d), start);
                        // A redo that fails gives the history up (as any step that fails does);
                        // an undo that fails leaves the change to be undone again.
                        if (!redoing) { EXPECT_EQ(undoHistory(d).position(), position); }
                        if (undoing) { EXPECT_TRUE(undoHistory(d).canUndo()); }
                    }
                });
            if (HasFailure()) return;
            EXPECT_GT(runs, 1);  // the change allocates, so the hook reached it
        }
    }
}

}  // namespace

namespace {

// The shown text of every cell, in address order: the links and values a step leaves.
std::string valuesOf(BookDocument& d) {
    waitUntilIdle(d.book);
    std::string out;
    CellBook::EditLock lock(d.book);
    for (const Cell* c : d.book.cells) {
        const CellAddress a = c->address;
        out += std::to_string(a.page) + "/" + std::to_string(a.row) + "/" + std::to_string(a.column) + "=" +
               shownText(d.book, *c) + ";";
    }
    return out;
}

class CellMemory : public BandMemory {
protected:
    // Formulas that read single cells and a range, a text, a cell with a colour and a format, a
    // font of its own, and a formula on another page.
    void fill(BookDocument& d) {
        putReaders(d);
        put(d, "B2", "=A1&D5");
        put(d, "E2", "=B3", 2);
        waitUntilIdle(d.book);
        FixedMeasure measure;
        CellFormatValues look;
        look.textColor = 0x0000FF;
        look.textColorChanged = true;
        look.fontSize = 14;
        look.prefix = "$";
        look.printfFormat = "%.1f";
        applyCellFormat(d, CellRange(at("B3"), at("C4")), look, measure);
        undoHistory(d).clear();
    }
};

TEST_F(CellMemory, AnUndoOrRedoThatRunsOutOfMemoryAnywhereLeavesTheBookAsItWas) {
    if (kSanitized) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    struct Case {
        const char* what;
        std::function<void(CellMemory&, BookDocument&)> change;
        // What happens to the book between the undo and the redo.
        std::function<void(BookDocument&)> meanwhile = nullptr;
    } cases[] = {
        {"a formula that others read",
         [](CellMemory& t, BookDocument& d) {
             int e = 0;
             enterCellText(d, t.at("B3"), "=C4*10+F9", e);
         }},
        {"a text entered over a text that a formula reads",
         [](CellMemory& t, BookDocument& d) {
             int e = 0;
             enterCellText(d, t.at("D5"), "other", e);
         }},
        {"a formula entered over a number with a look",
         [](CellMemory& t, BookDocument& d) {
             int e = 0;
             enterCellText(d, t.at("C4"), "=D5&\"x\"", e);
         }},
        {"a fill over cells and empty places",
         [](CellMemory& t, BookDocument& d) {
             int e = 0;
             fillCells(d, "=E9+G1+1", e, CellRange(t.at("B1"), t.at("C5")), 0);
         }},
        {"a paste of formulas with their looks",
         [](CellMemory& t, BookDocument& d) {
             ASSERT_TRUE(copyCells(Selection(d, t.at("A1"), t.at("C4")), false));
             pasteCells(Selection(d, t.at("B2"), t.at("B2")), kPasteAttributes | kPasteFormat);
         }},
        {"a format with a new font",
         [](CellMemory& t, BookDocument& d) {
             FixedMeasure measure;
             CellFormatValues look;
             look.backColor = 0x00FF00;
             look.backColorChanged = true;
             look.alignment = 2;
             look.alignmentChanged = true;
             look.fontSize = 20;
             look.prefix = "#";
             look.printfFormat = "%.2f";
             applyCellFormat(d, CellRange(t.at("A1"), t.at("D6")), look, measure);
         }},
        {"a new font redone after the window's header font took its place",
         [](CellMemory& t, BookDocument& d) {
             FixedMeasure measure;
             ASSERT_TRUE(applyFont(d, CellRange(t.at("B1"), t.at("C3")), 20, sjis("ＭＳ 明朝"), measure));
         },
         [](BookDocument& d) {
             d.book.fonts.appendEntry(FontTable::Entry{0, 9, sjis("ＭＳ ゴシック"), 12});
         }},
        {"a replacement in several cells, each noted apart",
         [](CellMemory& t, BookDocument& d) {
             FindOptions look;
             look.text = "+";
             ASSERT_EQ(replaceAll(d, CellRange(t.at("A1"), t.at("Z50")), look, "-H8-").replaced, 2);
         }},
        {"cells emptied with their colours",
         [](CellMemory& t, BookDocument& d) {
             int e = 0;
             fillCells(d, "", e, CellRange(t.at("B2"), t.at("D5")), kFillDelete | kFillResetColours);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            BookDocument d;
            fill(d);
            const std::string before = bytesOf(d);
            c.change(*this, d);
            ASSERT_NE(bytesOf(d), before);
            ASSERT_TRUE(undoChange(d));
            ASSERT_EQ(bytesOf(d), before);
        }
        for (const bool redoing : {false, true}) {
            SCOPED_TRACE(redoing ? "redone" : "undone");
            // The book the step starts from, and the one it gives.
            auto ready = [&](BookDocument& d) {
                fill(d);
                c.change(*this, d);
                if (!redoing) return;
                ASSERT_TRUE(undoChange(d));
                if (c.meanwhile) c.meanwhile(d);
            };
            // What the book shows once the step went through and a cell that many read changed:
            // a step put back whole leaves every link in place.
            std::string start, end, endValues;
            {
                BookDocument d;
                ready(d);
                start = bytesOf(d);
                ASSERT_TRUE(redoing ? redoChange(d) : undoChange(d));
                end = bytesOf(d);
                put(d, "C4", "100");
                endValues = valuesOf(d);
            }
            std::string startValues;
            size_t position = 0;
            const long runs = failEachAllocation(
                [&](BookDocument& d) {
                    ready(d);
                    if (HasFailure()) return;
                    startValues = valuesOf(d);
                    position = undoHistory(d).position();
                },
                [&](BookDocument& d) { redoing ? redoChange(d) : undoChange(d); },
                [&](BookDocument& d, bool done, bool failed) {
                    if (!failed) {
                        EXPECT_TRUE(done);
                        EXPECT_TRUE(questions.shown.empty());
                        EXPECT_EQ(bytesOf(d), end);
                    } else if (done) {
                        // A failure the store takes in its stride (a freed place it cannot list
                        // for reuse): the step went through whole.
                        EXPECT_TRUE(questions.shown.empty());
                        EXPECT_EQ(bytesOf(d), end);
                    } else {
                        EXPECT_EQ(questions.shown, std::vector<std::string>{texts::memoryFull()});
                        EXPECT_EQ(bytesOf(d), start);
                        EXPECT_EQ(valuesOf(d), startValues);
                        EXPECT_EQ(undoHistory(d).position(), position);
                        // The step is still there and goes through once there is room.
                        ASSERT_TRUE(redoing ? redoChange(d) : undoChange(d));
                        EXPECT_EQ(bytesOf(d), end);
                    }
                    put(d, "C4", "100");
                    EXPECT_EQ(valuesOf(d), endValues);
                });
            if (HasFailure()) return;
            EXPECT_GT(runs, 1);  // the step allocates, so the hook reached it
        }
    }
}

}  // namespace
