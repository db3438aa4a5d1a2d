#include <gtest/gtest.h>

#include "book/settings.h"
#include "formula/address_text.h"

// The second corner of a range without a page of its own lies on the first corner's page; a
// shifted text must keep the range on the pages it covered.
TEST(ShiftFormulaTextRanges, TheSecondCornerFollowsTheFirstCornersPage) {
    setTableSize({26, 3000, 10});
    const CellAddress pageThreshold{1, 1, 2};
    struct {
        const char* text;
        int dColumn, dRow, dPage, parsePage, targetPage;
        const CellAddress* threshold;
        const char* expected;
    } cases[] = {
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
    for (const auto& c : cases)
        EXPECT_EQ(shiftFormulaText(c.text, c.dColumn, c.dRow, c.dPage, c.parsePage, c.targetPage, c.threshold),
                  c.expected)
            << c.text;
}
