// Cell input of numbers and formulas, through the compiler, the evaluator and the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <random>
#include <tuple>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {

class CellInputFormula : public ::testing::Test {
protected:
    ~CellInputFormula() override { waitUntilIdle(book); }
    Cell& at(int column, int row, int page = 1) { return *book.getCell(column, row, page, true); }
    int put(int column, int row, std::string_view text, int* position = nullptr) {
        int p = -1;
        int r = setCellText(book, at(column, row), text, p, kInputReplace, 1);
        if (position) *position = p;
        return r;
    }
    // The display once the thread is done.
    std::string shown(int column, int row) {
        waitUntilIdle(book);
        return shownText(book, at(column, row));
    }
    CellBook book;
};

TEST_F(CellInputFormula, NumbersAndFormulasGoToTheCompiler) {
    struct Case {
        const char* text;
        const char* display;
    } cases[] = {{"123", "123"}, {"-5", "-5"}, {"=A1", "7"}, {"+A1", "7"}, {"=A1*2", "14"}};
    put(1, 1, "7");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(put(2, 2, k.text), 0);
        EXPECT_EQ(shown(2, 2), k.display);
        EXPECT_EQ(at(2, 2).kind & 3, 1);
    }
}

TEST_F(CellInputFormula, StoresTheNormalisedText) {
    put(2, 2, "= a1 + \"x y\" ~ \"x\"");
    EXPECT_EQ(at(2, 2).input, "=A1+\"x y\"~\"x\"");
}

