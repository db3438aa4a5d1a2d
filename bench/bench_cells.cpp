#include <benchmark/benchmark.h>

#include "book/cell_book.h"

static void BM_CreateInOrder(benchmark::State& state) {
    for (auto _ : state) {
        CellBook book;
        for (int p = 1; p <= 10; ++p)
            for (int r = 1; r <= 3000; ++r)
                for (int c = 1; c <= 26; ++c) book.getCell(c, r, p, true);
        benchmark::DoNotOptimize(book.cellCount());
    }
}
BENCHMARK(BM_CreateInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
