// Reading, writing and shifting cell addresses in formula texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/settings.h"
#include "formula/address_text.h"
#include "model/code_entry.h"
#include "formula/compiler_scan.h"

namespace {

// One row of the table. With flags 0 the address and end fields are not compared: the test then
// expects the cursor and the address to be as they were before the call.
struct ParseCase {
    const char* text;
    int defaultPage;
    int flags;  // 0: no address
    CellAddress address;
    size_t end;
    const char* after;  // the text afterwards
};

// GoogleTest finds this by argument-dependent lookup and shows the text of a row in its messages;
// without it the row would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }

class ParseCellAddress : public ::testing::TestWithParam<ParseCase> {};

// The parser may change the text, so each row is parsed from its own copy. The text is compared in
// both outcomes, because a found address has its column letter raised in place ("5!$b30" becomes
// "5!$B30") while a refused one such as "a1(" must stay as typed.
TEST_P(ParseCellAddress, ReadsFlagsAddressAndEnd) {
    const ParseCase& c = GetParam();
    std::string text = c.text;
    size_t cursor = 0;
    // Values that no address has, so that a failed parse which wrote even one part of the result
    // would show.
    CellAddress a{-1, -1, -1};
    EXPECT_EQ(parseCellAddress(text, cursor, c.defaultPage, a), c.flags);
    EXPECT_EQ(text, c.after);
    if (c.flags) {
        EXPECT_EQ(a, c.address);
        EXPECT_EQ(cursor, c.end);
    } else {
        EXPECT_EQ(cursor, 0u);
        EXPECT_EQ(a, (CellAddress{-1, -1, -1}));
    }
}

// Short names to keep the table readable. They are joined by OR, and V is in each successful
// result, which is what lets 0 mean that there is no address.
constexpr int V = kRefValid, C = kRefColumnFixed, R = kRefRowFixed, P = kRefPageFixed;

// Rows and pages are read as numbers and cut to whole ones before the range check: "a1.5" is row 1
// and ends at 4, "A1e2" is row 100, "1.9!A1" is page 1, while "A0.5" becomes row 0 and is refused.
// An "e" without digits is left unread, so "A1e" ends at 2. A "(" right behind makes the whole no
// address, since it reads as a call. "11!A1" fails as a whole, and the parser does not fall back
// to a part of it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseCellAddress,
    ::testing::Values(
        ParseCase{"5!B30", 1, V, {2, 30, 5}, 5, "5!B30"}, ParseCase{"B30", 3, V, {2, 30, 3}, 3, "B30"},
        ParseCase{"$5!B$30", 1, V | P | R, {2, 30, 5}, 7, "$5!B$30"},
        ParseCase{"$B30+1", 3, V | C, {2, 30, 3}, 4, "$B30+1"}, ParseCase{"5!$b30", 1, V | C, {2, 30, 5}, 6, "5!$B30"},
        ParseCase{"$5!$z$3000", 1, V | P | C | R, {26, 3000, 5}, 10, "$5!$Z$3000"},
        ParseCase{"a1.5", 1, V, {1, 1, 1}, 4, "A1.5"}, ParseCase{"A1e2", 1, V, {1, 100, 1}, 4, "A1e2"},
        ParseCase{"A1e+2", 1, V, {1, 100, 1}, 5, "A1e+2"}, ParseCase{"A1e", 1, V, {1, 1, 1}, 2, "A1e"},
        ParseCase{"1.9!A1", 4, V, {1, 1, 1}, 6, "1.9!A1"}, ParseCase{"1e1!A1", 4, V, {1, 1, 10}, 6, "1e1!A1"},
        ParseCase{"A1:B2", 1, V, {1, 1, 1}, 2, "A1:B2"}, ParseCase{"$$A1", 1, 0, {}, 0, "$$A1"},
        ParseCase{"A1(", 1, 0, {}, 0, "A1("}, ParseCase{"a1(", 1, 0, {}, 0, "a1("},
        ParseCase{"aa1", 1, 0, {}, 0, "aa1"},  // 26 columns
        ParseCase{"ABC1", 1, 0, {}, 0, "ABC1"}, ParseCase{"A0", 1, 0, {}, 0, "A0"},
        ParseCase{"A0.5", 1, 0, {}, 0, "A0.5"}, ParseCase{"A3001", 1, 0, {}, 0, "A3001"},
        ParseCase{"A1e400", 1, 0, {}, 0, "A1e400"}, ParseCase{"A1E-2", 1, 0, {}, 0, "A1E-2"},
        ParseCase{"11!A1", 1, 0, {}, 0, "11!A1"}, ParseCase{"0!A1", 1, 0, {}, 0, "0!A1"},
        ParseCase{"5A1", 1, 0, {}, 0, "5A1"}, ParseCase{"5!", 1, 0, {}, 0, "5!"}, ParseCase{"A", 1, 0, {}, 0, "A"},
        ParseCase{"$", 1, 0, {}, 0, "$"}, ParseCase{"", 1, 0, {}, 0, ""}, ParseCase{"A$", 1, 0, {}, 0, "A$"},
        ParseCase{"A1", 0, 0, {}, 0, "A1"},  // a default page outside the table
        ParseCase{"\x82\x60", 1, 0, {}, 0, "\x82\x60"}));

