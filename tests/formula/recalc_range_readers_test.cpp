// The index of the range readers must answer exactly like a scan of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/cell_book.h"
#include "formula/recalc.h"
#include "recalc_support.h"

using recalc_test::box;

namespace {

bool covers(const RangeReference& r, const CellAddress& a) {
    return a.column >= r.firstColumn && a.column <= r.lastColumn && a.row >= r.firstRow && a.row <= r.lastRow &&
           a.page >= r.firstPage && a.page <= r.lastPage;
}

std::vector<Cell*> scan(const RangeReaders& list, const CellAddress& a) {
    std::vector<Cell*> out;
    for (int32_t i = 0; i < list.size(); ++i)
        if (covers(list[i], a)) out.push_back(list[i].owner);
    return out;
}

TEST(RecalcRangeReaders, FindsReadersInListOrder) {
    CellBook book;
    Cell *x = book.getCell(9, 9, 1, true), *y = book.getCell(9, 10, 1, true), *z = book.getCell(9, 11, 1, true);
    book.rangeRefs.append(box(y, 1, 1, 3, 100));
    book.rangeRefs.append(box(x, 2, 50, 2, 60, 1, 3));
    book.rangeRefs.append(box(z, 1, 1, 26, 3000, 1, 10));  // too big for the block index
    book.rangeRefs.append(box(y, 2, 55, 2, 55));
    EXPECT_EQ(findRangeReaders(book, {2, 55, 1}), (std::vector<Cell*>{y, x, z, y}));
    EXPECT_EQ(findRangeReaders(book, {2, 55, 2}), (std::vector<Cell*>{x, z}));
    EXPECT_EQ(findRangeReaders(book, {27, 1, 1}), std::vector<Cell*>{});
    EXPECT_TRUE(book.rangeRefs.anyCovers({26, 3000, 10}));
    EXPECT_FALSE(book.rangeRefs.anyCovers({26, 3000, 11}));

    book.rangeRefs.removeOwnedBy(y);
    EXPECT_EQ(book.rangeRefs.size(), 2);
    EXPECT_FALSE(book.rangeRefs.ownsAny(y));
    EXPECT_EQ(findRangeReaders(book, {2, 55, 1}), (std::vector<Cell*>{x, z}));
    EXPECT_EQ(book.rangeRefs.ownedBy(z), std::vector<int32_t>{1});

    book.rangeRefs.setBounds(0, box(nullptr, 5, 5, 5, 5));
    EXPECT_EQ(book.rangeRefs[0].owner, x);
    EXPECT_EQ(findRangeReaders(book, {2, 55, 1}), std::vector<Cell*>{z});
    EXPECT_EQ(findRangeReaders(book, {5, 5, 1}), (std::vector<Cell*>{x, z}));
}

// A block whose last record goes is gone: a record that comes to the same block later finds a
// new one, not the one the index met last.
TEST(RecalcRangeReaders, ABlockEmptiedAndFilledAgainTakesItsNewRecords) {
    CellBook book;
    Cell *x = book.getCell(9, 9, 1, true), *y = book.getCell(9, 10, 1, true);
    book.rangeRefs.append(box(x, 1, 1, 2, 2, 3, 3));
    book.rangeRefs.removeOwnedBy(x);
    EXPECT_EQ(findRangeReaders(book, {1, 1, 3}), std::vector<Cell*>{});
    book.rangeRefs.append(box(y, 1, 1, 2, 2, 3, 3));
    book.rangeRefs.append(box(x, 2, 2, 3, 3, 3, 3));
    EXPECT_EQ(findRangeReaders(book, {1, 1, 3}), std::vector<Cell*>{y});
    EXPECT_EQ(findRangeReaders(book, {2, 2, 3}), (std::vector<Cell*>{y, x}));
}

TEST(RecalcRangeReaders, IndexAgreesWithAScanUnderRandomChanges) {
    CellBook book;
    std::mt19937 random(7);
    auto coordinate = [&](int hi) { return std::uniform_int_distribution<int>(1, hi)(random); };
    std::vector<Cell*> owners;
    for (int i = 1; i <= 40; ++i) owners.push_back(book.getCell(30, i, 1, true));
    auto randomBox = [&](Cell* owner) {
        int c1 = coordinate(26), c2 = coordinate(26), r1 = coordinate(300), r2 = coordinate(300);
        int p1 = coordinate(4), p2 = coordinate(4);
        if (coordinate(10) > 3) r2 = r1 + coordinate(20) - 1;  // mostly short ranges
        return box(owner, std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2), std::min(p1, p2),
                   std::max(p1, p2));
    };
    for (int step = 0; step < 600; ++step) {
        int action = coordinate(10);
        Cell* owner = owners[coordinate(40) - 1];
        if (action <= 6 || book.rangeRefs.size() == 0)
            book.rangeRefs.append(randomBox(owner));
        else if (action <= 8)
            book.rangeRefs.setBounds(coordinate(book.rangeRefs.size()) - 1, randomBox(nullptr));
        else
            book.rangeRefs.removeOwnedBy(owner);

        for (int probe = 0; probe < 20; ++probe) {
            CellAddress a{coordinate(27), coordinate(310), coordinate(5)};
            ASSERT_EQ(findRangeReaders(book, a), scan(book.rangeRefs, a)) << "step " << step;
            ASSERT_EQ(book.rangeRefs.anyCovers(a), !scan(book.rangeRefs, a).empty());
        }
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < book.rangeRefs.size(); ++i)
            if (book.rangeRefs[i].owner == owner) expected.push_back(i);
        ASSERT_EQ(book.rangeRefs.ownedBy(owner), expected);
        ASSERT_EQ(book.rangeRefs.ownsAny(owner), !expected.empty());
    }
}

