// The functions on hand-built code and the numeric helpers on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/cell_book.h"
#include "formula/evaluator.h"
#include "formula/functions.h"
#include "code_builder.h"

namespace {

// Builds formula code entry by entry, evaluates it over small books and checks the result bit for
// bit, then calls the numeric and stock helpers directly. number() fills input cells without going
// through text entry; run() puts the code into one cell far from the inputs and returns the
// result's kind or an error code; value() reads the number that run() left there, so it has to
// come second. Each test gets a fresh fixture and so starts with an empty book.
class FunctionsCode : public ::testing::Test {
protected:
    // Creates the cell if needed and sets kind and value directly, so a second call for the same
    // address simply overwrites the number.
    void number(int column, int row, double v, int page = 1) {
        Cell& c = *book.getCell(CellAddress{column, row, page}, true);
        c.kind = 1;
        c.value = v;
    }
    // The formula cell is on page 10, while the ranges summed here stay on pages 1 to 4, so no
    // formula reads its own result. Repeated calls reuse the cell: each one replaces the previous
    // code and value.
    int run(const Code& code) {
        Cell& f = *book.getCell(CellAddress{26, 3000, 10}, true);
        code.into(f);
        return evaluateFormula(book, f);
    }
    // Relies on run() having created the cell. The tests read it after a successful evaluation;
    // for errors they check the returned code alone.
    double value() { return book.getCell(CellAddress{26, 3000, 10}, false)->value; }
    CellBook book;
};

TEST_F(FunctionsCode, SumOrderIsPagesColumnsRows) {
    // Values whose sum depends on the order of the additions.
    number(1, 1, 1e16);
    number(2, 1, 1.0);
    number(1, 2, -1e16);
    number(2, 2, 1.0);
    Code sum;
    sum.op(kEntrySum).ref(1, 1).ref(2, 2).end();
    EXPECT_EQ(run(sum), 5);
    // Column A first: 1e16 - 1e16 = 0, then + 1 + 1 = 2 (row order would lose a 1).
    EXPECT_EQ(value(), 2.0);
}

// Row order would meet Z1 first: 1 + 1e16 rounds to 1e16, and subtracting 1e16 leaves 0 instead of
// 1.
TEST_F(FunctionsCode, SumOrderOnASparseWidePage) {
    number(26, 1, 1.0);
    number(1, 2, 1e16);
    number(1, 3, -1e16);
    Code sum;
    sum.op(kEntrySum).ref(1, 1).ref(26, 3000).end();
    run(sum);
    EXPECT_EQ(value(), 1.0);  // column A, then column Z
}

TEST_F(FunctionsCode, SumOverExistingCellsMatchesTheFullWalk) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> column(1, 26), row(1, 200), page(1, 4);
    std::uniform_real_distribution<double> v(-1e6, 1e6);
    // At most 3000 of the 26 * 200 * 4 = 20800 addresses get a number, and repeats overwrite.
    // Every seventh value is scaled by 1e9, so that adding in another order would round
    // differently.
    for (int i = 0; i < 3000; ++i)
        number(column(random), row(random), v(random) * (i % 7 == 0 ? 1e9 : 1), page(random));
    // Some existing cells that are empty or texts, which Count must tell apart.
    book.getCell(CellAddress{3, 50, 2}, true);
    // Kind 2 with value 0 adds nothing to the sum but raises the count, and therefore lowers the
    // average.
    Cell& t = *book.getCell(CellAddress{4, 50, 2}, true);
    t.kind = 2;
    t.value = 0;
    struct Box {
        CellAddress first, last;
    };
    // The whole filled block, an inner box, a single column over all pages, a single row, and a
    // box over two pages. The first, second and last contain the empty and the text cell above.
    const Box boxes[] = {{{1, 1, 1}, {26, 200, 4}},
                         {{3, 10, 2}, {7, 120, 3}},
                         {{5, 1, 1}, {5, 200, 4}},
                         {{1, 150, 4}, {26, 150, 4}},
                         {{2, 30, 1}, {20, 60, 2}}};
    for (const Box& b : boxes) {
        double expected = 0.0;
        int count = 0;
        for (int p = b.first.page; p <= b.last.page; ++p)
            for (int c = b.first.column; c <= b.last.column; ++c)
                for (int r = b.first.row; r <= b.last.row; ++r) {
                    // Looks up addresses without creating cells. The result is dereferenced
                    // unchecked, so the loop relies on an absent cell reading as kind 0 and value
                    // 0.
                    const Cell* cell = book.getCell(CellAddress{c, r, p}, false);
                    expected += cell->value;
                    if (cell->kind != 0) ++count;
                }
        Code sum, cnt, avg;
        sum.op(kEntrySum)
            .ref(b.first.column, b.first.row, b.first.page)
            .ref(b.last.column, b.last.row, b.last.page)
            .end();
        cnt.op(kEntryCount)
            .ref(b.first.column, b.first.row, b.first.page)
            .ref(b.last.column, b.last.row, b.last.page)
            .end();
        avg.op(kEntryAvg)
            .ref(b.first.column, b.first.row, b.first.page)
            .ref(b.last.column, b.last.row, b.last.page)
            .end();
        run(sum);
        EXPECT_EQ(value(), expected);  // bit for bit
        run(cnt);
        EXPECT_EQ(value(), count);
        run(avg);
        EXPECT_EQ(value(), expected / count);
    }
}