// A formula long enough to be kept coded gives its text results from the book, as any other
// formula without a quoted text does; one with a quoted text reads it from its own input.
TEST_F(CellInputFormula, LongFormulasGiveTheirTexts) {
    put(25, 2999, "'abcdef");
    struct Case {
        const char* text;
        const char* display;
        bool coded;
    } cases[] = {{"=Left$(Y2999,3+0)", "abc", true},
                 {"=Left$(Y2999,0+0)", "", true},
                 {"=Right$(Y2999,1+1)", "ef", true},
                 {"=Left$(\"uvwxyz\",2+Y2998)", "uv", false},
                 {"=\"12345678901234\"", "12345678901234", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_GE(put(2, 3, k.text), 0);
        EXPECT_EQ(shown(2, 3), k.display);
        EXPECT_EQ(at(2, 3).input, k.text);
        EXPECT_EQ(at(2, 3).input.plainView().empty(), k.coded);
    }
}

TEST_F(CellInputFormula, FailedCompilationLeavesTheErrorState) {
    put(3, 3, "5");
    put(3, 4, "=C3");
    waitUntilIdle(book);
    int position = -1;
    int r = put(3, 3, "= 1 + C4 +", &position);
    ASSERT_LT(r, 0);
    Cell& c = at(3, 3);
    EXPECT_EQ(c.kind, r);
    EXPECT_EQ(shownText(book, c), errorText(r));
    EXPECT_EQ(c.input, "= 1 + C4 +") << "the text as typed, not normalised";
    EXPECT_GE(position, 0);
    EXPECT_EQ(c.code().size(), 0);
    EXPECT_EQ(c.precedentCount(), 0) << "a formula that did not compile reads nothing";
    EXPECT_FALSE(at(3, 4).dependents().contains(&c));
    EXPECT_EQ(shown(3, 4), errorText(r)) << "the reader fails with the cell's error";
    put(3, 3, "6");
    EXPECT_EQ(shown(3, 4), "6") << "and recovers with it";
}

TEST_F(CellInputFormula, SameFormulaTwiceLinksOnce) {
    put(2, 1, "=A1+A1");
    put(2, 1, "=A1+A1");
    EXPECT_EQ(at(1, 1).dependentCount(), 1);
    EXPECT_EQ(at(2, 1).precedentCount(), 1);
    put(2, 1, "abc");
    EXPECT_EQ(at(1, 1).dependentCount(), 0) << "new input drops the old links";
}

TEST_F(CellInputFormula, ConstantInsideAReadRangeIsEvaluatedAtOnce) {
    put(1, 5, "=Sum(A1:A3)");
    int r = put(1, 2, "=2*3");
    Cell& a2 = at(1, 2);
    EXPECT_EQ(r, a2.kind);
    EXPECT_EQ(a2.value, 6.0);
    EXPECT_EQ(a2.code().size(), 0) << "the cell keeps only its value";
    EXPECT_EQ(a2.input, "=2*3");
    EXPECT_EQ(shown(1, 5), "6");
    // A formula that reads cells keeps its code, and a cell outside the range is not touched.
    put(1, 3, "=B9+1");
    EXPECT_GT(at(1, 3).code().size(), 0);
    put(2, 7, "=2*3");
    EXPECT_GT(at(2, 7).code().size(), 0);
    EXPECT_EQ(shown(1, 5), "7");
}

TEST_F(CellInputFormula, PlainNumberKeepsOnlyItsValueAndShowsAsTheSameFormula) {
    // Each number typed plainly in column A and as a formula in column B: the same in every way
    // but the kept compiled form, also after a pass over every cell.
    const std::string numbers[] = {"12",
                                   "-3.5",
                                   "+7",
                                   "0",
                                   "-0",
                                   "007",
                                   "2.",
                                   "123456789012345678",
                                   "0.1",
                                   "0.30000000000000004",
                                   "-9007199254740993",
                                   "999999999999999.9",
                                   "1" + std::string(400, '0'),
                                   "-0." + std::string(400, '0') + "1"};
    // Rows 8 to 20 are read by a range: those cells are evaluated when they are entered.
    put(4, 1, "=Sum(A8:B20)");
    int row = 1;
    for (const std::string& n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(put(1, row, n), put(2, row, "=" + n));
        ++row;
    }
    waitUntilIdle(book);
    for (bool again : {false, true}) {
        if (again) reevaluateAll(book);
        for (int r = 1; r < row; ++r) {
            SCOPED_TRACE(numbers[r - 1]);
            EXPECT_TRUE(at(1, r).code().empty());
            EXPECT_EQ(at(1, r).kind, at(2, r).kind);
            EXPECT_EQ(shownText(book, at(1, r)), shownText(book, at(2, r)));
            EXPECT_EQ(std::memcmp(&at(1, r).value, &at(2, r).value, sizeof(double)), 0);
        }
    }
    // Not plain numbers: they keep what they compiled to.
    for (const char* t : {"1+2", "1e3", "-", "+.5", "1.2.3"}) {
        int position = 0;
        setCellText(book, at(3, 1), t, position, kInputReplace, 1);
        waitUntilIdle(book);
        EXPECT_EQ(!at(3, 1).code().empty(), at(3, 1).kind >= 0) << t;
    }
}

TEST_F(CellInputFormula, ConstantErrorInsideAReadRangeStays) {
    // Whatever the cell held before, the queued evaluation must not bring it back.
    for (const char* before : {"5", "", "abc", "=\"t\"", "=1/0"}) {
        SCOPED_TRACE(before);
        put(1, 5, "=Sum(A1:A3)");
        put(1, 2, before);
        waitUntilIdle(book);
        EXPECT_EQ(put(1, 2, "=1/0"), kErrorDivideByZero);
        EXPECT_EQ(shown(1, 2), errorText(kErrorDivideByZero));
        EXPECT_EQ(at(1, 2).kind, kErrorDivideByZero);
        EXPECT_EQ(shown(1, 5), errorText(kErrorDivideByZero)) << "the range reader fails with it";
        put(1, 2, "=2*3");
        EXPECT_EQ(shown(1, 5), "6");
    }
}

TEST_F(CellInputFormula, ErrorsAreTheSameWhateverTheOrderOfCompiling) {
    // A book read from a file compiles its cells one by one in reload mode; the range reader
    // may come before or after the constant that fails.
    const char* inputs[][2] = {{"A5", "=Sum(A1:A3)"}, {"A2", "=1/0"}, {"B1", "=A2+1"}, {"B2", "=Abs(A5)"}};
    for (bool readerFirst : {true, false}) {
        SCOPED_TRACE(readerFirst ? "reader first" : "constant first");
        CellBook b;
        std::vector<Cell*> cells;
        for (const auto& in : inputs) {
            Cell* c = b.getCell(CellAddress{in[0][0] - 'A' + 1, in[0][1] - '0', 1}, true);
            c->input = in[1];
            cells.push_back(c);
        }
        if (!readerFirst) std::reverse(cells.begin(), cells.end());
        for (Cell* c : cells) {
            int position = 0;
            std::string input = c->input.str();
            setCellText(b, *c, input, position, kInputReload, 1);
        }
        waitUntilIdle(b);
        for (Cell* c : cells) EXPECT_EQ(shownText(book, *c), errorText(kErrorDivideByZero)) << c->input;
    }
}

// What the first showing of a book leaves: the waiting cells in queue order, then, once the
// thread is done, every cell's display, value and cycle mark.
struct ShowingOutcome {
    std::vector<CellAddress> queue;
    std::vector<std::tuple<CellAddress, std::string, double, int>> cells;
};

ShowingOutcome firstShowing(const std::vector<std::pair<CellAddress, std::string>>& inputs, bool requestPerCell) {
    CellBook b;
    for (const auto& [address, input] : inputs) b.getCell(address, true)->input = input;
    ShowingOutcome out;
    {
        CellBook::EditLock lock(b);
        if (requestPerCell) {
            std::vector<Cell*> cells;
            for (Cell* c : b.cells) cells.push_back(c);
            for (Cell* c : cells) {
                int position = 0;
                std::string input = c->input.str();
                setCellText(b, *c, input, position, kInputReload, 1);
            }
        } else {
            reenterEveryCell(b);
        }
        for (Cell* c : b.pendingRecalc()) out.queue.push_back(c->address);
    }
    waitUntilIdle(b);
    for (Cell* c : b.cells) out.cells.emplace_back(c->address, shownText(b, *c), c->value, int{c->cycleMark});
    return out;
}

TEST_F(CellInputFormula, FirstShowingQueuesAndMarksAsARequestPerCellWould) {
    auto at = [](int column, int row) { return CellAddress{column, row, 1}; };
    std::vector<std::vector<std::pair<CellAddress, std::string>>> books = {
        {{at(1, 1), "=B1+1"}, {at(2, 1), "=A1+1"}},
        {{at(1, 1), "=A1+1"}, {at(1, 2), "=A1*2"}},
        {{at(1, 1), "=B1+C1"}, {at(2, 1), "=A1+1"}, {at(3, 1), "=2"}},
        {{at(1, 1), "=B1+1"}, {at(2, 1), "=A1+1"}, {at(3, 1), "=A1*2"}, {at(1, 2), "=C1+B1"}},
        {{at(1, 1), "=Sum(A2:A3)+1"}, {at(1, 2), "=A1+1"}, {at(1, 3), "5"}, {at(2, 1), "=A1"}},
        {{at(1, 1), "=B1+"}, {at(2, 1), "=A1+1"}, {at(3, 1), "=B1*3"}},
        {{at(2, 2), "=Sum(A1:C3)"}, {at(1, 1), "=B2/2"}, {at(3, 3), "=A1-1"}},
    };
    // Enough cells for the store to split its chunks while the entries make the cells they read,
    // before and after the cell entered, with a cycle at the end and a formula that fails.
    {
        std::vector<std::pair<CellAddress, std::string>> book;
        const int rows = 1500;
        for (int row = 1; row <= rows; ++row) {
            const std::string r = std::to_string(row);
            book.emplace_back(at(1, row), row % 3 == 0 ? "=B" + std::to_string(row + 1) + "+C" + std::to_string(row - 1)
                                                       : "=Sum(D" + r + ":D" + std::to_string(row + 2) + ")+A1");
        }
        book.emplace_back(at(1, rows + 1), "=A" + std::to_string(rows + 2) + "+1");
        book.emplace_back(at(1, rows + 2), "=A" + std::to_string(rows + 1) + "*2");
        book.emplace_back(at(5, 7), "=A1+");
        books.push_back(book);
    }
    // Books whose formulas read only cells before them (one without the thread's walk), and
    // books where one range reaches the formula's own row or the formula itself.
    books.push_back({{at(1, 1), "1"},
                     {at(2, 1), "=A1*2"},
                     {at(1, 2), "=Sum(A1:B1)"},
                     {at(2, 2), "=A2+B1"},
                     {at(3, 2), "=Sum(B1:C1)+A2"}});
    books.push_back({{at(1, 1), "1"}, {at(2, 1), "=A1*2"}, {at(1, 2), "=Sum(A1:C2)"}});
    books.push_back({{at(1, 1), "1"}, {at(1, 2), "=Sum(A1:A2)"}, {at(1, 3), "=A2+1"}});
    books.push_back({{at(1, 1), "=B1+1"}, {at(2, 1), "2"}, {at(1, 2), "=A1"}});
    {
        std::vector<std::pair<CellAddress, std::string>> book;
        for (int row = 1; row <= 1500; ++row) {
            const std::string r = std::to_string(row), above = std::to_string(row - 1);
            book.emplace_back(at(1, row), std::to_string(row % 7) + ".5");
            book.emplace_back(at(2, row), row == 1 ? "=A1*2" : "=A" + r + "+B" + above + "*0.5");
            book.emplace_back(at(3, row), "=Sum(A" + std::to_string(std::max(1, row - 9)) + ":B" + r + ")");
        }
        books.push_back(book);
    }
    // Small random books: references and ranges anywhere in a 4 by 4 corner, cycles included.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        auto cell = [&] {
            return std::string(1, static_cast<char>('A' + random() % 4)) + std::to_string(1 + random() % 4);
        };
        std::vector<std::pair<CellAddress, std::string>> book;
        for (int column = 1; column <= 4; ++column)
            for (int row = 1; row <= 4; ++row) {
                switch (random() % 4) {
                case 0: book.emplace_back(at(column, row), std::to_string(random() % 9)); break;
                case 1: book.emplace_back(at(column, row), "=" + cell() + "+" + cell() + "/2"); break;
                case 2: book.emplace_back(at(column, row), "=Sum(" + cell() + ":" + cell() + ")+1"); break;
                default: break;
                }
            }
        books.push_back(book);
    }
    for (size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE("book " + std::to_string(i));
        ShowingOutcome once = firstShowing(books[i], false);
        ShowingOutcome perCell = firstShowing(books[i], true);
        EXPECT_EQ(once.queue, perCell.queue);
        ASSERT_EQ(once.cells.size(), perCell.cells.size());
        for (size_t k = 0; k < once.cells.size(); ++k) {
            const auto& [address, display, value, mark] = once.cells[k];
            SCOPED_TRACE("cell " + std::to_string(address.column) + "," + std::to_string(address.row));
            EXPECT_EQ(address, std::get<0>(perCell.cells[k]));
            EXPECT_EQ(display, std::get<1>(perCell.cells[k]));
            EXPECT_EQ(std::memcmp(&value, &std::get<2>(perCell.cells[k]), sizeof value), 0);
            EXPECT_EQ(mark, std::get<3>(perCell.cells[k]));
        }
    }
}

