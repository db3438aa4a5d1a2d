#pragma once
// Finding a text in the cells (their inputs or their shown texts) and replacing it in their inputs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/selection.h"

class CellBook;

// What a search looks for. Texts are code page 932 bytes; a match never starts or ends inside a
// double-byte character, and without matchCase only the letters A to Z fold onto a to z.
struct FindOptions {
    std::string text;
    bool displays = false;  // the texts the cells show instead of their inputs (formulas as written)
    bool matchCase = false;
    bool wholeCell = false;  // the whole text of the cell, not a part of it
};

// Where a search looks: the selection's box (on each of its pages), the page shown, every page.
enum class FindScope { kSelection, kPage, kBook };

// The box a scope stands for: the selection kept inside the table, its first page whole, or every
// page of the table.
CellRange scopeRange(FindScope scope, const CellRange& selection);

// Whether a cell's text holds what options look for. An empty search text matches nothing.
bool textMatches(std::string_view text, const FindOptions& options);
// text with every match replaced, from left to right without overlaps; count gets the number of
// matches (0: the text is returned as it was).
std::string replaceMatches(std::string_view text, const FindOptions& options, std::string_view replacement, int& count);

// Every matching cell of range, in page, row, column order.
std::vector<CellAddress> findAll(CellBook& book, const CellRange& range, const FindOptions& options);

// The next matching cell of range after from (before it, backward) in page, row, column order,
// going round past the end (the start) of the range: wrapped is then set. from may lie outside
// the range (the search begins at its start or end). Only from itself matching gives from again,
// after a full round. Nothing when no cell of the range matches.
std::optional<CellAddress> findNext(CellBook& book, const CellRange& range, const FindOptions& options,
                                    const CellAddress& from, bool backward, bool& wrapped);

// What replacing gave: the cells replaced and the cells whose new input would be a formula the
// compiler refuses (or an input longer than a cell holds), which were left as they were.
struct ReplaceResult {
    int replaced = 0;
    std::vector<CellAddress> refused;
};

// Replaces the matches in the inputs of the cells of range (options.displays is not looked at:
// only an input can be replaced), as one step of the document's history. Replaced formulas are
// compiled and recalculated as typed ones are.
ReplaceResult replaceAll(BookDocument& document, const CellRange& range, const FindOptions& options,
                         std::string_view replacement);
// The same for the one cell at address (the match under the cursor).
ReplaceResult replaceInCell(BookDocument& document, const CellAddress& address, const FindOptions& options,
                            std::string_view replacement);

// The search last made in any window, for repeating it (F3) in whichever window has the focus.
struct LastSearch {
    FindOptions options;
    FindScope scope = FindScope::kPage;
    CellRange selection;  // the box of a search in the selection
};
LastSearch& lastSearch();