// The range is B1:D10 on pages 1 and 2, so 1 + 2 + 4 = 7. The 100s in A5 and E5 lie in a matching
// row just outside the columns, and including either would show at once.
TEST_F(FunctionsCode, SumSkipsCellsOutsideTheColumns) {
    number(1, 5, 100);
    number(3, 5, 1);
    number(5, 5, 100);
    number(3, 9, 2);
    number(2, 2, 4, 2);
    Code sum;
    sum.op(kEntrySum).ref(2, 1).ref(4, 10, 2).end();
    run(sum);
    EXPECT_EQ(value(), 7);
}

TEST_F(FunctionsCode, AverageOfNothingIsDivisionByZero) {
    Code avg;
    avg.op(kEntryAvg).ref(1, 1).ref(3, 3).end();
    EXPECT_EQ(run(avg), kErrorDivideByZero);
    Code avgIf;
    // The first end() closes the condition, the second the whole formula. No empty cell is greater
    // than 0, so nothing is averaged.
    avgIf.op(kEntryAvgIf).ref(1, 1).ref(1, 5).ref(1, 1).num(0).op(kEntryGreater).end().end();
    EXPECT_EQ(run(avgIf), kErrorDivideByZero);
}

TEST_F(FunctionsCode, ConditionsVisitEveryAddress) {
    Code countIf;
    countIf.op(kEntryCountIf).ref(1, 1).ref(1, 5).ref(1, 1).num(0).op(kEntryGreaterEqual).end().end();
    EXPECT_EQ(run(countIf), 5);
    EXPECT_EQ(value(), 5);
    // The single cell is the formula's own; the five visited addresses are still absent
    // afterwards.
    EXPECT_EQ(book.cellCount(), 1) << "walking creates no cells";
}

TEST_F(FunctionsCode, PickUpStopsAtTheFirstMatchAndSkipsItsCode) {
    number(1, 1, 1);
    number(1, 2, 2);
    number(2, 1, 3);
    number(2, 2, 4);
    // PickUp(A1:B2,A1>1,A1*10)+1
    Code code;
    // A1 = 1 fails, A2 = 2 matches and gives 2 * 10 + 1 = 21; walking on to B1 or B2 would give 31
    // or 41. The trailing + 1 shows that evaluation resumes behind the condition and expression.
    code.op(kEntryPickUp)
        .ref(1, 1)
        .ref(2, 2)
        .ref(1, 1)
        .num(1)
        .op(kEntryGreater)
        .end()
        .ref(1, 1)
        .num(10)
        .op(kEntryMultiply)
        .end()
        .num(1)
        .op(kEntryAdd)
        .end();
    EXPECT_EQ(run(code), 1) << "PickUp takes the kind of its expression";
    EXPECT_EQ(value(), 21);
}

TEST_F(FunctionsCode, ErrorInsideAConditionEndsTheEvaluation) {
    number(1, 3, 0);
    Code code;
    code.op(kEntrySumIf).ref(1, 1).ref(1, 5).num(1).ref(1, 1).op(kEntryDivide).end().end();
    EXPECT_EQ(run(code), kErrorDivideByZero);
}

TEST_F(FunctionsCode, ConditionOffsetRespectsFixedParts) {
    // SumIf(A1:A3,$C$1=1): the fixed reference reads C1 for every visited cell.
    number(1, 1, 1);
    number(1, 2, 2);
    number(1, 3, 4);
    number(3, 1, 1);
    Code fixed;
    fixed.op(kEntrySumIf)
        .ref(1, 1)
        .ref(1, 3)
        .ref(3, 1, 1, kRefValid | kRefColumnFixed | kRefRowFixed)
        .num(1)
        .op(kEntryEqual)
        .end()
        .end();
    run(fixed);
    EXPECT_EQ(value(), 7);
    Code moving;
    // Without the fixed flags the reference shifts with the visited cell: A1 reads C1, A2 reads
    // C2, A3 reads C3. Only C1 holds 1, so the sum is just A1.
    moving.op(kEntrySumIf).ref(1, 1).ref(1, 3).ref(3, 1).num(1).op(kEntryEqual).end().end();
    run(moving);
    EXPECT_EQ(value(), 1);
}

