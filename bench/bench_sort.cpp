// Sorting at full scale: 100,000 rows of 26 columns, entered as a file reader enters a book,
// sorted by a column of scattered numbers and back, until the recalculation is idle: numbers,
// texts and formulas reading their own row, or numbers and texts alone; and the undo that puts
// the rows back.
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

// formulas: a third of the columns are formulas reading their row's key; otherwise numbers and
// texts alone.
std::unique_ptr<BookDocument> makeSortBook(bool formulas = true) {
    TableSize size;
    size.rows = kRows;
    setTableSize(size);
    auto doc = std::make_unique<BookDocument>();
    const std::string label = sjis("品目");
    // The inputs first, then the book entered as a file reader enters it.
    auto enter = [&doc](int column, int row, const std::string& text) {
        doc->book.getCell(column, row, 1, true)->input = text;
    };
    for (int row = 1; row <= kRows; ++row) {
        const std::string r = std::to_string(row);
        // The key: a scattered permutation of the rows.
        enter(1, row, std::to_string((row * 7919LL) % kRows));
        for (int column = 2; column <= kColumns; ++column) {
            switch (column % 3) {
            case 0: enter(column, row, label + r); break;
            case 1: enter(column, row, std::to_string(row * column) + ".5"); break;
            default:
                enter(column, row, formulas ? "=A" + r + "*" + std::to_string(column) : std::to_string(row % 977));
                break;
            }
        }
    }
    reenterEveryCell(doc->book);
    waitUntilIdle(doc->book);
    return doc;
}

void sortFullRange(benchmark::State& state, bool formulas) {
    auto doc = makeSortBook(formulas);
    SortSpec spec;
    spec.keys = {{4, false}};
    const CellRange range({1, 1, 1}, {kColumns, kRows, 1});
    for (auto _ : state) {
        // By column A, a scattered permutation of the rows, then by column D, which gives back
        // the first order: every sort moves every row to a place far from where it was.
        spec.keys[0].line = spec.keys[0].line == 1 ? 4 : 1;
        sortCells(*doc, range, spec);
        waitUntilIdle(doc->book);
    }
    state.counters["cells"] = doc->book.cellCount();
    setTableSize(TableSize{});
}

void sortFormulaTable(benchmark::State& state) { sortFullRange(state, true); }
void sortValueTable(benchmark::State& state) { sortFullRange(state, false); }

void undoSort(benchmark::State& state) {
    auto doc = makeSortBook();
    SortSpec spec;
    spec.keys = {{1, true}};
    sortCells(*doc, CellRange({1, 1, 1}, {kColumns, kRows, 1}), spec);
    waitUntilIdle(doc->book);
    bool back = true;
    for (auto _ : state) {
        if (back)
            undoChange(*doc);
        else
            redoChange(*doc);
        waitUntilIdle(doc->book);
        back = !back;
    }
    setTableSize(TableSize{});
}
}  // namespace

BENCHMARK(sortFormulaTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sortValueTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(undoSort)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
