// Random formulas through the compiler and the evaluator: every compiled shape is consumed
// exactly, and nothing the compiler accepts can crash an evaluation.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/plugin_library.h"
#include "formula/recalc.h"

namespace {

// Joins pieces without operator+ chains (which GCC 12 warns about falsely).
std::string join(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& p : pieces) out += p;
    return out;
}

// Writes random formula text by mutual recursion: an expression is a chain of terms, and a term
// may hold further expressions one level deeper. The draws depend only on the seed and on the
// order of the calls to pick, so adding or moving a call changes the formulas that follow. The
// standard does not fix how the distribution maps its draws, so another standard library may
// produce other formulas from the same seed.
class FormulaGenerator {
public:
    explicit FormulaGenerator(unsigned seed) : random_(seed) {}

    std::string formula() { return join({"=", expression(0)}); }

private:
    // Gives 0 to n - 1, so n must be at least 1. Callers pass table sizes as plain numbers, which
    // must be changed together with the tables.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string address() {
        static const char* const samples[] = {"A1", "B2", "C3", "$A$1", "A$2", "$B1", "2!A1", "$3!C2", "A3", "B1"};
        return samples[pick(10)];
    }
    // Includes ranges with swapped corners and ranges spanning several pages.
    std::string range() {
        static const char* const samples[] = {"A1:C3", "B1:B3", "A1:2!B2", "C3:A1", "1!A1:3!A1", "A2:C2"};
        return samples[pick(6)];
    }
    std::string expression(int depth) {
        static const char* const operators[] = {"+",  "-",  "*", "/",  "%", "**", "^", "&",  "|",  "<",
                                                "<=", "<>", "=", "==", ">", ">=", "~", "~=", "&&", "||"};
        std::string e = term(depth);
        for (int n = pick(3); n > 0; --n) {
            e += operators[pick(20)];
            e += term(depth);
        }
        return e;
    }
    std::string term(int depth) {
        // Ends the recursion: from depth 4 on, a term is an address or a digit from 0 to 4.
        if (depth > 3) return pick(2) ? address() : std::to_string(pick(5));
        std::string prefix = pick(8) == 0 ? "-" : "";
        if (pick(10) == 0) prefix += "!";
        // At depth 3 only the first four choices remain, so functions stop there and parentheses
        // open the last level. Choice 8 falls to the default and makes addresses more frequent.
        int choice = pick(depth > 2 ? 4 : 9);
        std::string t;
        // Each call draws a new expression. Inside the braces given to join, the calls run from
        // left to right, which keeps the sequence reproducible.
        auto e = [&] { return expression(depth + 1); };
        switch (choice) {
        case 0: t = join({std::to_string(pick(100)), pick(3) ? "" : ".5"}); break;
        case 1: t = address(); break;
        case 2: t = pick(2) ? "\"ab\"" : "\"\""; break;
        case 3: t = join({"(", e(), ")"}); break;
        case 4: {
            static const char* const one[] = {"Abs", "Int", "Round", "Sin", "Cos", "Tan", "Asin", "Acos", "Atan"};
            t = join({one[pick(9)], "(", e(), ")"});
            break;
        }
        case 5: {
            static const char* const two[] = {"Left$", "Right$", "KbKai", "KbUri", "KbHaba", "@max", "@pow"};
            t = join({two[pick(7)], "(", e(), ",", e(), ")"});
            break;
        }
        case 6: t = join({pick(2) ? "If(" : "Mid$(", e(), ",", e(), ",", e(), ")"}); break;
        case 7: {
            static const char* const plain[] = {"Sum", "Avg", "Count"};
            static const char* const one[] = {"SumIf", "AvgIf", "CountIf"};
            static const char* const two[] = {"SumIfCal", "AvgIfCal", "PickUp"};
            switch (pick(3)) {
            case 0: t = join({plain[pick(3)], "(", range(), ")"}); break;
            case 1: t = join({one[pick(3)], "(", range(), ",", e(), ")"}); break;
            default: t = join({two[pick(3)], "(", range(), ",", e(), ",", e(), ")"}); break;
            }
            break;
        }
        default: t = address(); break;
        }
        return join({prefix, t});
    }
    std::mt19937 random_;
};

TEST(EvaluatorRandom, CompiledShapesAreConsumedExactly) {
    loadPluginLibrary();
    CellBook book;
    // The 27 cells of A1:C3 on three pages take these in turn, so formulas meet numbers, texts,
    // empty cells and an error.
    const char* values[] = {"1", "2", "abc", "", "0", "-3.5", "=1/0", "x"};
    int n = 0;
    for (int p = 1; p <= 3; ++p)
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) {
                int position = 0;
                Cell* cell = book.getCell(CellAddress{c, r, p}, true);
                setCellText(book, *cell, values[n++ % 8], position, kInputReplace, 0);
                recalculateCell(book, *cell);
            }
    FormulaGenerator generator(20261222);
    int compiled = 0, evaluated = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = generator.formula();
        // J10 lies outside the addresses the generator writes, so a formula does not name its own
        // cell.
        Cell& owner = *book.getCell(CellAddress{10, 10, 1}, true);
        int position = 0;
        int r = setCellText(book, owner, text, position, kInputReplace, 0);
        // The generator may write formulas the compiler refuses; the counts after the loop limit
        // how many.
        if (r < 0) continue;
        ++compiled;
        ASSERT_GT(owner.code().size(), 0) << text;
        Cell scratch;
        int32_t at = 0;
        // Evaluates into a scratch cell so that the position can be observed. Only a successful
        // run must end exactly behind the last entry; an error may stop earlier.
        int result = evaluate(book, owner, at, scratch, CellAddress{});
        if (result >= 0) {
            ++evaluated;
            EXPECT_EQ(at, owner.code().size()) << text;
        }
        // Runs the same code again along the path that stores the result in the cell.
        evaluateFormula(book, owner);
        // Text cut anywhere either fails to compile or evaluates without harm.
        std::string cut = text.substr(0, text.size() / 2 + 1);
        setCellText(book, owner, cut, position, kInputReplace, 0);
        evaluateFormula(book, owner);
    }
    // Without these lower bounds the loop could skip nearly everything and still pass.
    EXPECT_GT(compiled, 2000) << "the generator writes formulas the compiler accepts";
    EXPECT_GT(evaluated, 1000) << compiled;
}

}  // namespace
