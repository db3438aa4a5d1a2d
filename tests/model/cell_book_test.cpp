#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/host.h"
#include "model/texts.h"

namespace {

std::vector<CellAddress> order(const CellBook& book) {
    std::vector<CellAddress> out;
    for (Cell* c : book.cells) out.push_back(c->address);
    return out;
}

// Makes the cells of rows by columns on page 1 in address order, as a book read from its file
// has them, and returns their addresses.
std::vector<CellAddress> fillInOrder(CellBook& book, int rows, int columns) {
    std::vector<CellAddress> made;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            book.getCell(c, r, 1, true);
            made.push_back({c, r, 1});
        }
    return made;
}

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
    EXPECT_EQ(absent->thousandsMode(), -1);
    EXPECT_EQ(absent->alignment(), -1);
    EXPECT_EQ(absent->textColor(), -1);
    EXPECT_EQ(absent->backColor(), -1);
    EXPECT_EQ(absent->address, (CellAddress{0, 0, 0}));
    EXPECT_EQ(book.cellCount(), 0);

    Cell* made = book.getCell({2, 3, 1}, true);
    EXPECT_FALSE(book.isDefault(made));
    EXPECT_EQ(made->address, (CellAddress{2, 3, 1}));
    EXPECT_EQ(book.getCell({2, 3, 1}, false), made);
    EXPECT_EQ(book.getCell({2, 3, 1}, true), made);
    EXPECT_EQ(book.cellCount(), 1);
}

TEST(CellBook, KeepsAddressOrderWhateverTheCreationOrder) {
    CellBook book;
    book.getCell({1, 1, 2}, true);
    book.getCell({3, 5, 1}, true);
    book.getCell({1, 5, 1}, true);
    EXPECT_EQ(order(book), (std::vector<CellAddress>{{1, 5, 1}, {3, 5, 1}, {1, 1, 2}}));
}

// A cell keeps its address packed in one word, which is also its place in the store: the largest
// coordinates must keep their address and their order, whichever coordinate is large.
TEST(CellBook, TheLargestCoordinatesKeepTheirAddressAndOrder) {
    constexpr int32_t m = CellStore::kMaxCoordinate;
    std::vector<CellAddress> all = {{m, 1, 1}, {1, 2, 1}, {1, m, 1},     {m, m, 1},
                                    {1, 1, m}, {m, m, m}, {m - 1, m, m}, {0, 0, 0}};
    CellBook book;
    for (const CellAddress& a : {all[4], all[0], all[6], all[2], all[7], all[5], all[1], all[3]}) book.getCell(a, true);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(order(book), all);
    for (const CellAddress& a : all) EXPECT_EQ(CellAddress(book.getCell(a, false)->address), a);
}

TEST(CellBook, RandomCreationAcrossManyChunksStaysSortedAndFindable) {
    CellBook book;
    std::vector<CellAddress> all;
    for (int p = 1; p <= 3; ++p)
        for (int r = 1; r <= 200; ++r)
            for (int c = 1; c <= 26; ++c) all.push_back({c, r, p});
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
        auto l = book.locateCell(all[i]);
        ASSERT_TRUE(l.found);
        book.removeCellAt(l.position);
    }
    std::vector<CellAddress> rest(all.begin() + all.size() / 2, all.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(order(book), rest);
    EXPECT_TRUE(book.isDefault(book.getCell(all[0], false)));
}

// Cells appended in address order fill chunks of their own; cells put in between later must go
// into those full chunks (growing and splitting them) and still sort and be found.
TEST(CellBook, CellsAppendedInOrderThenFilledInBetweenStaySortedAndFindable) {
    CellBook book;
    std::vector<CellAddress> appended, between;
    for (int p = 1; p <= 2; ++p)
        for (int r = 1; r <= 300; ++r)
            for (int c = 1; c <= 10; ++c) (c % 2 == 1 ? appended : between).push_back({c, r, p});
    for (const auto& a : appended) book.getCell(a, true);
    EXPECT_EQ(order(book), appended);
    std::mt19937 rng(5);
    std::shuffle(between.begin(), between.end(), rng);
    for (const auto& a : between) book.getCell(a, true);
    // Appends again after the store has been split in its middle.
    book.getCell({1, 1, 3}, true);
    std::vector<CellAddress> all = appended;
    all.insert(all.end(), between.begin(), between.end());
    all.push_back({1, 1, 3});
    std::sort(all.begin(), all.end());
    EXPECT_EQ(order(book), all);
    for (const auto& a : all) ASSERT_EQ(book.getCell(a, false)->address, a);
    EXPECT_EQ(book.cellCount(), static_cast<int32_t>(all.size()));
}

