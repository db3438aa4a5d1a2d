// CPlenxView's finding and replacing: the cursor to the matches of the last search, and the
// replacements, ended as the view's other edits end.
#include <optional>
#include <string>

#include "editing/find_replace.h"
#include "editing/texts.h"
#include "files/document.h"
#include "grid/plenx_view.h"
#include "model/text_encoding.h"
#include "model/texts.h"

namespace {
QString toQt(const std::string& sjis) { return QString::fromStdString(sjisToUtf8(sjis)); }

// The box the last search looks through, seen from a view whose cursor is at cursor.
CellRange searchedRange(const CellAddress& cursor) {
    const LastSearch& search = lastSearch();
    return scopeRange(search.scope,
                      search.scope == FindScope::kSelection ? search.selection : CellRange(cursor, cursor));
}
}  // namespace

CPlenxView::Found CPlenxView::findAgain(bool backward) {
    const LastSearch& search = lastSearch();
    // What is being typed goes into its cell first: the search may look at it, and the cursor moves.
    commitBeforeJump();
    const CellAddress cursor = grid_.cursor();
    bool wrapped = false;
    const std::optional<CellAddress> found =
        findNext(document_.book, searchedRange(cursor), search.options, cursor, backward, wrapped);
    if (!found) {
        beep();
        redraw(true);
        emit statusTextChanged(toQt(texts::searchNotFound()));
        return Found::None;
    }
    grid_.setSelection(*found, *found, false);
    grid_.scrollToCursor();
    redraw(true);
    if (wrapped)
        emit statusTextChanged(toQt(backward ? texts::searchWrappedToEnd() : texts::searchWrappedToStart()));
    else if (document_.book.busyFlags.load() == 0)
        // The message of an earlier search's wrap or miss would tell of this one.
        emit statusTextChanged(toQt(texts::ready()));
    return wrapped ? Found::Wrapped : Found::Match;
}

ReplaceResult CPlenxView::replaceAtCursor(const std::string& replacement) {
    commitBeforeJump();
    const ReplaceResult result = replaceInCell(document_, grid_.cursor(), lastSearch().options, replacement);
    redraw(true);
    if (result.replaced > 0 && document_.isModified()) emit modified();
    return result;
}

ReplaceResult CPlenxView::replaceEverywhere(const std::string& replacement) {
    commitBeforeJump();
    const ReplaceResult result =
        replaceAll(document_, searchedRange(grid_.cursor()), lastSearch().options, replacement);
    redraw(true);
    if (result.replaced > 0 && document_.isModified()) emit modified();
    return result;
}
