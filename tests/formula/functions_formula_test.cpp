// The functions as typed in formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/plugin_library.h"
#include "formula/recalc.h"
#include "formula_fixture.h"

namespace {

// Types formulas as text and compares the resulting kind, value or shown text with tables of
// expectations. A test fills its input cells with put() and passes a table to checkAll(), which
// runs check() on the entries in order. check() enters each formula into Z2999, replacing the one
// before, and reads the result back from there. The cell names that loops need come from the
// helper here, which takes a one-letter column.
std::string cellName(char column, int row) {
    std::string s(1, column);
    s += std::to_string(row);
    return s;
}

class FunctionsFormula : public FormulaFixture {
protected:
    // Compares the kind first, then exactly one of shown text, NaN or number, depending on how the
    // expectation is filled in.
    void check(const Expect& e) {
        int kind = put("Z2999", e.formula);
        const Cell& c = at("Z2999");
        EXPECT_EQ(kind, e.kind) << e.formula;
        // A negative kind is an error; the 0 given as value in such entries is not compared.
        if (kind < 0) return;
        // The shown text is Shift_JIS and is converted to match the UTF-8 literals. NaN needs its
        // own branch because it equals nothing, itself included. The numeric tolerance is
        // relative, so an expected 0 must be met exactly.
        if (e.display)
            EXPECT_EQ(sjisToUtf8(shownText(book, c)), e.display) << e.formula;
        else if (std::isnan(e.value))
            EXPECT_TRUE(std::isnan(c.value)) << e.formula;
        else
            EXPECT_NEAR(c.value, e.value, std::fabs(e.value) * 1e-12) << e.formula;
    }
    void checkAll(std::initializer_list<Expect> cases) {
        for (const Expect& e : cases) check(e);
    }
};

TEST_F(FunctionsFormula, SumAvgCountOverMixedCells) {
    put("A1", "1");
    put("A2", "x");
    // A3 is empty: the text counts but adds 0, so the average is 1 / 2. Corners given in reverse
    // order describe the same range.
    checkAll({
        {"=Sum(A1:A3)", 5, 1},
        {"=Count(A1:A3)", 5, 2},
        {"=Avg(A1:A3)", 5, 0.5},
        {"=Sum(A3:A1)", 5, 1},
        {"=Avg(B1:B3)", kErrorDivideByZero, 0},
        {"=Count(B1:C9)", 5, 0},
    });
    // A failing cell counts as a cell that holds something; the sums fail with it.
    put("A4", "=1/0");
    // A1, A2, A4 and C1 make the count of 4 below. Sum(A1:C4) reports the division by zero in A4,
    // because column A is walked before column C.
    put("C1", "=abc");
    checkAll({
        {"=Count(A1:A4)", 5, 3},
        {"=Count(A1:C4)", 5, 4},
        {"=Count(A4:A4)", 5, 1},
        {"=Sum(A1:A4)", kErrorDivideByZero, 0},
        {"=Avg(A1:A4)", kErrorDivideByZero, 0},
        {"=Sum(A1:C4)", kErrorDivideByZero, 0},
        {"=Count(A1:A4)+Sum(A1:A4)", kErrorDivideByZero, 0},
    });
}

TEST_F(FunctionsFormula, ConditionsHoldOnEmptyCells) {
    // An empty cell compares as 0 and also as an empty text, so both A1>=0 and A1="" hold for all
    // five cells.
    checkAll({
        {"=CountIf(A1:A5,A1>=0)", 5, 5},
        {"=CountIf(A1:A5,A1>0)", 5, 0},
        {"=AvgIf(A1:A5,A1>0)", kErrorDivideByZero, 0},
        {"=SumIf(A1:A5,A1=\"\")", 5, 0},
        {"=CountIf(A1:A5,A1=\"\")", 5, 5},
    });
}

TEST_F(FunctionsFormula, ConditionalSumsOverABox) {
    put("A1", "1");
    put("A2", "2");
    put("B1", "3");
    put("B2", "4");
    // Three cells pass A1>1, giving 2 + 3 + 4 = 9, or 90 with the expression and 30 on average.
    // PickUp returns -1 when nothing matches. The last entry puts two walks in one formula, 9 + 1,
    // so the first must leave nothing behind that disturbs the second.
    checkAll({
        {"=SumIf(A1:B2,A1>1)", 5, 9},
        {"=SumIfCal(A1:B2,A1>1,A1*10)", 5, 90},
        {"=AvgIfCal(A1:B2,A1>1,A1*10)", 5, 30},
        {"=AvgIf(A1:B2,A1>1)", 5, 3},
        {"=CountIf(A1:B2,A1>1)", 5, 3},
        {"=PickUp(A1:B2,A1>1,A1)", 1, 2},  // column A is walked before column B
        {"=PickUp(A1:A2,A1>5,A1)", 1, -1},
        {"=PickUp(A1:B2,A1>2,A1*100)+1", 1, 301},
        {"=SumIf(A1:B2,A1>1)+SumIf(A1:B2,A1<2)", 5, 10},
    });
}

TEST_F(FunctionsFormula, HelpExamples) {
    const double values[] = {5, 12, 10, 3, 20, 9, 10, 1, 0, 30};
    double sum = 0, squares = 0;
    for (int r = 1; r <= 10; ++r) {
        put(cellName('A', r), std::to_string(values[r - 1]));
        put(cellName('B', r), std::to_string(r * 100));
        // The comma keeps both additions under the one if. Column B is part of the summed box and
        // all its values are at least 10, so it contributes 5500 to the 82 from column A.
        if (values[r - 1] >= 10) sum += values[r - 1], squares += values[r - 1] * values[r - 1];
        if (r * 100 >= 10) sum += r * 100, squares += r * 100.0 * r * 100.0;
    }
    checkAll({
        {"=SumIf(A1:B10,A1>=10)", 5, sum},
        {"=SumIfCal(A1:B10,A1>=10,A1^2)", 5, squares},
        {"=PickUp(A1:A10,A1>=10,B1)", 1, 200},  // the first row of A whose value is 10 or more
    });
}

TEST_F(FunctionsFormula, FixedPartsOfConditions) {
    for (int r = 1; r <= 4; ++r) put(cellName('A', r), std::to_string(r));
    put("B1", "1");
    put("C2", "1");
    put("C4", "1");
    // $C1 is tested in rows 1 to 4 and holds 1 in rows 2 and 4, hence A2 + A4. In the last entry
    // the expression shifts along with the condition: A2+B2 and A4+B4 are added, while the 1 in B1
    // stays out because C1 is empty.
    checkAll({
        {"=SumIf(A1:B4,$C1=1)", 5, 2 + 4},  // column fixed, row moves; column B sums nothing
        {"=SumIf(A1:A4,$C$2=1)", 5, 10},    // the same cell for every row
        {"=SumIf(A1:A4,C$1=1)", 5, 0},      // C1 is empty for every row
        {"=SumIfCal(A1:A4,1,$A$1)", 5, 4},
        {"=SumIfCal(A1:A4,C1=1,A1+B1)", 5, 2 + 4},
    });
}

TEST_F(FunctionsFormula, ThreeDimensionalRanges) {
    put("1!A1", "1");
    put("2!A1", "2");
    put("3!A1", "4");
    put("2!B2", "8");
    // A corner without a page starts on page 1 here: Sum(A1:3!B2) is 1 + 2 + 8 + 4 = 15. The last
    // entry visits 2 * 4 = 8 cells, of which three hold a number other than 0, leaving 5.
    checkAll({
        {"=Sum(1!A1:2!A1)", 5, 3},
        {"=Sum(A1:3!B2)", 5, 15},
        {"=Count(2!A1:3!C3)", 5, 3},
        {"=SumIf(A1:3!A1,A1>1)", 5, 6},
        {"=PickUp(1!A1:3!A1,A1>1,A1)", 1, 2},  // pages in order
        {"=CountIf(1!A1:2!B2,A1=0)", 5, 5},
    });
}

TEST_F(FunctionsFormula, ErrorsInsideConditionsEndTheWalk) {
    put("A3", "0");
    // The second and third entries share the expression 1/0. A1=1 holds for no cell, so it stays
    // unevaluated; the constant condition 1 holds at the first cell, and the error ends the walk
    // there.
    checkAll({
        {"=SumIf(A1:A5,1/A1)", kErrorDivideByZero, 0},
        {"=SumIfCal(A1:A5,A1=1,1/0)", 5, 0},  // the expression never runs
        {"=SumIfCal(A1:A5,1,1/0)", kErrorDivideByZero, 0},
    });
}

TEST_F(FunctionsFormula, IfAndNumericFunctions) {
    put("A1", "0");
    // Any value other than 0 is true, even -0.5. Both branches of If are evaluated, so 1/0 fails
    // although A1 is 0 and the other branch is chosen. Asin and Acos outside -1 to 1 give NaN with
    // the normal kind, not an error. Names may be shortened, as ab for Abs shows.
    checkAll({
        {"=If(0,1,2)", 1, 2},
        {"=If(-0.5,1,2)", 1, 1},
        {"=If(A1,1/0,2)", kErrorDivideByZero, 0},
        {"=If(1,\"yes\",\"no\")", kEntryString, 0, "yes"},
        {"=If(A1,\"yes\",\"no\")", kEntryString, 0, "no"},
        {"=If(1,A9,2)", 1, 0},
        {"=Int(0.1)", 1, 1},
        {"=Int(-1.5)", 1, -1},
        {"=Int(2.3)", 1, 3},
        {"=Int(2)", 1, 2},
        {"=Round(-0.5)", 1, 0},
        {"=Round(1.5)", 1, 2},
        {"=Round(2)", 1, 2},
        {"=Round(-2.5)", 1, -2},
        {"=Round(2.4)", 1, 2},
        {"=Abs(-1e10)", 1, -2147483648.0},
        {"=Abs(-2.7)", 1, 2},
        {"=Abs(3.9)", 1, 3},
        {"=Sin(0)", 1, 0},
        {"=Cos(0)", 1, 1},
        {"=Tan(0.5)", 1, std::tan(0.5)},
        {"=Asin(1)", 1, std::asin(1.0)},
        {"=Acos(1)", 1, 0},
        {"=Atan(1)", 1, std::atan(1.0)},
        {"=Asin(2)", 1, std::nan("")},
        {"=Acos(-1.5)", 1, std::nan("")},
        {"=ab(-3)", 1, 3},
        {"=a(A1:A1)", 5, 0},
    });
}

TEST_F(FunctionsFormula, SubstringsByBytes) {
    put("A1", "abcde");
    // Positions start at 1 and fractions are cut, so 1.9 means 1. Counts are limited to the text:
    // -1 gives nothing, 99 everything. With five bytes, start 6 gives an empty text, yet start 9
    // reads from the beginning, as do starts of 0 or -5 computed from the empty A9.
    checkAll({
        {"=Left$(A1,2)", 2, 0, "ab"},
        {"=Right$(A1,2)", 2, 0, "de"},
        {"=Mid$(A1,2,3)", 2, 0, "bcd"},
        {"=Mid$(A1,5,9)", 2, 0, "e"},
        {"=Mid$(A1,6,1)", 2, 0, ""},
        {"=Mid$(A1,9,2)", 2, 0, "ab"},
        {"=Left$(A1,-1)", 2, 0, ""},
        {"=Right$(A1,99)", 2, 0, "abcde"},
        {"=Mid(A1,2,1)", 2, 0, "b"},
        {"=Left$(A1,2.9)", 2, 0, "ab"},
        {"=Left$(A1,1e12)", 2, 0, "abcde"},
        {"=Mid$(A1,1.9,2)", 2, 0, "ab"},
        {"=Mid$(A1,A9,2)", 2, 0, "ab"},
        {"=Mid$(A1,A9-5,2)", 2, 0, "ab"},
        {"=Left$(\"xyz\",2)", kEntryString, 0, "xy"},
        {"=Right$(Left$(A1,4),2)", 2, 0, "cd"},
        {"=Left$(A1,2)=\"ab\"", 1, 1},
        {"=Left$(A9,2)", 2, 0, ""},
        {"=Left$(5,1)", 2, 0, ""},
    });
    // A start of 0 written as a constant is an error, unlike the same 0 read from an empty cell.
    EXPECT_EQ(put("B1", "=Mid$(A1,0,2)"), kErrorGeneral);
}

TEST_F(FunctionsFormula, SubstringsNeverSplitADoubleByteCharacter) {
    // Counts are bytes; a character a cut would split is left out.
    put("A1", "あいう");
    // Bytes by character: a is 1, あ is 2-3, b is 4, い is 5-6, c is 7.
    put("A2", "aあbいc");
    put("A3", "ｱいｲ");  // half-width katakana are single bytes, some of them trail-byte values
    // Mid$(A1,2,4) covers bytes 2 to 5: the second half of あ, all of い and the first half of う, so
    // い alone remains. Where a character starts cannot be told from a single byte, because the
    // half-width katakana in A3 can look like second halves; Right$ has to respect the characters
    // counted from the start of the text.
    checkAll({
        {"=Right$(A1,3)", 2, 0, "う"},
        {"=Right$(A1,4)", 2, 0, "いう"},
        {"=Right$(A1,1)", 2, 0, ""},
        {"=Left$(A1,1)", 2, 0, ""},
        {"=Left$(A1,3)", 2, 0, "あ"},
        {"=Left$(A1,6)", 2, 0, "あいう"},
        {"=Mid$(A1,2,4)", 2, 0, "い"},
        {"=Mid$(A1,3,4)", 2, 0, "いう"},
        {"=Mid$(A1,2,1)", 2, 0, ""},
        {"=Mid$(A1,4,1)", 2, 0, ""},
        {"=Mid$(A1,9,3)", 2, 0, "あ"},
        {"=Left$(A2,2)", 2, 0, "a"},
        {"=Right$(A2,3)", 2, 0, "いc"},
        {"=Right$(A2,2)", 2, 0, "c"},
        {"=Mid$(A2,3,3)", 2, 0, "b"},
        {"=Mid$(A2,2,3)", 2, 0, "あb"},
        {"=Right$(A3,2)", 2, 0, "ｲ"},
        {"=Right$(A3,3)", 2, 0, "いｲ"},
        {"=Left$(A3,2)", 2, 0, "ｱ"},
        {"=Left$(Right$(A1,4),3)", 2, 0, "い"},
        {"=Right$(Mid$(A2,2,5),3)", 2, 0, "bい"},
    });
}

TEST_F(FunctionsFormula, ALeadByteAtTheEndOfATextIsACharacterOfItsOwn) {
    // A text from a file may end in half a character.
    int position = 0;
    // Goes past put() to store raw bytes: a, b and a lead byte with nothing after it. The return
    // value 2 is the kind of a text.
    ASSERT_EQ(setCellText(book, at("A2"), std::string("ab") + sjis("あ").substr(0, 1), position, kInputReplace, 0), 2);
    checkAll({
        {"=Right$(A2,1)", 2, 0},
        {"=Left$(A2,3)", 2, 0},
        {"=Mid$(A2,2,2)", 2, 0},
    });
    // Z2999 still holds the last entry, Mid$(A2,2,2): b and the lone lead byte. Dropping that byte
    // as a split character would leave a size of 1.
    EXPECT_EQ(shownText(book, at("Z2999")).size(), 2u);
}

TEST_F(FunctionsFormula, StockFunctions) {
    checkAll({
        {"=KbKai(1000,1000)", 1, 1012075},
        {"=KbUri(1000,1000)", 1, 977925},
        {"=KbKai(100,10)", 1, 1000 + 2625},
        {"=KbUri(1000,1000)<KbKai(1000,1000)", 1, 1},
    });
    // Entered separately because the expected widths are given to four decimals, too coarse for
    // the relative tolerance in check().
    put("Z2998", "=KbHaba(1000,1000)");
    EXPECT_NEAR(at("Z2998").value, 34.8274, 5e-5);
    put("Z2998", "=KbHaba(500,100)");
    EXPECT_NEAR(at("Z2998").value, 58.0808, 5e-5);
}

TEST_F(FunctionsFormula, PluginCalls) {
    ASSERT_TRUE(loadPluginLibrary());
    put("A1", "2");
    // Plug-in calls mix with ordinary operators, and an error in an argument becomes the result of
    // the call. In the last entry the argument follows the walk: max(2,1) for A1 and max(0,1) for
    // each of the empty A2 and A3 make 4.
    checkAll({
        {"=@max(1,2)", 1, 2},
        {"=@pow(A1,10)+1", 1, 1025},
        {"=@min(A1*3,5)", 1, 5},
        {"=@mod(-7,3)", 1, 2},
        {"=@hypot(3,4)", 1, 5},
        {"=@atan2(1,0)", 1, std::atan2(1.0, 0.0)},
        {"=@MAX(1,2)", 1, 2},
        {"=@nosuch(1,2)", kErrorFunctionName, 0},
        {"=@exit(0,0)", kErrorFunctionName, 0},
        {"=@max(1,1/0)", kErrorDivideByZero, 0},
        {"=SumIfCal(A1:A3,1,@max(A1,1))", 5, 4},
    });
}

}  // namespace
