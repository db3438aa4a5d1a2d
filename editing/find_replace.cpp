// Finding a text in the cells and replacing it in their inputs: the matching of code page 932
// texts, the walk through a box in page, row, column order, and replacing as one undo step.
#include "editing/find_replace.h"

#include <algorithm>
#include <cstring>

#include "book/cell_input.h"
#include "files/document.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/recalc.h"
#include "model/cell_book.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "editing/edit_support.h"
#include "editing/undo_history.h"

namespace {
unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// A text as the comparison sees it: without matchCase, the single-byte capitals made small. The
// second byte of a double-byte character (which may be a letter's byte) is kept as it is.
void foldInto(std::string_view text, bool matchCase, std::string& out) {
    out.assign(text);
    if (matchCase) return;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (isLeadByte(c) && i + 1 < out.size())
            ++i;
        else
            out[i] = static_cast<char>(foldByte(c));
    }
}

size_t characterLength(std::string_view text, size_t at) {
    return isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The matching of one search: the needle folded once, the cells' texts folded into one buffer.
class Matcher {
public:
    explicit Matcher(const FindOptions& options) : options_(options) {
        foldInto(options.text, options.matchCase, needle_);
    }

    // The position of the first match at a character start from position from on, or npos.
    size_t find(std::string_view text, size_t from = 0) {
        if (needle_.empty()) return std::string_view::npos;
        foldInto(text, options_.matchCase, folded_);
        if (options_.wholeCell) return from == 0 && folded_ == needle_ ? 0 : std::string_view::npos;
        const std::string_view hay(folded_);
        const size_t n = needle_.size();
        for (size_t i = 0; i + n <= hay.size(); i += characterLength(hay, i)) {
            if (i < from) continue;
            if (hay[i] == needle_[0] && std::memcmp(hay.data() + i, needle_.data(), n) == 0) return i;
        }
        return std::string_view::npos;
    }
    bool matches(std::string_view text) { return find(text) != std::string_view::npos; }
    size_t length() const { return needle_.size(); }

private:
    const FindOptions& options_;
    std::string needle_;
    std::string folded_;
};

// The text of a cell a search reads: its input, or the text it shows.
bool cellMatches(const CellBook& book, const Cell& cell, const FindOptions& options, Matcher& matcher) {
    if (!options.displays) {
        const CellInput::Bytes input = cell.input.bytes();
        return matcher.matches(input);
    }
    if (cell.kind == kKindEmpty) return false;
    // A text shows its own bytes (as shownText gives them): no copy is made for the most common
    // shown text.
    if (cell.kind > 0 && !(cell.kind & kKindNumber) && (cell.kind & kKindString))
        return matcher.matches(book.cellText(cell));
    return matcher.matches(shownText(book, cell));
}

// The cells of one row of the box, in column order, until f returns true.
template <typename F>
bool eachInRow(const CellBook& book, const CellRange& r, int page, int row, F&& f) {
    for (auto it = book.cells.lowerBound({r.first.column, row, page}); it != book.cells.end(); ++it) {
        Cell* c = *it;
        if (c->address.page != page || c->address.row != row || c->address.column > r.last.column) break;
        if (f(c)) return true;
    }
    return false;
}

// A row of the box, stepped through its pages in order.
struct Row {
    int page;
    int row;
    friend auto operator<=>(const Row&, const Row&) = default;
};

bool nextRow(const CellRange& r, Row& at) {
    if (++at.row <= r.last.row) return true;
    at.row = r.first.row;
    return ++at.page <= r.last.page;
}

bool previousRow(const CellRange& r, Row& at) {
    if (--at.row >= r.first.row) return true;
    at.row = r.last.row;
    return --at.page >= r.first.page;
}

// The row of the box a search in the direction starts from, for a from in any row: the next row
// of the box at or after from's (forward), at or before it (backward); it may lie outside the box's
// pages, where the search finds no row.
Row startRow(const CellRange& r, const CellAddress& from, bool backward) {
    Row at{from.page, from.row};
    if (at.page < r.first.page) return {r.first.page, backward ? r.first.row - 1 : r.first.row};
    if (at.page > r.last.page) return {r.last.page, backward ? r.last.row : r.last.row + 1};
    if (!backward) {
        if (at.row < r.first.row)
            at.row = r.first.row;
        else if (at.row > r.last.row)
            at = {at.page + 1, r.first.row};
    } else {
        if (at.row > r.last.row)
            at.row = r.last.row;
        else if (at.row < r.first.row)
            at = {at.page - 1, r.last.row};
    }
    return at;
}

bool emptyBox(const CellRange& r) {
    return r.first.column > r.last.column || r.first.row > r.last.row || r.first.page > r.last.page;
}

// The text a replacement gives the cell's input; nothing when it holds no match.
std::optional<std::string> replacedInput(const Cell& cell, const FindOptions& options, std::string_view replacement) {
    const std::string input = cell.input.str();
    int count = 0;
    std::string result = replaceMatches(input, options, replacement, count);
    if (count == 0) return std::nullopt;
    return result;
}

// Whether the new input can be entered as it is: not cut for its length, and a formula (or
// number) only when the compiler takes it.
bool acceptable(const CellAddress& address, const std::string& input) {
    if (input.size() > kMaxInputLength) return false;
    if (!editing::isFormulaOrNumber(input)) return true;
    std::string text = normaliseFormula(input, kMaxInputLength + 1);
    CompiledFormula compiled;
    return compileFormulaText(text, address, tableSize(), compiled) >= 0;
}

// Replaces in the cells given (each holding a match), as one step.
ReplaceResult replaceCells(BookDocument& document, const std::vector<Cell*>& cells, const FindOptions& options,
                           std::string_view replacement) {
    CellBook& book = document.book;
    ReplaceResult result;
    std::vector<std::pair<Cell*, std::string>> changes;
    for (Cell* c : cells) {
        std::optional<std::string> text = replacedInput(*c, options, replacement);
        if (!text) continue;
        if (!acceptable(c->address, *text)) {
            result.refused.push_back(c->address);
            continue;
        }
        // A replacement that gives the same text changes nothing, yet it was asked for and is counted.
        changes.emplace_back(c, std::move(*text));
    }
    if (changes.empty()) return result;
    UndoRecord record(document);
    for (const auto& change : changes) record.noteCells(CellRange(change.first->address, change.first->address));
    // The step shows the box of the cells it changed, not the scope searched: a whole book
    // selected after an undo would be emptied by the next Delete.
    CellRange changed(changes.front().first->address, changes.front().first->address);
    for (const auto& change : changes) {
        const CellAddress a = change.first->address;
        changed = CellRange(CellAddress{std::min(changed.first.column, a.column), std::min(changed.first.row, a.row),
                                        std::min(changed.first.page, a.page)},
                            CellAddress{std::max(changed.last.column, a.column), std::max(changed.last.row, a.row),
                                        std::max(changed.last.page, a.page)});
    }
    record.showing(changed);
    std::vector<Cell*> entered;
    for (auto& [cell, text] : changes) {
        int errorPosition = 0;
        setCellText(book, *cell, text, errorPosition, kInputReplace, false);
        entered.push_back(cell);
        ++result.replaced;
    }
    requestRecalc(book, entered);
    editing::finishEdit(document);
    return result;
}
}  // namespace

