#pragma once
// The page tab changes of the sheet name dialog and the tab commands.
#include <string>

#include "model/cell_address.h"

class BookDocument;

// The changes of a document's page tabs that the sheet name dialog and the tab commands make.
// Each one marks the document modified when it changed something; the window mirrors the list in
// its tab strip afterwards.
namespace pagetabs {

// Gives the page a tab with the name that remembers where the user stands on it (cursor, first
// visible column and row). A tab the page had goes first, so this both creates and renames. A
// page outside the table loses its tab and gets none. Returns the new tab's position, or -1 when
// no tab was made; an empty name changes nothing.
int setTab(BookDocument& document, int page, const CellAddress& cursor, int firstColumn, int firstRow,
           const std::string& name);

// Removes the page's tab; false when it had none.
bool removeTab(BookDocument& document, int page);

}  // namespace pagetabs
