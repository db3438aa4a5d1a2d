/*
 * Checks how the settings and the state of the last run travel between their structs and a store
 * of sections and keys. The tests fill a MemorySettingsStore by its setters or through
 * saveSettings, load it into Settings and LastRun and compare the fields, which pins down both the
 * key names and the accepted ranges. Section Settei holds the settings; LastFile holds the window
 * state and the path, and is skipped in both directions while Kidou is 0. recordLastRun comes
 * before saving: it fills a LastRun from the window values and the open document.
 */
#include <gtest/gtest.h>

#include <functional>

#include "files/settings_store.h"
#include "file_test_support.h"

namespace {

TEST(SettingsStoreTest, AnEmptyStoreGivesTheDefaults) {
    MemorySettingsStore store;
    Settings s;
    LastRun run;
    loadSettings(store, s, run);
    EXPECT_EQ(s.reopenLast, 1);
    EXPECT_EQ(s.digitGrouping, 1);
    EXPECT_EQ(s.autoRowHeight, 1);
    EXPECT_EQ(s.autoColumnWidth, 1);
    EXPECT_EQ(s.zoom, 100);
    EXPECT_EQ(s.pages, 10);
    EXPECT_EQ(s.columns, 26);
    EXPECT_EQ(s.rows, 3000);
    EXPECT_EQ(run.path, "");
    EXPECT_EQ(run.showCommand, 1);
    EXPECT_EQ(run.left, -1);
    EXPECT_EQ(run.top, -1);
    EXPECT_EQ(run.right, -1);
    EXPECT_EQ(run.bottom, -1);
}

TEST(SettingsStoreTest, EveryKeyRoundTrips) {
    Settings s;
    // Has to stay 1, or saveSettings would leave LastFile out. The other values all differ from
    // the defaults, so a field that is not carried over shows up.
    s.reopenLast = 1;
    s.digitGrouping = 0;
    s.autoRowHeight = 0;
    s.autoColumnWidth = 0;
    s.zoom = 130;
    s.pages = 20;
    s.columns = 52;
    s.rows = 5000;
    LastRun run;
    run.path = "/home/user/帳簿.vlb";
    run.showCommand = 3;
    run.left = 10;
    run.top = 20;
    run.right = 810;
    run.bottom = 620;
    MemorySettingsStore store;
    saveSettings(store, s, run);
    // The keys are read by name, because a saver and a loader that agree on a wrong key would
    // still round-trip. The fallback -99 is no expected value, so a missing key fails.
    const std::pair<const char*, int> settei[] = {{"Kidou", 1},   {"KetaFlug", 0}, {"JidouRowH", 0}, {"JidouColW", 0},
                                                  {"Zoom2", 130}, {"_pages", 20},  {"_cols", 52},    {"_rows", 5000}};
    for (auto [key, value] : settei) EXPECT_EQ(store.getInt("Settei", key, -99), value) << key;
    const std::pair<const char*, int> lastFile[] = {
        {"SHOW", 3}, {"Mleft", 10}, {"Mtop", 20}, {"Mright", 810}, {"Mbottom", 620}};
    for (auto [key, value] : lastFile) EXPECT_EQ(store.getInt("LastFile", key, -99), value) << key;
    EXPECT_EQ(store.getPath("LastFile", "pfname", ""), run.path);

    Settings s2;
    LastRun run2;
    loadSettings(store, s2, run2);
    EXPECT_EQ(s2.digitGrouping, 0);
    EXPECT_EQ(s2.zoom, 130);
    EXPECT_EQ(s2.columns, 52);
    EXPECT_EQ(run2.path, run.path);
    EXPECT_EQ(run2.showCommand, 3);
    EXPECT_EQ(run2.right, 810);
}

TEST(SettingsStoreTest, WithKidouZeroTheLastFileIsNeitherReadNorWritten) {
    MemorySettingsStore store;
    store.setInt("Settei", "Kidou", 0);
    store.setString("LastFile", "pfname", "/tmp/last.vlb");
    store.setInt("LastFile", "Mtop", 40);
    Settings s;
    LastRun run;
    loadSettings(store, s, run);
    EXPECT_EQ(s.reopenLast, 0);
    EXPECT_EQ(run.path, "");
    EXPECT_EQ(run.top, -1);

    // A second store, as the first already has LastFile keys. s still has the reopenLast of 0 from
    // the load, which makes saveSettings skip the section but not Kidou itself.
    MemorySettingsStore fresh;
    run.path = "/tmp/other.vlb";
    run.top = 5;
    saveSettings(fresh, s, run);
    EXPECT_TRUE(fresh.sectionEmpty("LastFile"));
    EXPECT_EQ(fresh.getInt("Settei", "Kidou", -1), 0);
}

// Sizes go to the nearest limit, at least 3 pages, 2 columns and 10 rows and at most 100000 of
// each: -100 rows give 10. Zoom is not moved to a limit but falls back to 100, so both -100 and
// 100000 give 100. The last case has the lowest sizes, which are kept.
TEST(SettingsStoreTest, TableSizesAndZoomOutsideTheirRangesAreBroughtIn) {
    struct Case {
        int pages, columns, rows, zoom;
        int expectPages, expectColumns, expectRows, expectZoom;
    } cases[] = {
        {0, 0, 0, 0, 3, 2, 10, 100},
        {-5, -1, -100, -100, 3, 2, 10, 100},
        {2000000000, 2000000000, 2000000000, 100000, 100000, 100000, 100000, 100},
        {3, 2, 10, 75, 3, 2, 10, 75},
    };
    for (const Case& c : cases) {
        MemorySettingsStore store;
        store.setInt("Settei", "_pages", c.pages);
        store.setInt("Settei", "_cols", c.columns);
        store.setInt("Settei", "_rows", c.rows);
        store.setInt("Settei", "Zoom2", c.zoom);
        Settings s;
        LastRun run;
        loadSettings(store, s, run);
        EXPECT_EQ(s.pages, c.expectPages);
        EXPECT_EQ(s.columns, c.expectColumns);
        EXPECT_EQ(s.rows, c.expectRows);
        EXPECT_EQ(s.zoom, c.expectZoom);
    }
}

// Without a document the path is empty and the show state 3 is recorded as 1; with one, the 2
// passed is kept and the path is the document's. The same run is filled again, so later calls must
// replace the older values.
TEST(SettingsStoreTest, RecordLastRun) {
    LastRun run;
    recordLastRun(run, 1, 2, 3, 4, nullptr, 3);
    EXPECT_EQ(run.left, 1);
    EXPECT_EQ(run.top, 2);
    EXPECT_EQ(run.right, 3);
    EXPECT_EQ(run.bottom, 4);
    EXPECT_EQ(run.showCommand, 1);
    EXPECT_EQ(run.path, "");

    BookDocument doc;
    doc.path = "/home/u/\xE5\xB8\xB3\xE7\xB0\xBF.vlb";  // UTF-8 file name
    recordLastRun(run, 5, 6, 7, 8, &doc, 2);
    EXPECT_EQ(run.showCommand, 2);
    EXPECT_EQ(run.path, doc.path);
    EXPECT_EQ(run.left, 5);

    // Characters code page 932 cannot hold are kept too: the path is the file system's.
    for (const char* path : {"/home/u/\xF0\x9F\x98\x80.vlb", "/home/u/caf\xC3\xA9/b.vlb"}) {
        doc.path = path;
        recordLastRun(run, 5, 6, 7, 8, &doc, 1);
        EXPECT_EQ(run.path, path);
    }
}

TEST(SettingsStoreTest, StandardAlignmentAndNumberFormatAreKept) {
    Settings s = Settings::afterStartup();
    s.alignment = 2;
    // A tab and a character of two bytes in Shift-JIS: the format must leave the store byte for
    // byte as it went in.
    s.numberFormat = sjis("%.2f\t円");
    MemorySettingsStore store;
    saveSettings(store, s, LastRun{});
    EXPECT_EQ(store.getInt("Settei", "MojiIchi", -99), 2);
    EXPECT_EQ(store.getString("Settei", "Shoshiki", "?"), s.numberFormat);
    Settings again;
    LastRun run;
    loadSettings(store, again, run);
    EXPECT_EQ(again.alignment, 2);
    EXPECT_EQ(again.numberFormat, s.numberFormat);
}

// The alignment codes run from 0 to 2. A value outside gives the default 0 and not the nearest
// code, so 3 becomes 0, not 2.
TEST(SettingsStoreTest, StoresWithoutAlignmentOrFormatGiveTheDefaults) {
    struct Case {
        const char* name;
        bool storeAlignment;
        int alignment;
        int expectAlignment;
    } cases[] = {
        {"absent", false, 0, 0},
        {"right", true, 1, 1},
        {"below the codes", true, -1, 0},
        {"above the codes", true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        store.setInt("Settei", "Zoom2", 130);
        if (c.storeAlignment) store.setInt("Settei", "MojiIchi", c.alignment);
        Settings s;
        // Neither value is a default, so loadSettings has to set the defaults itself and cannot
        // just leave the fields alone.
        s.alignment = 2;
        s.numberFormat = "%g";
        LastRun run;
        loadSettings(store, s, run);
        EXPECT_EQ(s.alignment, c.expectAlignment);
        EXPECT_EQ(s.numberFormat, "%f");
        EXPECT_EQ(s.zoom, 130);
    }
}

TEST(SettingsStoreTest, TheTableSizeIsWrittenAlone) {
    Settings s;
    s.pages = 50;
    s.columns = 30;
    s.rows = 400;
    // Differs from the default zoom to show that even a changed setting stays out of the store
    // when only the table size is saved.
    s.zoom = 75;
    MemorySettingsStore store;
    saveTableSize(store, s);
    EXPECT_EQ(store.getInt("Settei", "_pages", -1), 50);
    EXPECT_EQ(store.getInt("Settei", "_cols", -1), 30);
    EXPECT_EQ(store.getInt("Settei", "_rows", -1), 400);
    EXPECT_FALSE(store.contains("Settei", "Zoom2"));
    EXPECT_FALSE(store.contains("Settei", "Kidou"));
}

TEST(SettingsStoreTest, TheRecoveryIntervalIsKeptWithinItsRange) {
    struct Case {
        // -1 means that no key is stored, which gives 10 minutes. 0 is a value of its own and is
        // kept, while 500 is cut to the upper limit of 120.
        int stored;
        int loaded;
    } cases[] = {{-1, 10}, {0, 0}, {5, 5}, {120, 120}, {500, 120}};
    for (const Case& c : cases) {
        MemorySettingsStore store;
        if (c.stored >= 0) store.setInt("Settei", "FukugenKankaku", c.stored);
        Settings s;
        LastRun run;
        loadSettings(store, s, run);
        EXPECT_EQ(s.recoveryMinutes, c.loaded) << c.stored;
        // Saving writes the loaded value back: a stored 500 is now 120 in the store, and an absent
        // key is there with 10.
        saveSettings(store, s, run);
        EXPECT_EQ(store.getInt("Settei", "FukugenKankaku", -1), c.loaded) << c.stored;
    }
}

// A settings file edited by hand or by another program is read within what the program itself
// would have written.
TEST(SettingsStoreTest, ValuesBeyondWhatTheProgramWritesTakeTheirDefaults) {
    struct Case {
        const char* what;
        std::function<void(MemorySettingsStore&)> write;
        std::function<void(const Settings&, const LastRun&)> check;
    };
    // Three characters fewer than the limit. substr(1) takes off one more, and the four of %.2f in
    // front bring the format to exactly kMaxNumberFormatBytes, which must still be accepted.
    const std::string longestFormat(kMaxNumberFormatBytes - 3, '0');
    // Values that fail are replaced, not shortened: the long format becomes %f, the path of 8001
    // bytes becomes empty and show state 7 becomes 1. A path may be stored by setPath in UTF-8 or
    // by setString in code page 932; the loader has to give UTF-8 for both.
    const Case cases[] = {
        {"a number format of 10 MB",
         [](MemorySettingsStore& st) { st.setString("Settei", "Shoshiki", "%f" + std::string(10 << 20, 'x')); },
         [](const Settings& s, const LastRun&) { EXPECT_EQ(s.numberFormat, "%f"); }},
        {"the longest number format the dialog takes",
         [&](MemorySettingsStore& st) { st.setString("Settei", "Shoshiki", "%.2f" + longestFormat.substr(1)); },
         [&](const Settings& s, const LastRun&) { EXPECT_EQ(s.numberFormat, "%.2f" + longestFormat.substr(1)); }},
        {"an unknown show state", [](MemorySettingsStore& st) { st.setInt("LastFile", "SHOW", 7); },
         [](const Settings&, const LastRun& r) { EXPECT_EQ(r.showCommand, 1); }},
        {"a path longer than any path",
         [](MemorySettingsStore& st) { st.setPath("LastFile", "pfname", "/" + std::string(8000, 'a')); },
         [](const Settings&, const LastRun& r) { EXPECT_EQ(r.path, ""); }},
        {"a path in a folder named with a character outside code page 932",
         [](MemorySettingsStore& st) { st.setPath("LastFile", "pfname", "/home/u/caf\xC3\xA9/b.vlb"); },
         [](const Settings&, const LastRun& r) { EXPECT_EQ(r.path, "/home/u/caf\xC3\xA9/b.vlb"); }},
        {"a path kept as a code page 932 text by an earlier version",
         [](MemorySettingsStore& st) { st.setString("LastFile", "pfname", sjis("/home/u/帳簿.vlb")); },
         [](const Settings&, const LastRun& r) { EXPECT_EQ(r.path, "/home/u/帳簿.vlb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettingsStore store;
        c.write(store);
        // No case stores Kidou, so it loads as 1 and the LastFile values are read at all.
        Settings s;
        LastRun run;
        loadSettings(store, s, run);
        c.check(s, run);
    }
}

// Takes the path through recording, saving and loading in turn. A conversion to code page 932 at
// one of these steps would lose the é or the emoji.
TEST(SettingsStoreTest, TheLastPathComesBackAsTheFileSystemSpellsIt) {
    MemorySettingsStore store;
    Settings s = Settings::afterStartup();
    BookDocument doc;
    doc.path = "/home/u/caf\xC3\xA9/\xF0\x9F\x98\x80.vlb";
    LastRun run;
    recordLastRun(run, 0, 0, 100, 100, &doc, 1);
    saveSettings(store, s, run);
    LastRun again;
    loadSettings(store, s, again);
    EXPECT_EQ(again.path, doc.path);
}

}  // namespace
