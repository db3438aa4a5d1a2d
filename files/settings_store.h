#pragma once
// The settings and the last run's record as kept in a SettingsStore.
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "model/host.h"
#include "model/settings.h"

class BookDocument;

// The main window's placement and the active book at the last close.
struct LastRun {
    int left = -1;
    int top = -1;  // below 0: no placement stored
    int right = -1;
    int bottom = -1;
    std::string path;     // as the file system spells it (BookDocument::path); empty: none
    int showCommand = 1;  // 1 normal, 2 minimised, 3 maximised
};

// The longest texts a settings file may hold for a number format (what the settings dialog
// takes) and for a path (the longest path the system opens).
constexpr size_t kMaxNumberFormatBytes = 64;
constexpr size_t kMaxStoredPathBytes = 4096;

// A path from the store ("" when absent or longer than any path).
std::string readStoredPath(SettingsStore& store, const std::string& section, const std::string& key);

// The process-wide record, built after settings() and before any book.
LastRun& lastRun();

// Reads "Settei" into the settings and, only when "Kidou" is nonzero, "LastFile" into the last
// run. Absent keys take their defaults. The file may have been edited by hand: table sizes beyond
// what the settings dialog accepts are brought into its range, a number format longer than the
// dialog takes and a path longer than any path give their defaults, an unknown show state the
// normal one. (The placement is brought onto the screens by the window, which knows them.)
void loadSettings(SettingsStore& store, Settings& s = settings(), LastRun& run = lastRun());

// Writes "Settei" from the settings and, only when reopenLast is nonzero, "LastFile".
void saveSettings(SettingsStore& store, const Settings& s = settings(), const LastRun& run = lastRun());

// The mark of a start that reopens the last book ("LastFile" "Hirakichu", the path): set and
// written through before the book is read, cleared (empty) once the read is over, whatever its
// outcome. A mark still there at the next start names a book whose reading never ended (the
// program hung or crashed on it); that start does not open it again.
void markReopening(SettingsStore& store, const std::string& path);
std::string unfinishedReopening(SettingsStore& store);

// Writes the table size for the next start ("_pages", "_cols", "_rows") at once.
void saveTableSize(SettingsStore& store, const Settings& s = settings());

// At the close of the main window: its rectangle, and with an active document the show state and
// that document's path.
void recordLastRun(LastRun& run, int left, int top, int right, int bottom, const BookDocument* active, int showCommand);

// A settings store in memory, for tests and for running without a per-user store.
class MemorySettingsStore : public SettingsStore {
public:
    int getInt(const std::string& section, const std::string& key, int defaultValue) override;
    void setInt(const std::string& section, const std::string& key, int value) override;
    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setString(const std::string& section, const std::string& key, const std::string& value) override;
    // Paths kept as given; a path read as a text is converted, as the desktop's store does.
    std::string getPath(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setPath(const std::string& section, const std::string& key, const std::string& value) override;

    bool contains(const std::string& section, const std::string& key) const;
    bool sectionEmpty(const std::string& section) const;

private:
    using Key = std::pair<std::string, std::string>;
    std::map<Key, int> ints_;
    std::map<Key, std::string> strings_;
    std::map<Key, std::string> paths_;
};
