// Giving pages tabs, renaming and removing them, as the sheet name dialog and the tab commands do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/document.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "editing/page_tabs.h"

namespace {

// Each tab is named after its page number, so names() shows both which pages have tabs and in what
// order.
class PageTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setTableSize(TableSize{});
        // Tabs for pages 1, 3 and 7.
        for (int page : {1, 3, 7}) {
            // For a page without a tab, findTab gives the position where one belongs, so inserting
            // there keeps the list in page order.
            auto f = doc.tabs.findTab(page);
            doc.tabs.insertTab(f.position, CellAddress{1, 1, page}, 1, 1, std::to_string(page));
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (int i = 0; i < doc.tabs.count(); ++i) n.push_back(doc.tabs.tabAt(i)->name);
        return n;
    }
    BookDocument doc;
};

TEST_F(PageTabsTest, SettingCreatesInPageOrderOrRenames) {
    struct Case {
        const char* name;
        int page;
        int expectPosition;
        std::vector<std::string> expectNames;
    } cases[] = {
        {"between", 2, 1, {"1", "new", "3", "7"}},           {"first", 1, 0, {"new", "3", "7"}},
        {"existing in the middle", 3, 1, {"1", "new", "7"}}, {"at the end", 9, 3, {"1", "3", "7", "new"}},
        {"last page", 10, 3, {"1", "3", "7", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.tabs.clear();
        // The case before has changed the tabs, so the list is emptied and filled again; otherwise
        // the "new" of page 2 would still stand there in the second case.
        SetUp();
        // The case before left the document modified; with the mark cleared, it can come from this
        // setTab alone.
        doc.setModified(false);
        const CellAddress cursor{4, 12, c.page};
        EXPECT_EQ(pagetabs::setTab(doc, c.page, cursor, 2, 9, "new"), c.expectPosition);
        EXPECT_EQ(names(), c.expectNames);
        const PageTabList::Tab* tab = doc.tabs.tabAt(c.expectPosition);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->cursor, cursor);
        EXPECT_EQ(tab->firstColumn, 2);
        EXPECT_EQ(tab->firstRow, 9);
        EXPECT_TRUE(doc.isModified());
    }
}

TEST_F(PageTabsTest, AnEmptyNameChangesNothing) {
    EXPECT_EQ(pagetabs::setTab(doc, 3, CellAddress{2, 2, 3}, 1, 1, ""), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "3", "7"}));
    // Page 3 has its tab at position 1, and the refused call leaves the cursor there at column 1,
    // row 1.
    EXPECT_EQ(doc.tabs.tabAt(1)->cursor, (CellAddress{1, 1, 3}));
    EXPECT_FALSE(doc.isModified());
}

TEST_F(PageTabsTest, APageOutsideTheTableGetsNoTab) {
    setTableSize(TableSize{26, 3000, 5});
    EXPECT_EQ(pagetabs::setTab(doc, 7, CellAddress{1, 1, 7}, 1, 1, "x"), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(pagetabs::setTab(doc, 0, CellAddress{1, 1, 0}, 1, 1, "x"), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "3"}));
    // The table size is shared by the whole program, so the default is put back for later tests.
    setTableSize(TableSize{});
}

TEST_F(PageTabsTest, TheRememberedCursorStandsOnTheTabsPage) {
    // A cursor of another page would send a later click on the tab to that page.
    pagetabs::setTab(doc, 5, CellAddress{3, 4, 2}, 1, 1, "five");
    auto f = doc.tabs.findTab(5);
    ASSERT_TRUE(f.exists);
    // Column 3 and row 4 are kept, while page 2 gives way to the tab's own page 5.
    EXPECT_EQ(doc.tabs.tabAt(f.position)->cursor, (CellAddress{3, 4, 5}));
}

TEST_F(PageTabsTest, Removing) {
    // The second argument is a page, not a position: page 2 has no tab, though position 2 holds
    // page 7.
    EXPECT_FALSE(pagetabs::removeTab(doc, 2));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "3", "7"}));
    EXPECT_TRUE(pagetabs::removeTab(doc, 3));
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(names(), (std::vector<std::string>{"1", "7"}));
    EXPECT_TRUE(pagetabs::removeTab(doc, 7));
    EXPECT_TRUE(pagetabs::removeTab(doc, 1));
    EXPECT_EQ(doc.tabs.count(), 0);
}

}  // namespace
