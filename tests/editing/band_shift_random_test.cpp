// Random changes of rows, columns and pages, undone and redone, on small books whose formulas
// read relative, fixed and other pages' cells, ranges and conditions, copied down so that their
// code is shared, and cut by deletions. A change of rows or columns moves the formulas' code and
// links with their cells; each step must give the book that entering every cell again from its
// shifted text gives: every cell's input, kind, value and shown text, the saved file, and the
// links and range records in their order. A probe then edits a number and puts it back in both
// books, so that a link or range record left wrong shows as a value not brought up to date.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include "editing/bands.h"
#include "editing/undo_history.h"
#include "editing_fixture.h"

namespace {

// One evaluation in address order, then every formula again in the order of its readers, for
// those that read later cells.
void evaluateFully(CellBook& book) {
    reevaluateAll(book);
    std::vector<Cell*> formulas;
    for (Cell* c : book.cells)
        if (!c->code().empty()) formulas.push_back(c);
    requestRecalc(book, formulas);
    waitUntilIdle(book);
}

constexpr int kColumns = 7, kRows = 12, kPages = 3;

class BookMaker {
public:
    // A book whose formulas read only cells before their own (as most books are written) takes
    // the recalculation of what changed only; any other is evaluated whole.
    explicit BookMaker(unsigned seed) : backwards_(seed % 2 == 0), random_(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    std::string address(int page) {
        std::string a;
        if (backwards_) {
            if (page > 1 && chance(20)) {
                if (chance(40)) a += '$';
                a += std::to_string(pick(1, page - 1)) + "!";
                if (chance(30)) a += '$';
                a += columnLetters(pick(1, kColumns));
                if (chance(30)) a += '$';
                return a + std::to_string(pick(1, kRows));
            }
            if (chance(30)) a += '$';
            a += columnLetters(pick(1, kColumns));
            if (chance(30)) a += '$';
            return a + std::to_string(pick(1, row_ - 1));
        }
        if (chance(20)) {
            if (chance(40)) a += '$';
            const int p = pick(1, kPages);
            if (p != page || chance(50)) a += std::to_string(p) + "!";
        }
        if (chance(30)) a += '$';
        a += columnLetters(pick(1, kColumns));
        if (chance(30)) a += '$';
        a += std::to_string(pick(1, kRows));
        return a;
    }
    std::string range(int page) { return address(page) + ":" + address(page); }

    std::string term(int page, int depth) {
        switch (pick(0, depth > 1 ? 3 : 11)) {
        case 0: return std::to_string(pick(0, 9));
        case 1:
        case 2:
        case 3: return address(page);
        case 4: return "Sum(" + range(page) + ")";
        case 5: return "Count(" + range(page) + ")";
        case 6: return "Avg(" + range(page) + ")";
        case 7: return "SumIf(" + range(page) + "," + address(page) + ">2)";
        case 8: return "SumIfCal(" + range(page) + "," + address(page) + ">1," + address(page) + "*2)";
        case 9: return "If(" + address(page) + ">3,\"big\",\"small\")";
        case 10: return "Abs(" + term(page, depth + 1) + "-" + term(page, depth + 1) + ")";
        default: return "(" + term(page, depth + 1) + "+" + term(page, depth + 1) + ")";
        }
    }
    std::string formula(int page, int row) {
        static const char* ops[] = {"+", "-", "*"};
        row_ = row;
        std::string f = "=" + term(page, 0);
        for (int n = pick(0, 2); n > 0; --n) f += ops[pick(0, 2)] + term(page, 0);
        return f;
    }

    // Numbers, a few texts, single formulas and formulas copied down a column, on every page.
    void fill(BookDocument& d) {
        auto enter = [&d](int column, int row, int page, const std::string& text) {
            int errorPosition = 0;
            setCellText(d.book, *d.book.getCell(CellAddress{column, row, page}, true), text, errorPosition,
                        kInputReplace, 0);
        };
        for (int page = 1; page <= kPages; ++page) {
            for (int n = pick(15, 40); n > 0; --n)
                enter(pick(1, kColumns), pick(1, kRows), page, chance(85) ? std::to_string(pick(-3, 9)) : "text");
            const int firstRow = backwards_ ? 2 : 1;
            for (int n = pick(3, 8); n > 0; --n) {
                const int row = pick(firstRow, kRows);
                enter(pick(1, kColumns), row, page, formula(page, row));
            }
            for (int n = pick(1, 3); n > 0; --n) {
                const int column = pick(1, kColumns), top = pick(firstRow, kRows - 2),
                          length = pick(2, kRows - top + 1);
                const std::string first = formula(page, top);
                for (int row = top; row < top + length; ++row) {
                    const std::string text = shiftFormulaText(first, 0, row - top, 0, page, page);
                    if (text.find("#REF!") == std::string::npos) enter(column, row, page, text);
                }
            }
        }
        d.sizes.setRowHeight(pick(1, kRows), pick(1, kPages), 30);
        d.sizes.setColumnWidth(pick(1, kColumns), pick(1, kPages), 90);
        evaluateFully(d.book);
    }

    bool backwards_;
    int row_ = 1;  // of the formula being made
    std::mt19937 random_;
};

std::string saved(BookDocument& d) {
    waitUntilIdle(d.book);
    std::ostringstream out;
    d.write(out, "x.vlb");
    return out.str();
}

// What each cell reads and what reads it, and the range records, in their order: the order the
// recalculation walks them in, which decides the values of a cycle.
std::string linksOf(BookDocument& d) {
    waitUntilIdle(d.book);
    auto name = [](const Cell* c) { return formatCellAddress(c->address, kRefPageFixed, 0); };
    std::string out;
    for (Cell* c : d.book.cells) {
        out += name(c) + ":";
        for (Cell* p : c->precedents()) out += " " + name(p);
        out += " |";
        for (Cell* p : c->dependents()) out += " " + name(p);
        out += "\n";
    }
    for (int32_t i = 0; i < d.book.rangeRefs.size(); ++i) {
        const RangeReference& r = d.book.rangeRefs[i];
        out += name(r.owner) + " reads " +
               formatCellAddress({r.firstColumn, r.firstRow, r.firstPage}, kRefPageFixed, 0) + ":" +
               formatCellAddress({r.lastColumn, r.lastRow, r.lastPage}, kRefPageFixed, 0) + "\n";
    }
    return out;
}

bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Every cell with an input or a value in either book, the same in the other.
void expectSameCells(BookDocument& d, BookDocument& f) {
    waitUntilIdle(d.book);
    waitUntilIdle(f.book);
    auto check = [](BookDocument& a, BookDocument& b) {
        for (Cell* c : a.book.cells) {
            const Cell* o = b.book.findCell(c->address);
            const std::string where = formatCellAddress(c->address, kRefPageFixed, 0) + " " + c->input.str();
            if (c->input.empty() && c->kind == kKindEmpty) continue;
            ASSERT_NE(o, nullptr) << where;
            EXPECT_EQ(c->input.str(), o->input.str()) << where;
            EXPECT_EQ(c->kind, o->kind) << where;
            if (c->kind == kKindNumber) EXPECT_TRUE(sameValue(c->value, o->value)) << where << " " << o->value;
            EXPECT_EQ(shownText(a.book, *c), shownText(b.book, *o)) << where;
        }
    };
    check(d, f);
    check(f, d);
}

class BandShiftRandom : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        setTableSize(TableSize{kColumns, kRows, kPages});
    }
};

