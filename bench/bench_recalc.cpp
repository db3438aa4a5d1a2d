// Time from one edit until the book's recalculation thread is idle again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "formula/recalc.h"

namespace {

void put(CellBook& book, int column, int row, int page, const std::string& text) {
    int position = 0;
    setCellText(book, *book.getCell(column, row, page, true), text, position, kInputReplace, 1);
}

void useTallTable() {
    TableSize size = tableSize();
    size.rows = 100000;
    setTableSize(size);
}

void editUntilIdle(benchmark::State& state, CellBook& book, int column, int row, int page) {
    int i = 0;
    for (auto _ : state) {
        put(book, column, row, page, std::to_string(++i % 7));
        waitUntilIdle(book);
    }
}

// A(n) = A(n-1)+1 down 100,000 rows; the edit is at the head.
void BM_ChainHead(benchmark::State& state) {
    useTallTable();
    auto book = std::make_unique<CellBook>();
    put(*book, 1, 1, 1, "1");
    for (int r = 2; r <= 100000; ++r) put(*book, 1, r, 1, "=A" + std::to_string(r - 1) + "+1");
    waitUntilIdle(*book);
    editUntilIdle(state, *book, 1, 1, 1);
}
BENCHMARK(BM_ChainHead)->Unit(benchmark::kMillisecond);

// 5,000 rungs of two cells, each reading both cells of the rung above; the edit is at the foot.
void BM_LadderFoot(benchmark::State& state) {
    useTallTable();
    auto book = std::make_unique<CellBook>();
    put(*book, 1, 1, 1, "1");
    put(*book, 2, 1, 1, "=A1");
    for (int r = 2; r <= 5000; ++r) {
        std::string above = std::to_string(r - 1);
        std::string mean = "=(A" + above + "+B" + above + ")/2";
        put(*book, 1, r, 1, mean);
        put(*book, 2, r, 1, mean);
    }
    waitUntilIdle(*book);
    editUntilIdle(state, *book, 1, 1, 1);
}
BENCHMARK(BM_LadderFoot)->Unit(benchmark::kMillisecond);

// 10,000 SumIf formulas over distinct 100-row ranges; the edit is at a cell none of them reads.
void BM_EditBesideSumIfs(benchmark::State& state) {
    useTallTable();
    auto book = std::make_unique<CellBook>();
    for (int k = 0; k < 10000; ++k) {
        std::string column(1, static_cast<char>('A' + k / 1000));
        int first = 1 + (k % 1000) * 100;
        std::string range = column + std::to_string(first) + ":" + column + std::to_string(first + 99);
        put(*book, 1 + k % 26, 1 + k / 26, 2, "=SumIf(" + range + "," + column + std::to_string(first) + ">0)");
    }
    waitUntilIdle(*book);
    editUntilIdle(state, *book, 26, 5, 1);
}
BENCHMARK(BM_EditBesideSumIfs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
