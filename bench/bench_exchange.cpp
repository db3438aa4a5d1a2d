// The standard workload (10 pages x 3000 rows x 26 columns: numbers, texts and formulas) written
// and read as .xlsx and .ods, and, side by side, LibreOffice reading VELMOR's .xlsx and writing it
// again (headless, with a profile folder of its own). The ratio is LibreOffice's time over
// VELMOR's for the same read and write; LibreOffice's start-up is measured on an empty book and
// left out of it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/text_encoding.h"
#include "files/book_exchange.h"
#include "formula/recalc.h"

namespace {

// The column number modulo 3 picks the kind of cell: 1 a number, 2 a formula, 0 a text. In row 5,
// A holds "36.25" (5 * 7 + 1, then ".25"), B holds "=A5*2+1" and so comes to 73.5, and C holds the
// label followed by 5. Each formula reads column A of its own row, which is a number column.
std::unique_ptr<BookDocument> makeWorkload() {
    auto doc = std::make_unique<BookDocument>();
    const std::string label = sjis("品目");
    for (int p = 1; p <= 10; ++p)
        for (int r = 1; r <= 3000; ++r)
            for (int c = 1; c <= 26; ++c) {
                const std::string row = std::to_string(r);
                // Only the input text is stored here; the cells are entered together by
                // reenterEveryCell below, and the wait lets the recalculation finish before the
                // book is handed out.
                doc->book.getCell(c, r, p, true)->input = c % 3 == 0   ? label + row
                                                          : c % 3 == 1 ? std::to_string(r * 7 + c) + ".25"
                                                                       : "=A" + row + "*" + std::to_string(c) + "+1";
            }
    reenterEveryCell(doc->book);
    waitUntilIdle(doc->book);
    return doc;
}

// Built by the first caller and kept until the program ends, so the benchmarks share one book.
// Callers fetch it before their timed loop, which keeps the building out of the figures.
BookDocument& workload() {
    static std::unique_ptr<BookDocument> doc = makeWorkload();
    return *doc;
}

// Each format is written once, on the first request for it; an empty string means not yet written.
// The strings are static, so the returned reference stays valid for later callers.
const std::string& workloadFile(ForeignFormat format) {
    static std::string xlsx, ods;
    std::string& bytes = format == ForeignFormat::kXlsx ? xlsx : ods;
    if (bytes.empty()) {
        std::ostringstream out;
        writeForeignBook(workload(), out, format);
        bytes = out.str();
    }
    return bytes;
}

void write(benchmark::State& state, ForeignFormat format) {
    BookDocument& doc = workload();
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        writeForeignBook(doc, out, format);
        // The size kept is that of the last round; the MB counter divides it by 1e6, so it counts
        // decimal megabytes.
        bytes = out.str().size();
    }
    state.counters["cells"] = doc.book.cellCount();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void read(benchmark::State& state, ForeignFormat format) {
    const std::string& bytes = workloadFile(format);
    for (auto _ : state) {
        BookDocument doc;
        std::istringstream in(bytes);
        readForeignBook(doc, in, format);
        benchmark::DoNotOptimize(doc.book.cellCount());
        state.PauseTiming();
        // The cells are dropped while the clock is stopped, because doc itself is destroyed at the
        // end of the round, when the clock is running again.
        doc.book.cells.clear();
        state.ResumeTiming();
    }
}

void BM_WriteXlsx(benchmark::State& state) { write(state, ForeignFormat::kXlsx); }
void BM_ReadXlsx(benchmark::State& state) { read(state, ForeignFormat::kXlsx); }
void BM_WriteOds(benchmark::State& state) { write(state, ForeignFormat::kOds); }
void BM_ReadOds(benchmark::State& state) { read(state, ForeignFormat::kOds); }
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteOds)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadOds)->Unit(benchmark::kMillisecond)->Iterations(2);

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool libreOfficeConverts(const std::string& profile, const std::string& input, const std::string& outFolder) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string env = "-env:UserInstallation=file://" + profile;
        execlp("soffice", "soffice", "--headless", "--norestore", env.c_str(), "--convert-to",
               "xlsx:Calc MS Excel 2007 XML", "--outdir", outFolder.c_str(), input.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if execlp failed, for instance because soffice is not installed. _exit ends
        // the child without running the exit handlers or flushing the stdio buffers it copied from
        // the benchmark; the code 127 then makes the parent's test fail.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// VELMOR reading the workload's .xlsx, calculating it and writing it, against LibreOffice doing
// the same with the same file.
void BM_XlsxAgainstLibreOffice(benchmark::State& state) {
    const std::string& bytes = workloadFile(ForeignFormat::kXlsx);
    // mkdtemp overwrites the six X's in place, so folder holds the real name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "velmor-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // soffice opens it; the braces below do the same for the empty book.
    std::ofstream(folder + "/workload.xlsx", std::ios::binary) << bytes;
    {
        BookDocument empty;
        std::ofstream out(folder + "/empty.xlsx", std::ios::binary);
        writeForeignBook(empty, out, ForeignFormat::kXlsx);
    }
    double velmor = 0, libreoffice = 0, startup = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            BookDocument doc;
            std::istringstream in(bytes);
            readForeignBook(doc, in, ForeignFormat::kXlsx);
            reenterEveryCell(doc.book);
            waitUntilIdle(doc.book);
            std::ostringstream out;
            writeForeignBook(doc, out, ForeignFormat::kXlsx);
            benchmark::DoNotOptimize(out.str().size());
            state.PauseTiming();
            doc.book.cells.clear();
            state.ResumeTiming();
        }
        velmor = seconds(start);
        // Keeps both LibreOffice runs out of the benchmark's own time; they are measured by start
        // instead.
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        bool ok = libreOfficeConverts(folder + "/profile", folder + "/empty.xlsx", folder + "/out");
        startup = seconds(start);
        start = std::chrono::steady_clock::now();
        ok = ok && libreOfficeConverts(folder + "/profile", folder + "/workload.xlsx", folder + "/out");
        // If the empty book takes 3 s and the workload 11 s, 8 s are counted; against 2 s for
        // velmor the ratio is 4.
        libreoffice = seconds(start) - startup;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("LibreOffice did not convert (install it with scripts/install-libreoffice.sh)");
            // Leaves the loop rather than the function, so the temporary folder is still removed.
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["velmor_s"] = velmor;
    state.counters["libreoffice_s"] = libreoffice;
    state.counters["libreoffice_startup_s"] = startup;
    state.counters["ratio"] = velmor > 0 ? libreoffice / velmor : 0;
}
BENCHMARK(BM_XlsxAgainstLibreOffice)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
