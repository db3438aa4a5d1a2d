// What a compilation records in the book: cell links and range readers.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/recalc.h"

namespace {

using Box =
    std::tuple<int, int, int, int, int, int>;  // first column, first row, last column, last row, first page, last page

// What the compiler alone lists for the link step: single cells in order of appearance (never
// the owner, which reads itself through a box of its address; repeats are kept for the linker to
// drop), ranges as written and normalised, no owner.
struct ReadsCase {
    const char* formula;
    std::vector<CellAddress> links;
    std::vector<Box> ranges;
};

TEST(CompilerReads, ListsWhatTheFormulaReadsWithoutABook) {
    const ReadsCase cases[] = {
        {"=B2+A1+B2", {{2, 2, 1}, {1, 1, 1}, {2, 2, 1}}, {}},
        {"=C3+1", {}, {Box{3, 3, 3, 3, 1, 1}}},  // the owner itself: no link, the box of its address
        {"=Sum(D4:B2)+2!A1", {{1, 1, 2}}, {Box{2, 2, 4, 4, 1, 1}}},
        {"=SumIf(A1:A3,B1>0)", {}, {Box{1, 1, 1, 3, 1, 1}, Box{2, 1, 2, 3, 1, 1}}},
    };
    for (const ReadsCase& c : cases) {
        std::string text = c.formula;
        CompiledFormula compiled;
        ASSERT_EQ(compileFormulaText(text, {3, 3, 1}, tableSize(), compiled), 0) << c.formula;
        EXPECT_EQ(compiled.links, c.links) << c.formula;
        std::vector<Box> ranges;
        for (const RangeReference& r : compiled.ranges) {
            EXPECT_EQ(r.owner, nullptr) << c.formula;
            ranges.emplace_back(r.firstColumn, r.firstRow, r.lastColumn, r.lastRow, r.firstPage, r.lastPage);
        }
        EXPECT_EQ(ranges, c.ranges) << c.formula;
    }
}

class CompilerLinks : public ::testing::Test {
protected:
    Cell* compile(const CellAddress& at, const std::string& formula, int expected = 0) {
        Cell* cell = book.getCell(at, true);
        std::string text = formula;
        int position = 0;
        EXPECT_EQ(compileFormula(book, *cell, text, position), expected) << formula;
        return cell;
    }
    std::vector<CellAddress> precedents(const Cell* c) const {
        std::vector<CellAddress> out;
        for (Cell* p : c->precedents()) out.push_back(p->address);
        return out;
    }
    std::vector<Box> ranges() const {
        std::vector<Box> out;
        for (int i = 0; i < book.rangeRefs.size(); ++i) {
            const RangeReference& r = book.rangeRefs[i];
            out.emplace_back(r.firstColumn, r.firstRow, r.lastColumn, r.lastRow, r.firstPage, r.lastPage);
        }
        return out;
    }
    CellBook book;
};

TEST_F(CompilerLinks, SingleReferencesLinkBothWaysOnceEach) {
    Cell* c3 = compile({3, 3, 1}, "=A1+B2*A1+2!A1");
    EXPECT_EQ(precedents(c3), (std::vector<CellAddress>{{1, 1, 1}, {2, 2, 1}, {1, 1, 2}}));
    for (const CellAddress& a : precedents(c3)) {
        const Cell* read = book.findCell(a);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->dependentCount(), 1);
        EXPECT_EQ(read->dependents()[0], c3);
    }
    EXPECT_EQ(book.rangeRefs.size(), 0);
}

TEST_F(CompilerLinks, CompilingTheSameFormulaAgainAddsNoSecondLink) {
    compile({3, 3, 1}, "=A1+1");
    Cell* c3 = compile({3, 3, 1}, "=A1+1");
    EXPECT_EQ(c3->precedentCount(), 1);
    EXPECT_EQ(book.findCell({1, 1, 1})->dependentCount(), 1);
}

TEST_F(CompilerLinks, AReferenceToTheOwnCellLinksNothing) {
    Cell* c3 = compile({3, 3, 1}, "=C3+$C$3+1!C3");
    EXPECT_EQ(c3->precedentCount(), 0);
    EXPECT_EQ(c3->dependentCount(), 0);
    EXPECT_EQ(book.cellCount(), 1);
}

TEST_F(CompilerLinks, RangesAreRegisteredNotLinked) {
    Cell* c = compile({5, 5, 1}, "=Sum(B3:A1)+A7");
    EXPECT_EQ(precedents(c), (std::vector<CellAddress>{{1, 7, 1}}));
    EXPECT_EQ(ranges(), (std::vector<Box>{{1, 1, 2, 3, 1, 1}}));
    EXPECT_EQ(book.rangeRefs[0].owner, c);
    EXPECT_EQ(book.findCell({1, 1, 1}), nullptr);  // cells of a range are not created
}

struct SweepCase {
    const char* formula;
    std::vector<Box> ranges;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.formula; }

