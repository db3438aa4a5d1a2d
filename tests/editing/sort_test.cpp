// Sorting the rows and columns of a range: the order of values, what moves with a line, formulas
// that read across the moved lines, pages, and undo.
#include "editing/sort.h"

#include <map>
#include <string>
#include <vector>

#include "editing/undo_history.h"
#include "editing_fixture.h"

namespace {
SortSpec by(std::vector<SortKey> keys, bool heading = false, bool columns = false) {
    SortSpec s;
    s.keys = std::move(keys);
    s.heading = heading;
    s.columns = columns;
    return s;
}
}  // namespace

class Sorting : public EditingTest {
protected:
    // The inputs of a column from `first` down, "" for an absent cell.
    std::vector<std::string> column(char letter, int first, int last, int page = 1) {
        std::vector<std::string> out;
        for (int row = first; row <= last; ++row)
            out.push_back(input(std::string(1, letter) + std::to_string(row), page));
        return out;
    }
    std::vector<std::string> shown(char letter, int first, int last, int page = 1) {
        std::vector<std::string> out;
        for (int row = first; row <= last; ++row)
            out.push_back(display(std::string(1, letter) + std::to_string(row), page));
        return out;
    }
    void fillColumn(char letter, int first, const std::vector<std::string>& values, int page = 1) {
        for (size_t i = 0; i < values.size(); ++i)
            if (!values[i].empty()) put(std::string(1, letter) + std::to_string(first + int(i)), values[i], page);
    }
};

TEST_F(Sorting, OrdersNumbersThenTextsByTheirBytesThenEmptyCells) {
    struct Case {
        const char* name;
        std::vector<std::string> values;
        bool descending;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"numbers", {"10", "-2", "3.5", "3"}, false, {"-2", "3", "3.5", "10"}},
        {"numbers before texts", {"b", "5", "a", "1"}, false, {"1", "5", "a", "b"}},
        // Bytes: capitals (0x42) before small letters (0x61), a kanji ("阿" 0x88 0xA2) before a
        // half-width kana ("ｱ" 0xB1).
        {"texts by bytes", {"b", "ｱ", "B", "阿", "a"}, false, {"B", "a", "b", "阿", "ｱ"}},
        {"a prefix first", {"abc", "ab", "a"}, false, {"a", "ab", "abc"}},
        {"empty cells last", {"", "2", "", "1"}, false, {"1", "2", "", ""}},
        {"descending keeps empty cells last", {"", "2", "x", "1"}, true, {"x", "2", "1", ""}},
        {"descending numbers", {"1", "3", "2"}, true, {"3", "2", "1"}},
        {"errors after texts", {"=1/0", "z", "1"}, false, {"1", "z", "=1/0"}},
    };
    for (const Case& c : cases) {
        doc.book.clearCells();
        fillColumn('A', 1, c.values);
        const int last = int(c.values.size());
        sortCells(doc, range("A1", "A" + std::to_string(last)), by({{1, c.descending}}));
        EXPECT_EQ(column('A', 1, last), c.expected) << c.name;
    }
}

