// The evaluator on hand-built code: operators, value kinds, storing, malformed code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/cell_book.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "code_builder.h"

namespace {

// Feeds hand-assembled code entries to the evaluator and checks both the kind it returns and what
// it stores in the cell. A test fills source cells directly and chains entries in postfix order on
// a Code; run then places that code in Z100 and evaluates it there. The kinds seen here are 0 for
// empty, 1 for a number, 2 for a cell's text, 5 for a range-derived number, kEntryString for a
// literal and negative values for errors. Z100 keeps its state between runs of one test, and
// several checks depend on what the previous run left there.
class EvaluatorCode : public ::testing::Test {
protected:
    Cell& cell(int column, int row, int page = 1) { return *book.getCell(CellAddress{column, row, page}, true); }
    void number(int column, int row, double v, int page = 1) {
        Cell& c = cell(column, row, page);
        c.kind = 1;
        c.value = v;
    }
    // The characters stay in the input and only their length is recorded; textLength counts bytes,
    // not characters.
    void text(int column, int row, const std::string& t, int page = 1) {
        Cell& c = cell(column, row, page);
        c.kind = 2;
        c.value = 0;
        c.input = t;  // as typed
        c.textLength = static_cast<int16_t>(t.size());
    }
    // Evaluates code in Z100 and returns the kind.
    int run(const Code& code) {
        Cell& f = cell(26, 100);
        code.into(f);
        return evaluateFormula(book, f);
    }
    // A failed evaluation leaves the old number in the cell, so the kind is checked before the
    // value is handed back. The check is non-fatal: the value is returned even when it fails.
    double runNumber(const Code& code) {
        int k = run(code);
        EXPECT_GE(k, 0);
        return cell(26, 100).value;
    }
    CellBook book;
};

// Modulo takes the sign of the left operand: -7 % 3 is -1 and 7 % -3 is 1. Bit operators cut
// toward zero first, so 5.9|0 is 5, and -2.7 becomes -2, whose low eight bits are 254. Logical
// operators and comparisons give exactly 0 or 1.
TEST_F(EvaluatorCode, ArithmeticOperators) {
    struct Case {
        double l, r;
        int32_t op;
        double expected;
    };
    const Case cases[] = {
        {1, 2, kEntryAdd, 3},        {1, 2, kEntrySubtract, -1},   {3, 4, kEntryMultiply, 12},
        {7, 2, kEntryDivide, 3.5},   {7, 3, kEntryModulo, 1},      {-7, 3, kEntryModulo, -1},
        {7.5, 2, kEntryModulo, 1.5}, {7, -3, kEntryModulo, 1},     {2, 3, kEntryPower, 8},
        {2, -1, kEntryPower, 0.5},   {6, 3, kEntryBitAnd, 2},      {6, 3, kEntryBitOr, 7},
        {5.9, 0, kEntryBitOr, 5},    {-1, 255, kEntryBitAnd, 255}, {-2.7, 255, kEntryBitAnd, 254},
        {1, 1, kEntryAnd, 1},        {1, 0, kEntryAnd, 0},         {0, 0, kEntryOr, 0},
        {0, -3, kEntryOr, 1},        {2, 3, kEntryLess, 1},        {3, 3, kEntryLessEqual, 1},
        {3, 3, kEntryLess, 0},       {4, 3, kEntryGreater, 1},     {3, 4, kEntryGreaterEqual, 0},
        {3, 3, kEntryEqual, 1},      {3, 4, kEntryNotEqual, 1},    {1e10, 1, kEntryBitAnd, 0},
    };
    for (const Case& c : cases) {
        Code code;
        // The left operand is pushed first: 7, 2, divide gives 3.5, not 2/7.
        code.num(c.l).num(c.r).op(c.op).end();
        EXPECT_EQ(run(code), 1) << c.l << " op " << c.op << " " << c.r;
        EXPECT_DOUBLE_EQ(cell(26, 100).value, c.expected) << c.l << " op " << c.op << " " << c.r;
    }
}

// Only a zero divisor is an error. A modulo by zero, a root of a negative number and a negative
// power of zero keep a non-negative kind and store NaN or infinity as the number.
TEST_F(EvaluatorCode, NonFiniteResultsAreNotErrors) {
    Code mod0;
    mod0.num(7).num(0).op(kEntryModulo).end();
    EXPECT_TRUE(std::isnan(runNumber(mod0)));
    Code root;
    root.num(-8).num(0.5).op(kEntryPower).end();
    EXPECT_TRUE(std::isnan(runNumber(root)));
    Code inf;
    inf.num(0).num(-1).op(kEntryPower).end();
    EXPECT_TRUE(std::isinf(runNumber(inf)));
}

TEST_F(EvaluatorCode, DivisionByZeroBecomesTheCellsState) {
    Cell& f = cell(26, 100);
    // The earlier number 42 shows that an error replaces the kind only; a reader must therefore
    // look at the kind before using the value.
    f.kind = 1;
    f.value = 42;
    Code code;
    code.num(7).num(0).op(kEntryDivide).end();
    EXPECT_EQ(run(code), kErrorDivideByZero);
    EXPECT_EQ(f.kind, kErrorDivideByZero);
    EXPECT_EQ(f.value, 42) << "left behind, read by nobody";
    EXPECT_EQ(shownText(book, f), sjis("ｴﾗ-0除算"));
}

TEST_F(EvaluatorCode, BothSidesOfAndAreEvaluated) {
    Code code;
    // In postfix order 1/0 runs before the And entry is reached, so the 0 on the left cannot
    // short-circuit it.
    code.num(0).num(1).num(0).op(kEntryDivide).op(kEntryAnd).end();
    EXPECT_EQ(run(code), kErrorDivideByZero);
}

TEST_F(EvaluatorCode, UnaryOperators) {
    Code neg;
    neg.num(2).op(kEntryNegate).end();
    EXPECT_EQ(runNumber(neg), -2);
    Code not0;
    not0.num(0).op(kEntryNot).end();
    EXPECT_EQ(runNumber(not0), 1);
    Code not5;
    not5.num(5).op(kEntryNot).end();
    EXPECT_EQ(runNumber(not5), 0);
}

// Containment asks whether the left text holds the right one, and it respects case. An empty cell
// counts as "" when it meets a text, and every text in the table holds the empty text.
TEST_F(EvaluatorCode, StringEqualityAndContainment) {
    text(1, 1, "abc");
    struct Case {
        const char* l;  // null: the cell A1
        const char* r;  // null: the empty cell B1
        int32_t op;
        double expected;
    };
    const Case cases[] = {
        {"abc", "abc", kEntryEqual, 1},    {"abc", "ab", kEntryEqual, 0},     {"abc", "abd", kEntryNotEqual, 1},
        {"AB", "B", kEntryContains, 1},    {"AB", "b", kEntryContains, 0},    {nullptr, "b", kEntryContains, 1},
        {nullptr, "B", kEntryContains, 0}, {nullptr, "", kEntryContains, 1},  {nullptr, "abc", kEntryEqual, 1},
        {"", nullptr, kEntryEqual, 1},     {"x", nullptr, kEntryNotEqual, 1}, {"", "", kEntryContains, 1},
        {"ab", "abc", kEntryContains, 0},
    };
    for (const Case& c : cases) {
        Code code;
        if (c.l)
            code.str(c.l);
        else
            code.ref(1, 1);
        if (c.r)
            code.str(c.r);
        else
            code.ref(2, 1);
        code.op(c.op).end();
        EXPECT_EQ(runNumber(code), c.expected) << (c.l ? c.l : "A1") << " " << c.op << " " << (c.r ? c.r : "B1");
    }
}

// A number and a text differ even where both look blank: 0 against "" is unequal. Containment
// works on texts only, so 12 does not contain 1.
TEST_F(EvaluatorCode, StringAgainstNumberIsNeverEqual) {
    Code eq;
    eq.str("abc").num(5).op(kEntryEqual).end();
    EXPECT_EQ(runNumber(eq), 0);
    Code ne;
    ne.num(0).str("").op(kEntryNotEqual).end();
    EXPECT_EQ(runNumber(ne), 1);
    Code contains;
    contains.num(12).num(1).op(kEntryContains).end();
    EXPECT_EQ(runNumber(contains), 0);
    // An empty cell against an empty cell compares as numbers.
    Code empties;
    empties.ref(5, 5).ref(6, 6).op(kEntryEqual).end();
    EXPECT_EQ(runNumber(empties), 1);
}

TEST_F(EvaluatorCode, ReferencesCarryKindsAndValues) {
    number(1, 1, 2.5);
    text(2, 1, "hello");
    Code n;
    n.ref(1, 1).end();
    EXPECT_EQ(run(n), 1);
    EXPECT_EQ(cell(26, 100).value, 2.5);

    Code s;
    s.ref(2, 1).end();
    EXPECT_EQ(run(s), 2);
    EXPECT_EQ(shownText(book, cell(26, 100)), "hello");
    EXPECT_EQ(cell(26, 100).textLength, 5);
    // The run before left 2.5 here, so 0 shows that a text result also resets the number.
    EXPECT_EQ(cell(26, 100).value, 0);

    Cell& f = cell(26, 100);
    EXPECT_EQ(f.textStart, kTextInBook) << "a text read from another cell is kept by the book";
    Code e;
    e.ref(3, 3).end();  // absent
    EXPECT_EQ(run(e), 0);
    EXPECT_EQ(shownText(book, f), "");
    EXPECT_NE(f.textStart, kTextInBook) << "an empty result lets the kept text go";
    EXPECT_EQ(f.value, 0);
    // findCell only looks the cell up, whereas the fixture's cell() would create it and defeat the
    // check.
    EXPECT_EQ(book.findCell(CellAddress{3, 3, 1}), nullptr) << "reading must not create cells";

    Code plus;
    // An absent cell counts as 0 in arithmetic: 0 + 1 = 1.
    plus.ref(3, 3).num(1).op(kEntryAdd).end();
    EXPECT_EQ(runNumber(plus), 1);
}

TEST_F(EvaluatorCode, StringLiteralResult) {
    Code code;
    code.str("xyz").end();
    EXPECT_EQ(run(code), kEntryString);
    Cell& f = cell(26, 100);
    EXPECT_EQ(shownText(book, f), "xyz");
    EXPECT_EQ(f.textLength, 3);
    // The offset is zero-based within the input ="xyz", so x is at 2; the result points into the
    // input instead of being kept by the book.
    EXPECT_EQ(f.textStart, 2);  // after '=' and '"'
    // A formula reading that cell sees its display.
    Cell& g = cell(1, 50);
    Code reader;
    reader.ref(26, 100).str("y").op(kEntryContains).end();
    reader.into(g);
    EXPECT_EQ(evaluateFormula(book, g), 1);
    EXPECT_EQ(g.value, 1);
}

TEST_F(EvaluatorCode, ErrorKindOfAReferencedCell) {
    Cell& a = cell(1, 1);
    a.kind = kErrorSyntax;
    // If the leftover number leaked through, the addition below would give 8 instead of the error.
    a.value = 7;
    // Directly the value of the cell: its error kind.
    Code direct;
    direct.ref(1, 1).end();
    EXPECT_EQ(run(direct), kErrorSyntax);
    EXPECT_EQ(cell(26, 100).kind, kErrorSyntax);
    EXPECT_EQ(shownText(book, cell(26, 100)), sjis("ｴﾗ-構文"));
    // Through an operator too: the error, not the number left behind.
    Code plus;
    plus.ref(1, 1).num(1).op(kEntryAdd).end();
    EXPECT_EQ(run(plus), kErrorSyntax);
    EXPECT_EQ(cell(26, 100).kind, kErrorSyntax);
}

// Kind 5 is the number kind 1 plus the bit 4. An operator passes that bit on from whichever
// operand has it, so 3 + 4 gives 7 with kind 5.
TEST_F(EvaluatorCode, RangeDerivedBitSpreads) {
    Cell& a = cell(1, 1);
    a.kind = 5;
    a.value = 3;
    number(2, 1, 4);
    Code code;
    code.ref(1, 1).ref(2, 1).op(kEntryAdd).end();
    EXPECT_EQ(run(code), 5);
    EXPECT_EQ(cell(26, 100).value, 7);
    // A value pushed before the range-derived one stays plain, the result carries the bit.
    Code before;
    before.ref(2, 1).ref(1, 1).op(kEntryMultiply).end();
    EXPECT_EQ(run(before), 5);
    Code plain;
    // Z100 still has kind 5 from the run before, so getting 1 shows that the bit comes from the
    // operands and not from the cell's old state.
    plain.ref(2, 1).num(1).op(kEntryAdd).end();
    EXPECT_EQ(run(plain), 1);
}

TEST_F(EvaluatorCode, NumberDisplayUsesTheBookFormat) {
    Code code;
    code.num(1.5).num(2).op(kEntryMultiply).end();
    run(code);
    Cell& f = cell(26, 100);
    EXPECT_EQ(shownText(book, f), book.formatNumber(f));
    f.setFormat("%.3f\t");
    EXPECT_EQ(shownText(book, f), "3.000") << "the shown text follows the format without an evaluation";
}

// Without code the evaluator returns the kind the cell already has and changes neither its text
// nor its number, even when that kind is an error.
TEST_F(EvaluatorCode, CellWithoutCodeIsLeftAlone) {
    Cell& f = cell(4, 4);
    f.kind = 2;
    book.setResultText(f, "text");
    f.textLength = 4;
    EXPECT_EQ(evaluateFormula(book, f), 2);
    EXPECT_EQ(shownText(book, f), "text");
    Cell& broken = cell(4, 5);
    broken.kind = kErrorSyntax;
    broken.value = 7;
    broken.setCode(FormulaCode(nullptr, 5));  // a length without code is no code
    EXPECT_EQ(evaluateFormula(book, broken), kErrorSyntax);
    EXPECT_EQ(broken.value, 7);
}

// Missing operands, an unknown entry kind and range corners of the wrong sort all end in
// kErrorGeneral.
TEST_F(EvaluatorCode, MalformedCodeIsErrorOne) {
    std::vector<Code> codes(6);
    codes[0].op(kEntryAdd).end();         // no operands
    codes[1].num(1).op(kEntryAdd).end();  // one operand
    codes[2].op(kEntryNegate).end();
    codes[3].num(1).op(999).end();                 // unknown kind
    codes[4].op(kEntrySum).ref(1, 1).end();        // one corner only
    codes[5].op(kEntrySumIf).num(1).num(2).end();  // corners that are no references
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(run(codes[i]), kErrorGeneral) << i;
}

TEST_F(EvaluatorCode, TruncatedCodeNeverReadsPastItsEnd) {
    // Every prefix of a code with functions, run as a whole code, must end cleanly.
    Code full;
    // The shape of If(A1>0,SumIfCal(A1:B3,A1>=0,A1),Mid$("abcdef",2,3)). A function entry comes
    // before its arguments, a range is two bare corners, and each other argument closes with its
    // own end; the very last end closes the whole formula.
    full.op(kEntryIf)
        .ref(1, 1)
        .num(0)
        .op(kEntryGreater)
        .end()
        .op(kEntrySumIfCal)
        .ref(1, 1)
        .ref(2, 3)
        .ref(1, 1)
        .num(0)
        .op(kEntryGreaterEqual)
        .end()
        .ref(1, 1)
        .end()
        .end()
        .op(kEntryMid)
        .str("abcdef")
        .end()
        .num(2)
        .end()
        .num(3)
        .end()
        .end()
        .end();
    Cell& source = cell(26, 99);
    full.into(source);
    for (int32_t n = 1; n <= source.code().size(); ++n) {
        Cell& f = cell(26, 100);
        f.setCode(FormulaCode(source.code().data(), n));
        // The literal is stored as a position in its owner's input, so the cell running the prefix
        // needs the same input as the source.
        f.input = source.input;
        evaluateFormula(book, f);  // any result, no crash
    }
    SUCCEED();
}

// Each Abs argument is evaluated as a nested expression, so nesting costs call depth. The limit
// lies somewhere from 300 levels, which must work, to 5000, which must be refused.
TEST_F(EvaluatorCode, DeepNestingIsBounded) {
    // Far deeper than any 1,025-byte formula nests: refused, not a stack overflow.
    Code deep;
    const int levels = 5000;
    for (int i = 0; i < levels; ++i) deep.op(kEntryAbs);
    deep.num(-1);
    // One end for each Abs argument and one more for the whole formula, hence the <=.
    for (int i = 0; i <= levels; ++i) deep.end();
    EXPECT_EQ(run(deep), kErrorGeneral);
    Code fine;
    for (int i = 0; i < 300; ++i) fine.op(kEntryAbs);
    fine.num(-1);
    for (int i = 0; i <= 300; ++i) fine.end();
    EXPECT_EQ(runNumber(fine), 1);
}

// All 400 operands are pushed before the first of the 399 additions, so the operand stack must
// hold 400 values at once.
TEST_F(EvaluatorCode, LongExpressionsUseALargerStack) {
    // 1+(1+(1+...)): every operand stays on the stack until the end.
    Code code;
    const int n = 400;
    for (int i = 0; i < n; ++i) code.num(1);
    for (int i = 1; i < n; ++i) code.op(kEntryAdd);
    code.end();
    EXPECT_EQ(runNumber(code), n);
}

// A lone end leaves no result on the stack, so the cell keeps its kind 1 and its value 9.
TEST_F(EvaluatorCode, EmptyCodeStoresNothing) {
    Cell& f = cell(26, 100);
    f.kind = 1;
    f.value = 9;
    Code code;
    code.end();
    EXPECT_EQ(run(code), 1);
    EXPECT_EQ(f.value, 9);
}

TEST_F(EvaluatorCode, NestedEvaluateWithOffset) {
    number(2, 3, 11);
    number(1, 3, 5);
    Cell& owner = cell(26, 99);
    Code code;
    // Two expressions in one code. With the offset of one column and two rows, the relative A1
    // becomes B3 (11), while the reference with the fixed column moves by rows only and becomes A3
    // (5).
    code.ref(1, 1).ref(1, 1, 1, kRefValid | kRefColumnFixed).op(kEntryAdd).end().num(4).end();
    code.into(owner);
    Cell scratch;
    int32_t position = 0;
    // The position moves past the end entry: two references, the addition and the end make 4. The
    // next call resumes there and stops at 6 after the number and its end.
    EXPECT_EQ(evaluate(book, owner, position, scratch, CellAddress{1, 2, 0}), 1);
    EXPECT_EQ(scratch.value, 16);  // B3 + A3
    EXPECT_EQ(position, 4);
    EXPECT_EQ(evaluate(book, owner, position, scratch, CellAddress{}), 1);
    EXPECT_EQ(scratch.value, 4);
    EXPECT_EQ(position, 6);
}

// A literal's start counts within the owner's input, while a cell text's start counts within the
// text that cell shows. A length beyond the end is cut: from position 1 of "display", 99
// characters yield the 6 of "isplay".
TEST_F(EvaluatorCode, StringCharsOfCodeEntries) {
    text(1, 1, "display");
    Cell& owner = cell(2, 2);
    owner.input = "=\"lit\"";
    CodeEntry literal;
    literal.kind = kEntryString;
    literal.text.start = 2;
    literal.text.length = 3;
    literal.text.owner = CellAddress{2, 2, 1};
    EXPECT_EQ(stringChars(book, literal), "lit");
    CodeEntry fromCell;
    fromCell.kind = 2;
    fromCell.text.start = 1;
    fromCell.text.length = 4;
    fromCell.text.owner = CellAddress{1, 1, 1};
    EXPECT_EQ(stringChars(book, fromCell), "ispl");
    fromCell.text.length = 99;
    EXPECT_EQ(stringChars(book, fromCell), "isplay");
    CodeEntry n;
    n.kind = 1;
    EXPECT_EQ(stringChars(book, n), "");
}

// Error -1 is the first text and -10 the last; a number beyond the table falls back to the first
// text, and 0 has none.
TEST(ErrorTexts, TableOfTen) {
    const char* texts[] = {"ｴﾗ-",       "ｴﾗ-文字", "ｴﾗ-型",       "ｴﾗ-0除算",  "ｴﾗ-構文",
                           "ｴﾗ-関数名", "ｴﾗ-循環", "ｴﾗ-異型演算", "ｴﾗ-範囲名", "ｴﾗ-数範囲"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(errorText(-1 - i), sjis(texts[i])) << -1 - i;
    EXPECT_EQ(errorText(-11), sjis("ｴﾗ-"));
    EXPECT_EQ(errorText(0), "");
    // Four single bytes for ｴﾗ-0 and two for each of the two kanji make 8.
    EXPECT_EQ(errorText(-4).size(), 8u) << "half-width katakana are one byte each";
}

}  // namespace
