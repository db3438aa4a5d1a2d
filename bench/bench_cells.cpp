// Creating, finding and removing cells at the scale of a full standard book (10 x 3000 x 26).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/recalc.h"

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

// Memory of a book of 10 pages of 26 x 3,000 cells of one kind typed through cell input (the
// rows of a page, so that every formula's references lie in the table), once the thread
// is idle: the store, the cells, their texts, compiled forms, links and range records. Kind 0
// numbers, 1 short texts, 2 formulas adding two cells (each reads the cell above and the one
// above-right, so each cell is read by two). A book of the same kind is typed first and kept
// while the measured one is typed: the room the program keeps once for all books (a thread's
// buffers, the style records) is not the book's, and would otherwise be charged to whichever kind
// runs first; kept, the first book holds on to its small blocks, so the measured book pays for
// its own rather than taking those the first one gave back.
void BM_BytesPerCellTyped(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    static const char* kNames[] = {"number", "short text", "=A1+B1"};
    state.SetLabel(kNames[kind]);
    auto column = [](int c) { return std::string(1, static_cast<char>('A' + (c - 1) % 26)); };
    auto typed = [&] {
        auto* book = new CellBook;
        int errorPosition = 0;
        for (int p = 1; p <= 10; ++p) {
            for (int r = 1; r <= 3000; ++r) {
                for (int c = 1; c <= 26; ++c) {
                    std::string text;
                    if (kind == 0 || (kind == 2 && r == 1))
                        text = std::to_string((r * 7 + c) / 4.0).substr(0, 7);
                    else if (kind == 1)
                        text = "item " + std::to_string((p * 3000 + r) * 26 + c);
                    else
                        text.append("=")
                            .append(column(c))
                            .append(std::to_string(r - 1))
                            .append("+")
                            .append(column(c + 1))
                            .append(std::to_string(r - 1));
                    setCellText(*book, *book->getCell(c, r, p, true), text, errorPosition, kInputReplace, true);
                }
            }
        }
        waitUntilIdle(*book);
        return book;
    };
    CellBook* first = typed();
    double perCell = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        CellBook* book = typed();
        perCell = static_cast<double>(heapInUse() - before) / book->cellCount();
        state.PauseTiming();
        delete book;
        state.ResumeTiming();
    }
    delete first;
    state.counters["bytes_per_cell"] = perCell;
}

}  // namespace

BENCHMARK(BM_CreateInAddressOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateInRandomOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRandom);
BENCHMARK(BM_RemoveRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BytesPerNumericCell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BytesPerCellTyped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
