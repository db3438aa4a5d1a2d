// The fills: down and right as a paste of the first row or column, series of numbers, and a
// range copied onto other pages with their page references moved.
#include "editing/fill.h"

#include <string>
#include <vector>

#include "editing/undo_history.h"
#include "editing_fixture.h"

using Filling = EditingTest;

// A2 shows how the row part moves: C1 becomes C2, while $C$1 and C$1 stay. With 7 in C2 and 5 in
// C1 it gives 7*2+5+5 = 24, shown as "24.0" because the format is filled along with the input.
// Existing contents such as "old" in B3 are overwritten.
TEST_F(Filling, DownCopiesTheFirstRowAsAPasteWouldWithItsLooks) {
    put("A1", "=C1*2+$C$1+C$1");
    put("B1", "text B1");
    put("C1", "5");
    put("C2", "7");
    edit("A1").setBackColor(0x102030);
    edit("A1").setFormat("%.1f\t");
    edit("A1").setAlignment(2);
    put("B3", "old");
    ASSERT_TRUE(fillDown(doc, range("A1", "B3")));
    EXPECT_EQ(input("A2"), "=C2*2+$C$1+C$1");
    EXPECT_EQ(input("A3"), "=C3*2+$C$1+C$1");
    EXPECT_EQ(display("A2"), "24.0");
    EXPECT_EQ(input("B3"), "text B1");
    EXPECT_EQ(cell("A3")->backColor(), 0x102030);
    EXPECT_EQ(cell("A3")->alignment(), 2);
    EXPECT_EQ(input("C2"), "7");  // outside the range
}

// The first column is repeated over B and C with the column parts moved. C1 becomes =C2+1 and
// reads the 4 that the same fill put into C2, hence 5.
TEST_F(Filling, RightCopiesTheFirstColumn) {
    put("A1", "=A2+1");
    put("A2", "4");
    ASSERT_TRUE(fillRight(doc, range("A1", "C2")));
    EXPECT_EQ(input("B1"), "=B2+1");
    EXPECT_EQ(input("C1"), "=C2+1");
    EXPECT_EQ(input("C2"), "4");
    EXPECT_EQ(display("C1"), "5");
}

// A single row has nothing below it to fill, and a single column nothing beside it. The fill then
// returns false and creates no cells.
TEST_F(Filling, DownAndRightNeedTwoRowsOrColumns) {
    put("A1", "1");
    EXPECT_FALSE(fillDown(doc, range("A1", "C1")));
    EXPECT_FALSE(fillRight(doc, range("A1", "A3")));
    EXPECT_EQ(cell("A2"), nullptr);
}

// A fill works like a paste but must not go through the user's copy: what was copied before the
// fill is still what the next paste brings.
TEST_F(Filling, FillsLeaveTheCopyBufferAlone) {
    put("A1", "copied");
    put("D1", "filled");
    copyCells(select("A1"), false);
    fillDown(doc, range("D1", "D3"));
    pasteCells(select("F1"), kPasteFormulas);
    EXPECT_EQ(input("F1"), "copied");
    EXPECT_EQ(input("D3"), "filled");
}

