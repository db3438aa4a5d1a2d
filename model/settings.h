#pragma once
// The process-wide settings and the table size every book of the process uses.
#include <cstdint>
#include <string>

// The process-wide settings record. Texts are code page 932 bytes.
struct Settings {
    int zoom = 100;
    int digitGrouping = 0;  // 1 after start-up (registry "KetaFlug")
    int reopenLast = 0;     // 1 after start-up (registry "Kidou")
    int pages = 10;
    int columns = 26;
    int rows = 3000;
    int32_t textColor = 0;
    int32_t backColor = 0xFFFFFF;  // the window colour of the desktop
    int fontSize = 12;
    int fillRowHeight = 24;
    int fillColumnWidth = 80;
    std::string fontFace;  // "ＭＳ Ｐゴシック"
    std::string numberFormat = "%f";
    int alignment = 0;
    int autoRowHeight = 1;
    int autoColumnWidth = 0;  // 1 after start-up (registry "JidouColW")
    std::string headerFace;   // "ＭＳ Ｐゴシック"
    int32_t headerBackColor = 0xC0C0C0;
    int32_t headerTextColor = 0;
    // Minutes between the recovery copies of books with unsaved changes; 0: none are made.
    int recoveryMinutes = 10;

    Settings();
    // The record as the registry load leaves it on a first start.
    static Settings afterStartup();
};

// The longest interval of the recovery copies the settings take, in minutes.
constexpr int kMaxRecoveryMinutes = 120;

// The process-wide record.
Settings& settings();

// How many columns, rows and pages every book of this process may use; fixed at start-up.
struct TableSize {
    int columns = 26;
    int rows = 3000;
    int pages = 10;
};
const TableSize& tableSize();
void setTableSize(const TableSize& size);
bool insideTable(int column, int row, int page);
