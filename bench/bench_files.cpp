// Writing and reading a full standard book (10 pages x 3000 rows x 26 columns): numbers, texts
// and formulas; and reading it as the view does on first showing (every cell entered again,
// then the recalculation awaited).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "files/native_file.h"
#include "model/text_encoding.h"
#include "bench/full_book.h"
#include "formula/recalc.h"

namespace {

using fullbook::makeFullBook;

const std::string& fullBookText() {
    static const std::string text = [] {
        auto doc = makeFullBook();
        std::ostringstream out;
        writeNative(doc->book, out);
        return out.str();
    }();
    return text;
}

void BM_WriteFullBook(benchmark::State& state) {
    auto doc = makeFullBook();
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        writeNative(doc->book, out);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["cells"] = doc->book.cellCount();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteFullBook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFullBook(benchmark::State& state) {
    const std::string& text = fullBookText();
    for (auto _ : state) {
        BookDocument doc;
        std::istringstream in(text);
        readNative(doc.book, in);
        benchmark::DoNotOptimize(doc.book.cellCount());
        state.PauseTiming();
        // Destroying the book is not part of reading it.
        doc.book.cells.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadFullBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every cell entered again as the view's first showing does, each queuing its recalculation.
void BM_ReadCompileRecalculateFullBook(benchmark::State& state) {
    const std::string& text = fullBookText();
    for (auto _ : state) {
        BookDocument doc;
        std::istringstream in(text);
        readNative(doc.book, in);
        reenterEveryCell(doc.book);
        waitUntilIdle(doc.book);
        benchmark::DoNotOptimize(doc.book.cellCount());
        state.PauseTiming();
        doc.book.cells.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadCompileRecalculateFullBook)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same book compiled without queuing, then evaluated in one pass in address order.
void BM_ReadCompileReevaluateFullBook(benchmark::State& state) {
    const std::string& text = fullBookText();
    for (auto _ : state) {
        BookDocument doc;
        std::istringstream in(text);
        readNative(doc.book, in);
        std::string input;
        for (Cell* cell : doc.book.cells) {
            int errorPosition = 0;
            input = cell->input.str();
            setCellText(doc.book, *cell, input, errorPosition, kInputReload, 0);
        }
        reevaluateAll(doc.book);
        benchmark::DoNotOptimize(doc.book.cellCount());
        state.PauseTiming();
        doc.book.cells.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadCompileReevaluateFullBook)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