// A read book's numbers, texts and failed formulas keep what they hold: only the formulas wait
// for the thread, readers after what they read.
TEST_F(CellInputFormula, AReadBookQueuesOnlyItsFormulas) {
    CellBook b;
    const std::vector<std::pair<CellAddress, std::string>> inputs = {
        {{1, 1, 1}, "2"},           {{2, 1, 1}, "=A1*3"}, {{3, 1, 1}, "text"},
        {{1, 2, 1}, "=Sum(A1:B1)"}, {{2, 2, 1}, "=A1+"},  {{3, 2, 1}, "=B2+1"},
    };
    for (const auto& [address, input] : inputs) b.getCell(address, true)->input = input;
    std::vector<CellAddress> queued;
    {
        CellBook::EditLock lock(b);
        reenterEveryCell(b);
        for (Cell* c : b.pendingRecalc()) queued.push_back(c->address);
    }
    EXPECT_EQ(queued, (std::vector<CellAddress>{{2, 1, 1}, {1, 2, 1}, {3, 2, 1}}));
    waitUntilIdle(b);
    EXPECT_EQ(shownText(b, *b.getCell(CellAddress{1, 2, 1}, false)),
              b.formatNumber(*b.getCell(CellAddress{1, 2, 1}, false)));
    EXPECT_DOUBLE_EQ(b.getCell(CellAddress{1, 2, 1}, false)->value, 8.0);
    EXPECT_LT(b.getCell(CellAddress{3, 2, 1}, false)->kind, 0) << "the failed formula's reader fails";
}

