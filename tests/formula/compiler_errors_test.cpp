// Formulas that do not compile: the code, the position, and what the failure leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "model/cell_book.h"
#include "model/settings.h"
#include "formula/formula_compiler.h"

namespace {

// The position is a byte offset from 0, with the "=" at 0: in "=12abc" the number ends before the
// "a", so 3. The formula is a std::string because some rows are built by repeating characters.
struct ErrorCase {
    std::string formula;
    int code;
    int position;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.formula; }

// Each row runs through both tests below, so the compiler alone and the compiler with a book have
// to agree on code and position.
class CompilerErrors : public ::testing::TestWithParam<ErrorCase> {};

// The compiler alone, without a book.
TEST_P(CompilerErrors, FailsWithTheCodeAtThePosition) {
    const ErrorCase& c = GetParam();
    std::string text = c.formula;
    CompiledFormula compiled;
    // No row expects -99, so a compile that failed without setting the position would show.
    compiled.errorPosition = -99;
    EXPECT_EQ(compileFormulaText(text, {5, 50, 1}, tableSize(), compiled), c.code);
    EXPECT_EQ(compiled.errorPosition, c.position);
    // Nothing a later evaluation could run, and nothing to link.
    EXPECT_TRUE(compiled.code.empty());
    EXPECT_EQ(compiled.code.size(), 0);
    EXPECT_TRUE(compiled.links.empty());
    EXPECT_TRUE(compiled.ranges.empty());
}

// Compiling and linking together on a book.
TEST_P(CompilerErrors, LeavesTheBookAsItWas) {
    const ErrorCase& c = GetParam();
    CellBook book;
    // Creates the formula's own cell, the one cell counted at the end. A cell made for a reference
    // such as A1 before the failure was noticed would raise that count.
    Cell* cell = book.getCell({5, 50, 1}, true);
    std::string text = c.formula;
    int position = -99;
    EXPECT_EQ(compileFormula(book, *cell, text, position), c.code);
    EXPECT_EQ(position, c.position);
    // Nothing a later evaluation could run, and nothing linked or created.
    EXPECT_TRUE(cell->code().empty());
    EXPECT_EQ(cell->code().size(), 0);
    EXPECT_EQ(cell->precedentCount(), 0);
    EXPECT_EQ(book.rangeRefs.size(), 0);
    EXPECT_EQ(book.cellCount(), 1);
}

// Here a complete value has been read and what follows does not fit, and the position is that of
// the first character not accepted: the comma at 2 in "=1,000". Where a ")" is missing, it is the
// length of the text, 5 for "=(1+2".
const ErrorCase kSyntax[] = {
    {"=1,000", kErrorSyntax, 2},
    {"=12abc", kErrorSyntax, 3},
    {"=(1+2", kErrorSyntax, 5},
    {"=(1))", kErrorSyntax, 4},
    {"=1 +2", kErrorSyntax, 2},
    {"=0X1", kErrorSyntax, 2},  // an upper-case X is no hex prefix
    {"=1+2)", kErrorSyntax, 4},
    {"=Sum(A1:B3", kErrorSyntax, 10},
    {"=Sum(A1:B3,1)", kErrorSyntax, 10},
    {"=A1+B2C3", kErrorSyntax, 6},
    {"=1!", kErrorSyntax, 2},
    {"=1.5.5", kErrorSyntax, 4},
};
INSTANTIATE_TEST_SUITE_P(Syntax, CompilerErrors, ::testing::ValuesIn(kSyntax));

// Here an operand is missing or unreadable, and the position is where it should begin. "=2**"
// gives 4, so "**" has been taken as one operator, and in "=--A1" the second sign at 2 is refused
// as an operand.
const ErrorCase kOperands[] = {
    {"=abc", kErrorGeneral, 1},   {"=", kErrorGeneral, 1},         {"", kErrorGeneral, 0},
    {"=1+", kErrorGeneral, 3},    {"=2**", kErrorGeneral, 4},      {"=!-A1", kErrorGeneral, 2},
    {"=--A1", kErrorGeneral, 2},  {"=!!A1", kErrorGeneral, 2},     {"=.5", kErrorGeneral, 1},
    {"=aa1", kErrorGeneral, 1},                                 // beyond the 26 columns of the table
    {"=A3001", kErrorGeneral, 1}, {"=11!A1", kErrorSyntax, 3},  // page beyond the table: 11 is a number, "!" cannot follow it
    {"==1", kErrorGeneral, 1},    {"=\"abc\"+", kErrorGeneral, 7},
};
INSTANTIATE_TEST_SUITE_P(Operands, CompilerErrors, ::testing::ValuesIn(kOperands));

// A fault inside a call is reported at the name of the outermost call: "=foo(1)" gives the
// function name error, but in "=1+Abs(foo(1))" it becomes the general error at 3, where Abs
// starts. A parenthesis later in the text also changes the code: "=abc" alone is a general error,
// "=abc+Sum(A1:A2)" a wrong function name.
const ErrorCase kCalls[] = {
    {"=abc+Sum(A1:A2)", kErrorFunctionName, 1},
    {"=A1(", kErrorFunctionName, 1},
    {"=foo(1)", kErrorFunctionName, 1},
    {"=1+zz(1)", kErrorFunctionName, 3},
    {"=sum$(A1:A2)", kErrorFunctionName, 1},
    {"=@f(1,2)", kErrorFunctionName, 1},  // no plug-in library in the tests
    {"=@(1,2)", kErrorFunctionName, 1},
    {"=Abs(1", kErrorGeneral, 1},
    {"=If(1,2)", kErrorGeneral, 1},
    {"=If(1,2,3", kErrorGeneral, 1},
    {"=If(1;2;3)", kErrorGeneral, 1},
    {"=mid$(A1,0,2)", kErrorGeneral, 1},
    {"=Mid$(A1,0.5,2)", kErrorGeneral, 1},
    {"=Abs(Sum(A1))", kErrorGeneral, 1},
    {"=1+Abs(foo(1))", kErrorGeneral, 3},
    {"=Abs(Abs(1)", kErrorGeneral, 1},
    {"=Abs()", kErrorGeneral, 1},
    {"=Abs(1,2)", kErrorGeneral, 1},
    {"=Sum(A1)", kErrorRangeName, 1},
    {"=Sum(A1:ZZZ3)", kErrorRangeName, 1},
    {"=Sum(A1:B3(1))", kErrorRangeName, 1},
    {"=Count(1)", kErrorRangeName, 1},
    {"=1+Avg(A1:)", kErrorRangeName, 3},
    {"=SumIf(A1:A2)", kErrorGeneral, 1},
    {"=SumIf(A1:A2", kErrorGeneral, 1},
    {"=SumIf(A1:A2,1", kErrorGeneral, 1},
    {"=SumIfCal(A1:A2,1)", kErrorGeneral, 1},
    {"=PickUp(A1:A2,1,2", kErrorGeneral, 1},
    {"=KbKai(1)", kErrorGeneral, 1},
};
INSTANTIATE_TEST_SUITE_P(Calls, CompilerErrors, ::testing::ValuesIn(kCalls));

// nested(2) gives "=((1))".
std::string nested(int levels) {
    std::string s = "=";
    s.append(levels, '(').append("1").append(levels, ')');
    return s;
}
// nestedCalls(2) gives "=Abs(Abs(1))".
std::string nestedCalls(int levels) {
    std::string s = "=";
    for (int i = 0; i < levels; ++i) s += "Abs(";
    return s.append("1").append(levels, ')');
}

// Long or broken input has to end in an ordinary error. The 256th "(" stands at 256 and the
// compiler stops right behind it, at 257, whether 256, 1000 or 1024 are given. Nested calls report
// 1 instead, the start of the outermost name.
const ErrorCase kHostile[] = {
    {nested(256), kErrorSyntax, 257},
    {nested(1000), kErrorSyntax, 257},
    {nestedCalls(300), kErrorGeneral, 1},
    {"=" + std::string(1024, '('), kErrorSyntax, 257},
    {"=" + std::string(1024, '-'), kErrorGeneral, 2},
    {"=\x82", kErrorGeneral, 1},  // ends inside a double-byte character
    {"=1+\x82(", kErrorFunctionName, 3},
    {"=\x82\x60(1)", kErrorFunctionName, 1},
    {"=Abs(\"abc", kErrorGeneral, 1},  // ends inside a string literal
    {"=Sum(" + std::string(1000, 'A'), kErrorRangeName, 1},
    {"=@" + std::string(100, 'f') + "(1,2)", kErrorFunctionName, 1},
};
INSTANTIATE_TEST_SUITE_P(Hostile, CompilerErrors, ::testing::ValuesIn(kHostile));

TEST(CompilerErrorText, NamesAreLowerCasedUpToTheFirstParenthesis) {
    std::string text = "=ABC+SUM(A1:A2)";
    CompiledFormula compiled;
    EXPECT_EQ(compileFormulaText(text, {1, 1, 1}, tableSize(), compiled), kErrorFunctionName);
    // The text is changed although the compile fails. Both names stand before the first "(" and
    // are lowered, while the range behind it keeps its capitals.
    EXPECT_EQ(text, "=abc+sum(A1:A2)");
}

TEST(CompilerErrorText, DoubleByteCharactersInANameStayWhole) {
    std::string text = "=\x82\x60\x83\x41(1)";  // trail bytes that look like upper-case letters
    CompiledFormula compiled;
    EXPECT_EQ(compileFormulaText(text, {1, 1, 1}, tableSize(), compiled), kErrorFunctionName);
    // Lowering byte by byte would turn the trail byte 0x41 into 0x61 and so make another character
    // of it.
    EXPECT_EQ(text, "=\x82\x60\x83\x41(1)");
}

TEST(CompilerErrorText, NestingJustInsideTheLimitCompiles) {
    // One level fewer than the smallest nesting expected to fail above; the two cases together pin
    // the limit.
    std::string text = nested(255);
    CompiledFormula compiled;
    EXPECT_EQ(compileFormulaText(text, {1, 1, 1}, tableSize(), compiled), 0);
}

TEST(CompilerErrorText, ANulByteEndsTheFormula) {
    // The length is given because a string made from the literal alone would end at the NUL. If
    // "+foo" were read, the compile would fail.
    std::string text("=1+2\0+foo", 9);
    CompiledFormula compiled;
    EXPECT_EQ(compileFormulaText(text, {1, 1, 1}, tableSize(), compiled), 0);
    EXPECT_EQ(compiled.code.size(), 4);
}

TEST(CompilerErrorText, AFailedCompileDropsThePreviousCode) {
    CellBook book;
    Cell* cell = book.getCell({1, 1, 1}, true);
    std::string good = "=1+2";
    int position = 0;
    // Has to succeed, or the cell would have no code to lose and the checks at the end would prove
    // nothing.
    ASSERT_EQ(compileFormula(book, *cell, good, position), 0);
    std::string bad = "=1+";
    EXPECT_EQ(compileFormula(book, *cell, bad, position), kErrorGeneral);
    EXPECT_TRUE(cell->code().empty());
    EXPECT_EQ(cell->code().size(), 0);
}

}  // namespace