TEST(ParseCellAddressAt, StartsAtTheCursor) {
    std::string text = "=1+b2";
    // The "b" stands at 3 and the address ends at 5, which is also the end of the text. The later
    // calls start at that end and far beyond it: both must return 0 without reading there, and the
    // cursor stays where it was put.
    size_t cursor = 3;
    CellAddress a;
    EXPECT_EQ(parseCellAddress(text, cursor, 2, a), kRefValid);
    EXPECT_EQ(a, (CellAddress{2, 2, 2}));
    EXPECT_EQ(cursor, 5u);
    EXPECT_EQ(text, "=1+B2");
    cursor = 5;
    EXPECT_EQ(parseCellAddress(text, cursor, 2, a), 0);
    cursor = 99;
    EXPECT_EQ(parseCellAddress(text, cursor, 2, a), 0);
    EXPECT_EQ(cursor, 99u);
}

// A second corner without a page takes the page of the first, not the default: "2!A1:C5" gives
// page 2 for both although 1 is passed. The corners are not sorted, so "B5:A1" comes back with B5
// first.
TEST(ParseRange, ReadsBothCornersAsWritten) {
    struct {
        const char* text;
        bool ok;
        CellAddress first, second;
    } cases[] = {
        {"A1:B10", true, {1, 1, 1}, {2, 10, 1}},
        {"2!A1:C5", true, {1, 1, 2}, {3, 5, 2}},
        {"A1:3!B5", true, {1, 1, 1}, {2, 5, 3}},
        {"B5:A1", true, {2, 5, 1}, {1, 1, 1}},
        {"$A$1:b$2", true, {1, 1, 1}, {2, 2, 1}},
        {"A1", false, {}, {}},
        {"A1:", false, {}, {}},
        {"A1:ZZZ3", false, {}, {}},
        {"A1;B2", false, {}, {}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        size_t cursor = 0;
        CellAddress first{-1, -1, -1}, second{-1, -1, -1};
        int ff = 0, sf = 0;
        EXPECT_EQ(parseRange(text, cursor, 1, first, second, &ff, &sf), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(second, c.second) << c.text;
            EXPECT_EQ(cursor, text.size()) << c.text;
        } else {
            // In "A1:" the first corner is good and the cursor could have moved to 2 or 3; a
            // failed range has to put it back to the start so that the caller can try another
            // reading from there.
            EXPECT_EQ(cursor, 0u) << c.text;
        }
    }
    // Each corner has its own flags: the first is fixed in column and row, the second in its row
    // alone.
    std::string fixed = "$A$1:B$2";
    size_t cursor = 0;
    CellAddress a, b;
    int ff = 0, sf = 0;
    ASSERT_TRUE(parseRange(fixed, cursor, 1, a, b, &ff, &sf));
    EXPECT_EQ(ff, V | C | R);
    EXPECT_EQ(sf, V | R);
}

// Letters count without a zero: 27 is 1 * 26 + 1, so "AA", and 702 is 26 * 26 + 26, so "ZZ".
// Numbers that would need no letter or a third one give an empty text.
TEST(ColumnLetters, CoverOneToZZ) {
    const std::pair<int, const char*> cases[] = {{1, "A"},   {2, "B"},    {26, "Z"}, {27, "AA"}, {52, "AZ"},
                                                 {53, "BA"}, {702, "ZZ"}, {0, ""},   {-1, ""},   {703, ""}};
    for (auto [column, letters] : cases) EXPECT_EQ(columnLetters(column), letters) << column;
}

// The page is left out when it equals the page passed in, even if it is flagged as fixed: {2, 30,
// 5} on page 5 gives "$B$30". The valid flag is not needed for writing, as the row with flags 0
// shows. A column, row or page just outside the table gives an empty text instead of an address.
TEST(FormatCellAddress, WritesThePagePartOnlyForAnotherPage) {
    struct {
        CellAddress a;
        int flags;
        int page;
        const char* text;
    } cases[] = {
        {{2, 30, 5}, V, 1, "5!B30"},
        {{2, 30, 5}, V | P | R, 1, "$5!B$30"},
        {{2, 30, 5}, V | P | C | R, 5, "$B$30"},
        {{2, 30, 5}, 0, 5, "B30"},
        {{26, 3000, 10}, V, 1, "10!Z3000"},
        {{0, 1, 1}, V, 1, ""},
        {{27, 1, 1}, V, 1, ""},
        {{1, 0, 1}, V, 1, ""},
        {{1, 3001, 1}, V, 1, ""},
        {{1, 1, 11}, V, 1, ""},
        {{1, 1, 0}, V, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatCellAddress(c.a, c.flags, c.page), c.text) << c.text;
}

// Books set up with more columns than letters can name.
class WideTable : public ::testing::Test {
protected:
    // The table size is shared by the whole test program, so it is kept here and put back in
    // TearDown; otherwise later tests would run with 800 columns and take addresses such as "aa1"
    // as good.
    void SetUp() override {
        saved = tableSize();
        setTableSize(TableSize{800, 100, 2});
    }
    void TearDown() override { setTableSize(saved); }
    TableSize saved;
};

// Column 703 lies inside the 800 columns of this table but has no name in two letters. Writing it
// gives an empty text, and shifting ZZ1 one column to the right gives #REF!, so both the letters
// and the table limit an address.
TEST_F(WideTable, TwoLettersReachZZAndNoFurther) {
    std::string text = "zz1";
    size_t cursor = 0;
    CellAddress a;
    EXPECT_EQ(parseCellAddress(text, cursor, 1, a), kRefValid);
    EXPECT_EQ(a.column, 702);
    EXPECT_EQ(formatCellAddress({702, 1, 1}, 0, 1), "ZZ1");
    EXPECT_EQ(formatCellAddress({703, 1, 1}, 0, 1), "");
    EXPECT_EQ(shiftFormulaText("=ZZ1", 1, 0, 0, 1, 1), "=#REF!");
}

// parsePage is the page meant by addresses without a page part; targetPage is the page the shifted
// formula will stand on, and decides which page parts are written.
struct ShiftCase {
    const char* text;
    int dColumn, dRow, dPage, parsePage, targetPage;
    const char* shifted;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.text; }

class ShiftFormulaText : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftFormulaText, MovesWhatIsNotFixed) {
    const ShiftCase& c = GetParam();
    EXPECT_EQ(shiftFormulaText(c.text, c.dColumn, c.dRow, c.dPage, c.parsePage, c.targetPage), c.shifted);
}

// A page part is added or dropped by comparing the shifted page with the target. In "=$3!A1+2!$A1"
// moved by one row and one page, page 2 becomes 3: on page 4 it is written as "3!$A2", on page 3
// as "$A2", while the fixed "$3!" stays in both. The shifts by the largest and smallest int must
// end as #REF! too, so a sum with the row may not wrap around into the table.
INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftFormulaText,
    ::testing::Values(ShiftCase{"=A1+$B$2+3!C$3+\"A1\"", 1, 2, 0, 1, 1, "=B3+$B$2+3!D$3+\"A1\""},
                      ShiftCase{"=A1+$B$2+3!C$3+\"A1\"", 1, 2, 1, 1, 2, "=B3+$B$2+4!D$3+\"A1\""},
                      ShiftCase{"=$3!A1+2!$A1", 0, 1, 1, 1, 4, "=$3!A2+3!$A2"},
                      ShiftCase{"=$3!A1+2!$A1", 0, 1, 1, 1, 3, "=$3!A2+$A2"},
                      ShiftCase{"=a1+b2", 1, 1, 0, 1, 1, "=B2+C3"},
                      ShiftCase{"=Sum(A1:B2)+SumIf(A1:A3,$B1>0)", 1, 1, 0, 1, 1, "=Sum(B2:C3)+SumIf(B2:B4,$B2>0)"},
                      ShiftCase{"=A1", 0, 0, 0, 1, 2, "=1!A1"}, ShiftCase{"=2!A1", 0, 0, 0, 1, 2, "=A1"},
                      // Number literals and plug-in names keep their letters and digits.
                      ShiftCase{"=1e5+A1", 1, 0, 0, 1, 1, "=1e5+B1"}, ShiftCase{"=0xA1+A1", 1, 0, 0, 1, 1, "=0xA1+B1"},
                      ShiftCase{"=1.5E3*2", 1, 0, 0, 1, 1, "=1.5E3*2"},
                      ShiftCase{"=@f2x(A1,1)", 1, 0, 0, 1, 1, "=@f2x(B1,1)"}, ShiftCase{"123", 1, 1, 1, 1, 1, "123"},
                      // Addresses that leave the table.
                      ShiftCase{"=A1+Z1", 1, 0, 0, 1, 1, "=B1+#REF!"}, ShiftCase{"=A1-B1", -1, 0, 0, 1, 1, "=#REF!-A1"},
                      ShiftCase{"=A3000", 0, 1, 0, 1, 1, "=#REF!"}, ShiftCase{"=10!A1", 0, 0, 1, 1, 1, "=#REF!"},
                      ShiftCase{"=A1", 0, 2147483647, 0, 1, 1, "=#REF!"},
                      ShiftCase{"=A1", 0, -2147483647 - 1, 0, 1, 1, "=#REF!"},
                      // Not addresses, copied as they are.
                      ShiftCase{"=A1(1)+ABC", 1, 0, 0, 1, 1, "=A1(1)+ABC"},
                      ShiftCase{"=\"A1\x82\x60\"&A1", 1, 0, 0, 1, 1, "=\"A1\x82\x60\"&B1"},
                      ShiftCase{"=\"unclosed A1", 1, 0, 0, 1, 1, "=\"unclosed A1"},
                      ShiftCase{"=\x82\x41\x31+A1", 1, 0, 0, 1, 1, "=\x82\x41\x31+B1"},  // trail byte 'A' then '1'
                      ShiftCase{"=A1\x82", 1, 0, 0, 1, 1, "=B1\x82"}));

