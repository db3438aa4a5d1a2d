// Undo at full scale, beside the change it undoes: inserting 10 rows into a full standard book
// (10 x 3000 x 26) and pasting a 100 x 26 block of formulas into a full page, each until the
// recalculation is idle. The time measured is the undo's; the counters give the change's time,
// the ratio of the two and the memory the history holds for the step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/settings.h"
#include "bench/full_book.h"
#include "editing/bands.h"
#include "editing/copy_paste.h"
#include "editing/undo_history.h"
#include "formula/recalc.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Times change and undo, both until the book is evaluated; the benchmark's time is the undo's.
void changeAndUndo(benchmark::State& state, BookDocument& doc, const std::function<void(int)>& change) {
    double changeTotal = 0, undoTotal = 0, historyBytes = 0;
    int n = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        change(n);
        waitUntilIdle(doc.book);
        const Clock::time_point changed = Clock::now();
        historyBytes = double(undoHistory(doc).bytes());
        undoChange(doc);
        waitUntilIdle(doc.book);
        const Clock::time_point undone = Clock::now();
        state.SetIterationTime(seconds(changed, undone));
        changeTotal += seconds(start, changed);
        undoTotal += seconds(changed, undone);
        ++n;
    }
    state.counters["change_ms"] = changeTotal / n * 1000;
    state.counters["undo_per_change"] = undoTotal / changeTotal;
    state.counters["history_KiB"] = historyBytes / 1024;
    state.counters["cells"] = doc.book.cellCount();
}

void undoInsertRowsInFullBook(benchmark::State& state) {
    setTableSize(TableSize{});
    auto doc = std::make_unique<BookDocument>();
    for (int page = 1; page <= 10; ++page) fullbook::fillEditingPage(*doc, page);
    reevaluateAll(doc->book);
    changeAndUndo(state, *doc, [&](int n) {
        const int first = n % 2 ? 1500 : 5;
        insertRows(Selection(*doc, CellAddress{1, first, 1}, CellAddress{1, first + 9, 1}));
    });
}

void undoPasteIntoFullPage(benchmark::State& state) {
    setTableSize(TableSize{});
    auto doc = std::make_unique<BookDocument>();
    fullbook::fillEditingPage(*doc, 1);
    reevaluateAll(doc->book);
    copyCells(Selection(*doc, CellAddress{1, 1, 1}, CellAddress{26, 100, 1}), false);
    changeAndUndo(state, *doc, [&](int n) {
        // Over the formulas block by block, down the page.
        pasteCells(Selection(*doc, CellAddress{1, 101 + (n % 28) * 100, 1}), kPasteFormulas);
    });
    clearCopyBuffer();
}

}  // namespace

BENCHMARK(undoInsertRowsInFullBook)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(undoPasteIntoFullPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_MAIN();
