// Finding in a book of 2.6 million cells (10 pages x 10,000 rows x 26 columns: numbers, texts and
// formulas, all evaluated), in the inputs and in the shown texts, and the selection's sum of the
// whole book. Each search reads every cell: the text is found in the last one only.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "book/cell_input.h"
#include "editing/find_replace.h"
#include "editing/selection_sum.h"
#include "files/document.h"
#include "formula/recalc.h"
#include "model/settings.h"
#include "model/text_encoding.h"

namespace {
constexpr int kPages = 10, kRows = 10000, kColumns = 26;

BookDocument& bigBook() {
    static std::unique_ptr<BookDocument> doc = [] {
        setTableSize(TableSize{kColumns, kRows, kPages});
        auto d = std::make_unique<BookDocument>();
        const std::string label = sjis("品目");
        for (int p = 1; p <= kPages; ++p)
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kColumns; ++c) {
                    std::string text;
                    switch (c % 3) {
                    case 0: text = label + std::to_string(r); break;
                    case 1: text = std::to_string(r * 7 + c) + ".25"; break;
                    default: text = "=A" + std::to_string(r) + "*" + std::to_string(c) + "+1"; break;
                    }
                    int errorPosition = 0;
                    setCellText(d->book, *d->book.getCell(c, r, p, true), text, errorPosition, kInputReplace, false);
                }
        int errorPosition = 0;
        setCellText(d->book, *d->book.getCell(kColumns, kRows, kPages, true), "needle", errorPosition, kInputReplace,
                    false);
        reevaluateAll(d->book);
        return d;
    }();
    return *doc;
}

void findAllInputs(benchmark::State& state, bool displays) {
    BookDocument& doc = bigBook();
    FindOptions options;
    options.text = "needle";
    options.displays = displays;
    const CellRange book = scopeRange(FindScope::kBook, CellRange());
    size_t found = 0;
    for (auto _ : state) found = findAll(doc.book, book, options).size();
    state.counters["cells"] = doc.book.cellCount();
    state.counters["found"] = double(found);
}

void findInInputs(benchmark::State& state) { findAllInputs(state, false); }
void findInShownTexts(benchmark::State& state) { findAllInputs(state, true); }

void findNextThroughBook(benchmark::State& state) {
    BookDocument& doc = bigBook();
    FindOptions options;
    options.text = "NEEDLE";  // case folded
    const CellRange book = scopeRange(FindScope::kBook, CellRange());
    for (auto _ : state) {
        bool wrapped = false;
        benchmark::DoNotOptimize(findNext(doc.book, book, options, CellAddress{1, 1, 1}, false, wrapped));
    }
}

void findPreviousThroughBook(benchmark::State& state) {
    BookDocument& doc = bigBook();
    FindOptions options;
    options.text = "needle";
    options.wholeCell = true;
    const CellRange book = scopeRange(FindScope::kBook, CellRange());
    for (auto _ : state) {
        bool wrapped = false;
        // Backward from the cell before the match, round through the whole book to the last cell.
        benchmark::DoNotOptimize(
            findNext(doc.book, book, options, CellAddress{kColumns - 1, kRows, kPages}, true, wrapped));
    }
}

void sumOfTheWholeBook(benchmark::State& state) {
    BookDocument& doc = bigBook();
    const CellRange book = scopeRange(FindScope::kBook, CellRange());
    for (auto _ : state) benchmark::DoNotOptimize(summarize(doc.book, book));
}

// The longest a slice of the status bar's sum holds the book (and the user interface).
void sumSlice(benchmark::State& state) {
    BookDocument& doc = bigBook();
    SelectionSummer summer;
    for (auto _ : state) {
        if (summer.done()) summer.start(scopeRange(FindScope::kBook, CellRange()));
        summer.step(doc.book);
    }
}
}  // namespace

BENCHMARK(findInInputs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(findInShownTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(findNextThroughBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(findPreviousThroughBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sumOfTheWholeBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sumSlice)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
