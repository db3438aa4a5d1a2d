#pragma once
// FontTable, the fonts a book's cells use.
#include <string>
#include <vector>

class FontMeasure;

// The fonts used by a book's cells; a cell's fontIndex is a position here. The font objects
// themselves belong to the user interface, which makes them from these entries.
class FontTable {
public:
    struct Entry {
        int style = 0;
        int size = 0;          // points, as registered
        std::string face;      // code page 932, compared byte for byte
        int letterHeight = 0;  // pixels of "A", measured when the entry was made
    };
    struct Selected {
        int index = -1;
        int width = 0;
    };
    static constexpr int kMaxEntries = 65535;

    int count() const { return static_cast<int>(entries_.size()); }
    const Entry& operator[](int i) const { return entries_[i]; }
    const Entry* entry(int i) const { return i >= 0 && i < count() ? &entries_[i] : nullptr; }
    int find(int size, const std::string& face, int style) const;
    // The index of the entry with this style, size and face, appended (and measured) when new;
    // -1 when the table is full (the memory message has been shown).
    int registerFont(FontMeasure& measure, int size, const std::string& face, int style);
    // Appends an entry as a file gives it (no measurement); -1 when full.
    int appendEntry(const Entry& e);
    // Registers the font at size x zoom / 100 after the Settings substitutions and measures text.
    Selected selectFont(FontMeasure& measure, int size, const std::string& face, int style, const std::string& text,
                        int zoom);
    void clear() { entries_.clear(); }
    // Drops the entries from count on (those a change added, when it is taken back).
    void truncate(int count) {
        if (count >= 0 && count < this->count()) entries_.resize(static_cast<size_t>(count));
    }

private:
    std::vector<Entry> entries_;
};