// A book whose formulas all read cells before them waits for the thread as a sweep of its store,
// not as a list. Whatever the book goes through while part of it waits, its queue and then its
// values come out as those of the same book waiting as a list.
TEST(CellInputSweep, WhateverHappensMeanwhileEndsAsWithAList) {
    struct Case {
        const char* name;
        std::function<void(CellBook&)> act;
        bool stops = false;  // acts without the book's lock, and leaves the rest unevaluated
    };
    auto type = [](CellBook& b, CellAddress a, const char* text) {
        int position = 0;
        setCellText(b, *b.getCell(a, true), text, position, kInputReplace, true);
    };
    const std::vector<Case> cases = {
        {"nothing", [](CellBook&) {}},
        {"a cell made before the place",
         [](CellBook& b) {
             b.getCell(CellAddress{5, 1, 1}, true);
         }},
        {"a cell made after it",
         [](CellBook& b) {
             b.getCell(CellAddress{5, 30, 1}, true);
         }},
        {"a waiting formula typed over",
         [&](CellBook& b) {
             type(b, {2, 20, 1}, "=A20*5");
         }},
        {"a number the waiting formulas read",
         [&](CellBook& b) {
             type(b, {1, 25, 1}, "7");
         }},
        {"a waiting formula removed",
         [](CellBook& b) {
             b.removeCellAt(b.locateCell({2, 25, 1}).position);
         }},
        {"the thread stopped", [](CellBook& b) { b.stopRecalc(); }, true},
    };
    struct Outcome {
        std::vector<CellAddress> queued;
        std::vector<std::pair<CellAddress, double>> values, recalculated;
    };
    auto run = [](const Case& k, bool asList) {
        CellBook b;
        for (int r = 1; r <= 40; ++r) {
            const std::string row = std::to_string(r);
            b.getCell(1, r, 1, true)->input = row;
            b.getCell(2, r, 1, true)->input = r == 1 ? "=A1*2" : "=B" + std::to_string(r - 1) + "+A" + row;
            b.getCell(3, r, 1, true)->input = "=Sum(A1:B" + row + ")";
        }
        Outcome out;
        {
            CellBook::EditLock lock(b);
            reenterEveryCell(b);
            if (asList) b.writeDownSweep();
            for (int i = 0; i < 30 && b.recalcWaiting(); ++i)
                if (Cell* c = b.takeRecalc()) recalculateCell(b, *c);
            if (!k.stops) k.act(b);
            for (Cell* c : b.pendingRecalc()) out.queued.push_back(c->address);
        }
        if (k.stops)
            k.act(b);
        else
            waitUntilIdle(b);
        for (Cell* c : b.cells) out.values.emplace_back(c->address, c->value);
        if (!k.stops) {
            reevaluateAll(b);
            for (Cell* c : b.cells) out.recalculated.emplace_back(c->address, c->value);
        }
        return out;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome swept = run(k, false), listed = run(k, true);
        EXPECT_EQ(swept.queued, listed.queued);
        EXPECT_EQ(swept.values, listed.values);
        if (!k.stops) {
            EXPECT_EQ(swept.values, swept.recalculated);
        }
    }
    // What waits of a sweep is what a list holds: every formula not yet taken, in store order.
    const Outcome untouched = run(cases[0], false);
    ASSERT_EQ(untouched.queued.size(), size_t{80 - 30});
    EXPECT_TRUE(std::is_sorted(untouched.queued.begin(), untouched.queued.end()));
}

