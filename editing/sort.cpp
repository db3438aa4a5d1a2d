// Sorting the lines of a range: the order from the key values, the cells moved line by line along
// the order's cycles, the formulas that move rewritten to read what they read, and the step of
// the history that puts the lines back.
#include "editing/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/settings.h"
#include "editing/edit_support.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/recalc.h"

namespace {
// The lines of a range: rows when sorting rows, columns when sorting columns; across them the
// other coordinate.
struct Geometry {
    CellRange range;
    bool columns = false;

    int firstLine() const { return columns ? range.first.column : range.first.row; }
    int lastLine() const { return columns ? range.last.column : range.last.row; }
    int firstCross() const { return columns ? range.first.row : range.first.column; }
    int lastCross() const { return columns ? range.last.row : range.last.column; }
    int lineOf(const CellAddress& a) const { return columns ? a.column : a.row; }
    int crossOf(const CellAddress& a) const { return columns ? a.row : a.column; }
    int& lineOf(CellAddress& a) const { return columns ? a.column : a.row; }
    CellAddress address(int line, int cross, int page) const {
        return columns ? CellAddress{line, cross, page} : CellAddress{cross, line, page};
    }
};

// The order of one page: at line firstLine + i goes the line firstLine + from[i].
struct PageOrder {
    int page = 1;
    std::vector<int> from;
};

// What a cell of a moving line holds: enough to make it again elsewhere.
struct MovedCell {
    int cross;
    CellStyle style;
    std::string input;
    // A number or a text without code: what its input makes of it, which it takes along as it is.
    bool plain = false;
    int kind = 0;
    int textStart = 0, textLength = 0;
    double value = 0;
};

// Whether the cell's value is all its input makes of it: no code, no cells read, no result text.
bool holdsPlainValue(const Cell& c) {
    if (!c.code().empty() || c.precedentCount() != 0 || c.textStart == kTextInBook) return false;
    const CellInput::Bytes input = c.input.bytes();
    return !input.view().starts_with('=');
}

// The new line of every line of the range on each of its pages (identity where a page kept its order).
class LineMap {
public:
    LineMap(const Geometry& g, const std::vector<PageOrder>& orders) : g_(g) {
        const int lines = g.lastLine() - g.firstLine() + 1;
        to_.assign(size_t(g.range.pages()), {});
        for (const PageOrder& o : orders) {
            std::vector<int>& to = to_[size_t(o.page - g.range.first.page)];
            to.resize(size_t(lines));
            for (int i = 0; i < lines; ++i) to[size_t(o.from[size_t(i)])] = i;
        }
    }
    bool inRange(const CellAddress& a) const { return g_.range.contains(a); }
    // The line a cell of the range at a goes to.
    int lineFor(const CellAddress& a) const {
        const std::vector<int>& to = to_[size_t(a.page - g_.range.first.page)];
        const int line = g_.lineOf(a);
        return to.empty() ? line : g_.firstLine() + to[size_t(line - g_.firstLine())];
    }
    // Moves a reference of a formula that moves: an address of the range goes where its cell
    // goes; a box of one line of the range goes when the line goes to the same place on each of
    // its pages; everything else stays.
    bool move(CellAddress& first, CellAddress* second) const {
        if (!second) {
            if (!inRange(first)) return false;
            const int line = lineFor(first);
            if (line == g_.lineOf(first)) return false;
            g_.lineOf(first) = line;
            return true;
        }
        const CellRange box(first, *second);
        if (!inRange(box.first) || !inRange(box.last) || g_.lineOf(box.first) != g_.lineOf(box.last)) return false;
        const int line = lineFor(box.first);
        for (int page = box.first.page + 1; page <= box.last.page; ++page) {
            CellAddress a = box.first;
            a.page = page;
            if (lineFor(a) != line) return false;
        }
        if (line == g_.lineOf(first)) return false;
        g_.lineOf(first) = line;
        g_.lineOf(*second) = line;
        return true;
    }

private:
    Geometry g_;
    std::vector<std::vector<int>> to_;
};

// One key value: numbers, then texts, then error values; empty cells after everything.
struct KeyValue {
    int rank = 3;
    double number = 0;
    std::string_view text;
};

KeyValue keyValue(const CellBook& book, const Cell* c) {
    KeyValue k;
    if (!c || c->kind == kKindEmpty) return k;
    if (c->kind < 0) {
        k.rank = 2;
    } else if (c->isNumeric()) {
        k.rank = 0;
        k.number = c->value;
    } else if (c->isText()) {
        k.rank = 1;
        k.text = book.cellText(*c);
    }
    return k;
}

// <0, 0, >0 as a comes before, with or after b in ascending order.
int compareKeys(const KeyValue& a, const KeyValue& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == 0) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    if (a.rank == 1) {
        const size_t n = std::min(a.text.size(), b.text.size());
        // Bytes compare unsigned: the lead bytes of code page 932 lie above 0x80.
        const int c = n ? std::memcmp(a.text.data(), b.text.data(), n) : 0;
        if (c != 0) return c;
        return a.text.size() < b.text.size() ? -1 : a.text.size() > b.text.size() ? 1 : 0;
    }
    return 0;
}

