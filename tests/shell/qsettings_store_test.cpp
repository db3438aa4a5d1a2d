/*
 * Checks the QSettings-backed store from both sides of the file: values written through
 * QSettingsStore are read with a plain QSettings on the same INI file, or the other way round. A
 * writer is synced or destroyed before another object reads, so the values come from disk. The
 * tests with a file keep it in their own temporary folder; the last one builds the store without a
 * file and looks only at its names.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <iterator>

#include "files/settings_store.h"
#include "model/text_encoding.h"
#include "shell/qsettings_store.h"

namespace {

TEST(QSettingsStoreTest, SectionsAreGroupsAndTextsAreUnicodeOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("velmor.ini");
    {
        QSettingsStore store(file);
        Settings s;
        s.reopenLast = 1;
        s.zoom = 75;
        LastRun run;
        run.path = "/home/u/帳簿.vlb";
        run.top = 12;
        saveSettings(store, s, run);
        store.settings().sync();
    }
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value("Settei/Zoom2").toInt(), 75);
    EXPECT_EQ(raw.value("LastFile/Mtop").toInt(), 12);
    EXPECT_EQ(raw.value("LastFile/pfname").toString(), QString::fromUtf8("/home/u/帳簿.vlb"));

    QSettingsStore again(file);
    Settings s;
    LastRun run;
    loadSettings(again, s, run);
    EXPECT_EQ(s.zoom, 75);
    EXPECT_EQ(run.path, "/home/u/帳簿.vlb");
    EXPECT_EQ(run.top, 12);
    EXPECT_EQ(s.rows, 3000);
}

TEST(QSettingsStoreTest, UnreadableValuesTakeTheDefaults) {
    QTemporaryDir dir;
    const QString file = dir.filePath("velmor.ini");
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue("Settei/_rows", "many");
        // The path ends in an emoji, which Shift-JIS cannot hold, so getString has to give the
        // default instead of a damaged text.
        raw.setValue("LastFile/pfname", QString::fromUtf8("/tmp/\xF0\x9F\x98\x80.vlb"));
    }
    QSettingsStore store(file);
    EXPECT_EQ(store.getInt("Settei", "_rows", 3000), 3000);
    EXPECT_EQ(store.getString("LastFile", "pfname", "none"), "none");
    EXPECT_EQ(store.getInt("Settei", "Absent", 7), 7);
}

TEST(QSettingsStoreTest, PathsAreKeptWhateverTheirCharacters) {
    QTemporaryDir dir;
    const QString file = dir.filePath("velmor.ini");
    // The first two paths hold characters outside Shift-JIS and the third fits it; all must come
    // back byte for byte as UTF-8.
    const std::string paths[] = {"/home/u/caf\xC3\xA9/b.vlb", "/tmp/\xF0\x9F\x98\x80.vlb", "/home/u/帳簿.vlb"};
    {
        QSettingsStore store(file);
        for (size_t i = 0; i < std::size(paths); ++i)
            store.setPath("Recent File List", "File" + std::to_string(i), paths[i]);
        store.settings().sync();
    }
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value("Recent File List/File0").toString(), QString::fromUtf8("/home/u/café/b.vlb"));
    QSettingsStore again(file);
    for (size_t i = 0; i < std::size(paths); ++i)
        EXPECT_EQ(again.getPath("Recent File List", "File" + std::to_string(i), "?"), paths[i]);
    EXPECT_EQ(again.getPath("Recent File List", "Absent", "?"), "?");
    // A path an earlier version kept as a text reads the same.
    {
        QSettingsStore old(file);
        // setString takes Shift-JIS while getPath returns UTF-8, so the bytes differ though the
        // path is the same.
        old.setString("LastFile", "pfname", sjis("/home/u/帳簿.vlb"));
        old.settings().sync();
    }
    EXPECT_EQ(QSettingsStore(file).getPath("LastFile", "pfname", ""), "/home/u/帳簿.vlb");
}

TEST(QSettingsStoreTest, TheDesktopStoreIsKorvaneVelmor) {
    QSettingsStore store;
    EXPECT_EQ(store.settings().organizationName(), "Korvane");
    EXPECT_EQ(store.settings().applicationName(), "VELMOR");
}

}  // namespace