// The threshold is compared with each part before it moves, and each corner of a range is judged
// alone: with row 5 as threshold "B9:C3" becomes "B11:C3". In the last case A4 is at the threshold
// and becomes A2, while the A2 already there stays.
TEST(ShiftFormulaTextThreshold, MovesOnlyPartsAtOrBeyondIt) {
    const CellAddress rows{26, 5, 10};  // inserting rows at row 5
    EXPECT_EQ(shiftFormulaText("=A4+A5+A$6+B9:C3", 0, 2, 0, 1, 1, &rows), "=A4+A7+A$6+B11:C3");
    const CellAddress columns{3, 3000, 10};  // inserting columns at column C
    EXPECT_EQ(shiftFormulaText("=B1+C1+$D1+2!E7", 1, 0, 0, 1, 1, &columns), "=B1+D1+$D1+2!F7");
    const CellAddress below{26, 4, 10};  // deleting rows 2..3: rows from 4 move up
    EXPECT_EQ(shiftFormulaText("=A1+A2+A4+A10", 0, -2, 0, 1, 1, &below), "=A1+A2+A2+A8");
}

// Numbers with a short fraction take a quicker way than the general reading; both must give the
// same double, to the last bit.
TEST(DecimalValue, ShortFractionsReadAsTheGeneralReadingReadsThem) {
    // The chosen texts sit near the limits of exact doubles. Without its point,
    // "9007199254740.993" is 2^53 + 1, which no double holds, so turning the digits into a double
    // and then dividing would round twice.
    std::vector<std::string> texts = {"0.1",
                                      "0.3",
                                      "1.75",
                                      "26.75",
                                      "9007199254740.993",
                                      "123456789012345.",
                                      ".5",
                                      "0.000000000000001",
                                      "999999999999999.9",
                                      "5.",
                                      "1.0000000000000002",
                                      "0.1234567890123456",
                                      "3.14159265358979"};
    // The seed is fixed, so a failing text comes up again in the next run.
    std::mt19937_64 random(19);
    for (int i = 0; i < 20000; ++i) {
        // One to 17 digits, with the point before one of them or nowhere: with 3 digits, point 0
        // gives a text like ".407", point 1 one like "4.07", and point 3 is not reached by the
        // loop and leaves a whole number.
        const int digits = 1 + static_cast<int>(random() % 17), point = static_cast<int>(random() % (digits + 1));
        std::string t;
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double expected = 0.0;
        std::from_chars(t.data(), t.data() + t.size(), expected, std::chars_format::general);
        const double got = formula_scan::decimalValue(t.data(), 0, t.size());
        // Compared as bytes, since == would take 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << ": " << got << " against " << expected;
    }
}

}  // namespace

