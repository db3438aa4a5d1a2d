// Printed sheets per second: the first page of a full standard book (10 pages x 3000 rows x 26
// columns, 780,000 cells) written to PDF, 55 sheets of 55 rows.
//
//   bench_print                              the benchmark
//   bench_print --screenshot=DIR BOOK.vlb    writes the documentation's pictures of BOOK: a
//                                            printed sheet (print-sheet.png, through pdftoppm)
//                                            and the print preview (print-preview.png)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "files/document.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "bench/full_book.h"
#include "bench/window_bench_main.h"
#include "formula/recalc.h"
#include "grid/grid_print.h"
#include "grid/plenx_view.h"
#include "shell/print_flow.h"

namespace {

using fullbook::makeFullBook;

// Layout, recalculation and the sheet count are finished before the loop, so the timing covers
// printViewToPdf alone. Every iteration writes to the same path, in a directory that QTemporaryDir
// removes on return.
void printFirstPage(benchmark::State& state) {
    auto doc = makeFullBook();
    CPlenxView view(*doc);
    view.firstLayout();
    waitUntilIdle(doc->book);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("book.pdf"));
    const int sheets = view.printSheetCount();
    for (auto _ : state) {
        if (!printViewToPdf(view, pdf)) state.SkipWithError("the PDF could not be written");
    }
    state.counters["cells"] = doc->book.cellCount();
    state.counters["sheets"] = sheets;
    // Read after the loop, so this is the size of the last PDF written, in units of 1,000,000
    // bytes.
    state.counters["MB"] = static_cast<double>(QFile(pdf).size()) / 1e6;
    // The rate divides all sheets printed by the elapsed time: 20 iterations of 55 sheets in 2
    // seconds give 550.
    state.counters["sheets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * sheets, benchmark::Counter::kIsRate);
}
// Wall-clock time also counts waits for the disk and work on other threads, which the main
// thread's CPU time would miss.
BENCHMARK(printFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int writeScreenshots(const QString& dir, const QString& book) {
    // Set before the book opens and the view is built, so that both start from the startup
    // settings.
    settings() = Settings::afterStartup();
    BookDocument doc;
    if (doc.open(QFile::encodeName(book).toStdString()) != OpenResult::kComplete) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(book));
        return 1;
    }
    CPlenxView view(doc);
    view.firstLayout();
    // The formulas need their values before the sheet is drawn.
    waitUntilIdle(doc.book);
    QTemporaryDir scratch;
    const QString pdf = scratch.filePath(QStringLiteral("sheet.pdf"));
    if (!printViewToPdf(view, pdf)) return 1;
    // No extension here: with -singlefile, pdftoppm appends .png itself and leaves out the page
    // number.
    const QString base = QDir(dir).filePath(QStringLiteral("print-sheet"));
    const int status = QProcess::execute(
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
        {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
         QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
    // QProcess::execute returns -2 if the program cannot start and -1 if it crashes, so this test
    // covers those cases too.
    if (status != 0) {
        std::fprintf(stderr, "pdftoppm failed (%d)\n", status);
        return 1;
    }

    // The dialog has no parent, so the unique_ptr owns it; declared after the view, it is
    // destroyed first.
    std::unique_ptr<QPrintPreviewDialog> preview(makePrintPreview(view, nullptr));
    preview->resize(900, 700);
    preview->show();
    // No event loop runs here, so these passes deliver the pending show, layout and paint events
    // before the grab.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    preview->grab().save(QDir(dir).filePath(QStringLiteral("print-preview.png")));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return windowBenchmarkMain(argc, argv, [&](const char* dir, int next) {
        // next indexes the book's path in argv, so it must be below argc before it is used.
        if (next >= argc) {
            std::fprintf(stderr, "usage: bench_print --screenshot=DIR BOOK.vlb\n");
            return 2;
        }
        return writeScreenshots(QString::fromLocal8Bit(dir), QString::fromLocal8Bit(argv[next]));
    });
}