// Hundreds of records in one block: a lookup finds the records on its row 64 at a time, and the
// rows stay right as records come, move and go in the middle of the block's list, and as the
// block fills past the size where its lookups read every record and empties again.
TEST(RecalcRangeReaders, ManyRecordsInOneBlockAgreeWithAScan) {
    CellBook book;
    std::mt19937 random(11);
    auto coordinate = [&](int hi) { return std::uniform_int_distribution<int>(1, hi)(random); };
    std::vector<Cell*> owners;
    for (int i = 1; i <= 60; ++i) owners.push_back(book.getCell(30, i, 1, true));
    // Rows 32-63 and columns 8-15 are one block; a few boxes reach over its edges.
    auto randomBox = [&](Cell* owner) {
        int r1 = 31 + coordinate(34), r2 = 31 + coordinate(34), c1 = 7 + coordinate(10), c2 = 7 + coordinate(10);
        if (coordinate(3) == 1) r2 = r1;
        return box(owner, std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2), 1, 1);
    };
    for (int step = 0; step < 1500; ++step) {
        int action = coordinate(20);
        Cell* owner = owners[coordinate(60) - 1];
        if (action <= 14 || book.rangeRefs.size() == 0)
            book.rangeRefs.append(randomBox(owner));
        else if (action <= 18)
            book.rangeRefs.setBounds(coordinate(book.rangeRefs.size()) - 1, randomBox(nullptr));
        else
            book.rangeRefs.removeOwnedBy(owner);
        if (step % 10) continue;
        for (int row = 30; row <= 66; ++row) {
            for (int column = 6; column <= 18; column += 3) {
                CellAddress a{column, row, 1};
                ASSERT_EQ(findRangeReaders(book, a), scan(book.rangeRefs, a)) << "step " << step;
            }
        }
    }
    EXPECT_GT(book.rangeRefs.size(), 200);
    // And back to none: the block's lookups change form as it falls under a few dozen records.
    for (Cell* owner : owners) {
        book.rangeRefs.removeOwnedBy(owner);
        for (int row = 30; row <= 66; row += 2) {
            for (int column = 6; column <= 18; ++column) {
                CellAddress a{column, row, 1};
                ASSERT_EQ(findRangeReaders(book, a), scan(book.rangeRefs, a)) << "left " << book.rangeRefs.size();
            }
        }
    }
    EXPECT_EQ(book.rangeRefs.size(), 0);
}

