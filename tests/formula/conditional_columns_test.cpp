// Conditional range functions whose condition compares one moving cell with a number are read a
// column at a time; those must give, bit for bit, what testing each cell in turn gives (the same
// condition written so that it is tested cell by cell), through random edits of the cells they
// read, and what a book built afresh from the same inputs gives.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "book/cell_input.h"
#include "formula/recalc.h"
#include "model/cell_book.h"
#include "model/settings.h"

namespace {

constexpr int kRows = 300;

// Each condition twice: as written, and multiplied by one, which no walk by columns takes.
struct Pair {
    const char* name;
    std::string walked, tested;
};

std::vector<Pair> pairs() {
    const std::string rows = std::to_string(kRows);
    auto both = [](const char* name, const std::string& function, const std::string& box,
                   const std::string& condition) {
        return Pair{name, "=" + function + "(" + box + "," + condition + ")",
                    "=" + function + "(" + box + ",(" + condition + ")*1)"};
    };
    const std::string column = "$A$1:$A$" + rows;
    return {
        both("equal", "SumIf", column, "$B1=3"),
        both("count greater", "CountIf", column, "$B1>2"),
        both("number first", "AvgIf", column, "2<=$B1"),
        both("not equal, two columns", "SumIf", "$A$1:$B$" + rows, "C1<>1"),
        both("less, fraction", "SumIf", column, "$B1<2.5"),
        both("rows shifted past the end", "SumIf", column, "$B3=0"),
        both("above the table", "CountIf", "$A$2:$A$" + rows, "$B1>=0"),
        both("two pages", "SumIf", "1!$A$1:2!$A$" + rows, "1!$B1>1"),
        both("a column of its own", "CountIf", "$D$1:$D$" + rows, "$D1=0"),
    };
}

struct Book {
    CellBook book;
    int put(int column, int row, int page, const std::string& text) {
        int position = 0;
        return setCellText(book, *book.getCell(CellAddress{column, row, page}, true), text, position, kInputReplace, 1);
    }
    std::tuple<int32_t, uint64_t> result(int column, int row) {
        const Cell* c = book.findCell(CellAddress{column, row, 1});
        if (!c) return {-1000, 0};
        // A failed formula's number is what it held before, which a fresh book never had.
        uint64_t bits = 0;
        if (c->kind >= 0) std::memcpy(&bits, &c->value, sizeof bits);
        return {c->kind, bits};
    }
};

TEST(ConditionalColumns, WalkedConditionsAgreeWithEachCellTestedThroughRandomEdits) {
    setTableSize(TableSize{26, kRows + 10, 3});
    const std::vector<Pair> formulas = pairs();
    std::mt19937 random(31);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Numbers first (the fill takes only those), then texts, an emptied cell, and formulas of
    // which the last two may fail (a division by zero, a cycle where typed into A1 or B2).
    const std::vector<std::string> inputs = {"0",  "1",    "2", "3",     "4",    "2.5",  "-1",
                                             "'3", "text", "",  "=A1+1", "=1/0", "=B2*2"};
    constexpr int kMayFail = 2;
    std::map<std::tuple<int, int, int>, std::string> typed;  // what the cells read hold now
    Book edited;
    auto type = [&](Book& b, int column, int row, int page, const std::string& text) {
        b.put(column, row, page, text);
    };
    for (int page = 1; page <= 2; ++page)
        for (int row = 1; row <= kRows; ++row)
            for (int column = 1; column <= 4; ++column) {
                const std::string& text = inputs[static_cast<size_t>(pick(7))];
                typed[{column, row, page}] = text;
                type(edited, column, row, page, text);
            }
    for (size_t i = 0; i < formulas.size(); ++i) {
        edited.put(6, static_cast<int>(i) + 1, 1, formulas[i].walked);
        edited.put(7, static_cast<int>(i) + 1, 1, formulas[i].tested);
    }
    waitUntilIdle(edited.book);

    auto agree = [&](Book& b, const char* when) {
        for (size_t i = 0; i < formulas.size(); ++i) {
            SCOPED_TRACE(formulas[i].name);
            const int row = static_cast<int>(i) + 1;
            ASSERT_EQ(b.result(6, row), b.result(7, row)) << when;
        }
    };
    agree(edited, "entered");
    // A failing cell fails every function reading it: such inputs are rare and soon typed over,
    // so that most steps compare numbers.
    std::vector<std::tuple<int, int, int>> failing;
    for (int step = 1; step <= 600; ++step) {
        int column = 1 + pick(4), row = 1 + pick(kRows + 5), page = 1 + pick(2);
        const int n = static_cast<int>(inputs.size());
        std::string text = inputs[static_cast<size_t>(pick(n - kMayFail))];
        if (pick(25) == 0) {
            text = inputs[static_cast<size_t>(n - kMayFail + pick(kMayFail))];
            failing.emplace_back(column, row, page);
        } else if (!failing.empty() && pick(2) == 0) {
            std::tie(column, row, page) = failing.back();
            failing.pop_back();
        }
        typed[{column, row, page}] = text;
        type(edited, column, row, page, text);
        waitUntilIdle(edited.book);
        agree(edited, ("step " + std::to_string(step)).c_str());
        if (step % 100) continue;
        // A book built afresh from what the cells hold now.
        Book fresh;
        for (const auto& [at, text] : typed) type(fresh, std::get<0>(at), std::get<1>(at), std::get<2>(at), text);
        for (size_t i = 0; i < formulas.size(); ++i) fresh.put(6, static_cast<int>(i) + 1, 1, formulas[i].walked);
        waitUntilIdle(fresh.book);
        for (size_t i = 0; i < formulas.size(); ++i) {
            SCOPED_TRACE(formulas[i].name);
            const int r = static_cast<int>(i) + 1;
            ASSERT_EQ(edited.result(6, r), fresh.result(6, r)) << "step " << step;
        }
    }
    setTableSize(TableSize{});
}

// Which failure ends the function: the first in the walking order, a condition's before the
// value of its own row, a value only where its condition holds.
TEST(ConditionalColumns, TheFirstFailureInTheWalkingOrderEndsTheFunction) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, std::string>> cells;  // column, row, input
    };
    // "=1/0" fails with a division by zero, "=Foo(1)" with an unknown function: two errors.
    const std::vector<Case> cases = {
        {"a value before a condition", {{1, 1, "=1/0"}, {2, 2, "=Foo(1)"}}},
        {"a condition and the value of its row", {{1, 2, "=1/0"}, {2, 2, "=Foo(1)"}}},
        {"a condition before a value", {{2, 2, "=Foo(1)"}, {1, 3, "=1/0"}}},
        {"a value whose condition does not hold", {{1, 2, "=1/0"}, {2, 2, "7"}}},
        {"a value whose condition holds", {{1, 2, "=1/0"}, {2, 2, "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        for (int row = 1; row <= 4; ++row) b.put(1, row, 1, std::to_string(row));
        for (const auto& [column, row, text] : c.cells) b.put(column, row, 1, text);
        b.put(6, 1, 1, "=SumIf($A$1:$A$4,$B1=0)");
        b.put(7, 1, 1, "=SumIf($A$1:$A$4,($B1=0)*1)");
        waitUntilIdle(b.book);
        EXPECT_EQ(b.result(6, 1), b.result(7, 1));
    }
}

}  // namespace
