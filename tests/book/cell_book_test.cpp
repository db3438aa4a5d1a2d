/*
 * Checks how a CellBook keeps its cells: creation on request, order, lookup, removal with its
 * links, the used extent and the refusal when the store is full. Each test builds its own book.
 * getCell makes a missing cell when its last argument is true and only looks it up when it is
 * false. Addresses are written column, row, page, but sort by page, then row, then column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "book/cell_book.h"
#include "book/host.h"
#include "book/texts.h"

namespace {

// Reads the addresses in the store's own order, so one comparison with a sorted list checks both
// the content and the order.
std::vector<CellAddress> order(const CellBook& book) {
    std::vector<CellAddress> out;
    for (Cell* c : book.cells) out.push_back(c->address);
    return out;
}

// Collects the messages instead of showing them, and agrees to every question so that no test
// waits for a user.
struct RecordingInterface : UserInterface {
    std::vector<std::string> messages;
    void showMessage(const std::string& t) override { messages.push_back(t); }
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
};

}  // namespace

TEST(CellBook, AbsentAddressGivesTheSharedDefaultCellUntilCreated) {
    CellBook book;
    Cell* absent = book.getCell({2, 3, 1}, false);
    EXPECT_TRUE(book.isDefault(absent));
    EXPECT_EQ(absent->kind, 0);
    EXPECT_EQ(absent->thousandsMode, -1);
    EXPECT_EQ(absent->alignment, -1);
    EXPECT_EQ(absent->textColor, -1);
    EXPECT_EQ(absent->backColor, -1);
    EXPECT_EQ(absent->address, (CellAddress{0, 0, 0}));
    EXPECT_EQ(book.cellCount(), 0);

    Cell* made = book.getCell({2, 3, 1}, true);
    EXPECT_FALSE(book.isDefault(made));
    EXPECT_EQ(made->address, (CellAddress{2, 3, 1}));
    EXPECT_EQ(book.getCell({2, 3, 1}, false), made);
    EXPECT_EQ(book.getCell({2, 3, 1}, true), made);
    EXPECT_EQ(book.cellCount(), 1);
}

// The page outweighs the row and the row the column: {1, 1, 2} is made first and has the lowest
// row, yet comes last.
TEST(CellBook, KeepsAddressOrderWhateverTheCreationOrder) {
    CellBook book;
    book.getCell({1, 1, 2}, true);
    book.getCell({3, 5, 1}, true);
    book.getCell({1, 5, 1}, true);
    EXPECT_EQ(order(book), (std::vector<CellAddress>{{1, 5, 1}, {3, 5, 1}, {1, 1, 2}}));
}

TEST(CellBook, RandomCreationAcrossManyChunksStaysSortedAndFindable) {
    CellBook book;
    std::vector<CellAddress> all;
    for (int p = 1; p <= 3; ++p)
        for (int r = 1; r <= 200; ++r)
            for (int c = 1; c <= 26; ++c) all.push_back({c, r, p});
    // The fixed seed repeats the same sequence of numbers on every run, so a failure can be
    // reproduced. The loops above give 3 * 200 * 26 = 15600 addresses.
    std::mt19937 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    for (const auto& a : all) book.getCell(a, true);
    std::vector<CellAddress> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(order(book), sorted);
    for (const auto& a : all) ASSERT_EQ(book.getCell(a, false)->address, a);

    // Remove half in random order; the rest stays sorted and findable.
    std::shuffle(all.begin(), all.end(), rng);
    for (size_t i = 0; i < all.size() / 2; ++i) {
        // The position is looked up anew just before each removal, not collected beforehand, as
        // removals change the store in between.
        auto l = book.locateCell(all[i]);
        ASSERT_TRUE(l.found);
        book.removeCellAt(l.position);
    }
    std::vector<CellAddress> rest(all.begin() + all.size() / 2, all.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(order(book), rest);
    EXPECT_TRUE(book.isDefault(book.getCell(all[0], false)));
}

TEST(CellBook, LowerBoundWalksTheCellsOfABox) {
    CellBook book;
    for (int r : {1, 4, 9})
        for (int c : {2, 5}) book.getCell(c, r, 1, true);
    book.getCell(1, 1, 2, true);
    std::vector<CellAddress> seen;
    // No cell sits at {3, 4, 1}, so the walk starts at the next one, {5, 4, 1}. It then runs on to
    // column 2 of row 9 and to page 2: lowerBound sets only the start, and a caller must limit the
    // rest.
    for (auto it = book.cells.lowerBound({3, 4, 1}); it != book.cells.end(); ++it) seen.push_back((*it)->address);
    EXPECT_EQ(seen, (std::vector<CellAddress>{{5, 4, 1}, {2, 9, 1}, {5, 9, 1}, {1, 1, 2}}));
    EXPECT_TRUE(book.cells.lowerBound({1, 1, 3}) == book.cells.end());
}

TEST(CellBook, RemovingACellUnlinksItFromBothSides) {
    CellBook book;
    Cell* a = book.getCell(1, 1, 1, true);  // read by b
    Cell* b = book.getCell(2, 1, 1, true);  // reads a, read by c
    Cell* c = book.getCell(3, 1, 1, true);  // reads b and a
    // Every link is entered by hand at both ends, in the reader's precedents and in the dependents
    // of the cell it reads.
    b->precedents.addUnique(a);
    a->dependents.addUnique(b);
    c->precedents.addUnique(b);
    c->precedents.addUnique(a);
    b->dependents.addUnique(c);
    a->dependents.addUnique(c);
    book.rangeRefs.append({b, 1, 1, 1, 5, 1, 1});
    book.rangeRefs.append({c, 1, 1, 1, 5, 1, 1});

    book.removeCellAt(book.locateCell({2, 1, 1}).position);

    // A reader of the removed cell loses its whole precedent list, and with it its place among the
    // dependents of the cells it still named.
    EXPECT_EQ(c->precedentCount(), 0);
    EXPECT_EQ(a->dependentCount(), 0);
    ASSERT_EQ(book.rangeRefs.size(), 1);
    EXPECT_EQ(book.rangeRefs[0].owner, c);
    EXPECT_EQ(book.cellCount(), 2);
}

TEST(CellBook, UsedExtentIsAtLeastOneInEachDimension) {
    CellBook book;
    EXPECT_EQ(book.usedExtent(), (CellAddress{1, 1, 1}));
    book.getCell(4, 2, 1, true);
    book.getCell(2, 7, 3, true);
    // The maximum is taken for each dimension by itself: column 4 comes from the first cell, row 7
    // and page 3 from the second, and no cell exists at {4, 7, 3}.
    EXPECT_EQ(book.usedExtent(), (CellAddress{4, 7, 3}));
}

TEST(CellBook, AFullStoreRefusesCleanlyAndShowsTheMemoryMessage) {
    RecordingInterface ui;
    setUserInterface(&ui);
    CellBook book;
    book.cells.setLimit(2);
    Cell* a = book.getCell(1, 1, 1, true);
    a->input = "kept";
    book.getCell(2, 1, 1, true);
    // The limit of 2 is reached, so the third cell throws. The checks below show that the failed
    // call leaves no half-made cell and keeps the earlier ones.
    EXPECT_THROW(book.getCell(3, 1, 1, true), std::bad_alloc);
    // Uninstalled before the checks, as ui is a local that ends with this test.
    setUserInterface(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], texts::memoryFull());
    EXPECT_EQ(book.cellCount(), 2);
    EXPECT_EQ(book.getCell(1, 1, 1, false)->input, "kept");
    EXPECT_TRUE(book.isDefault(book.getCell(3, 1, 1, false)));
}
