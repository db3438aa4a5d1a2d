// Recovery copies of a full standard book (10 x 3000 x 26): the snapshot the user's edits wait
// for, and the writing of the copy, which another thread does meanwhile.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "bench/full_book.h"
#include "files/recovery.h"
#include "model/settings.h"

namespace {
BookDocument& book() {
    static std::unique_ptr<BookDocument> doc = [] {
        setTableSize(TableSize{});
        return fullbook::makeFullBook();
    }();
    return *doc;
}

void takeSnapshot(benchmark::State& state) {
    BookDocument& doc = book();
    for (auto _ : state) {
        auto snapshot = std::make_unique<BookSnapshot>(doc);
        benchmark::DoNotOptimize(snapshot->cellCount());
        state.PauseTiming();  // taking the snapshot apart is the writer's, not the user's
        snapshot.reset();
        state.ResumeTiming();
    }
}

void writeSnapshot(benchmark::State& state) {
    BookSnapshot snapshot(book());
    for (auto _ : state) {
        std::ostringstream out;
        snapshot.write(out);
        benchmark::DoNotOptimize(out.tellp());
    }
}
}  // namespace

BENCHMARK(takeSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
