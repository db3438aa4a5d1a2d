// Frames per second of the grid painter for a full-screen window of numbers and formulas.
//
//   bench_paint                       the benchmarks (zoom 100 and 130, 1920 x 1080)
//   bench_paint --screenshot=DIR      writes the pictures of the grid and of the save question shown
//                                     in the documentation
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <cstring>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/font_table.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "formula/address_text.h"
#include "formula/recalc.h"
#include "grid/grid_fonts.h"
#include "grid/plenx_view.h"
#include "shell/plenx_app.h"
#include "shell/shell_dialogs.h"
#include "bench/window_bench_main.h"

namespace {

Cell& enter(BookDocument& doc, int column, int row, const std::string& utf8, int page = 1) {
    Cell* c = doc.book.getCell(CellAddress{column, row, page}, true);
    int errorPosition = 0;
    setCellText(doc.book, *c, sjis(utf8), errorPosition, kInputReplace, 1);
    return *c;
}

// Numbers in the left half of every row, formulas over them in the right half.
void fillPage(BookDocument& doc, int rows) {
    for (int r = 1; r <= rows; ++r) {
        for (int k = 1; k <= 13; ++k) enter(doc, k, r, std::to_string(r * 100 + k * 7) + "." + std::to_string(k));
        for (int k = 14; k <= 26; ++k) {
            const std::string left = columnLetters(k - 13), right = columnLetters(k - 12);
            enter(doc, k, r, "=" + left + std::to_string(r) + "*" + right + std::to_string(r));
        }
    }
    waitUntilIdle(doc.book);
}

void paintFullWindow(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    BookDocument doc;
    fillPage(doc, 60);
    CPlenxView view(doc);
    view.firstLayout();
    // The grid itself 1920 x 1080, the scroll bar beside it.
    view.resize(1920 + view.findChild<QScrollBar*>()->sizeHint().width(), 1080);
    view.setZoom(zoom);
    for (auto _ : state) {
        view.redraw(false);
        benchmark::DoNotOptimize(view.surface().constBits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(paintFullWindow)->Arg(100)->Arg(130)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page of the documentation's pictures: colours, fonts, ruled lines, a spilled text, an
// error, a cycle and a selection.
void writeScreenshots(const std::string& dir) {
    settings() = Settings::afterStartup();
    BookDocument doc;
    CPlenxView view(doc);
    view.firstLayout();
    view.resize(900, 420);
    GridFonts measure;

    enter(doc, 1, 1, "VELMOR の見本：左の文字は右の空いたセルへはみ出します");
    enter(doc, 1, 3, "品目");
    enter(doc, 2, 3, "数量");
    enter(doc, 3, 3, "単価");
    enter(doc, 4, 3, "金額");
    const char* items[] = {"りんご", "みかん", "ぶどう"};
    for (int i = 0; i < 3; ++i) {
        enter(doc, 1, 4 + i, items[i]);
        enter(doc, 2, 4 + i, std::to_string(3 + i * 4));
        enter(doc, 3, 4 + i, std::to_string(120 + i * 35));
        enter(doc, 4, 4 + i, "=B" + std::to_string(4 + i) + "*C" + std::to_string(4 + i));
    }
    for (int k = 1; k <= 4; ++k) {
        Cell& h = *doc.book.getCell(CellAddress{k, 3, 1}, true);
        h.setBackColor(0xF0D0A0);  // a light blue
        h.setAlignment(2);
        h.setLineBits(2 | (5 << 8) | (1 << 4));  // double-style top, thin left
        h.setTopLineColor(0x800000);
        h.setLeftLineColor(0x800000);
        Cell& below = *doc.book.getCell(CellAddress{k, 7, 1}, true);
        below.setLineBits(3 | (5 << 8));
        below.setTopLineColor(0x000000);
    }
    enter(doc, 1, 7, "合計");
    enter(doc, 4, 7, "=D4+D5+D6");
    Cell& big = enter(doc, 6, 3, "大きな文字");
    big.setFontIndex(doc.book.fonts.registerFont(measure, 18, sjis("ＭＳ 明朝"), 0));
    big.setTextColor(0x2020C0);
    Cell& mono = enter(doc, 6, 5, "ゴシック体 12345");
    mono.setFontIndex(doc.book.fonts.registerFont(measure, 12, sjis("ＭＳ ゴシック"), 0));
    Cell& yellow = enter(doc, 6, 7, "黄色の背景");
    yellow.setBackColor(0x80FFFF);
    enter(doc, 2, 9, "=1+");  // a formula the compiler refuses
    // Two cells that read each other: the second input finds the cycle.
    enter(doc, 4, 9, "=E9+1");
    enter(doc, 5, 9, "=D9+1");
    enter(doc, 1, 9, "エラー");
    enter(doc, 3, 9, "循環");
    enter(doc, 1, 11, "点線と破線:");
    for (int k = 2; k <= 5; ++k) {
        Cell& c = *doc.book.getCell(CellAddress{k, 11, 1}, true);
        c.setLineBits(1 | ((k - 1) << 8));
        c.setTopLineColor(0x008000);
    }
    waitUntilIdle(doc.book);

    view.grid().setSelection(CellAddress{2, 4, 1}, CellAddress{3, 6, 1}, true);
    view.redraw(true);
    view.surface().save(QString::fromStdString(dir + "/grid-page.png"));

    view.setZoom(130);
    view.resize(1100, 520);
    view.redraw(true);
    view.surface().save(QString::fromStdString(dir + "/grid-page-zoom130.png"));

    // Pointing: "=" typed in D8, then the cells picked with the arrow keys and Shift.
    view.setZoom(100);
    view.resize(900, 420);
    SheetGrid& g = view.grid();
    g.setSelection(CellAddress{4, 8, 1}, CellAddress{4, 8, 1}, false);
    g.keyDown(kKeyEnter);
    g.keyHandled = 0;
    g.character('=');
    for (int key : {kKeyUp, kKeyUp, kKeyShift, kKeyUp, kKeyUp}) g.keyDown(key);
    view.redraw(true);
    view.surface().save(QString::fromStdString(dir + "/grid-pointing.png"));

    // The question before a modified book closes: the standard buttons in the program's language.
    CPlenxApp::mapFonts();
    CPlenxApp::installTranslations();
    std::unique_ptr<QMessageBox> question = saveChangesBox(nullptr, QStringLiteral("Book1"));
    question->adjustSize();
    question->grab().save(QString::fromStdString(dir + "/save-question.png"));
}
}  // namespace

int main(int argc, char** argv) {
    return windowBenchmarkMain(argc, argv, [](const char* dir, int) {
        writeScreenshots(dir);
        return 0;
    });
}
