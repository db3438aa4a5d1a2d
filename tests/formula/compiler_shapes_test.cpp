// Compiled shapes and normalised texts of formulas that compile.
#include <gtest/gtest.h>

#include <string>

#include "model/settings.h"
#include "formula/formula_compiler.h"
#include "tests/formula/compiler_test_support.h"

using compiler_test::render;

namespace {

// The rendered code puts operands before their operator, so 1+2*3 reads "1 2 3 * +", but a
// function before its arguments.
struct ShapeCase {
    const char* formula;
    int page;                // of the formula's cell (column 5, row 50)
    const char* code;        // rendered entries
    const char* normalised;  // the text afterwards; null = unchanged
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.formula; }

class CompilerShapes : public ::testing::TestWithParam<ShapeCase> {};

// Compiles without a book: the cell's address and the table size are all the context given. The
// compiler rewrites text in place, which is why a copy of the formula is passed and then compared
// as well.
TEST_P(CompilerShapes, CompilesToTheExpectedEntriesAndText) {
    const ShapeCase& c = GetParam();
    std::string text = c.formula;
    CompiledFormula compiled;
    ASSERT_EQ(compileFormulaText(text, {5, 50, c.page}, tableSize(), compiled), 0)
        << c.formula << " at " << compiled.errorPosition;
    EXPECT_EQ(render(compiled.code), c.code) << c.formula;
    // A null here also claims something: the compiler must have left each character as it was
    // typed.
    EXPECT_EQ(text, c.normalised ? c.normalised : c.formula);
    // Has to stop the test on an empty code, since the next line would otherwise read the entry at
    // index -1.
    ASSERT_GT(compiled.code.size(), 0);
    EXPECT_EQ(compiled.code[compiled.code.size() - 1].kind, kEntryEnd);
}

// Signs bind tightest, so -2**2 is (-2)**2. The operators **, ^, & and | share the next level and
// run from the left, which makes 1&2|3^4 mean ((1&2)|3)**4. Then come * / %, then + and -, then
// the comparisons, and && and || last. The leading "=" may be left out, and a plus sign leaves no
// entry.
const ShapeCase kPrecedence[] = {
    {"=1+2*3", 1, "1 2 3 * + end", nullptr},
    {"=2**3**2", 1, "2 3 ** 2 ** end", nullptr},
    {"=2^3", 1, "2 3 ** end", nullptr},
    {"=-2**2", 1, "2 neg 2 ** end", nullptr},
    {"=6&3**2", 1, "6 3 & 2 ** end", nullptr},
    {"=1&2|3^4", 1, "1 2 & 3 | 4 ** end", nullptr},
    {"=7%3/2*4", 1, "7 3 % 2 / 4 * end", nullptr},
    {"=1-2+3", 1, "1 2 - 3 + end", nullptr},
    {"=2*3**2", 1, "2 3 2 ** * end", nullptr},
    {"=(1+2)*3", 1, "1 2 + 3 * end", nullptr},
    {"=1+2<3+4", 1, "1 2 + 3 4 + < end", nullptr},
    {"=1<2&&3>4||5", 1, "1 2 < 3 4 > && 5 || end", nullptr},
    {"=1&&2&3", 1, "1 2 3 & && end", nullptr},
    {"=1||2|3", 1, "1 2 3 | || end", nullptr},
    {"=1<2<3", 1, "1 2 < 3 < end", nullptr},
    {"1+2", 1, "1 2 + end", nullptr},
    {"+5", 1, "5 end", nullptr},
    {"-5", 1, "5 neg end", nullptr},
    {"123", 1, "123 end", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Precedence, CompilerShapes, ::testing::ValuesIn(kPrecedence));

// The spellings = and == give one and the same entry, and so do ~ and ~=. In -!A1 the negation
// comes out first and the "!" last, so the result is that of !(-A1).
const ShapeCase kOperators[] = {
    {"=1<2", 1, "1 2 < end", nullptr},      {"=1<=2", 1, "1 2 <= end", nullptr},
    {"=1<>2", 1, "1 2 <> end", nullptr},    {"=1=2", 1, "1 2 = end", nullptr},
    {"=1==2", 1, "1 2 = end", nullptr},     {"=1>2", 1, "1 2 > end", nullptr},
    {"=1>=2", 1, "1 2 >= end", nullptr},    {"=1~2", 1, "1 2 ~ end", nullptr},
    {"=1~=2", 1, "1 2 ~ end", nullptr},     {"=-!A1", 1, "1!A1 neg ! end", nullptr},
    {"=!A1", 1, "1!A1 ! end", nullptr},     {"=+!A1", 1, "1!A1 ! end", nullptr},
    {"=1--2", 1, "1 2 neg - end", nullptr}, {"=2*-3", 1, "2 3 neg * end", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Operators, CompilerShapes, ::testing::ValuesIn(kOperators));

// A string's start counts from 0 in the whole text, so in ="abc" the "=" and the quote put it at
// 2. A missing closing quote lets the string run to the end of the text, 0x without digits is 0,
// and a number too large for a double becomes infinity instead of an error. Letters inside quotes
// keep their case.
const ShapeCase kLiterals[] = {
    {"=1.5E-3", 1, "0.0015 end", nullptr},
    {"=2.", 1, "2 end", nullptr},
    {"=1e3", 1, "1000 end", nullptr},
    {"=0x1F", 1, "31 end", nullptr},
    {"=0xfF+0xA", 1, "255 10 + end", nullptr},
    {"=0x", 1, "0 end", nullptr},
    {"=1e999", 1, "inf end", nullptr},
    {"=\"abc\"", 1, "str(2,3) end", nullptr},
    {"=\"\"", 1, "str(2,0) end", nullptr},
    {"=\"ab", 1, "str(2,2) end", nullptr},
    {"=\"a1\"=A1", 1, "str(2,2) 1!A1 = end", nullptr},
    {"=(=1)", 1, "1 end", nullptr},
    {"=((2))", 1, "2 end", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Literals, CompilerShapes, ::testing::ValuesIn(kLiterals));

// A reference without a page takes the page of the formula's cell, so B30 on page 3 is 3!B30. Row
// and page are read as numbers and cut to whole ones: A1e2 is row 100, A1.5 is row 1, and 1.5!A1
// is page 1.
const ShapeCase kAddresses[] = {
    {"=5!B30", 3, "5!B30 end", nullptr},        {"=B30", 3, "3!B30 end", nullptr},
    {"=$5!B$30", 3, "$5!B$30 end", nullptr},    {"=$B30", 3, "3!$B30 end", nullptr},
    {"=5!$b$30", 3, "5!$B$30 end", "=5!$B$30"}, {"=a1+z3000", 1, "1!A1 1!Z3000 + end", "=A1+Z3000"},
    {"=A1.5", 1, "1!A1 end", nullptr},          {"=A1e2", 1, "1!A100 end", nullptr},
    {"=1.5!A1", 3, "1!A1 end", nullptr},        {"=10!A1", 1, "10!A1 end", nullptr},
    {"=E50", 1, "1!E50 end", nullptr},  // the formula's own cell: compiles, links nothing
};
INSTANTIATE_TEST_SUITE_P(Addresses, CompilerShapes, ::testing::ValuesIn(kAddresses));

// A range is two corner references without an "end"; the other arguments each close with one, and
// a further "end" closes the call. Corners are sorted separately by column, row and page and lose
// their "$", so 3!A5:1!B1 becomes 1!A1 to 3!B5. A second corner without a page takes that of the
// first. Names may be shortened, with a fixed choice where several fit: "a" is Avg, "s" is Sin,
// "c" is Cos. The text only changes case, so "kbk" becomes "KbK" and is not written out, which
// keeps later positions valid.
const ShapeCase kFunctions[] = {
    {"=If(A1>0,Sum(B1:B3),-1)", 1, "If 1!A1 0 > end Sum 1!B1 1!B3 end 1 neg end end", nullptr},
    {"=sum(a1:b5)", 1, "Sum 1!A1 1!B5 end", "=Sum(A1:B5)"},
    {"=Sum(B5:A1)", 1, "Sum 1!A1 1!B5 end", nullptr},
    {"=Sum($B$5:A1)", 1, "Sum 1!A1 1!B5 end", nullptr},
    {"=Sum(2!B5:A1)", 1, "Sum 2!A1 2!B5 end", nullptr},
    {"=Sum(A1:3!B5)", 1, "Sum 1!A1 3!B5 end", nullptr},
    {"=Sum(3!A5:1!B1)", 2, "Sum 1!A1 3!B5 end", nullptr},
    {"=Avg(A1:A2)+Count(B1:B2)", 1, "Avg 1!A1 1!A2 Count 1!B1 1!B2 + end", nullptr},
    {"=sumif(a1:b5,a1>0)", 1, "SumIf 1!A1 1!B5 1!A1 0 > end end", "=SumIf(A1:B5,A1>0)"},
    {"=SumIf(A1:A2;A1>0)", 1, "SumIf 1!A1 1!A2 1!A1 0 > end end", nullptr},
    {"=avgif(a1:a2,a1)", 1, "AvgIf 1!A1 1!A2 1!A1 end end", "=AvgIf(A1:A2,A1)"},
    {"=countif(a1:a5,a1>=0)", 1, "CountIf 1!A1 1!A5 1!A1 0 >= end end", "=CountIf(A1:A5,A1>=0)"},
    {"=sumifcal(a1:a3,a1>0,a1*2)", 1, "SumIfCal 1!A1 1!A3 1!A1 0 > end 1!A1 2 * end end", "=SumIfCal(A1:A3,A1>0,A1*2)"},
    {"=AVGIFCAL(A1:A3,1,2)", 1, "AvgIfCal 1!A1 1!A3 1 end 2 end end", "=AvgIfCal(A1:A3,1,2)"},
    {"=pickup(a1:a2,a1>5,b1)", 1, "PickUp 1!A1 1!A2 1!A1 5 > end 1!B1 end end", "=PickUp(A1:A2,A1>5,B1)"},
    {"=If(1,2,3)", 1, "If 1 end 2 end 3 end end", nullptr},
    {"=Mid(a1,2,1)", 1, "Mid$ 1!A1 end 2 end 1 end end", "=Mid(A1,2,1)"},
    {"=mid$(A1,1,2)", 1, "Mid$ 1!A1 end 1 end 2 end end", "=Mid$(A1,1,2)"},
    {"=Mi(A1,-1,2)", 1, "Mid$ 1!A1 end 1 neg end 2 end end", nullptr},
    {"=left$(\"abc\",1)", 1, "Left$ str(8,3) end 1 end end", "=Left$(\"abc\",1)"},
    {"=RIGHT$(A1,1)", 1, "Right$ 1!A1 end 1 end end", "=Right$(A1,1)"},
    {"=kbkai(1,2)", 1, "KbKai 1 end 2 end end", "=KbKai(1,2)"},
    {"=kburi(1,2)", 1, "KbUri 1 end 2 end end", "=KbUri(1,2)"},
    {"=kbhaba(1,2)", 1, "KbHaba 1 end 2 end end", "=KbHaba(1,2)"},
    {"=kbk(1,2)", 1, "KbKai 1 end 2 end end", "=KbK(1,2)"},
    {"=ABS(1)", 1, "Abs 1 end end", "=Abs(1)"},
    {"=ab(1)", 1, "Abs 1 end end", "=Ab(1)"},
    {"=a(A1:A2)", 1, "Avg 1!A1 1!A2 end", "=A(A1:A2)"},
    {"=s(1)", 1, "Sin 1 end end", "=S(1)"},
    {"=c(1)+t(1)", 1, "Cos 1 end Tan 1 end + end", "=C(1)+T(1)"},
    {"=acos(1)+asin(1)+atan(1)", 1, "Acos 1 end Asin 1 end + Atan 1 end + end", "=Acos(1)+Asin(1)+Atan(1)"},
    {"=round(1)+int(1)", 1, "Round 1 end Int 1 end + end", "=Round(1)+Int(1)"},
    {"=Abs(=1)", 1, "Abs 1 end end", nullptr},
    {"=-Abs(1)", 1, "Abs 1 end neg end", nullptr},
    {"=Sum(a1:a1e1)", 1, "Sum 1!A1 1!A10 end", "=Sum(A1:A1e1)"},
};
INSTANTIATE_TEST_SUITE_P(Functions, CompilerShapes, ::testing::ValuesIn(kFunctions));

}  // namespace
