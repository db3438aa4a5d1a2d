// Setting and removing page tabs as steps of the history.
#include "editing/page_tabs.h"

#include "files/document.h"
#include "model/settings.h"
#include "editing/undo_history.h"

namespace pagetabs {

int setTab(BookDocument& document, int page, const CellAddress& cursor, int firstColumn, int firstRow,
           const std::string& name) {
    if (name.empty()) return -1;
    UndoRecord record(document);
    const CellAddress at{cursor.column, cursor.row, page};
    record.noteTabs().showing(CellRange(at, at));
    PageTabList& tabs = document.tabs;
    const PageTabList::Found found = tabs.findTab(page);
    if (found.exists) {
        tabs.removeTab(found.position);
        document.setModified();
    }
    if (page < 1 || page > tableSize().pages) return -1;
    // The tab's page is its key: the cursor it remembers stands on that page.
    tabs.insertTab(found.position, CellAddress{cursor.column, cursor.row, page}, firstColumn, firstRow, name);
    document.setModified();
    return found.position;
}

bool removeTab(BookDocument& document, int page) {
    const PageTabList::Found found = document.tabs.findTab(page);
    if (!found.exists) return false;
    UndoRecord record(document);
    const CellAddress at = document.tabs.tabAt(found.position)->cursor;
    record.noteTabs().showing(CellRange(at, at));
    document.tabs.removeTab(found.position);
    document.setModified();
    return true;
}

}  // namespace pagetabs
