// Formulas as typed, compiled and evaluated: operators, value kinds, errors, stored results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/plugin_library.h"
#include "formula/recalc.h"
#include "formula_fixture.h"

namespace {

// Types formulas as text, runs them through the compiler and the evaluator, and compares the
// outcome with an expected kind, number or display. The helpers put and at come from the fixture:
// put enters a text and evaluates that one cell, so cells reading it keep their old results until
// they are entered or evaluated themselves. Each check reuses Z99, while the tests place source
// cells elsewhere and fill them before their readers.
class EvaluatorFormula : public FormulaFixture {
protected:
    // An expected display takes precedence, and the number is then not compared. NaN equals
    // nothing, itself included, so it has its own branch. An error without a display is checked by
    // its kind alone.
    void check(const Expect& e) {
        int kind = put("Z99", e.formula);
        const Cell& c = at("Z99");
        EXPECT_EQ(kind, e.kind) << e.formula;
        if (e.display) {
            EXPECT_EQ(sjisToUtf8(shownText(book, c)), e.display) << e.formula;
        } else if (std::isnan(e.value)) {
            EXPECT_TRUE(std::isnan(c.value)) << e.formula << " gave " << c.value;
        } else if (kind >= 0) {
            EXPECT_DOUBLE_EQ(c.value, e.value) << e.formula;
            EXPECT_EQ(shownText(book, c), book.formatNumber(c)) << e.formula;
        }
    }
    void checkAll(std::initializer_list<Expect> cases) {
        for (const Expect& e : cases) check(e);
    }
};

const double kNaN = std::nan("");

// Power groups from the left: 2**3**2 is 8**2 = 64. Prefixes and & bind tighter than power: -2**2
// is 4, and 6&3**2 is 2**2 = 4. In -!0 the minus is applied first and the not last, which gives 1;
// the other order would give -1.
TEST_F(EvaluatorFormula, PrecedenceAndArithmetic) {
    checkAll({
        {"=1+2*3", 1, 7},         {"=2**3**2", 1, 64},     {"=2^3", 1, 8},      {"=-2**2", 1, 4},
        {"=6&3**2", 1, 4},        {"=10-4-3", 1, 3},       {"=2*3+4*5", 1, 26}, {"=(1+2)*3", 1, 9},
        {"=7%3", 1, 1},           {"=-7%3", 1, -1},        {"=7.5%2", 1, 1.5},  {"=7%0", 1, kNaN},
        {"=6&3", 1, 2},           {"=6|3", 1, 7},          {"=5.9|0", 1, 5},    {"=-1&255", 1, 255},
        {"=-2.7&255", 1, 254},    {"=!0", 1, 1},           {"=!5", 1, 0},       {"=-!0", 1, 1},
        {"=2<3", 1, 1},           {"=3<=3", 1, 1},         {"=3>=4", 1, 0},     {"=4>3", 1, 1},
        {"=1<>1", 1, 0},          {"=1==1", 1, 1},         {"=1&&2", 1, 1},     {"=0||0", 1, 0},
        {"=1<2&&2<3", 1, 1},      {"=0x1F", 1, 31},        {"=0xff+1", 1, 256}, {"=1e3", 1, 1000},
        {"=1.5E-3*1000", 1, 1.5}, {"=(-8)**0.5", 1, kNaN}, {"=2.", 1, 2},
    });
}

// An operand is cut to a whole number and taken as a 32-bit word, whether it was written as signed
// or unsigned; the result is read as signed. So 0xffffffff|0 is -1, and 4294967295.9&3 keeps the
// two lowest set bits and gives 3.
TEST_F(EvaluatorFormula, BitOperatorsTakeThirtyTwoBitWords) {
    checkAll({
        {"=0xffffffff&1", 1, 1},
        {"=0xffffffff|0", 1, -1},
        {"=0x80000000|0", 1, -2147483648.0},
        {"=0x80000000&0xffffffff", 1, -2147483648.0},
        {"=0xfffffffe&0xff", 1, 254},
        {"=0x7fffffff&0xffff", 1, 65535},
        {"=4294967295.9&3", 1, 3},
        {"=2147483648.5|0", 1, -2147483648.0},
        {"=-2.7&255", 1, 254},
        {"=-2147483648&1", 1, 0},
        {"=0xffffffff&0xffffffff", 1, -1},
        // Beyond a 32-bit word: as before, the processor's out-of-range value.
        {"=4294967296|0", 1, -2147483648.0},
        {"=-2147483649|0", 1, -2147483648.0},
    });
}

// The right side runs even when the left one already decides the result. 1/0.5 shows that the
// divisor is not cut to a whole number first.
TEST_F(EvaluatorFormula, DivisionByZeroAndEagerOperands) {
    checkAll({
        {"=7/0", kErrorDivideByZero, 0, "ｴﾗ-0除算"},
        {"=0&&1/0", kErrorDivideByZero, 0, "ｴﾗ-0除算"},
        {"=1||1/0", kErrorDivideByZero, 0, "ｴﾗ-0除算"},
        {"=1/0.5", 1, 2},
    });
}

// Both ~ and ~= test whether the left text contains the right one. Two numbers never match that
// way, so 5~=5 is 0.
TEST_F(EvaluatorFormula, StringComparisons) {
    checkAll({
        {"=\"abc\"=\"abc\"", 1, 1},
        {"=\"abc\"=\"ab\"", 1, 0},
        {"=\"abc\"<>\"abd\"", 1, 1},
        {"=\"abc\"=5", 1, 0},
        {"=\"AB\"~=\"B\"", 1, 1},
        {"=\"AB\"~=\"b\"", 1, 0},
        {"=\"AB\"~\"A\"", 1, 1},
        {"=\"\"=\"\"", 1, 1},
        {"=\"abc\"=\"ABC\"", 1, 0},
        {"=5~=5", 1, 0},
        {"=\"日本語\"~=\"本\"", 1, 1},
    });
}

TEST_F(EvaluatorFormula, StringResults) {
    checkAll({
        {"=\"hello\"", kEntryString, 0, "hello"},
        {"=\"a b\"", kEntryString, 0, "a b"},  // blanks inside quotes stay
        {"=\"unclosed", kEntryString, 0, "unclosed"},
        {"=\"\"", kEntryString, 0, ""},
    });
    // Z99 still holds the last case, the empty literal; the case before it was eight characters
    // long.
    EXPECT_EQ(at("Z99").textLength, 0);
}

TEST_F(EvaluatorFormula, TextCells) {
    // The leading apostrophe only marks the entry as text; both spellings must read as the three
    // characters abc.
    for (const char* typed : {"abc", "'abc"}) {
        put("A1", typed);
        checkAll({
            {"=A1", 2, 0, "abc"},
            {"=A1~=\"b\"", 1, 1},
            {"=A1~=\"B\"", 1, 0},
            {"=A1~=\"\"", 1, 1},
            {"=A1=\"abc\"", 1, 1},
            {"=\"abc\"=A1", 1, 1},
            {"=A1=\"ab\"", 1, 0},
        });
        EXPECT_EQ(at("Z99").textLength, 3) << typed;
    }
}

// An empty cell adapts to its partner: it equals "" beside a text and 0 beside a number. Read
// alone it keeps kind 0 and shows nothing.
TEST_F(EvaluatorFormula, EmptyCells) {
    checkAll({
        {"=A1=\"\"", 1, 1},
        {"=\"\"=A1", 1, 1},
        {"=A1+1", 1, 1},
        {"=A1=0", 1, 1},
        {"=A1~=\"\"", 1, 1},
        {"=A1", 0, 0, ""},
    });
}

TEST_F(EvaluatorFormula, ReferencesAcrossPages) {
    put("5!B30", "7");
    put("3!B30", "2");
    Cell& owner = at("3!Z1");
    int position = 0;
    ASSERT_EQ(setCellText(book, owner, "=B30*10+5!B30", position, kInputReplace, 0), 0);
    EXPECT_EQ(evaluateFormula(book, owner), 1);
    // 2 * 10 + 7 = 27; a reference without a page follows the page of the formula's own cell.
    EXPECT_EQ(owner.value, 27) << "B30 of a formula on page 3 is on page 3";
}

TEST_F(EvaluatorFormula, AFailingCellFailsEveryReader) {
    // Gives A1 a number first, so that a reader ignoring the error kind would compute with that
    // leftover.
    put("A1", "5");
    EXPECT_EQ(put("A1", "=1/0"), kErrorDivideByZero);
    EXPECT_EQ(sjisToUtf8(shownText(book, at("A1"))), "ｴﾗ-0除算");
    EXPECT_EQ(at("A1").kind, kErrorDivideByZero);
    check({"=A1+1", kErrorDivideByZero, 0, "ｴﾗ-0除算"});
}

TEST_F(EvaluatorFormula, CompileErrorsTravelToEveryReader) {
    EXPECT_EQ(put("A1", "=abc"), kErrorGeneral);
    check({"=A1", kErrorGeneral, 0, "ｴﾗ-"});
    EXPECT_EQ(at("Z99").kind, kErrorGeneral);
    check({"=A1+1", kErrorGeneral, 0, "ｴﾗ-"});
    EXPECT_EQ(put("A2", "=(1+2"), kErrorSyntax);
    check({"=A2", kErrorSyntax, 0, "ｴﾗ-構文"});
    // A1 and A2 now fail with different errors; the sum reports the one of A1.
    check({"=Sum(A1:A3)", kErrorGeneral, 0, "ｴﾗ-"});
}

// Every way of reading a cell in an error state fails with that cell's error, but Count, which
// counts the failing cell; the cell reads 1/B1, so the error comes and goes with B1.
TEST_F(EvaluatorFormula, ErrorsTravelThroughEveryKindOfReader) {
    // The table is run twice. While B1 is 0 each row must fail, and the listed results apply once
    // B1 is 4 and A1 is 0.25. Conditions and calculations move with the cell being visited:
    // SumIfCal(C1:C3,1,A1*2) adds 0.5 for A1, 14 for A2 and 0 for the empty A3. Abs gives 0 for
    // 0.25 because it yields a whole number.
    const Expect readers[] = {
        {"=A1", 1, 0.25},
        {"=A1+1", 1, 1.25},
        {"=-A1", 1, -0.25},
        {"=!A1", 1, 0},
        {"=A1=\"x\"", 1, 0},
        {"=A1&1", 1, 0},
        {"=Sum(A1:A3)", 5, 7.25},
        {"=Avg(A1:A2)", 5, 3.625},
        {"=SumIf(A1:A3,1)", 5, 7.25},
        {"=SumIf(C1:C3,A1>0)", 5, 1},
        {"=CountIf(A1:A3,A1>0)", 5, 2},
        {"=SumIfCal(C1:C3,1,A1*2)", 5, 14.5},
        {"=PickUp(A1:A3,A1<1,A1)", 1, 0.25},
        {"=Abs(A1)", 1, 0},
        {"=Round(A1)", 1, 0},
        {"=If(1,A1,0)", 1, 0.25},
        {"=If(0,1,A1+1)", 1, 1.25},
        {"=Left$(A1,1)", 2, 0, ""},
        {"=KbKai(A1,1)", 1, 0.25 + 2625},
    };
    put("A2", "7");
    put("C1", "1");
    put("B1", "0");
    put("A1", "=1/B1");
    for (const Expect& r : readers) check({r.formula, kErrorDivideByZero, 0, "ｴﾗ-0除算"});
    check({"=Count(A1:A3)", 5, 2});
    check({"=Count(A1:3!C3)", 5, 4});  // A1, A2, B1, C1
    put("B1", "4");
    // Entering B1 does not evaluate its readers, so A1 is entered again to pick up the new
    // divisor.
    put("A1", "=1/B1");
    for (const Expect& r : readers) check(r);
    check({"=Count(A1:A3)", 5, 2});
}

TEST_F(EvaluatorFormula, AFailedFormulaWhoseLastResultWasTextHandsOverItsError) {
    put("A1", "=\"abcdef\"");
    put("B1", "=A1");
    EXPECT_EQ(sjisToUtf8(shownText(book, at("B1"))), "abcdef");
    // C1 is empty and counts as 0, so the condition itself fails and neither text is chosen.
    put("A1", "=If(1/C1,\"x\",\"y\")");
    EXPECT_EQ(at("A1").kind, kErrorDivideByZero);
    check({"=A1", kErrorDivideByZero, 0, "ｴﾗ-0除算"});
    check({"=Left$(A1,4)", kErrorDivideByZero, 0, "ｴﾗ-0除算"});
}

// A sum marks its result as range-derived, and the mark passes through operators and through the
// stored kind of B1. Abs drops it and returns a plain number.
TEST_F(EvaluatorFormula, RangeDerivedKinds) {
    put("A1", "1");
    put("A2", "2");
    checkAll({
        {"=Sum(A1:A2)", 5, 3},
        {"=Sum(A1:A2)*2", 5, 6},
        {"=1+Sum(A1:A2)", 5, 4},
        {"=Abs(Sum(A1:A2))", 1, 3},  // the nested argument starts afresh
    });
    put("B1", "=Sum(A1:A2)");
    check({"=B1+1", 5, 4});
}

TEST_F(EvaluatorFormula, StoredStringOfTheCellItself) {
    // A formula reading its own text cell's bytes replaces them safely.
    Cell& c = at("C3");
    c.kind = 2;
    book.setResultText(c, "abcdef");
    c.textLength = 6;
    int position = 0;
    std::string text = "=Mid$(C3,2,3)";
    c.setCode(FormulaCode());
    // Compiles directly instead of entering the text with setCellText, so the cell holds both the
    // formula and the old text abcdef that the formula reads.
    ASSERT_EQ(compileFormula(book, c, text, position), 0);
    c.input = text;
    EXPECT_EQ(evaluateFormula(book, c), 2);
    EXPECT_EQ(shownText(book, c), "bcd");
    // Now the cell's text is bcd; three characters from the second on are wanted, but only cd is
    // left.
    EXPECT_EQ(evaluateFormula(book, c), 2);
    EXPECT_EQ(shownText(book, c), "cd") << "a second run reads the new text";
}

TEST_F(EvaluatorFormula, TextsLieInTheInputOrAreKeptByTheBook) {
    put("A1", "hello");
    put("B1", "=A1");
    put("C1", "=Mid$(\"xyz\",2,1)");
    EXPECT_EQ(at("A1").textStart, 0);
    EXPECT_EQ(at("B1").textStart, kTextInBook) << "a text of another cell is kept apart";
    // In =Mid$("xyz",2,1) the opening quote is at offset 6 and x at 7, so the chosen y is at 8.
    EXPECT_EQ(at("C1").textStart, 8) << "its own literal is read from its input";
    EXPECT_EQ(shownText(book, at("B1")), "hello");
    EXPECT_EQ(shownText(book, at("C1")), "y");

    // A formula entered over a text gives the old text until it is evaluated; so does one whose
    // input is rewritten while its result is one of its literals.
    for (const char* name : {"A1", "C1"}) {
        Cell& c = at(name);
        // Takes a copy, because the next step overwrites the input that the shown text was lying
        // in.
        const std::string before = shownText(book, c);
        int position = 0;
        ASSERT_EQ(setCellText(book, c, "=1=1", position, kInputReplace, 0), 0) << name;
        EXPECT_EQ(shownText(book, c), before) << name;
        EXPECT_EQ(recalculateCell(book, c), kKindNumber) << name;
        EXPECT_NE(c.textStart, kTextInBook) << name << ": a number lets the kept text go";
    }
    EXPECT_EQ(shownText(book, at("B1")), "hello") << "not evaluated again yet";
    put("A1", "'abc");
    put("B1", "=A1");
    EXPECT_EQ(shownText(book, at("B1")), "abc");
    // Clearing the cell must also drop its reference to the text kept by the book.
    put("B1", "");
    EXPECT_EQ(at("B1").textStart, 0);
    EXPECT_EQ(shownText(book, at("B1")), "");
}

}  // namespace