// The order of one page's lines; empty when they are in order.
std::vector<int> orderOfPage(const CellBook& book, const Geometry& g, const SortSpec& spec, int page) {
    const int lines = g.lastLine() - g.firstLine() + 1;
    const int skip = spec.heading ? 1 : 0;
    if (lines - skip < 2) return {};
    const size_t keyCount = spec.keys.size();
    std::vector<KeyValue> values(size_t(lines) * keyCount);
    for (int i = skip; i < lines; ++i)
        for (size_t k = 0; k < keyCount; ++k)
            values[size_t(i) * keyCount + k] =
                keyValue(book, book.findCell(g.address(g.firstLine() + i, spec.keys[k].line, page)));
    std::vector<int> from(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) from[size_t(i)] = i;
    std::stable_sort(from.begin() + skip, from.end(), [&](int x, int y) {
        for (size_t k = 0; k < keyCount; ++k) {
            const KeyValue& a = values[size_t(x) * keyCount + k];
            const KeyValue& b = values[size_t(y) * keyCount + k];
            if (a.rank == 3 || b.rank == 3) {
                if (a.rank != b.rank) return b.rank == 3;
                continue;
            }
            const int c = compareKeys(a, b);
            if (c != 0) return spec.keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    for (int i = 0; i < lines; ++i)
        if (from[size_t(i)] != i) return from;
    return {};
}

// The formulas of the range as they were, by address, for putting them back word for word. A
// sorted table is mostly formulas: their texts lie end to end in one block.
struct KeptTexts {
    struct Entry {
        CellAddress address;
        uint32_t start, length;
    };
    std::vector<Entry> entries;  // in address order
    std::string texts;

    void keep(const CellAddress& a, std::string_view text) {
        entries.push_back({a, static_cast<uint32_t>(texts.size()), static_cast<uint32_t>(text.size())});
        texts += text;
    }
    std::optional<std::string_view> find(const CellAddress& a) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), a,
                                   [](const Entry& e, const CellAddress& x) { return e.address < x; });
        if (it == entries.end() || !(it->address == a)) return std::nullopt;
        return std::string_view(texts).substr(it->start, it->length);
    }
    size_t bytes() const { return entries.capacity() * sizeof(Entry) + texts.capacity(); }
};

