// Compilation speed: formulas compiled per second into the cells of a book of 100,000 cells.
// Every compile starts from a cell without links, as after cell input has unlinked it; between
// rounds over the book the links are dropped outside the timing.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "formula/address_text.h"
#include "formula/formula_compiler.h"

namespace {

// 10 pages of 385 rows by 26 columns (100,100 cells), each cell holding a number.
struct Book {
    CellBook book;
    std::vector<Cell*> cells;
    Book() {
        for (int p = 1; p <= 10; ++p)
            for (int r = 1; r <= 385; ++r)
                for (int c = 1; c <= 26; ++c) {
                    Cell* cell = book.getCell(CellAddress{c, r, p}, true);
                    cell->kind = 1;
                    cell->value = c + r;
                    cells.push_back(cell);
                }
    }
};

Book& sharedBook() {
    static Book b;
    return b;
}

std::string at(int column, int row) { return columnLetters(column).append(std::to_string(row)); }

// Joins the pieces of a formula text.
std::string join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s.append(p);
    return s;
}

// Typical formulas of a sheet, reading the neighbours of their own cell.
std::string simpleFormula(const Cell& cell) {
    const int c = cell.address.column, r = cell.address.row;
    const int left = c > 1 ? c - 1 : 26, up = r > 1 ? r - 1 : 385;
    return join({"=", at(left, r), "*2+", at(c, up), "-", at(left, up), "/4"});
}

std::string mixedFormula(const Cell& cell) {
    const int c = cell.address.column, r = cell.address.row;
    const int left = c > 1 ? c - 1 : 26, up = r > 10 ? r - 10 : 1;
    switch ((c + r) % 4) {
    case 0: return join({"=If(", at(left, r), ">0,Sum(", at(c, up), ":", at(c, up + 9), "),-", at(left, r), ")"});
    case 1: return join({"=round(", at(left, r), "*1.05)+abs(", at(c, up), ")"});
    case 2: return join({"=SumIf(", at(c, up), ":", at(c, up + 9), ",", at(c, up), ">5)"});
    default: return join({"=Left$(\"total\",3)&", at(left, r), "&&2!", at(c, r), "<>0x1F"});
    }
}

void dropAllLinks(Book& b) {
    for (Cell* cell : b.cells) {
        cell->dependents().clear();
        cell->clearPrecedents();
        cell->releaseCode();
    }
    b.book.rangeRefs.clear();
}

void compileAll(benchmark::State& state, std::string (*formula)(const Cell&)) {
    Book& b = sharedBook();
    std::vector<std::string> texts;
    texts.reserve(b.cells.size());
    for (Cell* cell : b.cells) texts.push_back(formula(*cell));
    std::string text;
    int position = 0;
    size_t i = 0;
    for (auto _ : state) {
        text.assign(texts[i]);
        int r = compileFormula(b.book, *b.cells[i], text, position);
        benchmark::DoNotOptimize(r);
        if (++i == b.cells.size()) {
            i = 0;
            state.PauseTiming();
            dropAllLinks(b);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    dropAllLinks(b);
}

void BM_CompileSimpleFormulas(benchmark::State& state) { compileAll(state, simpleFormula); }
BENCHMARK(BM_CompileSimpleFormulas);

void BM_CompileMixedFormulas(benchmark::State& state) { compileAll(state, mixedFormula); }
BENCHMARK(BM_CompileMixedFormulas);

// The text helpers on their own.
void BM_ShiftFormulaText(benchmark::State& state) {
    const std::string text = "=If(A1>0,Sum(B1:B10),-$C$2)+3!D4*\"A1\"";
    for (auto _ : state) benchmark::DoNotOptimize(shiftFormulaText(text, 1, 2, 0, 1, 1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShiftFormulaText);

}  // namespace

BENCHMARK_MAIN();
