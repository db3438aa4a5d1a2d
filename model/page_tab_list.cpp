// PageTabList: finding, adding and removing the page tabs of a document.
#include "model/page_tab_list.h"

// Tabs stay in ascending page order, so the search stops at the first larger page, and that
// position is where a missing page belongs. With pages 1 and 3, page 2 gives position 1 and page 5
// gives 2.
PageTabList::Found PageTabList::findTab(int page) const {
    for (int i = 0; i < count(); ++i) {
        if (tabs_[i].cursor.page == page) return {true, i};
        if (tabs_[i].cursor.page > page) return {false, i};
    }
    return {false, count()};
}

// Only the range of position is corrected; order and uniqueness rest on the caller passing
// findTab's position for a missing page.
void PageTabList::insertTab(int position, const CellAddress& cursor, int firstColumn, int firstRow,
                            const std::string& name) {
    if (position < 0) position = 0;
    if (position > count()) position = count();
    tabs_.insert(tabs_.begin() + position, Tab{cursor, firstColumn, firstRow, name});
}

void PageTabList::removeTab(int position) {
    if (position >= 0 && position < count()) tabs_.erase(tabs_.begin() + position);
}

std::string PageTabList::tabName(int page) const {
    Found f = findTab(page);
    return f.exists ? tabs_[f.position].name : std::string();
}

const PageTabList::Tab* PageTabList::tabAt(int position) const {
    return position >= 0 && position < count() ? &tabs_[position] : nullptr;
}

// Changing cursor.page through this pointer can break the order findTab relies on.
PageTabList::Tab* PageTabList::mutableTabAt(int position) {
    return position >= 0 && position < count() ? &tabs_[position] : nullptr;
}

void PageTabList::addDefaultTabs() {
    for (int page = 1; page <= 3; ++page) insertTab(page - 1, CellAddress{1, 1, page}, 1, 1, std::to_string(page));
}