// The cells of one line of the range on a page, in the order across it.
std::vector<MovedCell> takeLine(CellBook& book, const Geometry& g, int line, int page) {
    std::vector<MovedCell> out;
    auto take = [&out, &g](const Cell* c) {
        // A cell that holds nothing (one a formula reads, never written) has nothing to move.
        if (c->input.empty() && c->style() == CellStyle::plain()) return;
        MovedCell m{g.crossOf(c->address), c->style(), c->input.str()};
        if (holdsPlainValue(*c)) {
            m.plain = true;
            m.kind = c->kind;
            m.textStart = c->textStart;
            m.textLength = c->textLength;
            m.value = c->value;
        }
        out.push_back(std::move(m));
    };
    if (!g.columns) {
        for (auto it = book.cells.lowerBound({g.firstCross(), line, page}); it != book.cells.end(); ++it) {
            const Cell* c = *it;
            if (c->address.page != page || c->address.row != line || c->address.column > g.lastCross()) break;
            take(c);
        }
    } else {
        for (int row = g.firstCross(); row <= g.lastCross(); ++row)
            if (const Cell* c = book.findCell({line, row, page})) take(c);
    }
    return out;
}

// The input a moved cell takes at its new place, from the input it had at the old one.
using TextFor = std::function<std::string(const MovedCell&, const CellAddress& from, const CellAddress& to)>;

// Puts the cells taken from line `fromLine` into line `toLine`; the line's other cells are emptied.
void putLine(CellBook& book, const Geometry& g, const std::vector<MovedCell>& cells, int fromLine, int toLine, int page,
             const TextFor& textFor, std::vector<Cell*>& entered, std::vector<CellAddress>& emptied) {
    static const CellStyle plain;
    size_t next = 0;
    // The cells of a row lie next to each other in the store: each lookup starts at the last.
    CellStore::Position hint{};
    for (int cross = g.firstCross(); cross <= g.lastCross(); ++cross) {
        const CellAddress at = g.address(toLine, cross, page);
        const MovedCell* m = next < cells.size() && cells[next].cross == cross ? &cells[next++] : nullptr;
        Cell* c = book.cells.findNear(at, hint);
        if (!c && m) c = book.getCell(at, true);
        if (!c) continue;
        int errorPosition = 0;
        if (m && m->plain && holdsPlainValue(*c)) {
            // A number or a text onto a cell that reads nothing: entering the input again would
            // come to the same, at the cost of reading it again (a sorted table is mostly these).
            c->setStyle(m->style);
            c->input = m->input;
            c->setKind(m->kind);
            c->setTextStart(m->textStart);
            c->setTextLength(m->textLength);
            c->value = m->value;
            c->cycleMark = 0;
        } else if (m) {
            c->setStyle(m->style);
            setCellText(book, *c, textFor(*m, g.address(fromLine, cross, page), at), errorPosition, kInputReplace,
                        false);
        } else {
            c->setStyle(plain);
            setCellText(book, *c, "", errorPosition, kInputReplace, false);
            emptied.push_back(at);
        }
        entered.push_back(c);
    }
}

// A line that keeps its place: only its formulas that read moved cells change.
void rewriteLine(CellBook& book, const Geometry& g, int line, int page, const TextFor& textFor,
                 std::vector<Cell*>& entered) {
    for (const MovedCell& m : takeLine(book, g, line, page)) {
        if (m.plain || !editing::isFormulaOrNumber(m.input)) continue;
        const CellAddress at = g.address(line, m.cross, page);
        std::string text = textFor(m, at, at);
        if (text == m.input) continue;
        Cell* c = book.getCell(at, true);
        int errorPosition = 0;
        setCellText(book, *c, text, errorPosition, kInputReplace, false);
        entered.push_back(c);
    }
}