// A book read in address order keeps its chunks as runs of consecutive cell numbers. Cells taken
// out at a chunk's ends, in its middle, and put back (numbers reused out of order, appends past
// the end) must leave every chunk sorted and findable.
TEST(CellBook, ChunksReadInOrderStayRightThroughRemovalsAndReinsertions) {
    CellBook book;
    const std::vector<CellAddress> made = fillInOrder(book, 400, 5);
    std::set<CellAddress> expected(made.begin(), made.end());
    std::mt19937 rng(3);
    auto anywhere = [&] {
        return CellAddress{static_cast<int32_t>(1 + rng() % 6), static_cast<int32_t>(1 + rng() % 420), 1};
    };
    for (int step = 0; step < 3000; ++step) {
        const CellAddress a = step % 3 == 2 ? CellAddress{1, 400 + step, 1} : anywhere();
        if (expected.count(a) && rng() % 2) {
            book.removeCellAt(book.locateCell(a).position);
            expected.erase(a);
        } else {
            book.getCell(a, true);
            expected.insert(a);
        }
        if (step % 100 != 99) continue;
        ASSERT_EQ(order(book), std::vector<CellAddress>(expected.begin(), expected.end())) << "step " << step;
        for (const CellAddress& e : expected) ASSERT_EQ(book.findCell(e)->address, e);
    }
    EXPECT_EQ(book.cellCount(), static_cast<int32_t>(expected.size()));
}

TEST(CellBook, ChunksReadInOrderGiveUpCellsFromEitherEnd) {
    struct Case {
        const char* name;
        bool fromTheFront;
    };
    for (const Case& k : {Case{"from the front", true}, Case{"from the back", false}}) {
        SCOPED_TRACE(k.name);
        CellBook book;
        std::vector<CellAddress> all = fillInOrder(book, 300, 4);
        for (int i = 0; i < 700; ++i) {
            const CellAddress gone = k.fromTheFront ? all.front() : all.back();
            book.removeCellAt(book.locateCell(gone).position);
            if (k.fromTheFront)
                all.erase(all.begin());
            else
                all.pop_back();
        }
        ASSERT_EQ(order(book), all);
        for (const CellAddress& a : all) ASSERT_EQ(book.findCell(a)->address, a);
    }
}

