// The selection's sum, average and count of numbers, in slices as the status bar takes them.
#include "editing/selection_sum.h"

#include "editing_fixture.h"

namespace {
class SelectionSumTest : public EditingTest {};
}  // namespace

TEST_F(SelectionSumTest, NumbersOnlyOnEveryPageOfTheBox) {
    put("A1", "1.5");
    put("A2", "=A1*2");  // a calculated number
    put("A3", "text");
    put("A4", "=1/0");  // an error is no number
    put("B1", "4", 2);
    put("B9", "100", 2);  // outside the box
    put("A1", "7", 4);    // outside the pages
    waitUntilIdle(doc.book);
    SelectionSummary s = summarize(doc.book, CellRange(at("A1"), at("B5", 3)));
    EXPECT_EQ(s.numbers, 3);
    EXPECT_DOUBLE_EQ(s.sum, 8.5);
    EXPECT_EQ(sjisToUtf8(summaryText(s)), "合計: 8.5  平均: 2.83333333333333  データの個数: 3");
    EXPECT_EQ(sjisToUtf8(summaryText(summarize(doc.book, range("C1", "D4")))), "合計: 0  データの個数: 0");
}

TEST_F(SelectionSumTest, SlicesGiveTheSameAsOneWalk) {
    for (int row = 1; row <= 300; ++row) put("B" + std::to_string(row), "0.1");
    waitUntilIdle(doc.book);
    SelectionSummer summer;
    summer.start(CellRange(at("A1"), CellAddress{26, 3000, 10}));
    int steps = 0;
    while (!summer.step(doc.book, 50)) ++steps;
    EXPECT_GT(steps, 10) << "a small budget takes many steps";
    EXPECT_EQ(summer.summary().numbers, 300);
    EXPECT_EQ(sjisToUtf8(summaryText(summer.summary())), "合計: 30  平均: 0.1  データの個数: 300")
        << "the sum of many small amounts keeps its digits";
    summer.start(CellRange(at("A1"), CellAddress{40, 4000, 12}));
    EXPECT_EQ(summer.range().last, (CellAddress{26, 3000, 10})) << "the box is kept inside the table";
}