TEST_F(BandShiftRandom, EachStepGivesTheBookThatEnteringEveryCellGives) {
    using Change = bool (*)(const Selection&, UserInterface*);
    const Change changes[] = {insertRows, deleteRows, insertColumns, deleteColumns, insertPages, deletePages};
    const int limits[] = {kRows, kRows, kColumns, kColumns, kPages, kPages};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        BookDocument moved, entered;  // the change made by moving, and by entering every cell
        BookMaker(seed).fill(moved);
        BookMaker(seed).fill(entered);
        BookMaker maker(seed + 1000);
        // Runs a step on both books, each its own way.
        auto both = [&](const std::function<bool(BookDocument&)>& step) {
            const bool done = step(moved);
            setBandChangesReenterEveryCell(true);
            const bool alike = step(entered) == done;
            setBandChangesReenterEveryCell(false);
            return done && alike;
        };
        auto expectAlike = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(linksOf(moved), linksOf(entered));
            EXPECT_EQ(saved(moved), saved(entered));
            expectSameCells(moved, entered);
            std::vector<Cell*> numbers;
            for (Cell* c : moved.book.cells)
                if (c->code().empty() && c->kind == kKindNumber) numbers.push_back(c);
            if (numbers.empty()) return;
            const CellAddress probe = numbers[maker.pick(0, static_cast<int>(numbers.size()) - 1)]->address;
            const std::string old = moved.book.findCell(probe)->input.str();
            for (const std::string& text : {std::string("17"), old}) {
                SCOPED_TRACE("probe " + formatCellAddress(probe, kRefPageFixed, 0) + " " + text);
                for (BookDocument* x : {&moved, &entered}) {
                    int errorPosition = 0;
                    setCellText(x->book, *x->book.getCell(probe, true), text, errorPosition, kInputReplace, 1);
                }
                expectSameCells(moved, entered);
            }
        };
        for (int step = 0; step < 10; ++step) {
            const int which = maker.pick(0, 5);
            const int limit = limits[which];
            // At the first or last row (column, page), or inside, one or a few of them.
            const int where = maker.pick(0, 2);
            const int first = where == 0 ? 1 : where == 1 ? limit : maker.pick(2, limit - 1);
            const int last = std::min(limit, first + (maker.chance(70) ? 0 : maker.pick(1, 2)));
            CellAddress a{maker.pick(1, kColumns), maker.pick(1, kRows), maker.pick(1, kPages)};
            CellAddress b = a;
            (which < 2 ? a.row : which < 4 ? a.column : a.page) = first;
            (which < 2 ? b.row : which < 4 ? b.column : b.page) = last;
            SCOPED_TRACE("step " + std::to_string(step) + ": change " + std::to_string(which) + " of " +
                         std::to_string(first) + ".." + std::to_string(last));
            const std::string before = saved(moved);
            ASSERT_TRUE(both([&](BookDocument& d) { return changes[which](Selection(d, a, b), &questions); }));
            expectAlike("changed");
            if (HasFailure()) return;
            if (!maker.chance(40)) continue;
            ASSERT_TRUE(both([](BookDocument& d) { return undoChange(d).has_value(); }));
            EXPECT_EQ(saved(moved), before);
            expectAlike("undone");
            if (HasFailure()) return;
            if (!maker.chance(50)) continue;
            ASSERT_TRUE(both([](BookDocument& d) { return redoChange(d).has_value(); }));
            expectAlike("redone");
            if (HasFailure()) return;
        }
    }
}

