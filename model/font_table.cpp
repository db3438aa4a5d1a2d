// FontTable: finding and adding the fonts a book's cells use.
#include "model/font_table.h"

#include "model/host.h"
#include "model/settings.h"
#include "model/texts.h"

// Fonts are matched by exact style, size and face, and the first match wins. selectFont settles
// defaults and zoom, then registerFont looks the font up and measures and appends it only on a
// miss; appending at the end leaves earlier indexes valid.
int FontTable::find(int size, const std::string& face, int style) const {
    for (int i = 0; i < count(); ++i)
        if (entries_[i].style == style && entries_[i].size == size && entries_[i].face == face) return i;
    return -1;
}

int FontTable::appendEntry(const Entry& e) {
    if (count() >= kMaxEntries) {
        userInterface().showMessage(texts::memoryFull());
        return -1;
    }
    entries_.push_back(e);
    return count() - 1;
}

int FontTable::registerFont(FontMeasure& measure, int size, const std::string& face, int style) {
    int found = find(size, face, style);
    if (found >= 0) return found;
    // The height is measured before appendEntry checks for room; 12 points go in as 120 tenths.
    Entry e{style, size, face, measure.letterHeight(face, size * 10, style)};
    return appendEntry(e);
}

FontTable::Selected FontTable::selectFont(FontMeasure& measure, int size, const std::string& face, int style,
                                          const std::string& text, int zoom) {
    if (size == 0) size = settings().fontSize;
    const std::string& f = face.empty() ? settings().fontFace : face;
    // Whole-number division drops fractions: size 11 at zoom 75 gives 8, measured below as 80
    // tenths.
    int index = registerFont(measure, size * zoom / 100, f, style);
    Selected s;
    s.index = index;
    // With a full table the index stays -1 and the width 0.
    if (index >= 0) s.width = measure.textWidth(f, size * zoom / 100 * 10, style, text);
    return s;
}