TEST(CellBook, FindNearAgreesWithFindWhateverTheHint) {
    // Every other cell of a few columns over many chunks, so that lookups land on cells, in
    // gaps, between chunks, before the first and after the last cell.
    CellBook book;
    for (int p = 1; p <= 2; ++p)
        for (int r = 1; r <= 700; ++r)
            for (int c = 2; c <= 6; c += 2) book.getCell(c, r, p, true);
    std::mt19937 rng(11);
    auto probe = [&] {
        return CellAddress{static_cast<int32_t>(rng() % 8), static_cast<int32_t>(rng() % 703),
                           static_cast<int32_t>(rng() % 4)};
    };
    struct Walk {
        const char* name;
        std::function<CellAddress(int)> next;
    };
    CellAddress random{};
    const std::vector<Walk> walks = {
        {"down a column",
         [](int i) {
             return CellAddress{2 + (i / 1400) * 2, 1 + i % 700, 1 + (i / 700) % 2};
         }},
        {"across two columns",
         [](int i) {
             return CellAddress{1 + i % 4, 1 + i / 4, 1};
         }},
        {"backwards",
         [](int i) {
             return CellAddress{4, 700 - i % 700, 2 - (i / 700) % 2};
         }},
        {"anywhere", [&](int) { return random = probe(); }},
        {"outside the table",
         [](int i) {
             return CellAddress{i % 3 - 1, i % 5 == 0 ? -1 : (1 << 22), i % 7};
         }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        CellStore::Position hint;
        for (int i = 0; i < 3000; ++i) {
            CellAddress a = walk.next(i);
            ASSERT_EQ(book.cells.findNear(a, hint), book.cells.find(a)) << a.column << "," << a.row << "," << a.page;
        }
    }
    // A hint from before cells were removed stays safe.
    CellStore::Position hint;
    book.cells.findNear({6, 690, 2}, hint);
    for (int r = 600; r <= 700; ++r) book.removeCellAt(book.locateCell({6, r, 2}).position);
    for (int r = 680; r <= 700; ++r) {
        CellStore::Position stale = hint;
        EXPECT_EQ(book.cells.findNear({4, r, 2}, stale), book.cells.find({4, r, 2}));
    }
}

TEST(CellBook, LowerBoundWalksTheCellsOfABox) {
    CellBook book;
    for (int r : {1, 4, 9})
        for (int c : {2, 5}) book.getCell(c, r, 1, true);
    book.getCell(1, 1, 2, true);
    std::vector<CellAddress> seen;
    for (auto it = book.cells.lowerBound({3, 4, 1}); it != book.cells.end(); ++it) seen.push_back((*it)->address);
    EXPECT_EQ(seen, (std::vector<CellAddress>{{5, 4, 1}, {2, 9, 1}, {5, 9, 1}, {1, 1, 2}}));
    EXPECT_TRUE(book.cells.lowerBound({1, 1, 3}) == book.cells.end());
}

TEST(CellBook, ABoxWalkMeetsExactlyTheCellsOfTheBoxInStoreOrder) {
    // A sparse page made out of order (listed chunks) beside one read in order (run chunks):
    // wide rows to jump over, empty rows, a dense column and cells just outside every edge.
    CellBook book;
    std::mt19937 rng(5);
    for (int i = 0; i < 6000; ++i)
        book.getCell(static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 900), 1, true);
    for (int r = 1; r <= 900; ++r)
        for (int c = 1; c <= (r % 7 == 0 ? 0 : r % 3 == 0 ? 40 : 2); ++c) book.getCell(c, r, 2, true);
    struct Box {
        const char* name;
        CellAddress first, last;
    };
    const std::vector<Box> boxes = {
        {"one column", {1, 1, 2}, {1, 900, 2}},
        {"one column inside wide rows", {30, 3, 2}, {30, 899, 2}},
        {"a block", {2, 10, 2}, {39, 500, 2}},
        {"one cell", {5, 6, 2}, {5, 6, 2}},
        {"an empty row", {1, 7, 2}, {40, 7, 2}},
        {"sparse page", {10, 100, 1}, {20, 800, 1}},
        {"sparse column", {59, 0, 1}, {59, 899, 1}},
        {"beyond the cells", {61, 1, 1}, {100, 900, 1}},
        {"outside the table", {-5, -5, 1}, {1 << 22, 3, 1}},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        std::vector<CellAddress> expected;
        for (const Cell* c : book.cells) {
            const CellAddress& a = c->address;
            if (a.page == box.first.page && a.row >= box.first.row && a.row <= box.last.row &&
                a.column >= box.first.column && a.column <= box.last.column)
                expected.push_back(a);
        }
        std::vector<CellAddress> seen;
        // From the box's first place, and from the store's start, which lies before it.
        for (CellStore::Position from : {book.locateCell(box.first).position, CellStore::Position{}}) {
            seen.clear();
            const CellStore::Position after =
                book.cells.forEachInBox(from, box.first, box.last, [&](const Cell* c) { seen.push_back(c->address); });
            EXPECT_EQ(seen, expected);
            // Where the walk stops, the next cell lies past the box's last.
            const CellStore::Iterator next = book.cells.iteratorAt(after);
            if (next != book.cells.end() && !expected.empty()) {
                const CellAddress& a = (*next)->address;
                EXPECT_TRUE(a.page > box.last.page || a.row > box.last.row ||
                            (a.row == box.last.row && a.column > box.last.column));
            }
        }
    }
}

