// The recalculation thread: status texts, the repaint, waiting, and the end of a book.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "book/text_encoding.h"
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
    EXPECT_EQ(a1->display, "5") << "the thread rebuilds the display of every scheduled cell";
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
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(book.findCell({1, i, 1})->display, std::to_string(i));
    EXPECT_EQ(view.texts().back(), sjis("ﾚﾃﾞｨ"));
    EXPECT_TRUE(book.pendingRecalc().empty());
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
            if (!book_.mutex().try_lock()) ++blocked;
            else book_.mutex().unlock();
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

}  // namespace