TEST_F(CellInputFormula, RangeReaderIsRecalculated) {
    put(1, 2, "=Sum(A1:A1)");
    put(1, 1, "4");
    EXPECT_EQ(shown(1, 2), "4");
}

TEST_F(CellInputFormula, DependentsAndTheirDependentsFollow) {
    // B1 =A1*2 and C1 =A1+B1: each is evaluated once, C1 after B1.
    put(2, 1, "=A1*2");
    put(3, 1, "=A1+B1");
    {
        CellBook::EditLock hold(book);
        put(1, 1, "5");
        EXPECT_EQ(book.pendingRecalc(), (std::vector<Cell*>{&at(1, 1), &at(2, 1), &at(3, 1)}));
    }
    EXPECT_EQ(shown(2, 1), "10");
    EXPECT_EQ(shown(3, 1), "15");
}

TEST_F(CellInputFormula, TwoCellCycleAdvancesOneStepPerInput) {
    // A1 =B1+1 and B1 =A1+1: each input evaluates the entered cell, then the other one.
    auto values = [&] {
        waitUntilIdle(book);
        return std::pair(at(1, 1).value, at(2, 1).value);
    };
    EXPECT_EQ(put(1, 1, "=B1+1"), 0);
    EXPECT_EQ(values(), std::pair(1.0, 0.0));
    EXPECT_EQ(put(2, 1, "=A1+1"), kErrorCycle);
    EXPECT_EQ(at(2, 1).cycleMark, kErrorCycle);
    EXPECT_EQ(values(), std::pair(3.0, 2.0));
    EXPECT_EQ(put(1, 1, "=B1+1"), kErrorCycle);
    EXPECT_EQ(values(), std::pair(3.0, 4.0));
    EXPECT_EQ(put(2, 1, "=A1+1"), kErrorCycle);
    EXPECT_EQ(values(), std::pair(5.0, 4.0));
    EXPECT_EQ(at(1, 1).cycleMark, kErrorCycle) << "the mark stays until the cell gets new input";
    EXPECT_EQ(put(2, 1, "1"), 0);
    EXPECT_EQ(put(1, 1, "=B1+1"), 0);
    EXPECT_EQ(at(1, 1).cycleMark, 0);
    EXPECT_EQ(values(), std::pair(2.0, 1.0));
}