TEST(CellBook, RemovingACellUnlinksItFromBothSides) {
    CellBook book;
    Cell* a = book.getCell(1, 1, 1, true);  // read by b
    Cell* b = book.getCell(2, 1, 1, true);  // reads a, read by c
    Cell* c = book.getCell(3, 1, 1, true);  // reads b and a
    b->addPrecedent(a);
    a->dependents().addUnique(b);
    c->addPrecedent(b);
    c->addPrecedent(a);
    b->dependents().addUnique(c);
    a->dependents().addUnique(c);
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
    EXPECT_THROW(book.getCell(3, 1, 1, true), std::bad_alloc);
    setUserInterface(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], texts::memoryFull());
    EXPECT_EQ(book.cellCount(), 2);
    EXPECT_EQ(book.getCell(1, 1, 1, false)->input, "kept");
    EXPECT_TRUE(book.isDefault(book.getCell(3, 1, 1, false)));
}

// A read book whose formulas need more cells than the store takes stops its entry with the memory
// message; what it holds stays, and the book stops noting the cells it makes.
TEST(CellBook, AnEntryThatFillsTheStoreStopsCleanly) {
    RecordingInterface ui;
    setUserInterface(&ui);
    CellBook book;
    book.getCell(1, 1, 1, true)->input = "=C5+D5";
    book.cells.setLimit(2);
    EXPECT_THROW(reenterEveryCell(book), std::bad_alloc);
    setUserInterface(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], texts::memoryFull());
    EXPECT_EQ(book.cellCount(), 2);
    EXPECT_EQ(book.getCell(1, 1, 1, false)->input, "=C5+D5");
    ASSERT_NE(book.getCell(3, 5, 1, false), nullptr);
    EXPECT_EQ(book.getCell(3, 5, 1, false)->madeMark, 0u) << "a cell made by the failed entry keeps no mark";
    book.cells.setLimit(INT32_MAX);
    Cell* later = book.getCell(7, 7, 1, true);
    EXPECT_EQ(later->madeMark, 0u) << "no longer noted";
}

// A cell's text moves between its 15 inline bytes and a heap block; every way of giving it bytes,
// its own among them, must leave exactly those bytes and a NUL after them.
TEST(CellText, KeepsTheBytesAcrossTheInlineLimit) {
    const std::string sizes[] = {"",
                                 "7",
                                 std::string(14, 'a'),
                                 std::string(15, 'b'),
                                 std::string(16, 'c'),
                                 std::string(19, 'e'),
                                 std::string(63, 'f'),
                                 std::string(64, 'g'),
                                 std::string(1025, 'd')};
    for (const std::string& first : sizes) {
        for (const std::string& second : sizes) {
            CellText t(first);
            EXPECT_EQ(t.view(), first);
            t = second;
            EXPECT_EQ(t.size(), second.size());
            EXPECT_EQ(t.view(), second);
            EXPECT_EQ(t.c_str()[t.size()], '\0');
            CellText copy(t);
            CellText moved(std::move(copy));
            EXPECT_EQ(moved, t);
            EXPECT_TRUE(copy.empty());
            // Its own tail, which may lie in the block it replaces.
            t.assign(t.view().substr(t.size() / 2));
            EXPECT_EQ(t.view(), second.substr(second.size() / 2)) << first.size() << " " << second.size();
            t = t;
            EXPECT_EQ(t.view(), second.substr(second.size() / 2));
        }
    }
}