class CompilerSweeps : public CompilerLinks, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(CompilerSweeps, ConditionReferencesRegisterWhatTheySweep) {
    Cell* c = compile({20, 20, 1}, GetParam().formula);
    EXPECT_EQ(ranges(), GetParam().ranges) << GetParam().formula;
    EXPECT_EQ(c->precedentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, CompilerSweeps,
    ::testing::Values(SweepCase{"=SumIf(A1:A10,B1>0)", {{1, 1, 1, 10, 1, 1}, {2, 1, 2, 10, 1, 1}}},
                      SweepCase{"=SumIf(A1:A10,$B$1>0)", {{1, 1, 1, 10, 1, 1}, {2, 1, 2, 1, 1, 1}}},
                      SweepCase{"=SumIf(A1:B30,$C1=1)", {{1, 1, 2, 30, 1, 1}, {3, 1, 3, 30, 1, 1}}},
                      SweepCase{"=SumIf(1!A1:2!B3,C1>0)", {{1, 1, 2, 3, 1, 2}, {3, 1, 4, 3, 1, 2}}},
                      SweepCase{"=SumIf(1!A1:2!B3,$3!C1>0)", {{1, 1, 2, 3, 1, 2}, {3, 1, 4, 3, 3, 3}}},
                      SweepCase{"=SumIfCal(A1:A5,(B1>0)&&Abs(C1),D2)",
                                {{1, 1, 1, 5, 1, 1}, {2, 1, 2, 5, 1, 1}, {3, 1, 3, 5, 1, 1}, {4, 2, 4, 6, 1, 1}}},
                      // The innermost range base supplies the sweep; the inner range itself stays as written.
                      SweepCase{"=SumIf(A1:A10,SumIf(B1:C2,D1>0)>E1)",
                                {{1, 1, 1, 10, 1, 1}, {2, 1, 3, 2, 1, 1}, {4, 1, 5, 2, 1, 1}, {5, 1, 5, 10, 1, 1}}},
                      SweepCase{"=CountIf(A1:A10,A2>0)", {{1, 1, 1, 10, 1, 1}, {1, 2, 1, 11, 1, 1}}},
                      // A sweep contained in an earlier record adds nothing.
                      SweepCase{"=CountIf(A1:A10,$A$2>0)", {{1, 1, 1, 10, 1, 1}}},
                      SweepCase{"=PickUp(A1:B2,A1>1,A1)", {{1, 1, 2, 2, 1, 1}}}));

TEST_F(CompilerLinks, ReferencesOutsideTheConditionStillLink) {
    Cell* c = compile({20, 20, 1}, "=SumIf(A1:A3,B1>0)+C1");
    EXPECT_EQ(precedents(c), (std::vector<CellAddress>{{3, 1, 1}}));
}

struct MergeCase {
    const char* formula;
    std::vector<Box> ranges;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.formula; }

class CompilerMerges : public CompilerLinks, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CompilerMerges, RangesOfOneFormulaMerge) {
    compile({20, 20, 1}, GetParam().formula);
    EXPECT_EQ(ranges(), GetParam().ranges) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(
    Merges, CompilerMerges,
    ::testing::Values(MergeCase{"=Sum(B2:C3)+Sum(A1:D4)", {{1, 1, 4, 4, 1, 1}}},
                      MergeCase{"=Sum(A1:D4)+Sum(B2:C3)", {{1, 1, 4, 4, 1, 1}}},
                      MergeCase{"=Sum(A1:D4)+Sum(A1:D4)", {{1, 1, 4, 4, 1, 1}}},
                      MergeCase{"=Sum(A1:B2)+Sum(A1:C3)", {{1, 1, 2, 2, 1, 1}, {1, 1, 3, 3, 1, 1}}},
                      MergeCase{"=Sum(B2:C3)+Sum(1!A1:2!D4)", {{1, 1, 4, 4, 1, 2}}},
                      MergeCase{"=Sum(2!B2:3!C3)+Sum(A1:D4)", {{2, 2, 3, 3, 2, 3}, {1, 1, 4, 4, 1, 1}}},
                      MergeCase{"=Sum(A1:A2)+Sum(C1:C2)+Sum(B1:B1)",
                                {{1, 1, 1, 2, 1, 1}, {3, 1, 3, 2, 1, 1}, {2, 1, 2, 1, 1, 1}}}));

TEST_F(CompilerLinks, RecordsTheCellStillOwnsMergeWithTheNewOnes) {
    Cell* c = book.getCell({20, 20, 1}, true);
    addRangeReference(book, *c, RangeReference{nullptr, 1, 1, 4, 4, 1, 1});
    compile({20, 20, 1}, "=Sum(B2:C3)+Sum(F1:F2)");
    EXPECT_EQ(ranges(), (std::vector<Box>{{1, 1, 4, 4, 1, 1}, {6, 1, 6, 2, 1, 1}}));
}

TEST_F(CompilerLinks, AFailedCompileCreatesLinksAndRegistersNothing) {
    Cell* c = compile({20, 20, 1}, "=A1+Sum(B1:B3)+SumIf(C1:C3,D1)+foo(1)", -6);
    EXPECT_EQ(c->precedentCount(), 0);
    EXPECT_TRUE(c->code().empty());
    EXPECT_EQ(book.rangeRefs.size(), 0);
    EXPECT_EQ(book.cellCount(), 1);
}

TEST_F(CompilerLinks, StringLiteralsCarryTheirOwnerAndPlace) {
    Cell* c = compile({2, 7, 3}, "=\"ab\"&\"cde\"");
    ASSERT_EQ(c->code().size(), 4);
    EXPECT_EQ(c->code()[1].kind, kEntryString);
    EXPECT_EQ(c->code()[1].text.start, 7);
    EXPECT_EQ(c->code()[1].text.length, 3);
    EXPECT_EQ(c->code()[1].text.owner, (CellAddress{2, 7, 3}));
}

TEST_F(CompilerLinks, AddRangeReferenceLooksOnlyAtTheOwnersRecords) {
    Cell* a = book.getCell({10, 10, 1}, true);
    Cell* b = book.getCell({11, 10, 1}, true);
    RangeReference big{nullptr, 1, 1, 4, 4, 1, 1};
    RangeReference small{nullptr, 3, 3, 2, 2, 1, 1};  // normalised to B2:C3
    addRangeReference(book, *b, big);
    addRangeReference(book, *a, small);
    EXPECT_EQ(book.rangeRefs.size(), 2);  // b's bigger record does not absorb a's
    addRangeReference(book, *a, big);
    ASSERT_EQ(book.rangeRefs.size(), 2);  // a's record widened in place
    EXPECT_EQ(book.rangeRefs[1].owner, a);
    EXPECT_EQ(ranges()[1], (Box{1, 1, 4, 4, 1, 1}));
    addRangeReference(book, *a, small);
    EXPECT_EQ(book.rangeRefs.size(), 2);  // contained: nothing added
    addRangeReference(book, *a, RangeReference{nullptr, 1, 1, 4, 4, 1, 2});
    EXPECT_EQ(book.rangeRefs.size(), 3);  // more pages, same columns and rows: appended
}

}  // namespace

