// How long the user-interface side waits for the book while the recalculation thread evaluates
// a cell that takes long: nested CountIf over two cells cost two to the power of their depth.
// A painter thread takes the book every 5 ms as the window's painting does and records its
// longest wait; an editor takes it once for a change, as a committed input does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "formula/recalc_parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

void put(CellBook& book, int column, int row, const std::string& text) {
    int position = 0;
    setCellText(book, *book.getCell(column, row, 1, true), text, position, kInputReplace, 1);
}

// =CountIf(A1:A2,CountIf(A1:A2,...A1>0...)>0): 2^depth evaluations of the innermost condition.
std::string nestedCountIf(int depth) {
    std::string inner = "A1>0";
    for (int k = 1; k < depth; ++k) inner = "CountIf(A1:A2," + inner + ")>0";
    return "=CountIf(A1:A2," + inner + ")";
}

double millisecondsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// What the window's painting takes to read the book.
using PaintLock = CellBook::ReadLock;

// Paints (reads the shown text of the long cell under the book's lock) every 5 ms until told to
// stop; longest is the longest wait for the book.
class Painter {
public:
    Painter(CellBook& book, const Cell& cell)
        : thread_([this, &book, &cell] {
              while (!stop_.load()) {
                  const Clock::time_point asked = Clock::now();
                  {
                      PaintLock lock(book);
                      longest_ = std::max(longest_, millisecondsSince(asked));
                      benchmark::DoNotOptimize(shownText(book, cell));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    double finish() {
        stop_ = true;
        thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_{false};
    double longest_ = 0.0;
    std::thread thread_;
};

std::unique_ptr<CellBook> longBook(int depth) {
    auto book = std::make_unique<CellBook>();
    put(*book, 1, 1, "1");
    put(*book, 1, 2, "1");
    put(*book, 2, 1, nestedCountIf(depth));
    waitUntilIdle(*book);
    return book;
}

// The longest wait of a painter while an edit of A1 makes the long cell recalculate.
void BM_PaintDuringLongEvaluation(benchmark::State& state) {
    auto book = longBook(static_cast<int>(state.range(0)));
    const Cell& cell = *book->findCell({2, 1, 1});
    double longest = 0.0, recalc = 0.0;
    int i = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Painter painter(*book, cell);
        put(*book, 1, 1, std::to_string(1 + ++i % 7));
        waitUntilIdle(*book);
        recalc = std::max(recalc, millisecondsSince(start));
        longest = std::max(longest, painter.finish());
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["recalc_ms"] = recalc;
}
BENCHMARK(BM_PaintDuringLongEvaluation)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The wait of one edit (a cell beside the long one) made 100 ms into its evaluation, with the
// painter running throughout.
void BM_EditDuringLongEvaluation(benchmark::State& state) {
    auto book = longBook(static_cast<int>(state.range(0)));
    const Cell& cell = *book->findCell({2, 1, 1});
    double longest = 0.0, edit = 0.0, recalc = 0.0;
    int i = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Painter painter(*book, cell);
        put(*book, 1, 1, std::to_string(1 + ++i % 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point asked = Clock::now();
        {
            CellBook::EditLock lock(*book);
            edit = std::max(edit, millisecondsSince(asked));
            put(*book, 3, 1, std::to_string(i));
        }
        waitUntilIdle(*book);
        recalc = std::max(recalc, millisecondsSince(start));
        longest = std::max(longest, painter.finish());
    }
    state.counters["edit_wait_ms"] = edit;
    state.counters["longest_pause_ms"] = longest;
    state.counters["recalc_ms"] = recalc;
}
BENCHMARK(BM_EditDuringLongEvaluation)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 32 long cells that read nothing of one another, which the recalculation evaluates in runs on
// the cores the process may use (first argument 0) or one by one (-1); second argument: their
// depth; third: whether a painter reads the book every 5 ms meanwhile. The painter's longest
// wait and the whole recalculation.
void BM_PaintDuringRuns(benchmark::State& state) {
    formula::setParallelEvaluation(static_cast<int>(state.range(0)));
    auto book = std::make_unique<CellBook>();
    put(*book, 1, 1, "1");
    put(*book, 1, 2, "1");
    for (int r = 1; r <= 32; ++r) put(*book, 2, r, nestedCountIf(static_cast<int>(state.range(1))));
    waitUntilIdle(*book);
    const Cell& cell = *book->findCell({2, 1, 1});
    double longest = 0.0, recalc = 0.0;
    int i = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<Painter> painter;
        if (state.range(2)) painter = std::make_unique<Painter>(*book, cell);
        put(*book, 1, 1, std::to_string(1 + ++i % 7));
        waitUntilIdle(*book);
        recalc = std::max(recalc, millisecondsSince(start));
        if (painter) longest = std::max(longest, painter->finish());
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["recalc_ms"] = recalc;
    formula::setParallelEvaluation(0);
}
BENCHMARK(BM_PaintDuringRuns)
    ->Args({-1, 14, 1})
    ->Args({0, 14, 1})
    ->Args({-1, 14, 0})
    ->Args({0, 14, 0})
    ->Args({-1, 18, 1})
    ->Args({0, 18, 1})
    ->Args({-1, 18, 0})
    ->Args({0, 18, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