// A cell's input keeps a formula of 16 to 21 bytes coded in its own 16 when it can: by six bits
// for most bytes, fourteen for the rest. Whatever the form, the input gives back the bytes it was
// given, through a copy, a move and its own bytes; a coded one (no bytes in place) never holds a
// quoted text, whose bytes code entries read where they lie.
TEST(CellInput, GivesBackEveryTextWhateverItsForm) {
    const std::string twentyCodes = "=" + std::string(20, '7');
    struct Case {
        std::string text;
        bool coded;
    } cases[] = {
        {"", false},
        {"=A1+B1", false},
        {"=A1000+N999*0.5", false},  // 15 bytes fit as they are
        {"=A10000+N9999*0.5", true},
        {"=Sum(A99991:Y100000)", true},
        {twentyCodes, true},                    // the 120 bits exactly
        {twentyCodes + "7", false},             // one code more
        {"=Left$(AA10000,2)", true},            // its 'e' takes fourteen bits
        {"=xxx" + std::string(13, '1'), true},  // 3 x 14 + 13 x 6: the 120 bits exactly
        {"=xxx" + std::string(14, '1'), false},
        {"=\x82\xa0+A100000+B1000", true},  // a double-byte character
        {"=A1&\"abcdefghijk\"", false},     // a quoted text stays in place
        {"=\"12345678901234\"", false},     // also where its codes would fit
        {"=A10000+N9999*0.5+A10000+N9999*0.5", false},
        {"'=A10000+N9999*0.5", false},
        {"abcdefghijklmnopq", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        CellInput in(k.text);
        EXPECT_EQ(in.str(), k.text);
        EXPECT_EQ(in.size(), k.text.size());
        EXPECT_EQ(in.front(), k.text.empty() ? '\0' : k.text[0]);
        EXPECT_EQ(!in.empty() && in.plainView().empty(), k.coded);
        CellInput copy(in);
        EXPECT_EQ(copy, in);
        EXPECT_EQ(copy, k.text);
        CellInput moved(std::move(copy));
        EXPECT_EQ(moved.str(), k.text);
        EXPECT_TRUE(copy.empty());
        {
            const CellInput::Bytes own = in.bytes();
            in = own.view().substr(0, own.size() - own.size() / 4);
        }
        EXPECT_EQ(in.str(), k.text.substr(0, k.text.size() - k.text.size() / 4));
        in = moved;
        EXPECT_EQ(in.str(), k.text);
        // Another text of the same length differs, coded or not.
        std::string other = k.text;
        if (!other.empty()) other.back() = other.back() == '1' ? '2' : '1';
        EXPECT_EQ(CellInput(other) == in, other == k.text);
    }
    // Every byte but the quote, at every place of a formula that is coded otherwise.
    for (int c = 1; c < 256; ++c) {
        if (c == '"') continue;
        for (size_t place = 1; place < 17; place += 5) {
            std::string text = "=A10000+N9999*0.5";
            text.insert(place, 1, static_cast<char>(c));
            const CellInput in(text);
            ASSERT_EQ(in.str(), text) << c << " at " << place;
        }
    }
}

// Texts beyond the inline room share pooled blocks by size: however texts come and go, on several
// threads at once, no text may end up in a block another one still holds.
TEST(CellText, PooledBlocksNeverServeTwoTextsAtOnce) {
    auto churn = [](unsigned seed, bool& intact) {
        std::mt19937 random(seed);
        std::vector<CellText> texts(300);
        std::vector<std::string> model(texts.size());
        for (int step = 0; step < 20000; ++step) {
            const size_t i = random() % texts.size();
            if (random() % 4 == 0) {
                texts[i] = CellText();
                model[i].clear();
            } else {
                model[i] = std::string(random() % 80, static_cast<char>('a' + random() % 26)) + std::to_string(step);
                texts[i] = model[i];
            }
            if (step % 1000 == 0)
                for (size_t k = 0; k < texts.size(); ++k) intact = intact && texts[k].view() == model[k];
        }
        for (size_t k = 0; k < texts.size(); ++k) intact = intact && texts[k].view() == model[k];
    };
    bool intact[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(churn, t + 1, std::ref(intact[t]));
    for (std::thread& t : threads) t.join();
    for (bool i : intact) EXPECT_TRUE(i);
}

// A code names its block by a number from one table for all books: however codes are made,
// shared, written to and dropped, on several threads at once, no number may name another
// code's block, and a freed number serves again.
TEST(FormulaCode, NumbersNameOneBlockEachWhateverComesAndGoes) {
    auto churn = [](unsigned seed, bool& intact) {
        std::mt19937 random(seed);
        std::vector<FormulaCode> codes(200);
        std::vector<double> model(codes.size(), 0.0);  // the first entry's number, 0 for none
        auto codeOf = [](double v) {
            CodeEntry e[2];
            e[0].kind = kEntryNumber;
            e[0].setNumber(v);
            return FormulaCode(e, 2);
        };
        for (int step = 0; step < 20000; ++step) {
            const size_t i = random() % codes.size(), j = random() % codes.size();
            switch (random() % 4) {
            case 0:
                codes[i] = FormulaCode();
                model[i] = 0;
                break;
            case 1:
                model[i] = seed * 100000.0 + step;
                codes[i] = codeOf(model[i]);
                break;
            case 2:
                codes[i] = codes[j].share();
                model[i] = model[j];
                break;
            default:
                if (!codes[i].empty()) {
                    model[i] += 0.5;  // through data(): a shared block is copied first
                    codes[i].data()[0].setNumber(model[i]);
                }
                break;
            }
            if (step % 500 == 0)
                for (size_t k = 0; k < codes.size(); ++k)
                    if (codes[k].empty() != (model[k] == 0) || (model[k] != 0 && codes[k][0].number() != model[k]))
                        intact = false;
        }
    };
    bool intact[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(churn, t + 1, std::ref(intact[t]));
    for (std::thread& t : threads) t.join();
    for (bool ok : intact) EXPECT_TRUE(ok);
}

TEST(CellStyle, RecordsStayPutAndEqualLooksShareOne) {
    Cell a, b;
    EXPECT_EQ(&a.style(), &b.style());
    a.setTextColor(0x123456);
    a.setFormat("%.2f\tkg");
    b.setFormat("%.2f\tkg");
    EXPECT_NE(&a.style(), &b.style());
    b.setTextColor(0x123456);
    EXPECT_EQ(&a.style(), &b.style());
    const CellStyle* kept = &a.style();
    for (int i = 0; i < 1000; ++i) b.setBackColor(i);  // many more records
    EXPECT_EQ(kept->textColor, 0x123456);
    EXPECT_EQ(a.format().str(), "%.2f\tkg");
    b.setBackColor(-1);
    EXPECT_EQ(&a.style(), &b.style());
}

// A list keeps its only cell, or two cells near each other, in its own word and moves to a block
// from the third on, or from the second when it lies far away (a cell on the stack and one on the
// heap): any mix of appends and removals must read like a plain vector, in order.
TEST(CellList, ReadsLikeAVectorThroughEveryForm) {
    Cell near[5];
    auto far = std::make_unique<Cell>();
    Cell* cells[6] = {&near[0], &near[1], &near[2], &near[3], &near[4], far.get()};
    struct Step {
        bool add;
        int cell;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{true, 0}, {false, 0}, {true, 1}},                                    // only cell, removed, another
        {{true, 0}, {true, 1}, {false, 0}, {false, 1}, {true, 2}},             // two and back to one, either way
        {{true, 1}, {true, 0}, {false, 0}, {true, 3}, {false, 3}, {true, 4}},  // the second before the first
        {{true, 0}, {true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 2}, {false, 0}, {true, 0}},
        {{false, 3}, {true, 3}, {false, 4}, {false, 3}, {false, 3}},  // removing what is absent
        {{true, 3}, {true, 5}, {false, 3}, {true, 1}, {false, 5}},    // too far apart for the word
        {{true, 5}, {true, 0}, {true, 2}, {false, 0}},
        {{true, 2}, {true, 2}, {false, 2}, {false, 2}},  // one cell twice
    };
    for (const std::vector<Step>& script : scripts) {
        CellList list;
        std::vector<Cell*> model;
        for (const Step& step : script) {
            Cell* c = cells[step.cell];
            if (step.add) {
                list.push_back(c);
                model.push_back(c);
            } else {
                auto at = std::find(model.begin(), model.end(), c);
                EXPECT_EQ(list.remove(c), at != model.end());
                if (at != model.end()) model.erase(at);
            }
            EXPECT_EQ(std::vector<Cell*>(list.begin(), list.end()), model);
            EXPECT_EQ(list.size(), static_cast<int32_t>(model.size()));
            for (int32_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], model[static_cast<size_t>(i)]);
            for (Cell* other : cells)
                EXPECT_EQ(list.contains(other), std::count(model.begin(), model.end(), other) > 0);
        }
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(list.addUnique(cells[1]));
        EXPECT_FALSE(list.addUnique(cells[1]));
    }
}