// A cell a shorter line left empty goes, unless a formula reads it; the range functions that
// covered it are evaluated again instead.
void removeEmptied(CellBook& book, const std::vector<CellAddress>& emptied, std::vector<Cell*>& entered) {
    std::unordered_set<const Cell*> going;
    std::vector<CellAddress> goingAt;
    std::vector<Cell*> readers;
    for (const CellAddress& a : emptied) {
        const Cell* c = book.findCell(a);
        if (!c || !c->input.empty() || c->dependentCount() != 0 || !(c->style() == CellStyle::plain())) continue;
        if (!going.insert(c).second) continue;
        goingAt.push_back(a);
        book.rangeRefs.collectCovering(a, readers);
    }
    if (going.empty()) return;
    entered.erase(
        std::remove_if(entered.begin(), entered.end(), [&going](const Cell* c) { return going.count(c) != 0; }),
        entered.end());
    for (const CellAddress& a : goingAt) {
        CellStore::Located l = book.locateCell(a);
        if (l.found) book.removeCellAt(l.position);
    }
    for (Cell* r : readers)
        if (!going.count(r)) entered.push_back(r);
}

// A number or a text that no formula reads and no range of a formula covers starts a walk that
// finds nothing to evaluate: where no range reaches into the sorted range, those are left out of
// the request (most cells of a sorted table are such).
void leaveOutUnread(const CellBook& book, const CellRange& r, std::vector<Cell*>& entered) {
    const RangeReaders& ranges = book.rangeRefs;
    for (int32_t i = 0; i < ranges.size(); ++i) {
        const RangeReference& x = ranges[i];
        if (x.firstColumn <= r.last.column && x.lastColumn >= r.first.column && x.firstRow <= r.last.row &&
            x.lastRow >= r.first.row && x.firstPage <= r.last.page && x.lastPage >= r.first.page)
            return;
    }
    entered.erase(std::remove_if(entered.begin(), entered.end(),
                                 [](const Cell* c) { return c->code().empty() && c->dependentCount() == 0; }),
                  entered.end());
}

// Makes, empty, every cell a line will move into where the line there has none: a book that
// cannot take another cell then fails before anything has moved, instead of in the middle of a
// cycle with a line held aside. A pass over the range's cells, noting per line which places hold
// something and which exist.
void makeRoom(CellBook& book, const Geometry& g, const std::vector<PageOrder>& orders) {
    const int lines = g.lastLine() - g.firstLine() + 1;
    const int width = g.lastCross() - g.firstCross() + 1;
    const size_t words = size_t(width + 63) / 64;
    std::vector<uint64_t> holds(size_t(lines) * words), exists(size_t(lines) * words);
    auto bit = [words](std::vector<uint64_t>& set, int line, int cross) -> uint64_t& {
        return set[size_t(line) * words + size_t(cross) / 64];
    };
    const CellRange& r = g.range;
    for (const PageOrder& o : orders) {
        std::fill(holds.begin(), holds.end(), 0);
        std::fill(exists.begin(), exists.end(), 0);
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (auto it = book.cells.lowerBound({r.first.column, row, o.page}); it != book.cells.end(); ++it) {
                const Cell* c = *it;
                if (c->address.page != o.page || c->address.row != row || c->address.column > r.last.column) break;
                const int line = g.lineOf(c->address) - g.firstLine(), cross = g.crossOf(c->address) - g.firstCross();
                const uint64_t mask = uint64_t{1} << (cross % 64);
                bit(exists, line, cross) |= mask;
                if (!c->input.empty() || !(c->style() == CellStyle::plain())) bit(holds, line, cross) |= mask;
            }
        for (int to = 0; to < lines; ++to) {
            const int from = o.from[size_t(to)];
            if (from == to) continue;
            for (size_t w = 0; w < words; ++w) {
                for (uint64_t need = holds[size_t(from) * words + w] & ~exists[size_t(to) * words + w]; need;
                     need &= need - 1) {
                    const int cross = int(w * 64) + __builtin_ctzll(need);
                    book.getCell(g.address(g.firstLine() + to, g.firstCross() + cross, o.page), true);
                }
            }
        }
    }
}