CellRange scopeRange(FindScope scope, const CellRange& selection) {
    const TableSize& t = tableSize();
    CellRange r;
    switch (scope) {
    case FindScope::kSelection:
        r.first = {std::max(selection.first.column, 1), std::max(selection.first.row, 1),
                   std::max(selection.first.page, 1)};
        r.last = {std::min(selection.last.column, t.columns), std::min(selection.last.row, t.rows),
                  std::min(selection.last.page, t.pages)};
        break;
    case FindScope::kPage:
        r.first = {1, 1, selection.first.page};
        r.last = {t.columns, t.rows, selection.first.page};
        break;
    case FindScope::kBook:
        r.first = {1, 1, 1};
        r.last = {t.columns, t.rows, t.pages};
        break;
    }
    return r;
}

bool textMatches(std::string_view text, const FindOptions& options) { return Matcher(options).matches(text); }

std::string replaceMatches(std::string_view text, const FindOptions& options, std::string_view replacement,
                           int& count) {
    count = 0;
    Matcher matcher(options);
    std::string out;
    size_t done = 0;
    for (size_t at = matcher.find(text); at != std::string_view::npos; at = matcher.find(text, done)) {
        out.append(text.substr(done, at - done));
        out.append(replacement);
        done = at + matcher.length();
        ++count;
        if (options.wholeCell) break;
    }
    if (count == 0) return std::string(text);
    out.append(text.substr(done));
    return out;
}

