#include <gtest/gtest.h>

#include "model/settings.h"
#include "formula/address_text.h"

namespace {

// Pages inserted before page 2 move the pages from there on.
const CellAddress pageThreshold{1, 1, 2};

struct ShiftCase {
    const char* text;
    int dColumn, dRow, dPage, parsePage, targetPage;
    const CellAddress* threshold;
    const char* expected;
};

template <size_t N>
void expectShifts(const ShiftCase (&cases)[N]) {
    for (const ShiftCase& c : cases)
        EXPECT_EQ(shiftFormulaText(c.text, c.dColumn, c.dRow, c.dPage, c.parsePage, c.targetPage, c.threshold),
                  c.expected)
            << c.text << " by " << c.dColumn << "," << c.dRow << "," << c.dPage;
}

}  // namespace

// The second corner of a range without a page of its own lies on the first corner's page; a
// shifted text must keep the range on the pages it covered.
TEST(ShiftFormulaTextRanges, TheSecondCornerFollowsTheFirstCornersPage) {
    setTableSize({26, 3000, 10});
    const ShiftCase cases[] = {
        // Pages inserted before page 2, formula on page 5 (it does not move).
        {"=Sum(3!A1:B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum(4!A1:B2)"},
        {"=Sum(A1:B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum(6!A1:B2)"},
        {"=Sum(1!A1:B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum(1!A1:B2)"},
        {"=Sum(1!A1:3!B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum(1!A1:4!B2)"},
        // A paste onto the next page.
        {"=Sum(3!A1:B2)", 1, 1, 1, 1, 2, nullptr, "=Sum(4!B2:C3)"},
        {"=Sum(A1:B2)", 0, 0, 1, 1, 2, nullptr, "=Sum(A1:B2)"},
        {"=Sum(A1:3!B2)", 0, 0, 1, 1, 2, nullptr, "=Sum(A1:4!B2)"},
        // A colon that does not join two addresses.
        {"=A1+B2", 0, 0, 1, 5, 5, &pageThreshold, "=6!A1+6!B2"},
    };
    expectShifts(cases);
}

// A "$" page stays where it is, in a range's second corner too, and stays written.
TEST(ShiftFormulaTextRanges, FixedPagesStayFixed) {
    setTableSize({26, 3000, 10});
    const ShiftCase cases[] = {
        // Pasted from page 1 to pages 3 and 10: the box stays on page 2.
        {"=Sum($2!A1:B2)", 0, 0, 2, 1, 3, nullptr, "=Sum($2!A1:B2)"},
        {"=Sum($2!A1:B2)", 0, 0, 9, 1, 10, nullptr, "=Sum($2!A1:B2)"},
        {"=Sum($2!A1:B2)", 1, 1, 0, 1, 1, nullptr, "=Sum($2!B2:C3)"},
        // Pages inserted before page 2.
        {"=Sum($2!A1:B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum($2!A1:B2)"},
        {"=Sum($3!A1:5!B2)", 0, 0, 1, 5, 5, &pageThreshold, "=Sum($3!A1:6!B2)"},
        {"=Sum(3!A1:$5!B2)", 0, 0, 1, 1, 2, nullptr, "=Sum(4!A1:$5!B2)"},
        // A fixed page on the formula's own page keeps its page part.
        {"=$1!B1", 0, 1, 0, 1, 1, nullptr, "=$1!B2"},
        {"=$1!B1", 0, 0, 1, 1, 2, nullptr, "=$1!B1"},
        {"=$2!B1+B1", 0, 0, 1, 1, 2, nullptr, "=$2!B1+B1"},
        {"=Sum($1!A1:B2)", 0, 1, 0, 1, 1, nullptr, "=Sum($1!A2:B3)"},
        {"=Sum($1!A1:B2)", 0, 0, 1, 1, 2, nullptr, "=Sum($1!A1:B2)"},
    };
    expectShifts(cases);
}