// Moves the lines of each page along its order, a cycle of the order at a time, so that only one
// line is ever held aside; the lines that stay have their formulas rewritten in place.
void applyOrders(BookDocument& document, const Geometry& g, const std::vector<PageOrder>& orders,
                 const TextFor& textFor) {
    CellBook& book = document.book;
    std::vector<Cell*> entered;
    std::vector<CellAddress> emptied;
    std::exception_ptr failure;
    try {
        for (const PageOrder& o : orders) {
            const int lines = int(o.from.size());
            std::vector<char> done(size_t(lines), 0);
            for (int start = 0; start < lines; ++start) {
                if (done[size_t(start)]) continue;
                if (o.from[size_t(start)] == start) {
                    rewriteLine(book, g, g.firstLine() + start, o.page, textFor, entered);
                    continue;
                }
                const std::vector<MovedCell> held = takeLine(book, g, g.firstLine() + start, o.page);
                int at = start;
                try {
                    for (;;) {
                        done[size_t(at)] = 1;
                        const int from = o.from[size_t(at)];
                        if (from == start) {
                            putLine(book, g, held, g.firstLine() + start, g.firstLine() + at, o.page, textFor, entered,
                                    emptied);
                            break;
                        }
                        putLine(book, g, takeLine(book, g, g.firstLine() + from, o.page), g.firstLine() + from,
                                g.firstLine() + at, o.page, textFor, entered, emptied);
                        at = from;
                    }
                } catch (...) {
                    // The book ran out of room in the middle of the cycle (a formula's new cell):
                    // the line held aside goes where the failed one was to go, whose own line
                    // still stands, so that every line is somewhere, if not in order.
                    try {
                        const TextFor asItWas = [](const MovedCell& m, const CellAddress&, const CellAddress&) {
                            return m.input;
                        };
                        putLine(book, g, held, g.firstLine() + start, g.firstLine() + at, o.page, asItWas, entered,
                                emptied);
                    } catch (...) {}
                    throw;
                }
            }
        }
    } catch (...) { failure = std::current_exception(); }
    removeEmptied(book, emptied, entered);
    leaveOutUnread(book, g.range, entered);
    // Entered along the cycles, the cells lie all over memory: in the order of their places the
    // walk and the evaluation go through the store's slabs in turn (and a book made in address
    // order has its cells there in that order). The pointers alone are compared: reading each
    // cell's address would cost the misses the order is meant to spare.
    std::sort(entered.begin(), entered.end(), std::less<const Cell*>());
    entered.erase(std::unique(entered.begin(), entered.end()), entered.end());
    requestRecalc(book, entered);
    editing::finishEdit(document);
    if (failure) std::rethrow_exception(failure);
}

// The formulas of the range's pages that the orders change, as they are, in address order.
KeptTexts keepFormulas(CellBook& book, const Geometry& g, const std::vector<PageOrder>& orders) {
    KeptTexts kept;
    const CellRange& r = g.range;
    for (const PageOrder& o : orders) {
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (auto it = book.cells.lowerBound({r.first.column, row, o.page}); it != book.cells.end(); ++it) {
                const Cell* c = *it;
                if (c->address.page != o.page || c->address.row != row || c->address.column > r.last.column) break;
                const CellInput::Bytes input = c->input.bytes();
                if (editing::isFormulaOrNumber(input)) kept.keep(c->address, input.view());
            }
    }
    // Pages in turn, rows in turn: the texts are in address order already.
    kept.entries.shrink_to_fit();
    kept.texts.shrink_to_fit();
    return kept;
}

// Sorts with the given orders: the formulas that move, and those that read what moved, follow
// what they read.
void sortByOrders(BookDocument& document, const Geometry& g, const std::vector<PageOrder>& orders) {
    const LineMap map(g, orders);
    const auto move = [&map](CellAddress& first, CellAddress* second) { return map.move(first, second); };
    applyOrders(document, g, orders, [&move](const MovedCell& m, const CellAddress& from, const CellAddress&) {
        if (!editing::isFormulaOrNumber(m.input)) return m.input;
        return moveFormulaReferences(m.input, from.page, move);
    });
}

