// Runs of the recalculation queue on worker threads against the evaluation one by one: random
// books (references forward and back, ranges, 3-D ranges, errors, texts, cycles, long cells)
// entered as a file's first showing, then edited while they recalculate and while another
// thread reads them, must end cell for cell and result for result as one by one. Run under
// ThreadSanitizer by `make tsan-stress`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "formula/recalc_parallel.h"
#include "model/cell_book.h"

namespace {

constexpr int kColumns = 8;  // A..H random; I long cells; J of the last page Sums over windows
constexpr int kRows = 40;
constexpr int kPages = 2;

std::string columnName(int c) { return std::string(1, static_cast<char>('A' + c - 1)); }

class RandomInputs {
public:
    explicit RandomInputs(uint32_t seed) : rng_(seed) {}

    std::string cellName(bool withPage) {
        std::string s = columnName(pick(1, kColumns)) + std::to_string(pick(1, kRows));
        return withPage && pick(0, 3) == 0 ? std::to_string(pick(1, kPages)) + "!" + s : s;
    }
    std::string box() {
        const int c = pick(1, kColumns), r = pick(1, kRows);
        std::string first = columnName(c) + std::to_string(r);
        std::string last = columnName(std::min(kColumns, c + pick(0, 2))) + std::to_string(std::min(kRows, r + pick(0, 12)));
        if (pick(0, 4) == 0) return "1!" + first + ":2!" + last;
        return first + ":" + last;
    }
    std::string input(const CellAddress& own) {
        switch (pick(0, 15)) {
        case 0:
        case 1:
        case 2:
        case 3: return std::to_string(pick(-3, 9));
        case 4: return std::to_string(pick(0, 99)) + ".25";
        case 5: return pick(0, 1) ? "abc" : "";
        case 6: return "=" + cellName(true) + "+" + std::to_string(pick(0, 3));
        case 7: return "=Sum(" + box() + ")";
        case 8: return "=Avg(" + box() + ")*" + cellName(false);
        case 9: return "=Count(" + box() + ")";
        case 10: return "=" + cellName(false) + "/" + cellName(true);
        case 11: return "=If(" + cellName(false) + ">3," + cellName(true) + ",\"t\")";
        case 12: return "=SumIf(" + box() + "," + cellName(false) + ">2)";
        case 13: return "=Left(" + cellName(false) + ",2)";
        case 14: return "=" + columnName(own.column) + std::to_string(own.row) + "+1";  // itself
        default: return "=Sum(" + box() + ")+" + cellName(true);
        }
    }
    CellAddress address() { return CellAddress{pick(1, kColumns), pick(1, kRows), pick(1, kPages)}; }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

// =CountIf(A1:A2,CountIf(A1:A2,...A1>0...)>0): 2^depth conditions, a cell long enough that the
// other threads act while it is evaluated.
std::string nestedCountIf(int depth) {
    std::string inner = "A1>0";
    for (int k = 1; k < depth; ++k) inner = "CountIf(A1:A2," + inner + ")>0";
    return "=CountIf(A1:A2," + inner + ")";
}

struct CellState {
    int kind;
    uint64_t valueBits;  // of a cell that is not in an error state
    int cycleMark;
    std::string shown;
    friend bool operator==(const CellState&, const CellState&) = default;
};

struct Outcome {
    std::vector<CellState> cells;
    std::vector<int> results;  // of each edit
};

// The book of seed: entered as a file's first showing, then edited without waiting for the
// recalculation while another thread keeps reading it.
Outcome runBook(uint32_t seed) {
    RandomInputs random(seed);
    CellBook book;
    for (int p = 1; p <= kPages; ++p)
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                const CellAddress a{c, r, p};
                std::string text = random.input(a);
                if (!text.empty()) book.getCell(a, true)->input = text;
            }
    // Independent cells in a row, where runs form: long cells, and Sums over windows.
    for (int r = 1; r <= 6; ++r) book.getCell(CellAddress{9, r, 1}, true)->input = nestedCountIf(9 + r % 3);
    // A page of them, one after the other in the queue.
    for (int r = 1; r <= kRows; ++r)
        book.getCell(CellAddress{10, r, kPages + 1}, true)->input =
            "=Sum(1!A" + std::to_string(r) + ":1!A" + std::to_string(std::min(kRows, r + 15)) + ")";
    reenterEveryCell(book);
    // The first edits would otherwise evaluate much of the first showing's queue themselves
    // (each evaluates what waits before the cells that read it).
    if (seed % 2) waitUntilIdle(book);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        RandomInputs where(seed + 1);
        size_t seen = 0;
        while (!done.load()) {
            {
                CellBook::ReadLock hold(book);
                if (const Cell* c = book.findCell(where.address())) seen += shownText(book, *c).size();
            }
            // A mutex promises no turn to the thread that waits: taken again at once, the book
            // could be kept from the editor.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        (void)seen;
    });
    Outcome out;
    for (int i = 0; i < 120; ++i) {
        const CellAddress a = i % 10 == 0 ? CellAddress{1, 1 + i % 2, 1} : random.address();
        const std::string text = random.input(a);
        int position = 0;
        CellBook::EditLock hold(book);
        out.results.push_back(setCellText(book, *book.getCell(a, true), text, position, kInputReplace, 1));
        if (i % 40 == 39) {
            // Several cells entered together: one walk for all of them.
            std::vector<Cell*> cells;
            for (int r = 1; r <= 4; ++r) {
                Cell* c = book.getCell(CellAddress{5, r, 2}, true);
                setCellText(book, *c, random.input(c->address), position, kInputReplace, 0);
                cells.push_back(c);
            }
            out.results.push_back(requestRecalc(book, cells));
        }
    }
    waitUntilIdle(book);
    done = true;
    reader.join();
    CellBook::EditLock hold(book);
    for (int p = 1; p <= kPages + 1; ++p)
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= 10; ++c) {
                const Cell* cell = book.findCell(CellAddress{c, r, p});
                if (!cell) cell = &book.defaultCell;
                out.cells.push_back(CellState{cell->kind, cell->kind >= 0 ? std::bit_cast<uint64_t>(cell->value) : 0,
                                              cell->cycleMark, shownText(book, *cell)});
            }
    return out;
}

