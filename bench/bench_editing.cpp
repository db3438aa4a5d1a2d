// The editing commands at full scale: pasting a 100 x 26 block of formulas into a full page (until
// the recalculation is idle) and inserting 10 rows into a full standard book (10 x 3000 x 26).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/settings.h"
#include "bench/full_book.h"
#include "editing/bands.h"
#include "editing/copy_paste.h"
#include "formula/recalc.h"

namespace {

void pasteFormulaBlock(benchmark::State& state) {
    setTableSize(TableSize{});
    auto doc = std::make_unique<BookDocument>();
    fullbook::fillEditingPage(*doc, 1);
    reevaluateAll(doc->book);
    copyCells(Selection(*doc, CellAddress{1, 1, 1}, CellAddress{26, 100, 1}), false);
    // Paste over the formulas block by block, down the page.
    int row = 101;
    for (auto _ : state) {
        pasteCells(Selection(*doc, CellAddress{1, row, 1}), kPasteFormulas);
        waitUntilIdle(doc->book);
        row = row + 100 > 2901 ? 101 : row + 100;
    }
    state.counters["cells"] = 2600;
    clearCopyBuffer();
}

void insertRowsIntoFullBook(benchmark::State& state) {
    setTableSize(TableSize{});
    auto doc = std::make_unique<BookDocument>();
    for (int page = 1; page <= 10; ++page) fullbook::fillEditingPage(*doc, page);
    reevaluateAll(doc->book);
    int first = 5;
    for (auto _ : state) {
        insertRows(Selection(*doc, CellAddress{1, first, 1}, CellAddress{1, first + 9, 1}));
        // The change ends with the book evaluated again.
        waitUntilIdle(doc->book);
        first = first == 5 ? 1500 : 5;
    }
    state.counters["cells"] = doc->book.cellCount();
}

}  // namespace

BENCHMARK(pasteFormulaBlock)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(insertRowsIntoFullBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