// Tall ranges (windows down a column, conditions over whole columns) beside short and wide ones:
// hundreds of records in one column's list, so that the bits of a stretch of rows run over several
// words, records coming, moving and going in the middle of the list, and lookups on every edge
// of a window and of a stretch.
TEST(RecalcRangeReaders, TallRangesAmongOthersAgreeWithAScan) {
    CellBook book;
    std::mt19937 random(23);
    auto coordinate = [&](int hi) { return std::uniform_int_distribution<int>(1, hi)(random); };
    std::vector<Cell*> owners;
    for (int i = 1; i <= 80; ++i) owners.push_back(book.getCell(30, i, 1, true));
    auto randomBox = [&](Cell* owner) {
        const int kind = coordinate(10);
        if (kind <= 6) {  // tall: a few columns of one block, 600 to 4,000 rows
            const int c1 = coordinate(10), c2 = std::min(c1 + coordinate(3) - 1, (c1 - 1) / 8 * 8 + 8);
            const int r1 = coordinate(3000), r2 = r1 + 500 + coordinate(3500);
            return box(owner, c1, r1, c2, r2);
        }
        if (kind <= 8) {  // short, in the same columns
            const int c = coordinate(10), r = coordinate(6000);
            return box(owner, c, r, c + coordinate(4) - 1, r + coordinate(40) - 1);
        }
        if (kind == 9) return box(owner, 1, coordinate(100), 12, 7000);  // across two blocks of columns
        return box(owner, 2, 1, 2, 7000, 1, 2);                          // two pages
    };
    auto probe = [&](int step) {
        std::vector<CellAddress> probes;
        for (int i = 0; i < 30; ++i) probes.push_back({coordinate(12), coordinate(7200), coordinate(2)});
        // The edges of a few records, and of the stretches of rows.
        for (int i = 0; i < 6 && book.rangeRefs.size(); ++i) {
            const RangeReference& r = book.rangeRefs[coordinate(book.rangeRefs.size()) - 1];
            for (int row : {r.firstRow - 1, r.firstRow, r.lastRow, r.lastRow + 1})
                for (int column : {r.firstColumn - 1, r.firstColumn, r.lastColumn, r.lastColumn + 1})
                    probes.push_back({column, row, r.firstPage});
        }
        for (int row : {1023, 1024, 2047, 2048, 4095, 4096}) probes.push_back({coordinate(10), row, 1});
        for (const CellAddress& a : probes) {
            ASSERT_EQ(findRangeReaders(book, a), scan(book.rangeRefs, a))
                << "step " << step << " at " << a.column << "," << a.row << "," << a.page;
            ASSERT_EQ(book.rangeRefs.anyCovers(a), !scan(book.rangeRefs, a).empty());
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const int action = coordinate(20);
        Cell* owner = owners[coordinate(80) - 1];
        if (action <= 14 || book.rangeRefs.size() == 0)
            book.rangeRefs.append(randomBox(owner));
        else if (action <= 18)
            book.rangeRefs.setBounds(coordinate(book.rangeRefs.size()) - 1, randomBox(nullptr));
        else
            book.rangeRefs.removeOwnedBy(owner);
        if (step % 5 == 0) probe(step);
    }
    EXPECT_GT(book.rangeRefs.size(), 300);
    for (Cell* owner : owners) {
        book.rangeRefs.removeOwnedBy(owner);
        probe(-1);
    }
    EXPECT_EQ(book.rangeRefs.size(), 0);
}

// A walk leaves out the tall readers it has finished, and only those, only until it ends or the
// records change.
TEST(RecalcRangeReaders, AWalkLeavesOutOnlyTheTallReadersItFinished) {
    CellBook book;
    std::vector<Cell*> owners;
    for (int i = 1; i <= 150; ++i) owners.push_back(book.getCell(30, i, 1, true));
    for (int i = 0; i < 150; ++i) book.rangeRefs.append(box(owners[i], 1, 1 + i, 1, 2000 + i));
    Cell* shortReader = book.getCell(31, 1, 1, true);
    book.rangeRefs.append(box(shortReader, 1, 100, 1, 110));  // in the blocks, never left out
    const CellAddress at{1, 105, 1};
    auto toWalk = [&] {
        std::vector<Cell*> out;
        book.rangeRefs.collectReadersToWalk(at, out);
        return out;
    };
    const std::vector<Cell*> all = findRangeReaders(book, at);
    ASSERT_EQ(all.size(), 106u);
    for (int i : {0, 63, 64, 99}) book.rangeRefs.finishedReader(owners[static_cast<size_t>(i)]);
    book.rangeRefs.finishedReader(shortReader);
    std::vector<Cell*> expected;
    for (Cell* c : all)
        if (c != owners[0] && c != owners[63] && c != owners[64] && c != owners[99]) expected.push_back(c);
    EXPECT_EQ(toWalk(), expected);
    EXPECT_EQ(findRangeReaders(book, at), all);  // other lookups see every reader
    book.rangeRefs.endWalk();
    EXPECT_EQ(toWalk(), all);
    // A record that comes or goes during a walk moves the places: every reader is walked again.
    book.rangeRefs.finishedReader(owners[10]);
    book.rangeRefs.removeOwnedBy(owners[5]);
    std::vector<Cell*> left = all;
    left.erase(std::find(left.begin(), left.end(), owners[5]));
    EXPECT_EQ(toWalk(), left);
}

TEST(RecalcRangeReaders, EveryOwnerIsKnownAsTheListGrowsAndShrinks) {
    // Thousands of owners among cells that own nothing: what a book of many range formulas asks.
    CellBook book;
    std::vector<Cell*> cells;
    for (int r = 1; r <= 5000; ++r) cells.push_back(book.getCell(1 + r % 3, r, 1, true));
    auto owns = [](size_t i) { return i % 3 != 0; };
    auto check = [&](auto removed) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool expected = owns(i) && !removed(i);
            ASSERT_EQ(book.rangeRefs.ownsAny(cells[i]), expected) << i;
            ASSERT_EQ(book.rangeRefs.ownedBy(cells[i]).size(), expected ? 2u : 0u) << i;
        }
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!owns(i)) continue;
        book.rangeRefs.append(box(cells[i], 5, 1, 5, 10));
        book.rangeRefs.append(box(cells[i], 6, static_cast<int>(i), 7, static_cast<int>(i) + 3));
    }
    check([](size_t) { return false; });
    for (size_t i = 0; i < cells.size(); i += 2) book.rangeRefs.removeOwnedBy(cells[i]);
    check([](size_t i) { return i % 2 == 0; });
    for (size_t i = 0; i < cells.size(); i += 2) book.rangeRefs.removeOwnedBy(cells[i]);  // nothing left to remove
    check([](size_t i) { return i % 2 == 0; });
    book.rangeRefs.clear();
    check([](size_t) { return true; });
}

TEST(RecalcRangeReaders, ExtremeBoundsDoNotOverflowTheIndex) {
    CellBook book;
    Cell* owner = book.getCell(1, 1, 1, true);
    book.rangeRefs.append(box(owner, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX));
    book.rangeRefs.append(box(owner, -40, -40, -33, -33, -1, -1));
    EXPECT_EQ(findRangeReaders(book, {5, 5, 5}).size(), 1u);
    EXPECT_EQ(findRangeReaders(book, {-33, -40, -1}).size(), 2u);
    book.rangeRefs.removeOwnedBy(owner);
    EXPECT_TRUE(findRangeReaders(book, {-33, -40, -1}).empty());
}

}  // namespace
