// Any bytes as the settings file (the INI file the desktop program keeps): what is read stays
// within what the program itself would write, numbers of the read number format have a bounded
// text, and the settings written back read the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/user_settings.h"
#include "files/settings_store.h"
#include "model/cell.h"
#include "model/cell_book.h"
#include "model/settings.h"

namespace {
std::string settingsFile;

void check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/velmor-fuzz-settings-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    settingsFile = name;
    std::atexit([] { std::remove(settingsFile.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::FILE* f = std::fopen(settingsFile.c_str(), "wb");
        if (!f) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    cli::IniSettingsStore store(settingsFile);
    Settings s;
    LastRun run;
    loadSettings(store, s, run);
    check(s.pages >= 3 && s.pages <= 100000 && s.columns >= 2 && s.columns <= 100000 && s.rows >= 10 &&
          s.rows <= 100000);
    check(s.zoom >= 25 && s.zoom <= 400);
    check(s.alignment >= 0 && s.alignment <= 2);
    check(s.numberFormat.size() <= kMaxNumberFormatBytes);
    check(run.path.size() <= kMaxStoredPathBytes);
    check(run.showCommand >= 1 && run.showCommand <= 3);
    for (int i = 1; i <= 10; ++i)
        check(readStoredPath(store, "Recent File List", "File" + std::to_string(i)).size() <= kMaxStoredPathBytes);

    // The number format as every number without one of its own shows it.
    const Settings before = settings();
    settings() = s;
    {
        CellBook book;
        Cell* cell = book.getCell(CellAddress{1, 1, 1}, true);
        for (double value : {0.0, -1234567.891, 1e300, 4294967295.0, 0.5}) {
            cell->value = value;
            check(book.formatNumber(*cell).size() <= 2048);
        }
    }
    settings() = before;

    // Written and read again, the settings are what was read.
    MemorySettingsStore memory;
    saveSettings(memory, s, run);
    Settings again;
    LastRun runAgain;
    loadSettings(memory, again, runAgain);
    check(again.pages == s.pages && again.columns == s.columns && again.rows == s.rows && again.zoom == s.zoom);
    check(again.numberFormat == s.numberFormat && again.alignment == s.alignment);
    check(runAgain.path == run.path && runAgain.showCommand == run.showCommand && runAgain.left == run.left &&
          runAgain.top == run.top && runAgain.right == run.right && runAgain.bottom == run.bottom);
    return 0;
}