// A mapping of references that moves B-column cells of rows 1..3 to the row 4 - row (on any
// page), and a range only when both of its corners lie there in one row.
TEST(MoveFormulaReferences, ChangesWhatTheMappingMovesAndKeepsTheRestAsWritten) {
    // Sets the default table, so the result does not depend on a size left by an earlier test.
    setTableSize(TableSize{});
    // The mapping changes the addresses in place and returns whether it did. For a single cell the
    // second pointer is null; for a range both corners come in one call, so they move together or
    // not at all.
    const auto flip = [](CellAddress& first, CellAddress* second) {
        auto inside = [](const CellAddress& a) { return a.column == 2 && a.row >= 1 && a.row <= 3; };
        if (!second) {
            // Row 2 would map to itself (4 - 2), so it counts as not moved. That is what keeps
            // "=b2+c1" in lower case, while the moved "b3" is written anew as "B1".
            if (!inside(first) || first.row == 2) return false;
            first.row = 4 - first.row;
            return true;
        }
        // B1:B3 has corners in two rows and is left alone, although each corner as a single cell
        // would move. The pages are not compared, so B1:3!B1 becomes B3:3!B3.
        if (!inside(first) || !inside(*second) || first.row != second->row || first.row == 2) return false;
        first.row = second->row = 4 - first.row;
        return true;
    };
    struct Case {
        const char* text;
        int page;
        const char* expected;
    } cases[] = {
        {"=B1+b3", 1, "=B3+B1"},
        {"=$B$1*C1", 1, "=$B$3*C1"},  // fixed parts move too: the cell moved
        {"=b2+c1", 1, "=b2+c1"},      // untouched text stays byte for byte
        {"=Sum(B1:B1)+Sum(B1:B3)", 1, "=Sum(B3:B3)+Sum(B1:B3)"},
        {"=\"B1\"&B1", 1, "=\"B1\"&B3"},    // nothing moves inside a string literal
        {"=2!B1+$3!B3", 1, "=2!B3+$3!B1"},  // page parts stay written as they were
        {"=1e3+0xB1+@f1(B1)", 1, "=1e3+0xB1+@f1(B3)"},
        {"=B1:3!B1", 1, "=B3:3!B3"},
        {"=B1(2)", 1, "=B1(2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(moveFormulaReferences(c.text, c.page, flip), c.expected) << c.text;
}
