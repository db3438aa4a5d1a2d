// The ranges many formulas read: the range index's bytes per formula and the lookups of a
// dependency walk on windowed Sums (n Sums down column B, the k-th over A k to A k+n-1), and
// the evaluation of such a book from its inputs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "book/cell_input.h"
#include "files/document.h"
#include "formula/recalc.h"
#include "model/cell_book.h"
#include "model/settings.h"

namespace {

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

RangeReference window(Cell* owner, int first, int last) {
    RangeReference r;
    r.owner = owner;
    r.firstColumn = r.lastColumn = 1;
    r.firstRow = first;
    r.lastRow = last;
    r.firstPage = r.lastPage = 1;
    return r;
}

// The index alone: records appended as the linker appends them, then every cell of column A
// asks for its readers, as the walk of a first showing does.
void windowedIndex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double bytesPerFormula = 0, readers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<CellBook>();
        std::vector<Cell*> owners;
        for (int r = 1; r <= 2 * n - 1; ++r) book->getCell(1, r, 1, true);
        for (int r = 1; r <= n; ++r) owners.push_back(book->getCell(2, r, 1, true));
        const size_t before = heapInUse();
        state.ResumeTiming();
        for (int r = 1; r <= n; ++r) book->rangeRefs.append(window(owners[r - 1], r, r + n - 1));
        state.PauseTiming();
        bytesPerFormula = double(heapInUse() - before) / n;
        state.ResumeTiming();
        std::vector<Cell*> found;
        size_t total = 0;
        for (int r = 1; r <= 2 * n - 1; ++r) {
            found.clear();
            book->rangeRefs.collectCovering(CellAddress{1, r, 1}, found);
            total += found.size();
        }
        readers = double(total);
        benchmark::DoNotOptimize(total);
    }
    state.counters["index_bytes_per_formula"] = bytesPerFormula;
    state.counters["readers_found"] = readers;
}

// The whole book from its inputs to its values, as a file read leaves it.
void windowedSumsEvaluated(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        setTableSize(TableSize{26, 2 * n, 3});
        auto doc = std::make_unique<BookDocument>();
        for (int r = 1; r <= 2 * n - 1; ++r)
            doc->book.getCell(1, r, 1, true)->input = std::to_string(r % 1009) + ".125";
        for (int r = 1; r <= n; ++r)
            doc->book.getCell(2, r, 1, true)->input =
                "=Sum(A" + std::to_string(r) + ":A" + std::to_string(r + n - 1) + ")";
        state.ResumeTiming();
        reenterEveryCell(doc->book);
        waitUntilIdle(doc->book);
        state.counters["B1"] = doc->book.getCell(2, 1, 1, false)->value;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(windowedIndex)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(windowedSumsEvaluated)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