// A sort, kept as its orders and the formulas it rewrote: undone, the lines go back along the
// inverse orders and the formulas take their own texts again; redone, the sort is made again.
class SortStep : public UndoStep {
public:
    SortStep(const Geometry& g, std::vector<PageOrder> orders, KeptTexts kept)
        : g_(g), orders_(std::move(orders)), kept_(std::move(kept)) {
        where = g.range;
    }

    void apply(BookDocument& document) override {
        waitUntilIdle(document.book);
        CellBook::EditLock lock(document.book);
        if (undone_) {
            makeRoom(document.book, g_, orders_);
            kept_ = keepFormulas(document.book, g_, orders_);
            sortByOrders(document, g_, orders_);
        } else {
            std::vector<PageOrder> back;
            for (const PageOrder& o : orders_) {
                PageOrder b{o.page, std::vector<int>(o.from.size())};
                for (size_t i = 0; i < o.from.size(); ++i) b.from[size_t(o.from[i])] = int(i);
                back.push_back(std::move(b));
            }
            makeRoom(document.book, g_, back);
            applyOrders(document, g_, back, [this](const MovedCell& m, const CellAddress&, const CellAddress& to) {
                const std::optional<std::string_view> text = kept_.find(to);
                return text ? std::string(*text) : m.input;
            });
            kept_ = KeptTexts();
        }
        undone_ = !undone_;
    }

    size_t bytes() const override {
        size_t n = sizeof(*this);
        for (const PageOrder& o : orders_) n += sizeof(o) + o.from.capacity() * sizeof(int);
        return n + kept_.bytes();
    }

private:
    Geometry g_;
    std::vector<PageOrder> orders_;
    KeptTexts kept_;
    bool undone_ = false;
};
}  // namespace

SortOutcome sortCells(BookDocument& document, const CellRange& wanted, const SortSpec& spec) {
    const TableSize& t = tableSize();
    Geometry g;
    g.columns = spec.columns;
    g.range.first = {std::max(wanted.first.column, 1), std::max(wanted.first.row, 1), std::max(wanted.first.page, 1)};
    g.range.last = {std::min(wanted.last.column, t.columns), std::min(wanted.last.row, t.rows),
                    std::min(wanted.last.page, t.pages)};
    if (g.range.first.column > g.range.last.column || g.range.first.row > g.range.last.row ||
        g.range.first.page > g.range.last.page)
        return SortOutcome::kBadRange;
    if (spec.keys.empty() || spec.keys.size() > size_t(SortSpec::kMaxKeys)) return SortOutcome::kBadKeys;
    for (const SortKey& k : spec.keys)
        if (k.line < g.firstCross() || k.line > g.lastCross()) return SortOutcome::kBadKeys;

    CellBook& book = document.book;
    // The keys are the values: the formulas must have their final ones.
    waitUntilIdle(book);
    CellBook::EditLock lock(book);
    std::vector<PageOrder> orders;
    for (int page = g.range.first.page; page <= g.range.last.page; ++page) {
        std::vector<int> from = orderOfPage(book, g, spec, page);
        if (!from.empty()) orders.push_back({page, std::move(from)});
    }
    if (orders.empty()) return SortOutcome::kInOrder;
    // A book that cannot make the cells the lines need stops here, before anything moved (the
    // message has been shown); the history stays as it was.
    makeRoom(book, g, orders);
    KeptTexts kept = keepFormulas(book, g, orders);
    try {
        sortByOrders(document, g, orders);
    } catch (...) {
        // Half sorted (the book could not take a cell), no older step fits the book any more.
        undoHistory(document).forgetSteps();
        throw;
    }
    try {
        undoHistory(document).push(document, std::make_unique<SortStep>(g, std::move(orders), std::move(kept)));
    } catch (const std::bad_alloc&) { undoHistory(document).forgetSteps(); }
    return SortOutcome::kSorted;
}
