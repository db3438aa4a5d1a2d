// Compiled formulas run by the evaluator: the shapes the compiler builds are the ones it expects.
#include <gtest/gtest.h>

#include <string>

#include "model/cell_book.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/plugin_library.h"
#include "tests/formula/compiler_test_support.h"

namespace {

// The test reads only cell->value, so each case has to end in a number. String functions are
// checked through a comparison that gives 1 or 0, as in Mid("abcde",2,3)="bcd".
struct RunCase {
    const char* formula;
    double value;
};

// GoogleTest finds this by name when it prints a parameter; without it a failing case would be
// listed as the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.formula; }

class CompileAndEvaluate : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        // A1=1 A2=2 B1=3 B2=4, B5=10, 2!A1=5, C1 holds the text abc.
        const std::pair<CellAddress, double> numbers[] = {{{1, 1, 1}, 1}, {{1, 2, 1}, 2},  {{2, 1, 1}, 3},
                                                          {{2, 2, 1}, 4}, {{2, 5, 1}, 10}, {{1, 1, 2}, 5}};
        for (auto [a, v] : numbers) {
            Cell* c = book.getCell(a, true);
            // Nothing is entered as text here, so kind has to be set by hand together with the
            // value: 1 marks a number, and 2 below marks a text.
            c->kind = 1;
            c->value = v;
        }
        Cell* text = book.getCell({3, 1, 1}, true);
        text->kind = 2;
        text->input = "abc";
        // Has to agree with the three characters put into input, since nothing in this setup
        // derives it.
        text->textLength = 3;
    }
    CellBook book;
};

// Compiling stores the code in the cell, and evaluating then runs that code and leaves the result
// in the same cell. The formula sits in J10, outside all the ranges the cases read, so it never
// sums itself.
TEST_P(CompileAndEvaluate, GivesTheValue) {
    Cell* cell = book.getCell({10, 10, 1}, true);
    std::string text = GetParam().formula;
    int position = 0;
    ASSERT_EQ(compileFormula(book, *cell, text, position), 0) << text << " at " << position;
    // A string literal is compiled to a start and a length within the text, so the cell must hold
    // the text as the compiler left it before the formula is evaluated.
    cell->input = text;
    int kind = evaluateFormula(book, *cell);
    ASSERT_GE(kind, 0) << text;
    EXPECT_TRUE(kind & 1) << text;
    EXPECT_DOUBLE_EQ(cell->value, GetParam().value) << text;
}

// 2**3**2 runs from the left, (2**3)**2 = 64. B5:A1 is put in order as A1:B5 and adds 1+2+3+4+10 =
// 20. In the conditional cases A1 moves with the cell being tested, so A1>1 passes 2, 3 and 4,
// while $A$1=1 stays on A1 and passes all four. CountIf(A1:A5,A1>=0) gives 5 because the empty A3
// to A5 compare as 0.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CompileAndEvaluate,
    ::testing::Values(RunCase{"=1+2*3", 7}, RunCase{"=2**3**2", 64}, RunCase{"=2^3", 8}, RunCase{"=-2**2", 4},
                      RunCase{"=6&3**2", 4}, RunCase{"=-!A1", 0}, RunCase{"=-!0+1", 2},
                      RunCase{"=If(A1>0,Sum(B1:B3),-1)", 7}, RunCase{"=If(A1>5,Sum(B1:B3),-1)", -1},
                      RunCase{"=Sum(B5:A1)", 20}, RunCase{"=Sum(A1:2!A1)", 6}, RunCase{"=A1.5+A1e0", 2},
                      RunCase{"=sumif(a1:b2,a1>1)", 9}, RunCase{"=SumIfCal(A1:B2,A1>1,A1*10)", 90},
                      RunCase{"=AvgIfCal(A1:B2,A1>1,A1*10)", 30}, RunCase{"=PickUp(A1:B2,A1>1,A1)", 2},
                      RunCase{"=SumIf(A1:B2,$A$1=1)", 10}, RunCase{"=CountIf(A1:A5,A1>=0)", 5},
                      RunCase{"=\"AB\"~=\"B\"", 1}, RunCase{"=\"AB\"~=\"b\"", 0}, RunCase{"=C1~=\"b\"", 1},
                      RunCase{"=Mid(\"abcde\",2,3)=\"bcd\"", 1}, RunCase{"=left$(C1,2)=\"ab\"", 1},
                      RunCase{"=0x1F|0", 31}, RunCase{"=(1+2)*(3-1)%4", 2}, RunCase{"=1<2&&2<=2||0", 1},
                      RunCase{"=Abs(Int(-2.7))+Round(2.5)", 5}, RunCase{"=KbKai(1000,1000)", 1012075}));

}  // namespace

namespace {

TEST(CompilePluginCall, LooksUpTheLowerCaseNameAndCallsIt) {
    if (!loadPluginLibrary()) GTEST_SKIP() << "no plug-in library beside the tests";
    CellBook book;
    Cell* cell = book.getCell({1, 1, 1}, true);
    std::string text = "=@MAX(1,2)*10";
    int position = 0;
    ASSERT_EQ(compileFormula(book, *cell, text, position), 0);
    EXPECT_EQ(text, "=@max(1,2)*10");
    // The entry after "@" carries the function found in the library, and each argument then closes
    // with its own "end".
    EXPECT_EQ(compiler_test::render(*cell), "@ fn 1 end 2 end 10 * end");
    EXPECT_EQ(evaluateFormula(book, *cell), 1);
    EXPECT_DOUBLE_EQ(cell->value, 20);

    std::string missing = "=1+@nosuch(1,2)";
    EXPECT_EQ(compileFormula(book, *cell, missing, position), kErrorFunctionName);
    // Positions count from 0 and point at the "@" of the failing call, here behind "=1+", not at
    // the name or the arguments.
    EXPECT_EQ(position, 3);
    std::string oneArgument = "=@max(1)";
    EXPECT_EQ(compileFormula(book, *cell, oneArgument, position), kErrorGeneral);
    EXPECT_EQ(position, 1);
}

}  // namespace