std::vector<CellAddress> findAll(CellBook& book, const CellRange& range, const FindOptions& options) {
    std::vector<CellAddress> found;
    if (options.text.empty() || emptyBox(range)) return found;
    CellBook::EditLock lock(book);
    Matcher matcher(options);
    Row at{range.first.page, range.first.row};
    do {
        eachInRow(book, range, at.page, at.row, [&](Cell* c) {
            if (cellMatches(book, *c, options, matcher)) found.push_back(c->address);
            return false;
        });
    } while (nextRow(range, at));
    return found;
}

std::optional<CellAddress> findNext(CellBook& book, const CellRange& range, const FindOptions& options,
                                    const CellAddress& from, bool backward, bool& wrapped) {
    wrapped = false;
    if (options.text.empty() || emptyBox(range)) return std::nullopt;
    CellBook::EditLock lock(book);
    Matcher matcher(options);
    const Row fromRow{from.page, from.row};
    std::optional<CellAddress> found;
    // The rows of one part of the round, from start in the search's direction while keep holds,
    // taking the first match (the last of a row, backward) among the cells that take allows.
    auto search = [&](Row at, auto keep, auto take) {
        do {
            if (!keep(at)) return false;
            eachInRow(book, range, at.page, at.row, [&](Cell* c) {
                if (!take(c->address) || !cellMatches(book, *c, options, matcher)) return false;
                found = c->address;
                return !backward;  // backward, a later cell of the row is nearer
            });
            if (found) return true;
        } while (backward ? previousRow(range, at) : nextRow(range, at));
        return false;
    };
    const Row first{range.first.page, range.first.row}, last{range.last.page, range.last.row};
    if (!backward) {
        if (search(
                startRow(range, from, false), [&](const Row& r) { return r <= last; },
                [&](const CellAddress& a) { return a > from; }))
            return found;
        wrapped = true;
        search(
            first, [&](const Row& r) { return r <= fromRow; }, [&](const CellAddress& a) { return a <= from; });
        return found;
    }
    if (search(
            startRow(range, from, true), [&](const Row& r) { return r >= first; },
            [&](const CellAddress& a) { return a < from; }))
        return found;
    wrapped = true;
    search(
        last, [&](const Row& r) { return r >= fromRow; }, [&](const CellAddress& a) { return a >= from; });
    return found;
}

ReplaceResult replaceAll(BookDocument& document, const CellRange& range, const FindOptions& options,
                         std::string_view replacement) {
    if (options.text.empty() || emptyBox(range)) return {};
    CellBook& book = document.book;
    CellBook::EditLock lock(book);
    FindOptions inInputs = options;
    inInputs.displays = false;
    Matcher matcher(inInputs);
    std::vector<Cell*> cells;
    Row at{range.first.page, range.first.row};
    do {
        eachInRow(book, range, at.page, at.row, [&](Cell* c) {
            if (cellMatches(book, *c, inInputs, matcher)) cells.push_back(c);
            return false;
        });
    } while (nextRow(range, at));
    return replaceCells(document, cells, inInputs, replacement);
}

ReplaceResult replaceInCell(BookDocument& document, const CellAddress& address, const FindOptions& options,
                            std::string_view replacement) {
    if (options.text.empty()) return {};
    CellBook& book = document.book;
    CellBook::EditLock lock(book);
    Cell* cell = book.getCell(address, false);
    if (!cell || book.isDefault(cell)) return {};
    FindOptions inInputs = options;
    inInputs.displays = false;
    return replaceCells(document, {cell}, inInputs, replacement);
}

LastSearch& lastSearch() {
    static LastSearch search;
    return search;
}