// The process-wide setting for the test, and the default again after it.
class Evaluation {
public:
    Evaluation(int threads, bool everyRun) { formula::setParallelEvaluation(threads, everyRun); }
    ~Evaluation() { formula::setParallelEvaluation(0); }
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;
};

TEST(RecalcParallel, RandomBooksEndAsEvaluatedOneByOne) {
    uint64_t inRunsOf[2] = {0, 0};  // cells evaluated in runs on one thread, on four
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Outcome oneByOne;
        {
            Evaluation none(-1, false);
            oneByOne = runBook(seed);
        }
        // On the recalculation thread alone (window Sums side by side), and on four threads.
        for (const int threads : {1, 4}) {
            const uint64_t before = formula::cellsEvaluatedInRuns();
            Outcome inRuns;
            {
                Evaluation runs(threads, true);
                inRuns = runBook(seed);
            }
            inRunsOf[threads == 4] += formula::cellsEvaluatedInRuns() - before;
            EXPECT_EQ(inRuns.results, oneByOne.results) << "seed " << seed << ", threads " << threads;
            ASSERT_EQ(inRuns.cells.size(), oneByOne.cells.size());
            for (size_t i = 0; i < inRuns.cells.size(); ++i) {
                const CellState &got = inRuns.cells[i], &want = oneByOne.cells[i];
                EXPECT_EQ(got, want) << "seed " << seed << ", threads " << threads << ", cell " << i << ": kind "
                                     << got.kind << " / " << want.kind << ", shown '" << got.shown << "' / '"
                                     << want.shown << "', cycle mark " << got.cycleMark << " / " << want.cycleMark;
            }
        }
    }
    EXPECT_GT(inRunsOf[0], 0u);
    EXPECT_GT(inRunsOf[1], 0u);
}