namespace {

// A column of formulas of one relative form holds one code; each cell still reads its own row,
// and a cell entered again (or with another form) keeps the others as they were.
TEST(SharedCode, FormulasCopiedDownAColumnShareOne) {
    CellBook book;
    auto enter = [&](int column, int row, const std::string& text) {
        int position = 0;
        Cell& c = *book.getCell(column, row, 1, true);
        setCellText(book, c, text, position, kInputReplace, true);
        return &c;
    };
    // Read through a const cell: writing through the code would give the cell its own block.
    auto block = [](const Cell* c) { return c->code().data(); };
    for (int row = 1; row <= 6; ++row) enter(1, row, std::to_string(row * 10));
    std::vector<Cell*> b;
    for (int row = 1; row <= 6; ++row) b.push_back(enter(2, row, "=A" + std::to_string(row) + "*2+$A$1"));
    Cell* pinned = enter(3, 1, "=$A$1+1");  // fixed references, one above the other
    Cell* pinnedBelow = enter(3, 2, "=$A$1+1");
    Cell* text = enter(4, 1, "=Left$(\"abc\",1)");
    Cell* textBelow = enter(4, 2, "=Left$(\"abc\",1)");
    Cell* other = enter(5, 1, "=A1*2");
    Cell* otherBelow = enter(5, 2, "=A1*2");  // the same text, another relative form
    waitUntilIdle(book);
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(block(b[row - 1]), block(b[0])) << row;
        EXPECT_EQ(b[row - 1]->value, row * 20 + 10) << row;
    }
    EXPECT_EQ(block(pinnedBelow), block(pinned));
    EXPECT_EQ(pinnedBelow->value, 11);
    EXPECT_NE(block(textBelow), block(text));
    EXPECT_EQ(shownText(book, *textBelow), "a");
    EXPECT_NE(block(otherBelow), block(other));
    EXPECT_EQ(otherBelow->value, 20);

    // The change of a read cell reaches the one reader of that row.
    enter(1, 4, "7");
    waitUntilIdle(book);
    EXPECT_EQ(b[3]->value, 24);
    EXPECT_EQ(b[2]->value, 70);
    // Another formula in the middle of the column: the others keep the shared code.
    enter(2, 3, "=A3+1");
    enter(2, 1, "");
    waitUntilIdle(book);
    EXPECT_EQ(b[2]->value, 31);
    EXPECT_TRUE(b[0]->code().empty());
    for (int row : {2, 4, 5, 6}) EXPECT_EQ(block(b[row - 1]), block(b[1])) << row;
    EXPECT_EQ(b[3]->value, 24);
    EXPECT_EQ(b[5]->value, 130);
    // Writing through a holder gives it a block of its own.
    FormulaCode written = b[4]->code().share();
    written[0].ref.address.row = 1;
    b[4]->setCode(std::move(written));
    EXPECT_NE(block(b[4]), block(b[5]));
    EXPECT_EQ(block(b[5]), block(b[1]));
    EXPECT_EQ(block(b[5])[0].ref.address, (CellAddress{1, 1, 1}));  // still as compiled for B1
}

}  // namespace
