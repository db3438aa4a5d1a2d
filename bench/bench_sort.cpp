// Sorting at full scale: 100,000 rows of 26 columns (numbers, texts and formulas reading their
// own row) sorted by a column of scattered numbers, until the recalculation is idle; and the
// undo that puts the rows back.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "editing/sort.h"
#include "editing/undo_history.h"
#include "formula/recalc.h"

namespace {
constexpr int kRows = 100000, kColumns = 26;

std::unique_ptr<BookDocument> makeSortBook() {
    TableSize size;
    size.rows = kRows;
    setTableSize(size);
    auto doc = std::make_unique<BookDocument>();
    const std::string label = sjis("品目");
    auto enter = [&doc](int column, int row, const std::string& text) {
        int errorPosition = 0;
        setCellText(doc->book, *doc->book.getCell(column, row, 1, true), text, errorPosition, kInputReplace, false);
    };
    for (int row = 1; row <= kRows; ++row) {
        const std::string r = std::to_string(row);
        // The key: a scattered permutation of the rows.
        enter(1, row, std::to_string((row * 7919LL) % kRows));
        for (int column = 2; column <= kColumns; ++column) {
            switch (column % 3) {
                case 0: enter(column, row, label + r); break;
                case 1: enter(column, row, std::to_string(row * column) + ".5"); break;
                default: enter(column, row, "=A" + r + "*" + std::to_string(column)); break;
            }
        }
    }
    reevaluateAll(doc->book);
    return doc;
}

void sortFullRange(benchmark::State& state) {
    auto doc = makeSortBook();
    SortSpec spec;
    spec.keys = {{1, false}};
    const CellRange range({1, 1, 1}, {kColumns, kRows, 1});
    for (auto _ : state) {
        // Alternately descending and ascending, so that every sort moves every row.
        spec.keys[0].descending = !spec.keys[0].descending;
        sortCells(*doc, range, spec);
        waitUntilIdle(doc->book);
    }
    state.counters["cells"] = doc->book.cellCount();
    setTableSize(TableSize{});
}

void undoSort(benchmark::State& state) {
    auto doc = makeSortBook();
    SortSpec spec;
    spec.keys = {{1, true}};
    sortCells(*doc, CellRange({1, 1, 1}, {kColumns, kRows, 1}), spec);
    waitUntilIdle(doc->book);
    bool back = true;
    for (auto _ : state) {
        if (back) undoChange(*doc);
        else redoChange(*doc);
        waitUntilIdle(doc->book);
        back = !back;
    }
    setTableSize(TableSize{});
}
}  // namespace

BENCHMARK(sortFullRange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(undoSort)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
