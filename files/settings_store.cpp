// Loading and saving the settings and the record of the last run through a SettingsStore,
// with the values kept inside the ranges the program accepts.
#include "files/settings_store.h"

#include <algorithm>

#include "files/document.h"
#include "model/text_encoding.h"

namespace {
const std::string kSettei = "Settei";
const std::string kLastFile = "LastFile";

// What the settings dialog accepts for the table size, and the zooms a book can be drawn at.
constexpr int kMinPages = 3, kMinColumns = 2, kMinRows = 10, kMaxCount = 100000;
// Unlike the table sizes, a zoom outside these limits is replaced by 100, not moved to the nearer
// limit.
constexpr int kMinZoom = 25, kMaxZoom = 400;
}  // namespace

// Built at the first call and shared from then on; loadSettings and saveSettings use it when the
// caller passes no record.
LastRun& lastRun() {
    static LastRun record;
    return record;
}

void loadSettings(SettingsStore& store, Settings& s, LastRun& run) {
    s.reopenLast = store.getInt(kSettei, "Kidou", 1);
    s.digitGrouping = store.getInt(kSettei, "KetaFlug", 1);
    s.autoRowHeight = store.getInt(kSettei, "JidouRowH", 1);
    s.autoColumnWidth = store.getInt(kSettei, "JidouColW", 1);
    s.zoom = store.getInt(kSettei, "Zoom2", 100);
    // A stored 500 becomes 100, not 400.
    if (s.zoom < kMinZoom || s.zoom > kMaxZoom) s.zoom = 100;
    // Table sizes are moved to the nearer limit: 5 rows become 10, and 200000 become 100000.
    s.pages = std::clamp(store.getInt(kSettei, "_pages", 10), kMinPages, kMaxCount);
    s.columns = std::clamp(store.getInt(kSettei, "_cols", 26), kMinColumns, kMaxCount);
    s.rows = std::clamp(store.getInt(kSettei, "_rows", 3000), kMinRows, kMaxCount);
    // The standard alignment and number format are kept like the rest; a store from before they
    // were kept gives the defaults.
    s.alignment = store.getInt(kSettei, "MojiIchi", 0);
    // An alignment outside 0 to 2 falls back to 0, the same value an absent key gives.
    if (s.alignment < 0 || s.alignment > 2) s.alignment = 0;
    s.numberFormat = store.getString(kSettei, "Shoshiki", "%f");
    // 0 is accepted as it stands; a negative number is raised to it.
    s.recoveryMinutes = std::clamp(store.getInt(kSettei, "FukugenKankaku", 10), 0, kMaxRecoveryMinutes);
    // The record keeps what it held before the call. The settings above are complete by now, so
    // the early return skips nothing of them.
    if (s.reopenLast == 0) return;
    run.path = store.getString(kLastFile, "pfname", "");
    run.showCommand = store.getInt(kLastFile, "SHOW", 1);
    run.bottom = store.getInt(kLastFile, "Mbottom", -1);
    run.left = store.getInt(kLastFile, "Mleft", -1);
    run.top = store.getInt(kLastFile, "Mtop", -1);
    run.right = store.getInt(kLastFile, "Mright", -1);
}

// Values are written as they are, without range checks; loadSettings applies the limits when it
// reads them back. A key added here needs its counterpart there, under the same name.
void saveSettings(SettingsStore& store, const Settings& s, const LastRun& run) {
    store.setInt(kSettei, "Kidou", s.reopenLast);
    store.setInt(kSettei, "KetaFlug", s.digitGrouping);
    store.setInt(kSettei, "JidouRowH", s.autoRowHeight);
    store.setInt(kSettei, "JidouColW", s.autoColumnWidth);
    store.setInt(kSettei, "Zoom2", s.zoom);
    // Shared with the callers that store the size alone, so the three keys are spelled in one
    // place for writing.
    saveTableSize(store, s);
    store.setInt(kSettei, "MojiIchi", s.alignment);
    store.setString(kSettei, "Shoshiki", s.numberFormat);
    store.setInt(kSettei, "FukugenKankaku", s.recoveryMinutes);
    // The "LastFile" entries of an earlier save are not erased, only left as they were.
    if (s.reopenLast == 0) return;
    store.setString(kLastFile, "pfname", run.path);
    store.setInt(kLastFile, "SHOW", run.showCommand);
    store.setInt(kLastFile, "Mbottom", run.bottom);
    store.setInt(kLastFile, "Mleft", run.left);
    store.setInt(kLastFile, "Mtop", run.top);
    store.setInt(kLastFile, "Mright", run.right);
}

void saveTableSize(SettingsStore& store, const Settings& s) {
    store.setInt(kSettei, "_pages", s.pages);
    store.setInt(kSettei, "_cols", s.columns);
    store.setInt(kSettei, "_rows", s.rows);
}

void recordLastRun(LastRun& run, int left, int top, int right, int bottom, const BookDocument* active,
                   int showCommand) {
    run.left = left;
    run.top = top;
    run.right = right;
    run.bottom = bottom;
    // Without an active book the rectangle is still recorded, while the show state and path keep
    // their earlier values.
    if (!active) return;
    run.showCommand = showCommand;
    run.path = utf8ToSjis(active->path).value_or(std::string());
}

// A key last stored as a text is not converted: it is missing from ints_, so the default comes
// back.
int MemorySettingsStore::getInt(const std::string& section, const std::string& key, int defaultValue) {
    auto it = ints_.find({section, key});
    return it == ints_.end() ? defaultValue : it->second;
}

void MemorySettingsStore::setInt(const std::string& section, const std::string& key, int value) {
    // A key holds one type at a time. Without the erase, a text stored earlier under the same key
    // would still be returned by getString.
    strings_.erase({section, key});
    ints_[{section, key}] = value;
}

std::string MemorySettingsStore::getString(const std::string& section, const std::string& key,
                                           const std::string& defaultValue) {
    auto it = strings_.find({section, key});
    return it == strings_.end() ? defaultValue : it->second;
}

void MemorySettingsStore::setString(const std::string& section, const std::string& key, const std::string& value) {
    // The mirror of setInt: after a text is stored, getInt gives its default for this key.
    ints_.erase({section, key});
    strings_[{section, key}] = value;
}

bool MemorySettingsStore::contains(const std::string& section, const std::string& key) const {
    return ints_.count({section, key}) > 0 || strings_.count({section, key}) > 0;
}

bool MemorySettingsStore::sectionEmpty(const std::string& section) const {
    // The key is a pair of section and name, so first.first is the section. The auto parameter
    // lets one test serve both maps, whose value types differ.
    auto inSection = [&](const auto& entry) { return entry.first.first == section; };
    return std::none_of(ints_.begin(), ints_.end(), inSection) &&
           std::none_of(strings_.begin(), strings_.end(), inSection);
}
