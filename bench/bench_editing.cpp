// The editing commands at full scale: pasting a 100 x 26 block of formulas into a full page (until
// the recalculation is idle) and inserting 10 rows into a full standard book (10 x 3000 x 26).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "book/cell_input.h"
#include "book/document.h"
#include "book/settings.h"
#include "editing/bands.h"
#include "editing/copy_paste.h"
#include "formula/recalc.h"

namespace {

void enter(BookDocument& doc, const CellAddress& a, const std::string& text) {
    int errorPosition = 0;
    setCellText(doc.book, *doc.book.getCell(a, true), text, errorPosition, kInputReplace, 0);
}

// Numbers in the left half of each row, formulas reading them in the right half.
void fillPage(BookDocument& doc, int page) {
    for (int row = 1; row <= 3000; ++row) {
        for (int column = 1; column <= 13; ++column) enter(doc, {column, row, page}, std::to_string(row * column));
        for (int column = 14; column <= 26; ++column)
            enter(doc, {column, row, page}, "=A" + std::to_string(row) + "+" + std::string(1, char('A' + column - 14)) +
                                                std::to_string(row) + "*2");
    }
}

void pasteFormulaBlock(benchmark::State& state) {
    setTableSize(TableSize{});
    auto doc = std::make_unique<BookDocument>();
    fillPage(*doc, 1);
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
    for (int page = 1; page <= 10; ++page) fillPage(*doc, page);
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