TEST_F(CellInputFormula, RangeAroundItsOwnCellIsACycle) {
    EXPECT_EQ(put(1, 1, "=Sum(A1:A3)"), kErrorCycle);
    EXPECT_EQ(at(1, 1).cycleMark, kErrorCycle);
}

TEST_F(CellInputFormula, AFormulaReadingItsOwnCellIsACycle) {
    struct Case {
        const char* formula;
        double first, second;  // the value after the first and the second input
    } cases[] = {
        {"=B2+1", 1, 2},
        {"=B2", 0, 0},
        {"=$B$2*2+1", 1, 3},
        {"=If(B2<1,B2+1,B2)", 1, 1},
        {"=1!B2-1", -1, -2},
        {"=Sum(B1:B3)+1", 1, 2},
        {"=CountIf(A1:A3,B2>=0)", 3, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula);
        put(2, 2, "");
        EXPECT_EQ(put(2, 2, k.formula), kErrorCycle);
        EXPECT_EQ(at(2, 2).cycleMark, kErrorCycle);
        waitUntilIdle(book);
        EXPECT_EQ(at(2, 2).value, k.first);
        EXPECT_EQ(put(2, 2, k.formula), kErrorCycle) << "each input advances it by one step";
        waitUntilIdle(book);
        EXPECT_EQ(at(2, 2).value, k.second);
        EXPECT_EQ(at(2, 2).precedentCount(), 0) << "reading itself links to no cell";
    }
    // A reader of such a cell meets the cycle too.
    EXPECT_EQ(put(2, 2, "=B2+1"), kErrorCycle);
    EXPECT_EQ(put(3, 3, "=B2"), 0);
    EXPECT_EQ(put(2, 2, "=1"), 0) << "no longer reading itself";
    EXPECT_EQ(at(2, 2).cycleMark, 0);
}

