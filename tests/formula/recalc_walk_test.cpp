// The order in which a request schedules cells, observed while the test holds the book so the
// thread cannot start on it. Links are made by hand, as the compiler would record them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "formula/recalc.h"
#include "recalc_support.h"

using recalc_test::box;
using recalc_test::link;

namespace {

class RecalcWalk : public ::testing::Test {
protected:
    Cell* at(int column, int row, int page = 1) { return book.getCell(column, row, page, true); }
    // The scheduled order of a request for cell in an idle book, before the thread evaluates
    // anything.
    std::vector<Cell*> orderFor(Cell* cell, int* result = nullptr) {
        waitUntilIdle(book);
        CellBook::EditLock hold(book);
        int r = requestRecalc(book, *cell);
        if (result) *result = r;
        return book.pendingRecalc();
    }
    void TearDown() override { waitUntilIdle(book); }

    CellBook book;
};

TEST_F(RecalcWalk, SchedulesEachCellOnceAfterWhatItReads) {
    // B1 =A1*2 and C1 =A1+B1: C1 is reached twice but runs once, after B1.
    Cell *a1 = at(1, 1), *b1 = at(2, 1), *c1 = at(3, 1);
    link(a1, b1);
    link(a1, c1);
    link(b1, c1);
    int result = 1;
    EXPECT_EQ(orderFor(a1, &result), (std::vector<Cell*>{a1, b1, c1}));
    EXPECT_EQ(result, 0);
}

TEST_F(RecalcWalk, SameResultWhateverTheListOrder) {
    Cell *a1 = at(1, 1), *b1 = at(2, 1), *c1 = at(3, 1);
    link(a1, c1);  // A1 now lists C1 before B1
    link(a1, b1);
    link(b1, c1);
    EXPECT_EQ(orderFor(a1), (std::vector<Cell*>{a1, b1, c1}));
}

TEST_F(RecalcWalk, FollowsRangeReadersAfterDependentsInListOrder) {
    Cell *a1 = at(1, 1), *b1 = at(2, 1), *d1 = at(4, 1), *e1 = at(5, 1), *e2 = at(5, 2);
    book.rangeRefs.append(box(e1, 1, 1, 1, 1));  // E1 =Sum(A1:A1)
    book.rangeRefs.append(box(e2, 1, 1, 1, 5));  // E2 =Sum(A1:A5)
    book.rangeRefs.append(box(d1, 2, 1, 2, 1));  // D1 =Sum(B1:B1)
    link(a1, b1);
    // The walk goes B1 (and its reader D1), E1, E2; the order is the reverse of the order in
    // which the walk finishes cells.
    EXPECT_EQ(orderFor(a1), (std::vector<Cell*>{a1, e2, e1, b1, d1}));
    waitUntilIdle(book);
    Cell* a4 = at(1, 4);
    EXPECT_EQ(orderFor(a4), (std::vector<Cell*>{a4, e2}));
}

TEST_F(RecalcWalk, CycleIsReportedAndWalkedInTheOrderFirstReached) {
    // A1 =B1+1 and B1 =A1+1.
    Cell *a1 = at(1, 1), *b1 = at(2, 1);
    link(b1, a1);
    link(a1, b1);
    int result = 0;
    EXPECT_EQ(orderFor(a1, &result), (std::vector<Cell*>{a1, b1}));
    EXPECT_EQ(result, kErrorCycle);
    EXPECT_EQ(orderFor(b1, &result), (std::vector<Cell*>{b1, a1}));
    EXPECT_EQ(result, kErrorCycle);
}

TEST_F(RecalcWalk, CellReadingARangeAroundItselfIsACycle) {
    Cell* a1 = at(1, 1);
    book.rangeRefs.append(box(a1, 1, 1, 1, 3));  // A1 =Sum(A1:A3)
    int result = 0;
    EXPECT_EQ(orderFor(a1, &result), (std::vector<Cell*>{a1}));
    EXPECT_EQ(result, kErrorCycle);
    EXPECT_EQ(orderFor(at(1, 2), &result).size(), 2u);
    EXPECT_EQ(result, kErrorCycle) << "A2 reaches the cycle through A1";
}

// The same through long ranges, whose finished readers a walk leaves out: one still on the
// walk's path is no finished one.
TEST_F(RecalcWalk, ACycleThroughLongRangesIsFound) {
    Cell *a1 = at(1, 1), *b1 = at(2, 1), *a2500 = at(1, 2500), *c1 = at(3, 1);
    book.rangeRefs.append(box(b1, 1, 1, 1, 3000));  // B1 =Sum(A1:A3000)
    book.rangeRefs.append(box(c1, 1, 1, 1, 3000));  // C1 =Sum(A1:A3000), finished before B1
    link(b1, a2500);                                // A2500 =B1+1
    int result = 0;
    EXPECT_EQ(orderFor(a1, &result).size(), 4u);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(orderFor(c1, &result), std::vector<Cell*>{c1});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(orderFor(a2500, &result).size(), 3u);
    EXPECT_EQ(result, -7);
}

TEST_F(RecalcWalk, AnOldCycleMarkIsNoCycle) {
    Cell *a1 = at(1, 1), *b1 = at(2, 1);
    link(a1, b1);
    b1->cycleMark = kErrorCycle;  // left by an earlier input; the cycle has since been broken
    int result = 1;
    EXPECT_EQ(orderFor(a1, &result), (std::vector<Cell*>{a1, b1}));
    EXPECT_EQ(result, 0);
}

TEST_F(RecalcWalk, LadderOfConvergingCellsIsScheduledLinearly) {
    // Row n of columns A and B both read both cells of row n-1: 2^40 paths, 81 cells.
    constexpr int kRungs = 40;
    Cell* head = at(3, 1);
    link(head, at(1, 2));
    link(head, at(2, 2));
    for (int r = 3; r <= kRungs + 1; ++r)
        for (int c = 1; c <= 2; ++c)
            for (int from = 1; from <= 2; ++from) link(at(from, r - 1), at(c, r));
    std::vector<Cell*> order = orderFor(head);
    ASSERT_EQ(order.size(), static_cast<size_t>(2 * kRungs + 1));
    std::map<Cell*, size_t> place;
    for (size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
    EXPECT_EQ(place.size(), order.size()) << "a cell was scheduled twice";
    for (Cell* c : order)
        for (Cell* p : c->precedents()) EXPECT_LT(place.at(p), place.at(c));
}

TEST_F(RecalcWalk, NewRequestMergesWithCellsStillWaiting) {
    Cell *a1 = at(1, 1), *a2 = at(1, 2), *a3 = at(1, 3), *x = at(5, 5);
    link(a1, a2);
    link(a2, a3);
    link(x, a3);
    CellBook::EditLock hold(book);
    requestRecalc(book, *a1);
    requestRecalc(book, *x);
    std::vector<Cell*> order = book.pendingRecalc();
    ASSERT_EQ(order.size(), 4u);
    auto pos = [&](Cell* c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
    EXPECT_LT(pos(a1), pos(a2));
    EXPECT_LT(pos(a2), pos(a3));
    EXPECT_LT(pos(x), pos(a3));
}

TEST_F(RecalcWalk, DestroyedCellLeavesTheQueue) {
    Cell *a1 = at(1, 1), *b1 = at(2, 1);
    link(a1, b1);
    CellBook::EditLock hold(book);
    requestRecalc(book, *a1);
    book.removeCellAt(book.locateCell({2, 1, 1}).position);
    EXPECT_EQ(book.pendingRecalc(), (std::vector<Cell*>{a1}));
}

TEST_F(RecalcWalk, DeepChainNeedsNoDeepStack) {
    constexpr int kLength = 100000;
    std::vector<Cell*> chain;
    for (int r = 1; r <= kLength; ++r) chain.push_back(at(1, r, 2));
    for (int i = 1; i < kLength; ++i) link(chain[i - 1], chain[i]);
    EXPECT_EQ(orderFor(chain[0]), chain);
}

}  // namespace
