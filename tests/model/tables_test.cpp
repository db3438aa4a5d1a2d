/*
 * Checks the tables behind a book one at a time: sizes, page tabs, fonts, settings and the bounds
 * of the table. The size, tab and font tables are built anew in each test, so no entry carries
 * over to the next. The user interface pointer and the table size are shared by the whole process,
 * so the tests that set them reset them at their end. Fonts are measured by a stub that works from
 * size and text length alone, which lets the expected numbers be worked out by hand.
 */
#include <gtest/gtest.h>

#include "files/document.h"
#include "model/font_table.h"
#include "model/host.h"
#include "model/page_tab_list.h"
#include "model/settings.h"
#include "model/size_table.h"
#include "model/texts.h"

TEST(SizeTable, DefaultsScaleByTheZoomWithIntegerDivision) {
    SizeTable sizes;
    // At zoom 130 the default height 24 gives 24 * 130 / 100 = 31.2, kept as 31.
    struct {
        int zoom, height, width;
    } cases[] = {{100, 24, 80}, {75, 18, 60}, {130, 31, 104}};
    for (auto& c : cases) {
        sizes.zoom = c.zoom;
        EXPECT_EQ(sizes.rowHeight(7, 1), c.height) << c.zoom;
        EXPECT_EQ(sizes.columnWidth(7, 1), c.width) << c.zoom;
    }
}

TEST(SizeTable, EntriesArePerPageAndStoredUnscaled) {
    SizeTable sizes;
    sizes.zoom = 130;
    sizes.setColumnWidth(3, 2, 100);
    sizes.setRowHeight(5, 2, 40);
    EXPECT_EQ(sizes.columnWidth(3, 2), 130);
    EXPECT_EQ(sizes.storedColumnWidth(3, 2), 100);
    // Column 3 has no entry on page 1, so it takes the default: 80 * 130 / 100 = 104.
    EXPECT_EQ(sizes.columnWidth(3, 1), 104);
    EXPECT_EQ(sizes.rowHeight(5, 2), 52);
    EXPECT_EQ(sizes.rowHeight(5, 1), 31);
    // Row 3 and column 3 of the same page are different entries.
    EXPECT_EQ(sizes.rowHeight(3, 2), 31);
    sizes.setColumnWidth(3, 2, 90);
    EXPECT_EQ(sizes.storedColumnWidth(3, 2), 90);
}

TEST(SizeTable, ANewDocumentHasOnlyTheRowNumberColumn) {
    BookDocument doc;
    ASSERT_EQ(doc.sizes.entries().size(), 1u);
    EXPECT_EQ(doc.sizes.columnWidth(0, 0), 50);
    EXPECT_EQ(doc.book.cellCount(), 0);
    EXPECT_EQ(doc.book.fonts.count(), 0);
    doc.book.setZoom(75);
    EXPECT_EQ(doc.sizes.zoom, 75);
    // 50 * 75 / 100 is 37.5 and the fraction is dropped; rounding to the nearest would give 38.
    EXPECT_EQ(doc.sizes.columnWidth(0, 0), 37);
}

TEST(PageTabList, FindTabReportsTheInsertPosition) {
    PageTabList tabs;
    for (int page : {1, 3, 7}) tabs.insertTab(tabs.count(), {1, 1, page}, 1, 1, std::to_string(page));
    // With tabs for pages 1, 3 and 7, a missing page gets the index where its tab would go: 2 goes
    // to index 1, 9 behind the last tab. An existing page gets its own index.
    struct {
        int page;
        bool exists;
        int position;
    } cases[] = {{2, false, 1}, {7, true, 2}, {9, false, 3}, {1, true, 0}, {0, false, 0}};
    for (auto& c : cases) {
        auto f = tabs.findTab(c.page);
        EXPECT_EQ(f.exists, c.exists) << c.page;
        EXPECT_EQ(f.position, c.position) << c.page;
    }
    EXPECT_EQ(tabs.tabName(3), "3");
    EXPECT_EQ(tabs.tabName(4), "");
    EXPECT_EQ(tabs.tabAt(3), nullptr);
    // Removal goes by index, not by page: 5 is out of range and changes nothing, 1 takes out the
    // tab of page 3.
    tabs.removeTab(5);
    EXPECT_EQ(tabs.count(), 3);
    tabs.removeTab(1);
    EXPECT_EQ(tabs.tabName(3), "");
}

