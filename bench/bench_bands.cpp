// Moving cells in a 1-million-cell book: inserting and deleting one row or column and undoing it,
// each until the recalculation is idle. The book is the side-by-side comparison's standard one
// (38,462 rows of 13 numbers, 12 formulas chained down their columns and a Sum over the ten rows
// above), entered through cell input and evaluated once. The benchmark's time is the change's;
// the counters give the undo's time and how far the peak resident memory rose above the resident
// memory before the change, over change and undo.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "book/cell_input.h"
#include "editing/bands.h"
#include "editing/undo_history.h"
#include "files/document.h"
#include "formula/recalc.h"
#include "model/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 38462, kColumns = 26;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The resident size now, and its peak since the last resetPeak (VmRSS, VmHWM), in MiB.
double statusMiB(const char* field) {
    double kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0) kib = std::atof(line + n);
        std::fclose(f);
    }
    return kib / 1024.0;
}
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

std::string letters(int c) { return std::string(1, char('A' + c - 1)); }

BookDocument& millionCellBook() {
    static std::unique_ptr<BookDocument> doc = [] {
        // Room for one more row and column, so that an insert pushes nothing out of the table.
        setTableSize(TableSize{kColumns + 1, kRows + 1, 3});
        auto d = std::make_unique<BookDocument>();
        auto enter = [&d](int column, int row, const std::string& text) {
            int errorPosition = 0;
            setCellText(d->book, *d->book.getCell(CellAddress{column, row, 1}, true), text, errorPosition,
                        kInputReplace, 0);
        };
        for (int r = 1; r <= kRows; ++r) {
            const std::string row = std::to_string(r);
            for (int c = 1; c <= 13; ++c) enter(c, r, std::to_string((r * 7 + c) / 4.0));
            for (int c = 14; c <= 25; ++c) {
                const std::string source = letters(c - 13), own = letters(c);
                enter(c, r,
                      r == 1 ? "=" + source + "1*2" : "=" + source + row + "+" + own + std::to_string(r - 1) + "*0.5");
            }
            enter(26, r, "=Sum(A" + std::to_string(std::max(1, r - 9)) + ":Y" + row + ")");
        }
        reevaluateAll(d->book);
        waitUntilIdle(d->book);
        return d;
    }();
    return *doc;
}

void changeAndUndo(benchmark::State& state, const std::function<void(BookDocument&)>& change) {
    BookDocument& doc = millionCellBook();
    double undoTotal = 0, growth = 0;
    int n = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = statusMiB("VmRSS:");
        const Clock::time_point start = Clock::now();
        change(doc);
        waitUntilIdle(doc.book);
        const Clock::time_point changed = Clock::now();
        undoChange(doc);
        waitUntilIdle(doc.book);
        const Clock::time_point undone = Clock::now();
        growth = std::max(growth, statusMiB("VmHWM:") - before);
        state.SetIterationTime(seconds(start, changed));
        undoTotal += seconds(changed, undone);
        ++n;
    }
    state.counters["undo_ms"] = undoTotal / n * 1000;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["cells"] = doc.book.cellCount();
}

void insertRowAtTop(benchmark::State& state) {
    changeAndUndo(state, [](BookDocument& doc) { insertRows(Selection(doc, CellAddress{1, 1, 1})); });
}
void deleteRowAtTop(benchmark::State& state) {
    changeAndUndo(state, [](BookDocument& doc) { deleteRows(Selection(doc, CellAddress{1, 1, 1})); });
}
void insertColumnAtLeft(benchmark::State& state) {
    changeAndUndo(state, [](BookDocument& doc) { insertColumns(Selection(doc, CellAddress{1, 1, 1})); });
}
void deleteColumnInMiddle(benchmark::State& state) {
    changeAndUndo(state, [](BookDocument& doc) { deleteColumns(Selection(doc, CellAddress{13, 1, 1})); });
}

}  // namespace

BENCHMARK(insertRowAtTop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(deleteRowAtTop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(insertColumnAtLeft)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(deleteColumnInMiddle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_MAIN();