TEST(NumericHelpers, RoundingFunctions) {
    using namespace formula;
    struct Case {
        double x, intResult, roundResult, absResult;
    };
    // Int goes up to the next whole number (2.3 to 3, -2.7 to -2). Round sends halves upward, so
    // 2.5 gives 3 but -2.5 gives -2. Abs cuts the fraction first, so 3.9 gives 3; -1e10 does not
    // fit 32 bits and becomes -2147483648, which has no positive counterpart.
    const Case cases[] = {
        {2.3, 3, 2, 2},  {2.0, 2, 2, 2},    {-2.7, -2, -3, 2}, {2.5, 3, 3, 2},
        {2.4, 3, 2, 2},  {-2.5, -2, -2, 2}, {0.1, 1, 0, 0},    {-1.5, -1, -1, 1},
        {-0.5, 0, 0, 0}, {1.5, 2, 2, 1},    {3.9, 4, 4, 3},    {-1e10, -1e10, -1e10, -2147483648.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intFunction(c.x), c.intResult) << c.x;
        EXPECT_EQ(roundFunction(c.x), c.roundResult) << c.x;
        EXPECT_EQ(absFunction(c.x), c.absResult) << c.x;
    }
    // -0.0 compares equal to 0, so the table cannot catch a negative zero.
    EXPECT_FALSE(std::signbit(intFunction(-0.5)));
    EXPECT_EQ(absFunction(2147483648.0), -2147483648.0);
    EXPECT_EQ(absFunction(-2147483648.0), -2147483648.0);
    EXPECT_EQ(absFunction(2147483647.9), 2147483647.0);
    EXPECT_EQ(truncate32(std::nan("")), INT32_MIN);
}

TEST(StockFunctions, FeesAndBreakEven) {
    using namespace formula;
    EXPECT_DOUBLE_EQ(tradeFee(1000, 1000), 12075);
    EXPECT_DOUBLE_EQ(tradeFee(100, 10), 2625);
    EXPECT_DOUBLE_EQ(kbKai(1000, 1000), 1012075);
    // A sale loses the fee and 1% of the amount: 1000000 - 12075 - 10000 = 977925.
    EXPECT_DOUBLE_EQ(kbUri(1000, 1000), 977925);
    // The sale price includes the gain, so fee and 1% depend on the result. Check: selling at
    // 1034.8274 costs 12404.12 + 10348.27, and with the 12075 paid on buying that makes 34827.4
    // for 1000 shares.
    EXPECT_NEAR(kbHaba(1000, 1000), 34.8274, 5e-5);
    EXPECT_NEAR(kbHaba(500, 100), 58.0808, 5e-5);
    // Each bracket includes its upper bound.
    struct Bracket {
        double d, fee;
    };
    // Each fee is a base plus a rate: 5000000 pays 2500 + 0.9%, or 47500, before the factor 1.05.
    // The last entry lies just past the first bound and must already use the second bracket.
    const Bracket brackets[] = {
        {1000000, 11500},
        {5000000, 2500 + 45000},
        {10000000, 12500 + 70000},
        {30000000, 25000 + 172500},
        {50000000, 85000 + 187500},
        {100000000, 160000 + 225000},
        {300000000, 185000 + 600000},
        {500000000, 415000 + 625000},
        {1000000000, 535000 + 1000000},
        {2000000000, 535000 + 1500000},
        {1000001, 2500 + 9000.009},
    };
    for (const Bracket& b : brackets) EXPECT_DOUBLE_EQ(tradeFee(b.d, 1), b.fee * 1.05) << b.d;
    // Shares of 0 give no number, and no endless loop.
    EXPECT_FALSE(std::isfinite(kbHaba(1000, 0)));
}

TEST(StockFunctions, BreakEvenStopsWhenTheCentsAgree) {
    // A first result below one cent equals the start of 0 in cents and ends at once.
    using namespace formula;
    const double price = 1e-6, shares = 1e12;
    // About (12075 * 2 + 10000) / 1e12 = 3.4e-8. A second round would start from a higher sale
    // price and give another number, so exact equality shows that one round was made.
    const double first = (tradeFee(price, shares) * 2 + price * shares * 0.01) / shares;
    ASSERT_LT(first, 0.01);
    EXPECT_EQ(kbHaba(price, shares), first);
}

}  // namespace
