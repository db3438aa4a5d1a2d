// The recalculation thread: status texts, the repaint, waiting, and the end of a book.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "book/cell_input.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "recalc_support.h"

using recalc_test::link;
using recalc_test::RecordingView;

namespace {

class RecalcThread : public ::testing::Test {
protected:
    RecalcThread() { book.view = &view; }
    ~RecalcThread() override { book.view = nullptr; }
    Cell* constant(int column, int row, double v) {
        Cell* c = book.getCell(column, row, 1, true);
        c->kind = 1;
        c->value = v;
        return c;
    }

    RecordingView view;
    CellBook book;
};

TEST_F(RecalcThread, ShowsBusyThenReadyAndRepaintsOnce) {
    Cell* a1 = constant(1, 1, 5);
    requestRecalc(book, *a1);
    waitUntilIdle(book);
    EXPECT_EQ(view.texts(), (std::vector<std::string>{sjis("再計算中...."), sjis("ﾚﾃﾞｨ")}));
    EXPECT_EQ(view.repaints(), 1);
    EXPECT_EQ(book.busyFlags.load(), 0);
    EXPECT_EQ(shownText(book, *a1), "5") << "the thread rebuilds the display of every scheduled cell";
}

TEST_F(RecalcThread, ReadyWaitsForOtherBusyActivities) {
    book.busyFlags = kBusyPasting;
    requestRecalc(book, *constant(1, 1, 1));
    waitUntilIdle(book);
    EXPECT_EQ(view.texts(), (std::vector<std::string>{sjis("再計算中....")}));
    EXPECT_EQ(book.busyFlags.load(), kBusyPasting);
}

TEST_F(RecalcThread, EveryRequestIsWorkedOff) {
    for (int i = 1; i <= 50; ++i) {
        Cell* c = constant(1, i, i);
        requestRecalc(book, *c);
    }
    waitUntilIdle(book);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(shownText(book, *book.findCell({1, i, 1})), std::to_string(i));
    EXPECT_EQ(view.texts().back(), sjis("ﾚﾃﾞｨ"));
    EXPECT_TRUE(book.pendingRecalc().empty());
}

TEST_F(RecalcThread, WorkDoneByTheInputItselfStillEndsTheThreadsWork) {
    // The input of a cell works off what waits for it; when that is the whole queue the thread
    // finds nothing left when it wakes, and must still report the end of the work.
    int errorPosition = 0;
    Cell* a1 = book.getCell(1, 1, 1, true);
    setCellText(book, *a1, "1", errorPosition, kInputReplace, 1);
    setCellText(book, *book.getCell(1, 2, 1, true), "=A1*2", errorPosition, kInputReplace, 1);
    waitUntilIdle(book);
    {
        CellBook::EditLock lock(book);
        setCellText(book, *a1, "5", errorPosition, kInputReplace, 1);
        setCellText(book, *a1, "5", errorPosition, kInputReplace, 0);
    }
    std::atomic<bool> idle{false};
    std::thread waiter([&] {
        waitUntilIdle(book);
        idle = true;
    });
    for (int i = 0; i < 500 && !idle; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(idle.load());
    if (!idle) setCellText(book, *a1, "6", errorPosition, kInputReplace, 1);  // wakes the thread again
    waiter.join();
    EXPECT_EQ(shownText(book, *book.getCell(1, 2, 1, false)), idle ? "10" : "12");
}

TEST_F(RecalcThread, WaitingOnABookThatNeverRecalculatedReturns) {
    waitUntilIdle(book);
    EXPECT_TRUE(view.texts().empty());
}

// A view that hands its calls to another thread which needs the book: the thread must make
// those calls without holding the book, or the two would wait for each other.
class BookNeedingView : public BookView {
public:
    explicit BookNeedingView(CellBook& book) : book_(book) {}
    void statusText(const std::string&) override { check(); }
    void repaintRequest() override { check(); }
    std::atomic<int> blocked{0};
    std::atomic<int> calls{0};

private:
    void check() {
        ++calls;
        std::thread other([this] {
            if (!book_.mutex().try_lock())
                ++blocked;
            else
                book_.mutex().unlock();
        });
        other.join();
    }
    CellBook& book_;
};

TEST(RecalcViewCalls, AreMadeWithoutHoldingTheBook) {
    CellBook book;
    BookNeedingView view(book);
    book.view = &view;
    Cell* a1 = book.getCell(1, 1, 1, true);
    requestRecalc(book, *a1);
    waitUntilIdle(book);
    book.view = nullptr;
    EXPECT_EQ(view.calls.load(), 3);
    EXPECT_EQ(view.blocked.load(), 0);
}

TEST(RecalcLifetime, DestroyingABookStopsItsThreadMidQueue) {
    auto book = std::make_unique<CellBook>();
    std::vector<Cell*> chain;
    for (int r = 1; r <= 20000; ++r) chain.push_back(book->getCell(1, r, 1, true));
    for (size_t i = 1; i < chain.size(); ++i) link(chain[i - 1], chain[i]);
    requestRecalc(*book, *chain[0]);
    book.reset();  // must neither hang nor touch freed cells
    SUCCEED();
}

// The values a sequence of inputs leaves in a cycle do not depend on how far the thread got
// between the inputs: waiting for it after each input, not waiting, and keeping it from running
// at all until the end must give the same values, every time.
struct CycleSequence {
    const char* name;
    std::vector<std::pair<CellAddress, const char*>> inputs;
    std::vector<std::pair<CellAddress, double>> values;  // after the last input, waiting for the thread
};

void PrintTo(const CycleSequence& s, std::ostream* os) { *os << s.name; }

class RecalcThreadCycles : public ::testing::TestWithParam<CycleSequence> {};

enum class Timing { WaitEachInput, NoWait, ThreadHeldBack };

std::vector<double> runSequence(const CycleSequence& s, Timing timing) {
    CellBook book;
    {
        std::unique_ptr<CellBook::EditLock> hold;
        if (timing == Timing::ThreadHeldBack) hold = std::make_unique<CellBook::EditLock>(book);
        for (const auto& [address, text] : s.inputs) {
            int position = 0;
            setCellText(book, *book.getCell(address, true), text, position, kInputReplace, 1);
            if (timing == Timing::WaitEachInput) waitUntilIdle(book);
        }
    }
    waitUntilIdle(book);
    std::vector<double> out;
    for (const auto& [address, value] : s.values) out.push_back(book.findCell(address)->value);
    return out;
}

TEST_P(RecalcThreadCycles, ValuesDoNotDependOnTheThreadsTiming) {
    const CycleSequence& s = GetParam();
    std::vector<double> expected;
    for (const auto& [address, value] : s.values) expected.push_back(value);
    ASSERT_EQ(runSequence(s, Timing::WaitEachInput), expected);
    ASSERT_EQ(runSequence(s, Timing::ThreadHeldBack), expected);
    for (int run = 0; run < 200; ++run) ASSERT_EQ(runSequence(s, Timing::NoWait), expected) << "run " << run;
}

const CellAddress A1{1, 1, 1}, B1{2, 1, 1}, C1{3, 1, 1}, D1{4, 1, 1}, E1{5, 1, 1}, F1{6, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Sequences, RecalcThreadCycles,
    ::testing::Values(
        // The second input closes the cycle: E1 is evaluated, then D1 again.
        CycleSequence{"TwoCells", {{D1, "=E1+1"}, {E1, "=D1+1"}}, {{D1, 3}, {E1, 2}}},
        // The entered cell was still waiting with its old formula.
        CycleSequence{"EnteredCellWaiting", {{E1, "5"}, {D1, "=E1+1"}, {E1, "=D1+1"}}, {{D1, 8}, {E1, 7}}},
        CycleSequence{"ItsOwnCell", {{B1, "=B1+1"}, {B1, "=B1+1"}, {B1, "=B1+1"}}, {{B1, 3}}},
        CycleSequence{"ThreeCellsAndAReader",
                      {{A1, "=C1+1"}, {B1, "=A1+1"}, {C1, "=B1+1"}, {F1, "=A1*10"}, {A1, "=C1+1"}, {C1, "=B1+1"}},
                      {{A1, 7}, {B1, 8}, {C1, 6}, {F1, 70}}},
        // A text replaces, at once, a number that a waiting cell of a cycle reads.
        CycleSequence{"TextIntoACellTheCycleReads",
                      {{C1, "5"}, {A1, "=B1+C1"}, {B1, "=A1+1"}, {C1, "x"}, {B1, "=A1+1"}},
                      {{A1, 7}, {B1, 7}}},
        // The cycle is broken again.
        CycleSequence{"BrokenAgain", {{D1, "=E1+1"}, {E1, "=D1+1"}, {E1, "=4"}, {D1, "=E1+1"}}, {{D1, 5}, {E1, 4}}}));

}  // namespace