// A move keeps every value but those of the formulas whose ranges gain or lose cells (and their
// readers): those are evaluated again, with nothing else in the book to bring them up to date.
TEST_F(BandShiftRandom, RangesThatGainOrLoseCellsAreEvaluatedAgain) {
    struct Case {
        const char* what;
        bool (*change)(const Selection&, UserInterface*);
        const char* at;
        const char* formulas[3];  // where the Sum, Count and Avg of the column (row) stand after it
        const char* values;       // their values, shown
    } cases[] = {
        {"row 3 deleted", deleteRows, "A3", {"A10", "B10", "C10"}, "27 4 6.75"},
        {"row 3 inserted", insertRows, "A3", {"A12", "B12", "C12"}, "31 5 6.2"},
        {"column B deleted", deleteColumns, "B1", {"E7", "E8", "E9"}, "29 4 7.25"},
        {"column B inserted", insertColumns, "B1", {"G7", "G8", "G9"}, "31 5 6.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookDocument d;
        // 1, 2, 4, 8, 16 down column A and along row 6, read by formulas below and beside them.
        for (int i = 0; i < 5; ++i) {
            const std::string number = std::to_string(1 << i);
            put(d, "A" + std::to_string(i + 1), number);
            put(d, std::string(1, char('A' + i)) + "6", number);
        }
        put(d, "A11", "=Sum(A1:A5)");
        put(d, "B11", "=Count(A1:A5)");
        put(d, "C11", "=Avg(A1:A5)");
        put(d, "F7", "=Sum(A6:E6)");
        put(d, "F8", "=Count(A6:E6)");
        put(d, "F9", "=Avg(A6:E6)");
        waitUntilIdle(d.book);
        ASSERT_TRUE(c.change(Selection(d, at(c.at), at(c.at)), &questions));
        std::string shown;
        for (const char* a : c.formulas) {
            const Cell* formula = cell(d, a);
            ASSERT_NE(formula, nullptr) << a;
            shown += (shown.empty() ? "" : " ") + shownText(d.book, *formula);
        }
        EXPECT_EQ(shown, c.values);
    }
}

// A book large enough that its texts are rewritten in stretches side by side, with shared code
// down its columns, windows of Sums, fixed and other pages' references: each change, its undo and
// its redo give the book that entering every cell again gives.
TEST_F(BandShiftRandom, ALargeBookRewrittenInStretchesGivesTheSameBook) {
    setTableSize(TableSize{26, 6000, 3});
    BookDocument moved, entered;
    for (BookDocument* d : {&moved, &entered}) {
        auto enter = [d](int column, int row, int page, const std::string& text) {
            int errorPosition = 0;
            setCellText(d->book, *d->book.getCell(CellAddress{column, row, page}, true), text, errorPosition,
                        kInputReplace, 0);
        };
        for (int row = 1; row <= 5000; ++row) {
            const std::string r = std::to_string(row), above = std::to_string(std::max(1, row - 1));
            for (int column = 1; column <= 10; ++column) enter(column, row, 1, std::to_string((row * 7 + column) % 13));
            enter(1, row, 2, std::to_string(row % 5));
            for (int column = 11; column <= 20; ++column)
                enter(column, row, 1,
                      "=" + columnLetters(column - 10) + r + "+" + columnLetters(column) + above + "*0.5");
            enter(21, row, 1, "=Sum(A" + std::to_string(std::max(1, row - 9)) + ":T" + r + ")");
            enter(22, row, 1, "=$A$1+A$3+2!A" + r + "-$B" + r);
        }
        evaluateFully(d->book);
    }
    struct Step {
        const char* what;
        bool (*change)(const Selection&, UserInterface*);
        CellAddress first, last;
    } steps[] = {
        {"rows inserted at the top", insertRows, {1, 1, 1}, {1, 2, 1}},
        {"a row deleted in the middle", deleteRows, {1, 2500, 1}, {1, 2500, 1}},
        {"a column inserted", insertColumns, {3, 1, 1}, {3, 1, 1}},
        {"columns deleted", deleteColumns, {11, 1, 1}, {12, 1, 1}},
    };
    auto expectAlike = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(saved(moved), saved(entered));
        EXPECT_EQ(linksOf(moved), linksOf(entered));
        expectSameCells(moved, entered);
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        auto both = [&](const std::function<bool(BookDocument&)>& run) {
            ASSERT_TRUE(run(moved));
            setBandChangesReenterEveryCell(true);
            const bool done = run(entered);
            setBandChangesReenterEveryCell(false);
            ASSERT_TRUE(done);
        };
        both([&](BookDocument& d) { return step.change(Selection(d, step.first, step.last), &questions); });
        expectAlike("changed");
        both([](BookDocument& d) { return undoChange(d).has_value(); });
        expectAlike("undone");
        both([](BookDocument& d) { return redoChange(d).has_value(); });
        expectAlike("redone");
        if (HasFailure()) return;
    }
}

}  // namespace
