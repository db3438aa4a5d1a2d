#pragma once
// PageTabList, the named page tabs of a document.
#include <string>
#include <vector>

#include "model/cell_address.h"

// The named page tabs of a document, sorted by page, at most one per page. Each remembers where
// the user was on its page.
class PageTabList {
public:
    struct Tab {
        CellAddress cursor;  // cursor column and row; page is the key
        int firstColumn = 1;
        int firstRow = 1;
        std::string name;  // code page 932
    };
    struct Found {
        bool exists = false;
        int position = 0;
    };

    int count() const { return static_cast<int>(tabs_.size()); }
    Found findTab(int page) const;
    void insertTab(int position, const CellAddress& cursor, int firstColumn, int firstRow, const std::string& name);
    void removeTab(int position);
    std::string tabName(int page) const;
    const Tab* tabAt(int position) const;
    Tab* mutableTabAt(int position);
    void clear() { tabs_.clear(); }
    // The tabs a book gets when it is first shown without any: "1", "2", "3" for pages 1 to 3,
    // each at A1.
    void addDefaultTabs();

private:
    std::vector<Tab> tabs_;
};