TEST_F(Filling, SeriesStepsDownEachColumn) {
    struct Case {
        const char* name;
        std::vector<std::string> first;  // the cells given, from row 1
        // Without a step it is the difference of the first two numbers, or 1 if the second cell
        // holds no number. Without a stop the series runs to the end of the range.
        std::optional<double> step, stop;
        // An empty string stands for an absent cell as well as for an empty one, since input()
        // gives "" for both.
        std::vector<std::string> expected;  // rows 1..5
    };
    // A given step overrides the second cell, so 100 becomes 2.5. A stop is not passed: 1, 3 would
    // go on with 5, beyond 4, so the rest is left untouched, "keep" included. Adding 0.1
    // repeatedly in doubles drifts at the third sum, yet row 4 must read 0.3. The formulas that
    // start a series stay formulas: 6 and 7 lead on to 8.
    const Case cases[] = {
        {"by the first two", {"1", "3"}, {}, {}, {"1", "3", "5", "7", "9"}},
        {"one number steps by one", {"10"}, {}, {}, {"10", "11", "12", "13", "14"}},
        {"a text second steps by one", {"10", "x"}, {}, {}, {"10", "11", "12", "13", "14"}},
        {"given step", {"2", "100"}, 0.5, {}, {"2", "2.5", "3", "3.5", "4"}},
        {"tenths without drift", {"0"}, 0.1, {}, {"0", "0.1", "0.2", "0.3", "0.4"}},
        {"stop leaves the rest", {"1", "", "", "", "keep"}, 2, 4, {"1", "3", "", "", "keep"}},
        {"falling to a stop", {"10"}, -3, 2, {"10", "7", "4", "", ""}},
        {"no number first", {"x", "1"}, {}, {}, {"x", "1", "", "", ""}},
        {"a formula's value starts it", {"=2*3", "=A1+1"}, {}, {}, {"=2*3", "=A1+1", "8", "9", "10"}},
    };
    for (const Case& c : cases) {
        // Cells left from the case before would show up where "" is expected, or serve as a second
        // number and change the step.
        doc.book.clearCells();
        for (size_t i = 0; i < c.first.size(); ++i)
            if (!c.first[i].empty()) put("A" + std::to_string(i + 1), c.first[i]);
        fillSeries(doc, range("A1", "A5"), c.step, c.stop);
        std::vector<std::string> got;
        for (int row = 1; row <= 5; ++row) got.push_back(input("A" + std::to_string(row)));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(Filling, SeriesOfOneRowRunsAlongItAndColumnsStepApart) {
    put("A1", "1");
    put("B1", "4");
    // In a range of one row the series runs to the right: 1, 4, 7, 10. With more rows it runs
    // down, and each column takes its own step, here 1 for A and -10 for B.
    ASSERT_TRUE(fillSeries(doc, range("A1", "D1")));
    EXPECT_EQ(input("D1"), "10");
    put("A3", "1");
    put("A4", "2");
    put("B3", "100");
    put("B4", "90");
    ASSERT_TRUE(fillSeries(doc, range("A3", "B6")));
    EXPECT_EQ(input("A6"), "4");
    EXPECT_EQ(input("B6"), "70");
}

// The page part moves by the distance from the source page: 2!C1 becomes 3!C1 on page 2 and 4!C1
// on page 3, while $3! is fixed. Filling page 1 from itself leaves nothing to do and returns
// false.
TEST_F(Filling, PagesTakeTheRangeWithTheirPageReferencesMoved) {
    put("A1", "=B1+2!C1+$3!C1", 1);
    put("B1", "2", 1);
    edit("A1").setBackColor(0x0000FF);
    put("A1", "untouched", 4);
    ASSERT_TRUE(fillPages(doc, range("A1", "B1"), 2, 3));
    EXPECT_EQ(input("A1", 2), "=B1+3!C1+$3!C1");
    EXPECT_EQ(input("A1", 3), "=B1+4!C1+$3!C1");
    EXPECT_EQ(input("B1", 3), "2");
    EXPECT_EQ(cell("A1", 3)->backColor(), 0x0000FF);
    EXPECT_EQ(input("A1", 4), "untouched");
    EXPECT_FALSE(fillPages(doc, range("A1", "B1"), 1, 1));
}

TEST_F(Filling, EachFillIsOneStep) {
    put("A1", "1");
    put("A2", "2");
    put("A1", "=5", 2);
    const auto steps = [this] { return undoHistory(doc).position(); };
    struct Case {
        const char* name;
        std::function<bool()> fill;
    };
    const Case cases[] = {
        {"down", [this] { return fillDown(doc, range("A1", "A4")); }},
        {"right", [this] { return fillRight(doc, range("A1", "C2")); }},
        {"series", [this] { return fillSeries(doc, range("A1", "A6")); }},
        {"pages", [this] { return fillPages(doc, range("A1", "A2"), 2, 5); }},
    };
    for (const Case& c : cases) {
        const size_t before = steps();
        // Each remembered cell is one that some fill changes: A1 on page 2 for the pages, A4 for
        // down and series, C1 for right. After the undo they must read as before, whichever fill
        // ran.
        const std::string a1p2 = input("A1", 2), a4 = input("A4"), c1 = input("C1");
        ASSERT_TRUE(c.fill()) << c.name;
        EXPECT_EQ(steps(), before + 1) << c.name;
        ASSERT_TRUE(undoChange(doc)) << c.name;
        EXPECT_EQ(input("A1", 2), a1p2) << c.name;
        EXPECT_EQ(input("A4"), a4) << c.name;
        EXPECT_EQ(input("C1"), c1) << c.name;
        EXPECT_EQ(input("A1"), "1") << c.name;
        EXPECT_EQ(input("A2"), "2") << c.name;
    }
}

TEST_F(Filling, ARangeOverSeveralPagesFillsEachPageFromItsOwnFirstRow) {
    put("A1", "=B1+1", 1);
    put("A1", "page two", 2);
    put("B1", "5", 3);
    ASSERT_TRUE(fillDown(doc, CellRange(at("A1", 1), at("B2", 3))));
    EXPECT_EQ(input("A2", 1), "=B2+1");
    EXPECT_EQ(input("A2", 2), "page two");
    EXPECT_EQ(input("B2", 3), "5");
    put("C1", "1", 2);
    put("C2", "2", 2);
    // Page 2 continues its own 1, 2 to 4. The call succeeds although page 1 has nothing to
    // continue, so true does not mean that every page was filled.
    ASSERT_TRUE(fillSeries(doc, CellRange(at("C1", 1), at("C4", 2))));
    EXPECT_EQ(input("C4", 2), "4");
    EXPECT_EQ(cell("C4", 1), nullptr);  // page 1 has no number to start from
}
