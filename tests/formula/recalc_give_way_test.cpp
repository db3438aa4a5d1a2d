// The recalculation thread within a long evaluation: readers of the book get in while it goes on,
// an edit stops it and it is done again, and the values are those of an evaluation left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "book/cell_input.h"
#include "formula/recalc.h"
#include "recalc_support.h"

using recalc_test::RecordingView;

namespace {

// =CountIf(A1:A2,CountIf(A1:A2,...A1>0...)>0): 2^depth evaluations of the innermost condition,
// long enough that the other side acts while it runs.
std::string nestedCountIf(int depth) {
    std::string inner = "A1>0";
    for (int k = 1; k < depth; ++k) inner = "CountIf(A1:A2," + inner + ")>0";
    return "=CountIf(A1:A2," + inner + ")";
}

constexpr int kDepth = 20;
const CellAddress kLong{2, 3, 1};
// The book: two numbers, the long cell and (unless it is the last) two cells after it that read
// it, every formula reading only cells before it, so that a book entered again is swept in store
// order.
std::vector<std::pair<CellAddress, std::string>> cellsOf(bool longCellLast) {
    std::vector<std::pair<CellAddress, std::string>> cells = {
        {{1, 1, 1}, "1"}, {{1, 2, 1}, "1"}, {kLong, nestedCountIf(kDepth)}};
    if (!longCellLast) {
        cells.push_back({{4, 3, 1}, "=B3*2"});
        cells.push_back({{1, 4, 1}, "=D3+1"});
    }
    return cells;
}

enum class Queue { List, Sweep };
enum class Other { Readers, EditBeside, EditOfARead, ReadersAndEdit };

struct Case {
    const char* name;
    Queue queue;
    Other other;
    bool longCellLast = false;  // the last of the queue, where a sweep ends as it is taken
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void put(CellBook& book, const CellAddress& at, const std::string& text, CellInputMode mode = kInputReplace) {
    int position = 0;
    setCellText(book, *book.getCell(at, true), text, position, mode, mode == kInputReplace);
}

// The book as the case leaves it before the long recalculation starts.
void build(CellBook& book, const Case& c) {
    for (const auto& [at, text] : cellsOf(c.longCellLast))
        put(book, at, text, c.queue == Queue::Sweep ? kInputReload : kInputReplace);
    waitUntilIdle(book);
}

// Starts the long recalculation: the book entered again (a sweep of the store) or an input.
void start(CellBook& book, Queue queue) {
    if (queue == Queue::Sweep)
        reenterEveryCell(book);
    else
        put(book, {1, 1, 1}, "2");
}

// The edit of the case, if any: into a cell nobody reads, or into a cell the long one reads.
void edit(CellBook& book, Other other) {
    if (other == Other::EditOfARead)
        put(book, {1, 2, 1}, "3");
    else
        put(book, {3, 1, 1}, "7");
}

struct Result {
    int32_t kind;
    double value;
    bool operator==(const Result&) const = default;
};

std::vector<Result> results(CellBook& book, const Case& c) {
    CellBook::EditLock lock(book);
    std::vector<Result> out;
    for (const auto& [at, text] : cellsOf(c.longCellLast)) {
        const Cell* c = book.findCell(at);
        out.push_back({c->kind, c->value});
    }
    return out;
}

bool waiting(const CellBook& book, const Cell* cell) {
    const std::vector<Cell*> pending = book.pendingRecalc();
    return std::find(pending.begin(), pending.end(), cell) != pending.end();
}

class RecalcGivingWay : public ::testing::TestWithParam<Case> {};

TEST_P(RecalcGivingWay, OthersGetTheBookMidEvaluationAndValuesStayThoseLeftAlone) {
    const Case& c = GetParam();
    const bool reads = c.other == Other::Readers || c.other == Other::ReadersAndEdit;
    const bool edits = c.other != Other::Readers;

    // The same inputs, the thread left alone.
    CellBook alone;
    build(alone, c);
    start(alone, c.queue);
    if (edits) edit(alone, c.other);
    waitUntilIdle(alone);
    const std::vector<Result> expected = results(alone, c);

    CellBook book;
    RecordingView view;
    book.view = &view;
    build(book, c);
    const Cell* longCell = book.findCell(kLong);
    const Result before{longCell->kind, longCell->value};
    view.reset();
    start(book, c.queue);
    // The thread has begun once it shows that it is busy, and is into the long cell soon after
    // (the cells before it cost nothing); the long cell takes it far longer than that.
    while (view.texts().empty()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::atomic<bool> stop{false};
    std::atomic<int> readsMidEvaluation{0}, readsAfter{0}, readsSeeingAChange{0};
    std::thread reader;
    if (reads)
        reader = std::thread([&] {
            while (!stop.load()) {
                {
                    CellBook::ReadLock lock(book);
                    if (!waiting(book, longCell))
                        ++readsAfter;
                    else if (Result{longCell->kind, longCell->value} == before)
                        ++readsMidEvaluation;
                    else
                        ++readsSeeingAChange;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    if (edits) {
        CellBook::EditLock lock(book);
        EXPECT_TRUE(waiting(book, longCell)) << "the edit waited for the whole evaluation";
        edit(book, c.other);
    }
    waitUntilIdle(book);
    stop = true;
    if (reader.joinable()) reader.join();
    book.view = nullptr;

    if (reads) {
        EXPECT_GT(readsMidEvaluation.load(), 0) << "no reader got the book while the long cell was evaluated";
        EXPECT_EQ(readsSeeingAChange.load(), 0) << "a reader saw a half-done evaluation";
    }
    EXPECT_EQ(results(book, c), expected);
    EXPECT_TRUE(book.pendingRecalc().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecalcGivingWay,
                         ::testing::Values(Case{"ListReaders", Queue::List, Other::Readers},
                                           Case{"ListEditBeside", Queue::List, Other::EditBeside},
                                           Case{"ListEditOfARead", Queue::List, Other::EditOfARead},
                                           Case{"ListReadersAndEdit", Queue::List, Other::ReadersAndEdit},
                                           Case{"SweepReaders", Queue::Sweep, Other::Readers},
                                           Case{"SweepEditBeside", Queue::Sweep, Other::EditBeside},
                                           Case{"SweepEditOfARead", Queue::Sweep, Other::EditOfARead},
                                           Case{"SweepReadersAndEdit", Queue::Sweep, Other::ReadersAndEdit},
                                           Case{"ListLastReadersAndEdit", Queue::List, Other::ReadersAndEdit, true},
                                           Case{"SweepLastReadersAndEdit", Queue::Sweep, Other::ReadersAndEdit, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