namespace {
// Counts the height measurements, so that a test can tell a new entry from one found again.
struct FixedMeasure : FontMeasure {
    int calls = 0;
    int letterHeight(const std::string&, int tenths, int) override {
        ++calls;
        return tenths / 10;
    }
    int textWidth(const std::string&, int tenths, int, const std::string& text) override {
        return static_cast<int>(text.size()) * tenths / 20;
    }
};
struct Recorder : UserInterface {
    int messages = 0;
    void showMessage(const std::string&) override { ++messages; }
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
};
}  // namespace

TEST(FontTable, RegistersEachStyleSizeAndFaceOnce) {
    FontTable fonts;
    FixedMeasure measure;
    const std::string& face = texts::defaultFontFace();
    EXPECT_EQ(fonts.registerFont(measure, 12, face, 0), 0);
    EXPECT_EQ(fonts.registerFont(measure, 12, face, 0), 0);
    EXPECT_EQ(fonts.registerFont(measure, 14, face, 0), 1);
    EXPECT_EQ(fonts.registerFont(measure, 12, face, 1), 2);
    EXPECT_EQ(fonts.registerFont(measure, 12, "Other", 0), 3);
    // Five calls make four measurements, because the repeated font is found without being
    // measured.
    EXPECT_EQ(measure.calls, 4);
    EXPECT_EQ(fonts[0].letterHeight, 12);
}

TEST(FontTable, SelectFontSubstitutesTheSettingsAndScalesByTheZoom) {
    FontTable fonts;
    FixedMeasure measure;
    auto s = fonts.selectFont(measure, 0, "", 0, "AB", 130);
    ASSERT_EQ(s.index, 0);
    EXPECT_EQ(fonts[0].size, 12 * 130 / 100);
    EXPECT_EQ(fonts[0].face, settings().fontFace);
    // The text is measured at the scaled size 15, so two bytes at 150 tenths give 15.
    EXPECT_EQ(s.width, 2 * 150 / 20);
}

TEST(FontTable, AFullTableRefusesWithTheMemoryMessage) {
    Recorder ui;
    setUserInterface(&ui);
    FontTable fonts;
    FixedMeasure measure;
    for (int i = 0; i < FontTable::kMaxEntries; ++i) fonts.appendEntry({0, i, "f", 1});
    EXPECT_EQ(fonts.registerFont(measure, 99999, "f", 0), -1);
    // The recorder is a local variable, so the pointer must be cleared before it goes out of
    // scope.
    setUserInterface(nullptr);
    EXPECT_EQ(ui.messages, 1);
    EXPECT_EQ(fonts.count(), FontTable::kMaxEntries);
}

TEST(Settings, RecordDefaultsAndTheValuesAfterStartUp) {
    Settings record;
    EXPECT_EQ(record.zoom, 100);
    EXPECT_EQ(record.pages, 10);
    EXPECT_EQ(record.columns, 26);
    EXPECT_EQ(record.rows, 3000);
    EXPECT_EQ(record.numberFormat, "%f");
    EXPECT_EQ(record.autoColumnWidth, 0);
    EXPECT_EQ(record.autoRowHeight, 1);
    EXPECT_EQ(record.headerBackColor, 0xC0C0C0);
    EXPECT_EQ(record.fontFace, texts::defaultFontFace());
    Settings started = Settings::afterStartup();
    EXPECT_EQ(started.digitGrouping, 1);
    EXPECT_EQ(started.reopenLast, 1);
    EXPECT_EQ(started.autoColumnWidth, 1);
}

TEST(TableSize, BoundsEveryAddress) {
    // A failed EXPECT does not leave the test, so the saved size is put back even then.
    TableSize saved = tableSize();
    setTableSize({26, 3000, 10});
    EXPECT_TRUE(insideTable(26, 3000, 10));
    EXPECT_FALSE(insideTable(27, 1, 1));
    EXPECT_FALSE(insideTable(1, 0, 1));
    EXPECT_FALSE(insideTable(1, 1, 11));
    setTableSize(saved);
}