TEST_F(CellInputFormula, LadderOfConvergingCellsFinishes) {
    // Each rung reads both cells of the rung above: 2^40 paths from the head.
    put(1, 1, "2");
    put(2, 1, "=A1");
    for (int r = 2; r <= 40; ++r) {
        std::string above = std::to_string(r - 1);
        std::string mean = "=(A" + above + "+B" + above + ")/2";
        put(1, r, mean);
        put(2, r, mean);
    }
    put(1, 1, "3");
    EXPECT_EQ(shown(1, 40), "3");
    EXPECT_EQ(shown(2, 40), "3");
}

TEST_F(CellInputFormula, ReevaluateAllIsASinglePassInCellOrder) {
    put(1, 1, "=B1");
    put(2, 1, "=C1");
    put(3, 1, "1");
    EXPECT_EQ(shown(1, 1), "1");
    int position = 0;
    setCellText(book, at(3, 1), "2", position, kInputReplace, 0);  // compiled, not evaluated
    // Each pass moves the new value one cell to the left: every cell reads the one after it.
    const char* expected[][3] = {{"1", "1", "2"}, {"1", "2", "2"}, {"2", "2", "2"}};
    for (const auto& row : expected) {
        reevaluateAll(book);
        EXPECT_EQ(shownText(book, at(1, 1)), row[0]);
        EXPECT_EQ(shownText(book, at(2, 1)), row[1]);
        EXPECT_EQ(shownText(book, at(3, 1)), row[2]);
    }
}

TEST_F(CellInputFormula, EmptyingAFormulaUnlinksIt) {
    put(2, 2, "=A1+Sum(C1:C9)");
    EXPECT_EQ(put(2, 2, ""), 2);
    EXPECT_EQ(at(1, 1).dependentCount(), 0);
    EXPECT_FALSE(book.rangeRefs.ownsAny(&at(2, 2)));
    EXPECT_EQ(at(2, 2).code().size(), 0);
}

TEST_F(CellInputFormula, RandomBytesAfterAFormulaStartAreHandled) {
    std::mt19937 random(11);
    const std::string alphabet = "=+-*/()<>!~&|^%:$\",.0123456789ABCZabcz @\x81\x9f\xe0\xfc\r\n";
    for (int i = 0; i < 400; ++i) {
        std::string text(1, "=+-1"[i % 4]);
        size_t length = std::uniform_int_distribution<size_t>(0, i % 50 == 0 ? 3000 : 40)(random);
        for (size_t k = 0; k < length; ++k) {
            int pick = std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()))(random);
            text += pick == static_cast<int>(alphabet.size()) ? static_cast<char>(random()) : alphabet[pick];
        }
        int position = -1;
        int r = put(1 + i % 5, 1 + i % 7, text, &position);
        if (r < 0 && r != kErrorCycle) { EXPECT_GE(position, 0) << text; }
        EXPECT_LE(at(1 + i % 5, 1 + i % 7).input.size(), kMaxInputLength);
    }
    waitUntilIdle(book);
}

TEST_F(CellInputFormula, ReloadKeepsExistingLinks) {
    put(2, 2, "=A1");
    int position = 0;
    setCellText(book, at(2, 2), "", position, kInputReload, 0);
    EXPECT_EQ(at(1, 1).dependentCount(), 1);
}

}  // namespace