// Runs whose cells read one another only forward, or that a reader breaks: a run ends before a
// cell that reads an earlier one, and a cell reading a later one sees its old value, as one by one.
TEST(RecalcParallel, RunsEndBeforeACellThatReadsOneOfThem) {
    struct Case {
        const char* name;
        std::vector<std::pair<CellAddress, std::string>> cells;
    };
    const std::vector<Case> cases = {
        {"a chain down a column", {{{1, 1, 1}, "1"}, {{1, 2, 1}, "=A1+1"}, {{1, 3, 1}, "=A2+1"}, {{1, 4, 1}, "=A3*2"}}},
        {"a range over the cells before",
         {{{1, 1, 1}, "=B1+1"}, {{2, 1, 1}, "=3"}, {{1, 2, 1}, "=Sum(A1:B1)"}, {{2, 2, 1}, "=Sum(A1:A2)"}}},
        {"a cycle", {{{1, 1, 1}, "=A3+1"}, {{1, 2, 1}, "=A1+1"}, {{1, 3, 1}, "=A2+1"}, {{1, 4, 1}, "=A3"}}},
        {"a 3-D range", {{{1, 1, 2}, "5"}, {{1, 1, 1}, "=Sum(2!A1:3!A1)"}, {{1, 2, 1}, "=A1*2"}, {{1, 1, 3}, "=2!A1"}}},
        {"errors", {{{1, 1, 1}, "=1/0"}, {{1, 2, 1}, "=A1+1"}, {{1, 3, 1}, "=Sum(A1:A2)"}, {{1, 4, 1}, "=Left(A5,1)"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<CellState>> ends;
        for (const bool runs : {false, true}) {
            Evaluation setting(runs ? 4 : -1, runs);
            CellBook book;
            for (const auto& [at, text] : c.cells) book.getCell(at, true)->input = text;
            reenterEveryCell(book);
            waitUntilIdle(book);
            // Once more through the queue as a list: every cell again, after the first.
            int position = 0;
            setCellText(book, *book.getCell(c.cells.front().first, true), c.cells.front().second, position,
                        kInputReplace, 1);
            waitUntilIdle(book);
            CellBook::EditLock hold(book);
            std::vector<CellState> end;
            for (const auto& [at, text] : c.cells) {
                const Cell* cell = book.findCell(at);
                end.push_back(CellState{cell->kind, cell->kind >= 0 ? std::bit_cast<uint64_t>(cell->value) : 0,
                                        cell->cycleMark, shownText(book, *cell)});
            }
            ends.push_back(end);
        }
        EXPECT_EQ(ends[1], ends[0]) << c.name;
    }
}

// Sums over windows of one column, summed side by side in runs, against each summed alone: a
// table of windows over a column with a gap, -0, a text, infinities and two errors in it.
TEST(RecalcParallel, WindowsSummedTogetherAsEachAlone) {
    const std::vector<std::string> column = {"1.5", "-0", "abc", "", "", "=1e308*10", "2.25", "=1/0",
                                             "=Foo(1)", "-3", "1e-17", "4", "=-1e308*10", "7"};
    const std::vector<std::string> windows = {
        "=Sum(1!A1:1!A2)",   "=Sum(1!A2:1!A3)",  "=Sum(1!A4:1!A5)",   "=Sum(1!A1:1!A14)", "=Sum(1!A9:1!A12)",
        "=Sum(1!A12:1!A9)",  "=Sum(1!A7:1!A8)",  "=Sum(1!B1:1!B9)",   "=Sum(1!A10:1!A11)", "=Sum(1!A2:1!A7)",
        "=Sum(1!A13:1!A14)", "=Sum(1!A14:1!A40)", "=Sum(1!A1:1!A1)",  "=Sum(1!A9:1!A9)",   "=Sum(1!A10:1!A12)",
        "=Sum(1!A11:1!A12)", "=Sum(1!A3:1!A6)"};
    auto outcome = [&](int threads) {
        Evaluation setting(threads, threads > 0);
        CellBook book;
        for (size_t r = 0; r < column.size(); ++r)
            if (!column[r].empty()) book.getCell(CellAddress{1, static_cast<int>(r + 1), 1}, true)->input = column[r];
        book.getCell(CellAddress{2, 5, 1}, true)->input = "2";
        for (size_t r = 0; r < windows.size(); ++r)
            book.getCell(CellAddress{2, static_cast<int>(r + 1), 2}, true)->input = windows[r];
        reenterEveryCell(book);
        waitUntilIdle(book);
        std::vector<CellState> end;
        auto note = [&] {
            CellBook::EditLock hold(book);
            for (size_t r = 0; r < windows.size(); ++r) {
                const Cell* cell = book.findCell(CellAddress{2, static_cast<int>(r + 1), 2});
                end.push_back(CellState{cell->kind, cell->kind >= 0 ? std::bit_cast<uint64_t>(cell->value) : 0,
                                        cell->cycleMark, shownText(book, *cell)});
            }
        };
        note();
        // Again from an edit, the windows then waiting in a list.
        int position = 0;
        setCellText(book, *book.getCell(CellAddress{1, 8, 1}, true), "0.1", position, kInputReplace, 1);
        waitUntilIdle(book);
        note();
        return end;
    };
    const std::vector<CellState> alone = outcome(-1);
    for (const int threads : {1, 4}) {
        const uint64_t before = formula::cellsEvaluatedInRuns();
        const std::vector<CellState> together = outcome(threads);
        EXPECT_GT(formula::cellsEvaluatedInRuns(), before) << threads;
        ASSERT_EQ(together.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i)
            EXPECT_EQ(together[i], alone[i]) << "threads " << threads << ", " << windows[i % windows.size()]
                                             << (i < windows.size() ? "" : " after the edit") << ": kind "
                                             << together[i].kind << " / " << alone[i].kind << ", shown '"
                                             << together[i].shown << "' / '" << alone[i].shown << "'";
    }
}

}  // namespace
