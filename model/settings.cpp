// The process-wide settings record and the table size of this run.
#include "model/settings.h"

#include "model/texts.h"

// Holds one settings record and one table size for the whole process and hands both out by
// reference, so a change made through one caller is what the next reader sees.
Settings::Settings() : fontFace(texts::defaultFontFace()), headerFace(texts::defaultFontFace()) {}

Settings Settings::afterStartup() {
    Settings s;
    s.digitGrouping = 1;
    s.reopenLast = 1;
    s.autoColumnWidth = 1;
    return s;
}

Settings& settings() {
    static Settings record;
    return record;
}

namespace {
TableSize currentSize;
}

const TableSize& tableSize() { return currentSize; }
void setTableSize(const TableSize& size) { currentSize = size; }
// Columns, rows and pages count from 1, so column 0 and page 0 are outside.
bool insideTable(int column, int row, int page) {
    return column >= 1 && column <= currentSize.columns && row >= 1 && row <= currentSize.rows && page >= 1 &&
           page <= currentSize.pages;
}
