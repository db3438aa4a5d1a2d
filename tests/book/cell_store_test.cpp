/*
 * Creates cells out of order and checks that the book lists them by page first and, within a row,
 * by column.
 */
#include <gtest/gtest.h>

#include "book/cell_book.h"

TEST(CellStore, KeepsAddressOrderWhateverTheCreationOrder) {
    CellBook book;
    book.getCell({1, 1, 2}, true);
    book.getCell({3, 5, 1}, true);
    book.getCell({1, 5, 1}, true);
    std::vector<CellAddress> order;
    for (Cell* c : book.cells) order.push_back(c->address);
    EXPECT_EQ(order, (std::vector<CellAddress>{{1, 5, 1}, {3, 5, 1}, {1, 1, 2}}));
}
