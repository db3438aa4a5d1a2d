// Evaluation speed: simple formulas in a book of 100,000 cells, and range sums over existing cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {

CodeEntry reference(int column, int row, int page) {
    CodeEntry e;
    e.kind = kEntryReference;
    e.ref.flags = kRefValid;
    e.ref.address = CellAddress{column, row, page};
    return e;
}
CodeEntry number(double v) {
    CodeEntry e;
    e.kind = kEntryNumber;
    e.setNumber(v);
    return e;
}
CodeEntry op(int32_t kind) {
    CodeEntry e;
    e.kind = kind;
    return e;
}
void setCode(Cell& cell, const std::vector<CodeEntry>& entries) {
    cell.setCode(FormulaCode(entries.data(), static_cast<int32_t>(entries.size())));
}

// 10 pages of 385 rows by 26 columns of numbers (100,100 cells); column Z holds =A<r>*2+B<r>.
struct Book {
    CellBook book;
    std::vector<Cell*> formulas;
    Book() {
        for (int p = 1; p <= 10; ++p)
            for (int r = 1; r <= 385; ++r)
                for (int c = 1; c <= 26; ++c) {
                    Cell* cell = book.getCell(CellAddress{c, r, p}, true);
                    if (c == 26) {
                        setCode(*cell, {reference(1, r, p), number(2), op(kEntryMultiply), reference(2, r, p),
                                        op(kEntryAdd), op(kEntryEnd)});
                        formulas.push_back(cell);
                    } else {
                        cell->kind = 1;
                        cell->value = c * 1000 + r + p * 0.5;
                    }
                }
    }
};

Book& sharedBook() {
    static Book b;
    return b;
}

// Evaluates the formulas one after another, round and round, one per iteration.
template <typename Evaluate>
void evaluateInTurn(benchmark::State& state, CellBook& book, const std::vector<Cell*>& formulas, Evaluate evaluate) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(book, *formulas[i]));
        if (++i == formulas.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SimpleFormulaValue(benchmark::State& state) {
    Book& b = sharedBook();
    evaluateInTurn(state, b.book, b.formulas, [](CellBook& book, Cell& c) { return evaluateFormula(book, c); });
}
BENCHMARK(BM_SimpleFormulaValue);

// The same formulas typed through cell input, so compiled and linked as a user's are: the
// references are found through the links rather than by a search of the store.
struct EnteredBook {
    CellBook book;
    std::vector<Cell*> formulas;
    EnteredBook() {
        int position = 0;
        for (int p = 1; p <= 10; ++p)
            for (int r = 1; r <= 385; ++r)
                for (int c = 1; c <= 26; ++c) {
                    Cell* cell = book.getCell(CellAddress{c, r, p}, true);
                    const std::string page = std::to_string(p), row = std::to_string(r);
                    std::string text = c == 26 ? "=" + page : std::to_string(c * 1000 + r) + ".5";
                    if (c == 26) text.append("!A").append(row).append("*2+").append(page).append("!B").append(row);
                    setCellText(book, *cell, text, position, kInputReplace, true);
                    if (c == 26) formulas.push_back(cell);
                }
        waitUntilIdle(book);
    }
};

void BM_SimpleFormulaValueEntered(benchmark::State& state) {
    static EnteredBook b;
    evaluateInTurn(state, b.book, b.formulas, [](CellBook& book, Cell& c) { return evaluateFormula(book, c); });
}
BENCHMARK(BM_SimpleFormulaValueEntered);

// With the display text, as the recalculation thread stores it.
void BM_SimpleFormulaWithDisplay(benchmark::State& state) {
    Book& b = sharedBook();
    evaluateInTurn(state, b.book, b.formulas, [](CellBook& book, Cell& c) { return evaluateFormula(book, c); });
}
BENCHMARK(BM_SimpleFormulaWithDisplay);

// Sum(A1:Y385 on pages 1 to 10): 96,250 existing cells.
void BM_Sum3DExisting(benchmark::State& state) {
    Book& b = sharedBook();
    Cell formula;
    formula.address = CellAddress{1, 1, 11};
    setCode(formula, {op(kEntrySum), reference(1, 1, 1), reference(25, 385, 10), op(kEntryEnd)});
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(b.book, formula));
    state.SetItemsProcessed(state.iterations() * 96250);
}
BENCHMARK(BM_Sum3DExisting)->Unit(benchmark::kMillisecond);

// Sum(A1:Z3000) on a page with a handful of cells.
void BM_SumSparsePage(benchmark::State& state) {
    CellBook book;
    for (int r = 1; r <= 3000; r += 300) {
        Cell* c = book.getCell(CellAddress{r % 26 + 1, r, 1}, true);
        c->kind = 1;
        c->value = r;
    }
    Cell formula;
    setCode(formula, {op(kEntrySum), reference(1, 1, 1), reference(26, 3000, 1), op(kEntryEnd)});
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(book, formula));
}
BENCHMARK(BM_SumSparsePage);

// SumIf(A1:Y385,A1>5000) on one page: the condition runs at every one of its 9,625 addresses.
void BM_SumIfPage(benchmark::State& state) {
    Book& b = sharedBook();
    Cell formula;
    formula.address = CellAddress{1, 1, 11};
    setCode(formula, {op(kEntrySumIf), reference(1, 1, 1), reference(25, 385, 1), reference(1, 1, 1), number(5000),
                      op(kEntryGreater), op(kEntryEnd), op(kEntryEnd)});
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(b.book, formula));
    state.SetItemsProcessed(state.iterations() * 9625);
}
BENCHMARK(BM_SumIfPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