TEST_F(Sorting, EqualKeysKeepTheirOrderAndLaterKeysBreakTies) {
    fillColumn('A', 1, {"2", "1", "2", "1", "2"});
    fillColumn('B', 1, {"c", "x", "a", "y", "b"});
    fillColumn('C', 1, {"1", "2", "3", "4", "5"});
    ASSERT_EQ(sortCells(doc, range("A1", "C5"), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(column('C', 1, 5), (std::vector<std::string>{"2", "4", "1", "3", "5"}));
    ASSERT_EQ(sortCells(doc, range("A1", "C5"), by({{1, true}, {2, false}})), SortOutcome::kSorted);
    EXPECT_EQ(column('B', 1, 5), (std::vector<std::string>{"a", "b", "c", "x", "y"}));
}

TEST_F(Sorting, EachRowTakesItsLooksAndLeavesCellsOutsideTheRange) {
    fillColumn('A', 1, {"3", "1", "2"});
    fillColumn('B', 1, {"c", "", "b"});
    fillColumn('D', 1, {"outside3", "outside1", "outside2"});
    edit("B1").setBackColor(0x112233);
    edit("B1").setLineBits(0x1101);
    edit("A2").setFormat("%.2f\t");
    ASSERT_EQ(sortCells(doc, range("A1", "C3"), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(column('A', 1, 3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column('B', 1, 3), (std::vector<std::string>{"", "b", "c"}));
    EXPECT_EQ(column('D', 1, 3), (std::vector<std::string>{"outside3", "outside1", "outside2"}));
    EXPECT_EQ(cell("B3")->backColor(), 0x112233);
    EXPECT_EQ(cell("B3")->lineBits(), 0x1101u);
    EXPECT_EQ(cell("A1")->format().str(), "%.2f\t");
    EXPECT_EQ(display("A1"), "1.00");
    // The look the row left behind went with it.
    const Cell* b1 = cell("B1");
    if (b1) {
        EXPECT_EQ(b1->backColor(), -1);
        EXPECT_EQ(b1->lineBits(), 0u);
    }
}

// The sorted book calculates what the unsorted did, row for row: a formula reads the cells of
// its own row, a running total reads the row above, a rate outside the range stays put.
TEST_F(Sorting, FormulasReadWhatTheyReadBeforeRowForRow) {
    put("F1", "10");
    const char* names[] = {"c", "a", "d", "b"};
    for (int row = 2; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        put("A" + r, names[row - 2]);
        put("B" + r, std::to_string(row * 3));
        put("C" + r, "=B" + r + "*$F$1+F1");
        put("D" + r, row == 2 ? "=B2" : "=D" + std::to_string(row - 1) + "+B" + r);
        put("E" + r, "=Sum(A" + r + ":B" + r + ")+Sum(B2:B5)");
    }
    put("H1", "=C2");  // outside the range: keeps its address
    std::map<std::string, std::vector<std::string>> before;
    for (int row = 2; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        before[input("A" + r)] = {display("B" + r), display("C" + r), display("D" + r), display("E" + r)};
    }
    ASSERT_EQ(sortCells(doc, range("A2", "E5"), by({{1, false}})), SortOutcome::kSorted);
    for (int row = 2; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        const std::string name = input("A" + r);
        EXPECT_EQ((std::vector<std::string>{display("B" + r), display("C" + r), display("D" + r), display("E" + r)}),
                  before[name])
            << "row of " << name;
    }
    // "a" came from row 3: its formulas follow their own row, the outside cells stay.
    EXPECT_EQ(input("A2"), "a");
    EXPECT_EQ(input("C2"), "=B2*$F$1+F1");
    // The running total of "a" read the row of "c", which went to row 4.
    EXPECT_EQ(input("D2"), "=D4+B2");
    EXPECT_EQ(input("E2"), "=Sum(A2:B2)+Sum(B2:B5)");
    EXPECT_EQ(input("H1"), "=C2");
}

TEST_F(Sorting, HeadingRowStays) {
    fillColumn('A', 1, {"name", "b", "a"});
    ASSERT_EQ(sortCells(doc, range("A1", "A3"), by({{1, false}}, true)), SortOutcome::kSorted);
    EXPECT_EQ(column('A', 1, 3), (std::vector<std::string>{"name", "a", "b"}));
}

TEST_F(Sorting, EachPageSortsItsOwnPartAndReferencesAcrossPagesFollowThatPage) {
    fillColumn('A', 1, {"2", "1"}, 1);
    fillColumn('A', 1, {"5", "7", "6"}, 2);
    put("B1", "=2!A3", 1);  // reads page 2's 6, which goes to row 2 there
    put("B1", "=A1*10", 2);
    ASSERT_EQ(sortCells(doc, CellRange(at("A1", 1), at("B3", 2)), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(column('A', 1, 3, 1), (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(column('A', 1, 3, 2), (std::vector<std::string>{"5", "6", "7"}));
    EXPECT_EQ(input("B2", 1), "=2!A2");
    EXPECT_EQ(display("B2", 1), "6");
    EXPECT_EQ(input("B1", 2), "=A1*10");
    EXPECT_EQ(display("B1", 2), "50");
}

TEST_F(Sorting, ColumnsSortLeftToRightByARow) {
    put("A1", "3");
    put("B1", "1");
    put("C1", "2");
    put("A2", "=A1*2");
    put("B2", "x");
    ASSERT_EQ(sortCells(doc, range("A1", "C2"), by({{1, false}}, false, true)), SortOutcome::kSorted);
    EXPECT_EQ(input("A1"), "1");
    EXPECT_EQ(input("B1"), "2");
    EXPECT_EQ(input("C1"), "3");
    EXPECT_EQ(input("A2"), "x");
    EXPECT_EQ(input("B2"), "");
    EXPECT_EQ(input("C2"), "=C1*2");
    EXPECT_EQ(display("C2"), "6");
}

TEST_F(Sorting, RefusesKeysOutsideTheRangeAndLeavesSortedRangesAlone) {
    fillColumn('A', 1, {"1", "2"});
    const size_t steps = undoHistory(doc).size();
    EXPECT_EQ(sortCells(doc, range("A1", "A2"), by({{2, false}})), SortOutcome::kBadKeys);
    EXPECT_EQ(sortCells(doc, range("A1", "A2"), by({})), SortOutcome::kBadKeys);
    EXPECT_EQ(sortCells(doc, range("A1", "A2"), by({{1, false}, {1, true}, {1, false}, {1, true}})),
              SortOutcome::kBadKeys);
    EXPECT_EQ(sortCells(doc, range("A1", "A2"), by({{1, false}})), SortOutcome::kInOrder);
    EXPECT_EQ(undoHistory(doc).size(), steps);
}

TEST_F(Sorting, OneStepUndoesAndRedoesTheSort) {
    fillColumn('A', 1, {"3", "1", "2"});
    put("B1", "=A1+C$9");
    const std::string written = input("B1");
    edit("A1").setBackColor(0x445566);
    put("C9", "100");
    const size_t steps = undoHistory(doc).size();
    ASSERT_EQ(sortCells(doc, range("A1", "B3"), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(undoHistory(doc).size(), steps + 1);
    EXPECT_EQ(input("B3"), "=A3+C$9");
    ASSERT_TRUE(undoChange(doc));
    EXPECT_EQ(column('A', 1, 3), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(input("B1"), written);
    EXPECT_EQ(display("B1"), "103");
    EXPECT_EQ(cell("A1")->backColor(), 0x445566);
    ASSERT_TRUE(redoChange(doc));
    EXPECT_EQ(column('A', 1, 3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(input("B3"), "=A3+C$9");
    EXPECT_EQ(display("B3"), "103");
    EXPECT_EQ(cell("A3")->backColor(), 0x445566);
}

TEST_F(Sorting, CellsLeftEmptyGoUnlessAFormulaReadsThem) {
    fillColumn('A', 1, {"2", "1"});
    fillColumn('B', 1, {"x", ""});
    fillColumn('C', 1, {"y", ""});
    put("E1", "=C2");
    put("F1", "=Sum(B1:B2)");
    ASSERT_EQ(sortCells(doc, range("A1", "C2"), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(cell("B1"), nullptr);
    // C1 went to C2, which E1 reads.
    EXPECT_EQ(input("C2"), "y");
    EXPECT_EQ(display("E1"), "y");
    EXPECT_EQ(cell("C1"), nullptr);
    EXPECT_EQ(display("F1"), "0");
    ASSERT_TRUE(undoChange(doc));
    EXPECT_EQ(input("B1"), "x");
    EXPECT_EQ(display("E1"), "");
}

// Lines that keep their place still read the lines that moved: the heading's formula and the
// formula of a row the sort leaves where it was follow the cells they read.
TEST_F(Sorting, FormulasOfLinesThatStayFollowTheLinesThatMove) {
    put("A1", "top");
    put("B1", "=A4");  // the heading reads the last row
    fillColumn('A', 2, {"3", "2", "1"});
    put("B3", "=A2*10+A4");  // 2 stays in the middle, reading 3 and 1
    ASSERT_EQ(sortCells(doc, range("A1", "B4"), by({{1, false}}, true)), SortOutcome::kSorted);
    EXPECT_EQ(column('A', 1, 4), (std::vector<std::string>{"top", "1", "2", "3"}));
    EXPECT_EQ(input("B1"), "=A2");
    EXPECT_EQ(display("B1"), "1");
    EXPECT_EQ(input("B3"), "=A4*10+A2");
    EXPECT_EQ(display("B3"), "31");
    ASSERT_TRUE(undoChange(doc));
    EXPECT_EQ(input("B1"), "=A4");
    EXPECT_EQ(input("B3"), "=A2*10+A4");
    EXPECT_EQ(display("B3"), "31");
    ASSERT_TRUE(redoChange(doc));
    EXPECT_EQ(input("B1"), "=A2");
    EXPECT_EQ(input("B3"), "=A4*10+A2");
}

// A book that cannot take another cell refuses the sort before a line has moved: nothing is lost.
TEST_F(Sorting, ABookThatCannotGrowKeepsItsLines) {
    fillColumn('A', 1, {"2", "1"});
    fillColumn('B', 1, {"x", ""});
    fillColumn('C', 1, {"y", ""});
    waitUntilIdle(doc.book);
    doc.book.cells.setLimit(doc.book.cellCount());
    EXPECT_THROW(sortCells(doc, range("A1", "C2"), by({{1, false}})), CellStoreFull);
    doc.book.cells.setLimit(INT32_MAX);
    EXPECT_EQ(column('A', 1, 2), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(column('B', 1, 2), (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(column('C', 1, 2), (std::vector<std::string>{"y", ""}));
    EXPECT_EQ(sortCells(doc, range("A1", "C2"), by({{1, false}})), SortOutcome::kSorted);
    EXPECT_EQ(column('B', 1, 2), (std::vector<std::string>{"", "x"}));
}

// Room for the lines' own cells, none for a cell a moved formula comes to read: the sort fails in
// the middle, and the line it held aside is still in the book.
TEST_F(Sorting, ABookThatFillsUpInTheMiddleLosesNoLine) {
    put("A1", "2");
    put("B1", "=C2");  // makes C2, empty, for the formula to read
    put("A2", "1");
    waitUntilIdle(doc.book);
    doc.book.cells.setLimit(doc.book.cellCount() + 1);  // B2, which the first row moves into
    EXPECT_THROW(sortCells(doc, range("A1", "C2"), by({{1, false}})), CellStoreFull);
    doc.book.cells.setLimit(INT32_MAX);
    EXPECT_EQ(column('A', 1, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(input("B2"), "=C2");
    EXPECT_FALSE(undoHistory(doc).canUndo());
}
