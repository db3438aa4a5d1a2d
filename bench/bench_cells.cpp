// Creating, finding and removing cells at the scale of a full standard book (10 x 3000 x 26).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <vector>

#include "book/cell_book.h"
#include "book/cell_input.h"

namespace {

std::vector<CellAddress> fullBook(bool shuffled) {
    std::vector<CellAddress> all;
    all.reserve(780000);
    for (int p = 1; p <= 10; ++p)
        for (int r = 1; r <= 3000; ++r)
            for (int c = 1; c <= 26; ++c) all.push_back({c, r, p});
    if (shuffled) std::shuffle(all.begin(), all.end(), std::mt19937(42));
    return all;
}

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void create(benchmark::State& state, bool shuffled) {
    auto all = fullBook(shuffled);
    for (auto _ : state) {
        CellBook book;
        for (const auto& a : all) book.getCell(a, true);
        benchmark::DoNotOptimize(book.cellCount());
    }
    state.SetItemsProcessed(state.iterations() * all.size());
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations() * all.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CreateInAddressOrder(benchmark::State& state) { create(state, false); }
void BM_CreateInRandomOrder(benchmark::State& state) { create(state, true); }

void BM_FindRandom(benchmark::State& state) {
    auto all = fullBook(true);
    CellBook book;
    for (const auto& a : all) book.getCell(a, true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.getCell(all[i], false));
        if (++i == all.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RemoveRandom(benchmark::State& state) {
    auto all = fullBook(true);
    for (auto _ : state) {
        state.PauseTiming();
        CellBook book;
        for (const auto& a : all) book.getCell(a, true);
        state.ResumeTiming();
        for (const auto& a : all) book.removeCellAt(book.locateCell(a).position);
    }
    state.SetItemsProcessed(state.iterations() * all.size());
}

// Memory of a full book of numbers as typed: the store, the cells and their texts.
void BM_BytesPerNumericCell(benchmark::State& state) {
    auto all = fullBook(false);
    double perCell = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        auto* book = new CellBook;
        for (const auto& a : all) {
            Cell* c = book->getCell(a, true);
            c->input = std::to_string(a.row * 7 + a.column);
            c->display = c->input;
            c->kind = 1;
            c->value = a.row * 7 + a.column;
        }
        perCell = static_cast<double>(heapInUse() - before) / all.size();
        state.PauseTiming();
        delete book;
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = perCell;
    state.counters["sizeof_Cell"] = sizeof(Cell);
}

}  // namespace

BENCHMARK(BM_CreateInAddressOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateInRandomOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRandom);
BENCHMARK(BM_RemoveRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BytesPerNumericCell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
