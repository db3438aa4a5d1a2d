// Inserting and deleting rows, columns and pages: the cells, sizes, tabs and formulas that move
// with them, as one step of the history.
//
// Every formula's text is rewritten for the move (shiftFormulaText). A change of rows or columns
// then leaves the compiled book in place: the cells keep their objects, so links stay true; the
// code of a formula whose every address follows its cell is changed where a reference moves
// relative to its cell, and range records take the moved bounds; only the few formulas whose
// addresses do not follow (a cut reference, a fixed part, an address leaving the table) are
// entered again. Where no formula reads a cell at or after its own, only what the move changed
// is evaluated again. Its undo moves everything back the same way, entering again the formulas
// the change entered again and the cells that come back. Pages, and any change whose links were
// dropped half way by a failure, enter every cell again.
//
// The undo keeps the old texts only, in a few bytes each beside them (TextSegment), not every
// new input: the new texts go into their cells in place, and are taken back from the old ones
// if the change finds no room before it is made. The walks over every cell (the texts, the
// notes on each formula's code, the move, the order of the readers) cut a large book into
// stretches of the store's chunks and run them side by side, one on each core the process may
// use; each stretch reads the book and writes only its own cells.
#include "editing/bands.h"

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/usable_cores.h"
#include "editing/edit_support.h"
#include "editing/texts.h"
#include "editing/undo_history.h"
#include "formula/address_text.h"
#include "formula/recalc.h"

namespace {
bool reenterAll = false;

int& coordinate(CellAddress& a, Band::Axis axis) {
    return axis == Band::kRows ? a.row : axis == Band::kColumns ? a.column : a.page;
}

int tableLimit(Band::Axis axis) {
    const TableSize& t = tableSize();
    return axis == Band::kRows ? t.rows : axis == Band::kColumns ? t.columns : t.pages;
}

// The rows (columns, pages) of the table that the selection spans; false when none.
bool selectedBand(const Selection& selection, Band::Axis axis, Band& band) {
    CellRange r = selection.range();
    band.axis = axis;
    band.first = std::max(coordinate(r.first, axis), 1);
    band.last = std::min(coordinate(r.last, axis), tableLimit(axis));
    return band.first <= band.last;
}

// Every address has a column letter: a plain number needs no rewriting.
bool mayHoldAddress(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; });
}

// The formula texts a shift rewrote in one stretch of the store, in address order: a full book
// rewrites most of its formulas, so their texts lie end to end in one block, and beside them
// each one's old address (as the step from the one before) and length, in a few bytes.
class TextSegment {
public:
    // ownBlock: the input held the text in a block of its own, so that making it again needs room.
    void keep(const CellAddress& address, std::string_view text, bool ownBlock) {
        // The room first, so that a failure leaves both as they were (five numbers of at most
        // five bytes each).
        if (texts_.capacity() < texts_.size() + text.size()) texts_.reserve(2 * (texts_.size() + text.size()));
        if (places_.capacity() < places_.size() + 25) places_.reserve(2 * (places_.size() + 25));
        putNumber(address.page - last_.page);
        if (address.page == last_.page) {
            putNumber(address.row - last_.row);
            putNumber(address.row == last_.row ? address.column - last_.column : address.column);
        } else {
            putNumber(address.row);
            putNumber(address.column);
        }
        putNumber(static_cast<int32_t>(text.size()) * 2 + (ownBlock ? 1 : 0));
        texts_ += text;
        last_ = address;
        ++count_;
    }
    size_t count() const { return count_; }
    size_t bytes() const { return sizeof(*this) + places_.capacity() + texts_.capacity(); }

    // Reads the texts back in order.
    class Reader {
    public:
        Reader() = default;
        explicit Reader(const TextSegment& segment) : segment_(&segment) {}
        bool next(CellAddress& address, std::string_view& text, bool* ownBlock) {
            if (!segment_ || at_ >= segment_->places_.size()) return false;
            const int32_t page = number();
            if (page == 0) {
                const int32_t row = number();
                place_.column = row == 0 ? place_.column + number() : number();
                place_.row += row;
            } else {
                place_.page += page;
                place_.row = number();
                place_.column = number();
            }
            const int32_t word = number();  // the length, and whether it had a block
            const auto length = static_cast<size_t>(word / 2);
            if (ownBlock) *ownBlock = word & 1;
            address = place_;
            text = std::string_view(segment_->texts_).substr(textAt_, length);
            textAt_ += length;
            return true;
        }

    private:
        int32_t number() {
            uint32_t v = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(segment_->places_[at_++]);
                v |= uint32_t{byte & 0x7Fu} << shift;
                if (!(byte & 0x80)) return static_cast<int32_t>(v);
            }
        }
        const TextSegment* segment_ = nullptr;
        size_t at_ = 0, textAt_ = 0;
        CellAddress place_{0, 0, 0};
    };

private:
    // Seven bits a byte, low first; every number here is a step forward or a coordinate.
    void putNumber(int32_t n) {
        auto v = static_cast<uint32_t>(n);
        while (v >= 0x80) {
            places_ += static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        places_ += static_cast<char>(v);
    }
    std::string places_;
    std::string texts_;
    size_t count_ = 0;
    CellAddress last_{0, 0, 0};
};

// What a change of rows (columns, pages) replaced: enough to move the cells back and give them
// their texts, sizes and tabs again.
struct BandUndo {
    std::vector<CellState> removed;  // at their addresses before the change
    // The formulas the shift rewrote, stretch after stretch of the store.
    std::vector<TextSegment> textSegments;
    std::vector<SizeTable::Entry> sizes;
    PageTabList tabs;
    std::vector<std::pair<CellAddress, int32_t>> marks;  // cycle marks, by their old address
    // The cells the new compilation made (where a formula now reads a cell that had none), at
    // their addresses after the change: undone, they go again.
    std::vector<CellAddress> created;
    bool moved = false;  // the cells, sizes and tabs are where the change puts them
    // The change moved the links with the cells and entered these formulas again (at their
    // addresses after it): undone, the others move their links back the same way.
    bool linksKept = false;
    std::vector<CellAddress> reentered;

    size_t textCount() const {
        size_t n = 0;
        for (const TextSegment& t : textSegments) n += t.count();
        return n;
    }
    // Reads the old texts back in address order, segment after segment.
    class OldTexts {
    public:
        explicit OldTexts(const BandUndo& undo) : segments_(undo.textSegments) {}
        bool next(CellAddress& address, std::string_view& text, bool* ownBlock = nullptr) {
            while (at_ < segments_.size()) {
                if (!reading_) {
                    reader_ = TextSegment::Reader(segments_[at_]);
                    reading_ = true;
                }
                if (reader_.next(address, text, ownBlock)) return true;
                reading_ = false;
                ++at_;
            }
            return false;
        }

    private:
        const std::vector<TextSegment>& segments_;
        size_t at_ = 0;
        bool reading_ = false;  // reader_ reads segments_[at_]
        TextSegment::Reader reader_;
    };
    size_t bytes() const {
        size_t n = sizeof(*this) + sizes.capacity() * sizeof(SizeTable::Entry) + marks.capacity() * sizeof(marks[0]) +
                   size_t(tabs.count()) * sizeof(PageTabList::Tab) +
                   (created.capacity() + reentered.capacity()) * sizeof(CellAddress);
        for (const TextSegment& t : textSegments) n += t.bytes();
        for (const CellState& s : removed) n += s.bytes();
        return n;
    }
};

// Code holding one of these entries is entered again rather than moved: a text entry names its own
// input, and the conditional functions' sweep records are bounds derived from their range, which
// moving the corners' bounds does not keep right when a deletion shortens it.
bool keepsCodeFromMoving(int32_t kind) {
    switch (kind) {
    case kEntryString:
    case kEntrySumIf:
    case kEntrySumIfCal:
    case kEntryAvgIf:
    case kEntryAvgIfCal:
    case kEntryCountIf:
    case kEntryPickUp: return true;
    default: return false;
    }
}

// A change of rows or columns moves most formulas together with every cell they read. Those keep
// their links and range records, which are pointers and bounds that the move leaves true, and
// their code is changed in place where a reference moves relative to its cell; only the formulas
// that read a cell that goes, a fixed part whose cells move, or an address leaving the table (or
// whose code names its own text or sweeps a condition's range, whose records are not the corners'),
// are entered again. Code blocks are shared down a column by delta: the holders of one block whose
// references move alike take one new block between them.
class InPlaceShift {
public:
    InPlaceShift(Band::Axis axis, int from, int offset) : axis_(axis), from_(from), offset_(offset) {}
    // Another of the same shift, with nothing noted yet: one for each stretch of the store.
    InPlaceShift(const InPlaceShift& o) : axis_(o.axis_), from_(o.from_), offset_(o.offset_) {}
    InPlaceShift& operator=(const InPlaceShift&) = delete;

    // Room for what other noted (see take).
    void roomFor(const InPlaceShift& other) {
        reentered.reserve(reentered.size() + other.reentered.size());
        codes.reserve(codes.size() + other.codes.size());
    }
    // Takes over what other noted, after the notes of this one: other's stretch of the store
    // comes after. Its new blocks stay held by other's table of shared ones until it goes.
    void take(InPlaceShift& other) noexcept {
        reentered.insert(reentered.end(), other.reentered.begin(), other.reentered.end());
        for (auto& code : other.codes) codes.push_back(std::move(code));
        other.reentered.clear();
        other.codes.clear();
    }

    // Notes what the cell needs, before anything moves: whether the text's addresses all follow
    // their cells, and whether the shift changed the text.
    void plan(Cell& cell, bool follows, bool textChanged) {
        const FormulaCode& code = cell.code();
        if (code.empty()) {
            // A formula that did not compile: entered again if its text changed, so that it shows
            // what the new text gives.
            if (textChanged) reentered.push_back(&cell);
            return;
        }
        if (!follows || !moves(code, cell.address)) {
            reentered.push_back(&cell);
            return;
        }
        if (std::none_of(moves_.begin(), moves_.end(), [](char m) { return m != 0; })) return;
        if (!code.shared()) {
            codes.emplace_back(&cell, adjusted(code));
            return;
        }
        auto key = std::make_pair(static_cast<const void*>(code.data()), moves_);
        auto found = sharedCodes_.find(key);
        if (found == sharedCodes_.end()) found = sharedCodes_.emplace(std::move(key), adjusted(code)).first;
        codes.emplace_back(&cell, found->second.share());
    }
    // Whether a range record reaches over the cells that go or come in, so that what it reads
    // changes though its corners follow their cells.
    bool straddles(const RangeReference& r) const {
        const int32_t first = axis_ == Band::kRows ? r.firstRow : r.firstColumn;
        const int32_t last = axis_ == Band::kRows ? r.lastRow : r.lastColumn;
        return first < from_ && last >= from_;
    }
    // Whether a range record of a cell that keeps its links is rewritten; its new bounds.
    bool movedBounds(RangeReference& r) const {
        int32_t& first = axis_ == Band::kRows ? r.firstRow : r.firstColumn;
        int32_t& last = axis_ == Band::kRows ? r.lastRow : r.lastColumn;
        const int32_t f = follow(first), l = follow(last);
        if (f == first && l == last) return false;
        first = f;
        last = l;
        return true;
    }

    std::vector<Cell*> reentered;                      // in address order
    std::vector<std::pair<Cell*, FormulaCode>> codes;  // the new code of cells that keep their links

private:
    int32_t follow(int32_t v) const {
        if (v < from_) return v;
        return std::min(v + offset_, tableLimit(axis_));
    }
    int32_t part(const CellAddress& a) const { return axis_ == Band::kRows ? a.row : a.column; }
    // For each reference of the code, how many offsets its free coordinate on the axis moves, as
    // run for the cell at owner, so that it names where its cell went. False for code whose
    // records a move of bounds does not keep right.
    bool moves(const FormulaCode& code, const CellAddress& owner) {
        moves_.clear();
        const FormulaCode::Reading reading = code.readFor(owner);
        const CellAddress delta = reading.delta;
        const bool anchored = code.anchored();
        if (anchored) {
            // Most holders of a block move together with all the cells they read, or stay with
            // them: then nothing moves relative to them, which the block's reach tells at once.
            const Reach& reach = reachOf(reading, owner);
            if (reach.unkept) return false;
            const int32_t at = part(owner);
            if (reach.free == 0 || (at >= from_ ? at + reach.nearest >= from_ : at + reach.farthest < from_))
                return true;
        }
        // Anchored code reads by its distance from the cell, which moves with the cell.
        const int ownerMoves = anchored && part(owner) >= from_ ? 1 : 0;
        const int32_t fixedBit = axis_ == Band::kRows ? kRefRowFixed : kRefColumnFixed;
        for (const CodeEntry* p = reading.entries; p != reading.entries + reading.count; ++p) {
            const CodeEntry& e = *p;
            if (keepsCodeFromMoving(e.kind)) return false;
            if (e.kind != kEntryReference) continue;
            int m = 0;
            if (!(e.ref.flags & fixedBit)) m = (part(referenceAt(e, delta)) >= from_ ? 1 : 0) - ownerMoves;
            moves_.push_back(static_cast<char>(m));
        }
        return true;
    }
    // What anchored code reads along the axis, as distances from its holder: the nearest and the
    // farthest of its free references, how many there are, and whether it holds an entry that
    // keeps it from moving in place. The same for every holder of the block; the last blocks met
    // are remembered.
    struct Reach {
        const CodeEntry* entries = nullptr;
        bool unkept = false;
        int32_t free = 0;
        int32_t nearest = INT32_MAX, farthest = INT32_MIN;
    };
    const Reach& reachOf(const FormulaCode::Reading& reading, const CellAddress& owner) {
        Reach& r = reaches_[(reinterpret_cast<uintptr_t>(reading.entries) / sizeof(CodeEntry)) % kReaches];
        if (r.entries == reading.entries) return r;
        r = Reach{reading.entries};
        const int32_t fixedBit = axis_ == Band::kRows ? kRefRowFixed : kRefColumnFixed;
        for (const CodeEntry* p = reading.entries; p != reading.entries + reading.count; ++p) {
            if (keepsCodeFromMoving(p->kind)) r.unkept = true;
            if (p->kind != kEntryReference || (p->ref.flags & fixedBit)) continue;
            const int32_t distance = part(referenceAt(*p, reading.delta)) - part(owner);
            r.nearest = std::min(r.nearest, distance);
            r.farthest = std::max(r.farthest, distance);
            ++r.free;
        }
        return r;
    }

    FormulaCode adjusted(const FormulaCode& code) const {
        FormulaCode copy(code.data(), code.size());
        if (code.anchored()) copy.anchorAt(code.base());
        size_t k = 0;
        CodeEntry* entries = copy.data();
        for (int32_t i = 0; i < copy.size(); ++i)
            if (entries[i].kind == kEntryReference)
                (axis_ == Band::kRows ? entries[i].ref.address.row : entries[i].ref.address.column) +=
                    moves_[k++] * offset_;
        return copy;
    }

    Band::Axis axis_;
    int from_, offset_;
    std::string moves_;
    std::map<std::pair<const void*, std::string>, FormulaCode> sharedCodes_;
    static constexpr size_t kReaches = 64;
    std::array<Reach, kReaches> reaches_{};
};

// One stretch of the store's chunks whose texts a shift rewrites: what it gives up and what it
// keeps for the change, each stretch on a thread of its own.
struct TextPiece {
    uint32_t firstChunk = 0, endChunk = 0;
    TextSegment texts;
    std::vector<std::pair<Cell*, CellInput>> held;  // replaced inputs that had a block of their own
    std::optional<InPlaceShift> shift;
    std::exception_ptr failed;
};

// Gives every cell of the piece outside `removed` whose formula text a shift of the cells at or
// beyond `from` on the axis by `offset` changes its new text, in place; the texts they replace go
// to the piece, and the inputs with a block of their own to its held ones. It only reads the rest
// of the book and writes the piece's own cells, so pieces may run side by side. The cells have
// not moved yet, so the threshold reads their addresses as they are.
void shiftPiece(const CellBook& book, Band::Axis axis, int from, int offset, const Band& removed,
                TextPiece& piece) noexcept {
    try {
        const TableSize& t = tableSize();
        CellAddress threshold{t.columns, t.rows, t.pages};
        coordinate(threshold, axis) = from;
        CellAddress delta{0, 0, 0};
        coordinate(delta, axis) = offset;
        InPlaceShift* inPlace = piece.shift ? &*piece.shift : nullptr;
        std::string text;
        for (CellStore::Iterator it = book.cells.iteratorAt({piece.firstChunk, 0});
             it != book.cells.end() && it.position().chunk < piece.endChunk; ++it) {
            Cell* c = *it;
            if (removed.contains(c->address)) continue;
            CellAddress moved = c->address;
            if (coordinate(moved, axis) >= from) coordinate(moved, axis) += offset;
            CellInput next;
            {
                const CellInput::Bytes input = c->input.bytes();
                if (!editing::isFormulaOrNumber(input) || !mayHoldAddress(input)) continue;
                bool follows = true;
                shiftFormulaTextInto(text, input, delta.column, delta.row, delta.page, c->address.page, moved.page,
                                     &threshold, inPlace ? &follows : nullptr);
                const bool changed = text != input.view();
                if (inPlace) inPlace->plan(*c, follows, changed);
                if (!changed) continue;
                next = CellInput(text);
                std::vector<std::pair<Cell*, CellInput>>& held = piece.held;
                if (!c->input.inObject() && held.size() == held.capacity()) held.reserve(2 * held.size() + 16);
                piece.texts.keep(c->address, input, !c->input.inObject());
            }
            // Nothing from here needs room.
            if (!c->input.inObject()) piece.held.emplace_back(c, std::move(c->input));
            c->input = std::move(next);
        }
    } catch (...) { piece.failed = std::current_exception(); }
}

// Gives the cells back the texts the pieces replaced: held ones as they were, the others made
// again from the pieces' texts, which needs no room for an input that lay in its object.
void takeBackTexts(CellBook& book, std::vector<TextPiece>& pieces) noexcept {
    CellStore::Iterator it = book.cells.begin();
    for (TextPiece& piece : pieces) {
        TextSegment::Reader old(piece.texts);
        CellAddress address;
        std::string_view text;
        size_t k = 0;
        while (old.next(address, text, nullptr)) {
            while (it != book.cells.end() && (*it)->address < address) ++it;
            if (it == book.cells.end() || (*it)->address != address) continue;
            Cell* c = *it;
            if (k < piece.held.size() && piece.held[k].first == c)
                c->input = std::move(piece.held[k++].second);
            else
                c->input = CellInput(text);
        }
        piece.held.clear();
        piece.texts = TextSegment();
    }
}

// A walk over every cell of a large book is cut into stretches of the store's chunks, one for
// each core the process may use (up to eight), none of fewer than some 65,536 cells.
unsigned stretchCount(const CellBook& book) {
    constexpr int32_t kCellsPerStretch = 1 << 16;
    const uint32_t chunks = book.cells.end().position().chunk;
    return std::min(
        {usableCores(), 8u, static_cast<unsigned>(book.cells.size() / kCellsPerStretch + 1), std::max(chunks, 1u)});
}
// The chunks first..end of stretch k of n.
std::pair<uint32_t, uint32_t> stretchChunks(const CellBook& book, unsigned k, unsigned n) {
    const uint64_t chunks = book.cells.end().position().chunk;
    return {static_cast<uint32_t>(chunks * k / n), static_cast<uint32_t>(chunks * (k + 1) / n)};
}
// Runs work(k) for every k below n, each on a thread of its own where one can be had, the first
// on the calling thread, and returns when all are done. work must not throw; nothing here needs
// room but the threads, without which the work is done here.
template <typename Work>
void sideBySide(unsigned n, const Work& work) noexcept {
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(n);
        for (; started < n; ++started) threads.emplace_back([&work, started] { work(started); });
    } catch (...) {
        // Without a thread the rest are done here.
    }
    if (n > 0) work(0);
    for (unsigned k = started; k < n; ++k) work(k);
    for (std::thread& t : threads) t.join();
}

// Gives every formula outside `removed` the text a shift of the cells at or beyond `from` on the
// axis by `offset` gives it, in place, and the texts it replaced to undo; notes in inPlace what
// each formula's code and links need. A large book is cut into stretches of the store rewritten
// side by side, one on each core the process may use. Where it runs out of room it takes back
// what it gave and throws: the book is as it was.
void shiftTexts(CellBook& book, Band::Axis axis, int from, int offset, const Band& removed, BandUndo& undo,
                InPlaceShift* inPlace) {
    const unsigned wanted = stretchCount(book);
    std::vector<TextPiece> pieces(wanted);
    for (unsigned k = 0; k < wanted; ++k) {
        std::tie(pieces[k].firstChunk, pieces[k].endChunk) = stretchChunks(book, k, wanted);
        if (inPlace) pieces[k].shift.emplace(*inPlace);
    }
    undo.textSegments.reserve(wanted);
    sideBySide(wanted, [&](unsigned k) { shiftPiece(book, axis, from, offset, removed, pieces[k]); });
    try {
        for (TextPiece& piece : pieces)
            if (piece.failed) std::rethrow_exception(piece.failed);
        if (inPlace)
            for (TextPiece& piece : pieces) inPlace->roomFor(*piece.shift);
    } catch (...) {
        takeBackTexts(book, pieces);
        throw;
    }
    // Nothing from here needs room.
    for (TextPiece& piece : pieces) {
        undo.textSegments.push_back(std::move(piece.texts));
        if (inPlace) inPlace->take(*piece.shift);
    }
}

// Moves the cells at or beyond `from` on the axis by `offset`. The cells in the way are gone and
// nothing here needs memory, so the move cannot stop half way.
void moveCells(CellBook& book, Band::Axis axis, int from, int offset) noexcept {
    // Each cell's address is its own: the stretches of the store go side by side.
    const unsigned n = stretchCount(book);
    sideBySide(n, [&](unsigned s) {
        const auto [firstChunk, endChunk] = stretchChunks(book, s, n);
        for (CellStore::Iterator it = book.cells.iteratorAt({firstChunk, 0});
             it != book.cells.end() && it.position().chunk < endChunk; ++it) {
            // Every cell at or beyond `from` moves by the same amount, so the store's order holds.
            Cell* c = *it;
            CellAddress a = c->address;
            if (coordinate(a, axis) < from) continue;
            coordinate(a, axis) += offset;
            c->address = a;
        }
    });
    book.cells.refreshKeys();
}

// Every link between the cells and every range reader go.
void dropLinks(CellBook& book) noexcept {
    book.rangeRefs.clear();
    for (Cell* c : book.cells) {
        c->clearPrecedents();
        c->dependents().clear();
    }
}

// The cells of the band, when the user agrees to their removal (asked only when there are any).
bool askToRemove(const CellBook& book, const Band& band, const std::string& message, UserInterface* questions,
                 std::vector<CellAddress>& doomed) {
    for (const Cell* c : book.cells)
        if (band.contains(c->address)) doomed.push_back(c->address);
    return doomed.empty() || editing::questionsOr(questions).askOkCancel(message);
}

// Whether the cell's formula reads a cell after it in address order.
bool readsLaterCell(const CellBook& book, const Cell& cell) {
    for (const Cell* p : cell.precedents())
        if (p->address > cell.address) return true;
    if (!book.rangeRefs.ownsAny(&cell)) return false;
    for (int32_t i : book.rangeRefs.ownedBy(&cell)) {
        const RangeReference& r = book.rangeRefs[i];
        if (CellAddress{r.lastColumn, r.lastRow, r.lastPage} > cell.address) return true;
    }
    return false;
}

// One evaluation of all in address order. That pass leaves a formula that reads a later cell (a
// deletion can make one) with a value from before it: those and what reads them are queued to be
// evaluated again in order.
void evaluateAll(CellBook& book) {
    reevaluateAll(book);
    std::vector<Cell*> forward;
    for (Cell* c : book.cells)
        if (readsLaterCell(book, *c)) forward.push_back(c);
    requestRecalc(book, forward);
    // Cycle marks tell what the walk of a cell's own input found; this walk was nobody's input.
    for (Cell* c : book.cells) c->cycleMark = 0;
}

// Compiled code, links and range readers follow the new addresses; then all are evaluated.
void recompileAll(CellBook& book) {
    std::vector<Cell*> all;
    all.reserve(book.cells.size());
    for (Cell* c : book.cells) all.push_back(c);
    // The compilation below makes every link again; dropping them all first spares each cell the
    // search for its old ones, which would make a book full of ranges quadratic.
    dropLinks(book);
    for (Cell* c : all) {
        std::string input = c->input.str();
        int errorPosition = 0;
        setCellText(book, *c, input, errorPosition, kInputReplace, false);
    }
    evaluateAll(book);
}

// Whether a range record reads a cell at or after its owner's (see relinkInPlace).
bool rangeReadsForward(const CellBook& book) {
    for (int32_t i = 0; i < book.rangeRefs.size(); ++i) {
        const RangeReference& r = book.rangeRefs[i];
        if (r.owner && !(CellAddress{r.lastColumn, r.lastRow, r.lastPage} < r.owner->address)) return true;
    }
    return false;
}

// The formulas that keep their links take their new code and their records the moved bounds;
// the others are entered again with the texts the shift gave them. Where the book may hold a
// cycle (or held one: a cell marked) all are evaluated, as entering every cell would; otherwise
// only what may have changed: the formulas entered again, those whose ranges gained or lost
// cells, and what reads them.
void relinkInPlace(CellBook& book, InPlaceShift& shift, bool cycleMarked) {
    for (auto& [cell, code] : shift.codes) cell->setCode(std::move(code));
    RangeReaders& ranges = book.rangeRefs;
    std::vector<Cell*> changed = shift.reentered;
    // A record of a formula entered again goes with its old links, whatever bounds it takes here.
    ranges.moveBounds([&](RangeReference& r) {
        if (shift.straddles(r)) changed.push_back(r.owner);
        return shift.movedBounds(r);
    });
    for (Cell* c : shift.reentered) {
        std::string input = c->input.str();
        int errorPosition = 0;
        setCellText(book, *c, input, errorPosition, kInputReplace, false);
    }
    // The readers of a cell, and the range records, in the order that linking every formula in
    // address order gives them: the order the recalculation walks them in, which decides the
    // values of a cycle. A move keeps them in it; a formula entered again comes last.
    //
    // Only a book where some formula reads a cell at or after its own can hold a cycle, whose
    // values depend on that order; otherwise address order evaluates every cell after what it
    // reads, and a cell reading what it read before keeps its value. The same walk finds out.
    auto before = [](const Cell* a, const Cell* b) { return a->address < b->address; };
    // Each cell's list is its own: the stretches of the store go side by side.
    const unsigned n = stretchCount(book);
    std::vector<char> forwards(n, static_cast<char>(cycleMarked));
    sideBySide(n, [&](unsigned s) {
        const auto [firstChunk, endChunk] = stretchChunks(book, s, n);
        for (CellStore::Iterator it = book.cells.iteratorAt({firstChunk, 0});
             it != book.cells.end() && it.position().chunk < endChunk; ++it) {
            Cell* c = *it;
            CellList& readers = c->dependents();
            for (int32_t i = 1; i < readers.size(); ++i)
                if (!before(readers[i - 1], readers[i])) {
                    readers.sort(before);
                    break;
                }
            if (forwards[s] || c->code().empty()) continue;
            for (const Cell* p : c->precedents())
                if (!before(p, c)) forwards[s] = true;
        }
    });
    const bool forward = std::find(forwards.begin(), forwards.end(), true) != forwards.end();
    ranges.orderByOwner([](const Cell* a, const Cell* b) { return b && (!a || a->address < b->address); });
    if (forward || rangeReadsForward(book)) {
        evaluateAll(book);
        return;
    }
    std::sort(changed.begin(), changed.end(), before);
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    requestRecalc(book, changed);
}

auto sizeKey(const SizeTable::Entry& e) { return std::make_tuple(e.page, e.row, e.column); }

// Row heights (column widths) travel with their cells, on every page: inserting count rows
// before `first` pushes the later sizes down (those pushed past the table go), deleting
// first..last drops theirs and moves the later ones up. The rows that come in, the inserted
// ones or those entering at the end of the table, get the fill size. Gives the new entries.
std::vector<SizeTable::Entry> movedSizes(const SizeTable& sizes, Band::Axis axis, bool inserting, int first, int last) {
    const int limit = tableLimit(axis), count = last - first + 1;
    const bool rows = axis == Band::kRows;
    const int fill = rows ? settings().fillRowHeight : settings().fillColumnWidth;
    const int standard = rows ? sizes.defaultRowHeight.size : sizes.defaultColumnWidth.size;
    std::vector<SizeTable::Entry> kept;
    kept.reserve(sizes.entries().size());
    for (SizeTable::Entry e : sizes.entries()) {
        bool ofAxis = rows ? e.column == -1 : e.row == -1;
        int& at = rows ? e.row : e.column;
        if (ofAxis && at >= first && at <= limit) {
            if (inserting) {
                at += count;
                if (at > limit) continue;
            } else {
                if (at <= last) continue;
                at -= count;
            }
        }
        kept.push_back(e);
    }
    if (fill != standard) {
        const int from = inserting ? first : std::max(limit - count + 1, first);
        const int to = inserting ? std::min(last, limit) : limit;
        for (int page = 1; page <= tableSize().pages; ++page)
            for (int i = from; i <= to; ++i)
                kept.push_back(rows ? SizeTable::Entry{-1, i, page, fill} : SizeTable::Entry{i, -1, page, fill});
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return sizeKey(a) < sizeKey(b); });
    return kept;
}

// The sizes and tabs of pages travel with their pages: pages from `from` on move by offset, those
// in dropFirst..dropLast are gone. Gives the new entries.
std::vector<SizeTable::Entry> movedPageSizes(const SizeTable& sizes, int from, int offset, int dropFirst,
                                             int dropLast) {
    std::vector<SizeTable::Entry> kept;
    for (SizeTable::Entry e : sizes.entries()) {
        if (e.page >= dropFirst && e.page <= dropLast) continue;
        if (e.page >= from) e.page += offset;
        kept.push_back(e);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return sizeKey(a) < sizeKey(b); });
    return kept;
}

void movePageTabs(PageTabList& tabs, int from, int offset, int dropFirst, int dropLast) {
    for (int i = tabs.count() - 1; i >= 0; --i) {
        PageTabList::Tab* tab = tabs.mutableTabAt(i);
        int& page = tab->cursor.page;
        if (page >= dropFirst && page <= dropLast) {
            tabs.removeTab(i);
            continue;
        }
        if (page >= from) page += offset;
    }
}

const std::string& question(Band::Axis axis, bool inserting) {
    if (inserting)
        return axis == Band::kRows      ? texts::rowsPushedOut()
               : axis == Band::kColumns ? texts::columnsPushedOut()
                                        : texts::pagesPushedOut();
    return axis == Band::kRows      ? texts::deleteRowsQuestion()
           : axis == Band::kColumns ? texts::deleteColumnsQuestion()
                                    : texts::deletePagesQuestion();
}

// Inserting: as many empty rows (columns, pages) as the band spans go in before it, and what
// they push past the end of the table goes. Deleting: the band goes and the later ones close up.
// With linksWhole false (the book's links were dropped half way) every cell is entered again.
bool applyBand(const Selection& selection, Band::Axis axis, bool inserting, UserInterface* questions, BandUndo& undo,
               bool linksWhole = true) {
    Band band;
    if (!selectedBand(selection, axis, band)) return false;
    BookDocument& document = selection.document;
    CellBook& book = document.book;
    const int limit = tableLimit(axis), count = band.last - band.first + 1;
    const Band removed = inserting ? Band{axis, limit - count + 1, limit} : band;
    const int from = inserting ? band.first : band.last + 1;  // the cells from here on move
    const int offset = inserting ? count : -count;
    // Cells are about to be destroyed: nothing may stay queued for the thread.
    waitUntilIdle(book);
    CellBook::EditLock lock(book);
    // Everything the change needs is made before its first cell changes: running out of memory
    // up to the recompilation leaves the book as it was.
    // The cells that go, the cycle marks, and the formulas showing a text of their own input:
    // the text they show is kept apart before their input changes (the shift touches nothing
    // else of the book before). The stretches of the store are read side by side.
    std::vector<CellAddress> doomed;
    std::vector<Cell*> ownTexts;
    {
        struct Found {
            std::vector<CellAddress> doomed;
            std::vector<Cell*> ownTexts;
            std::vector<std::pair<CellAddress, int32_t>> marks;
            std::exception_ptr failed;
        };
        const unsigned n = stretchCount(book);
        std::vector<Found> found(n);
        sideBySide(n, [&](unsigned s) {
            try {
                const auto [firstChunk, endChunk] = stretchChunks(book, s, n);
                for (CellStore::Iterator it = book.cells.iteratorAt({firstChunk, 0});
                     it != book.cells.end() && it.position().chunk < endChunk; ++it) {
                    Cell* c = *it;
                    if (removed.contains(c->address))
                        found[s].doomed.push_back(c->address);
                    else if (c->isText() && c->textStart >= 0 && c->textLength > 0 &&
                             editing::isFormulaOrNumber(c->input.plainView()))
                        found[s].ownTexts.push_back(c);
                    if (c->cycleMark) found[s].marks.emplace_back(c->address, int32_t{c->cycleMark});
                }
            } catch (...) { found[s].failed = std::current_exception(); }
        });
        for (Found& f : found) {
            if (f.failed) std::rethrow_exception(f.failed);
            doomed.insert(doomed.end(), f.doomed.begin(), f.doomed.end());
            ownTexts.insert(ownTexts.end(), f.ownTexts.begin(), f.ownTexts.end());
            undo.marks.insert(undo.marks.end(), f.marks.begin(), f.marks.end());
        }
    }
    if (!doomed.empty() && !editing::questionsOr(questions).askOkCancel(question(axis, inserting))) return false;
    for (Cell* c : ownTexts) book.keepTextApart(*c);
    undo.sizes = document.sizes.entries();
    undo.tabs = document.tabs;
    std::vector<SizeTable::Entry> sizes =
        axis == Band::kPages ? movedPageSizes(document.sizes, from, offset, removed.first, removed.last)
                             : movedSizes(document.sizes, axis, inserting, band.first, band.last);
    PageTabList tabs = document.tabs;
    if (axis == Band::kPages) movePageTabs(tabs, from, offset, removed.first, removed.last);
    // Pages make their links anew: a range's second corner follows its first one's page.
    const bool inPlace = linksWhole && axis != Band::kPages && !reenterAll;
    undo.removed.reserve(doomed.size());
    for (const CellAddress& a : doomed) undo.removed.push_back(CellState::of(*book.findCell(a)));
    book.writeDownSweep();
    for (const CellAddress& a : doomed) book.cells.prepareDestroy(book.locateCell(a).position);
    // The texts last: they change the cells, and are taken back if they find no room.
    InPlaceShift shift(axis, from, offset);
    shiftTexts(book, axis, from, offset, removed, undo, inPlace ? &shift : nullptr);
    // From here to the compilation nothing needs memory. The compilation makes every link again,
    // so they go first, and with them the only work a removal would need room for. Kept, a
    // removal cuts the links of the cells that go, and their readers are entered again.
    if (!inPlace) dropLinks(book);
    for (const CellAddress& a : doomed) book.removeCellAt(book.locateCell(a).position);
    moveCells(book, axis, from, offset);
    document.sizes.mutableEntries() = std::move(sizes);
    document.tabs = std::move(tabs);
    undo.moved = true;
    {
        std::vector<CellAddress>* outer = book.createdAddressesList();
        book.noteCreatedAddresses(&undo.created);
        struct Restore {
            CellBook& book;
            std::vector<CellAddress>* outer;
            ~Restore() { book.noteCreatedAddresses(outer); }
        } restore{book, outer};
        if (inPlace) {
            relinkInPlace(book, shift, !undo.marks.empty());
            undo.reentered.reserve(shift.reentered.size());
            for (const Cell* c : shift.reentered) undo.reentered.push_back(c->address);
            undo.linksKept = true;
        } else {
            recompileAll(book);
        }
    }
    undo.created.shrink_to_fit();
    editing::finishEdit(document);
    return true;
}

// Questions a redo does not ask again: the user answered them when the change was made.
class AnswerOk : public UserInterface {
public:
    void showMessage(const std::string&) override {}
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
};

// A change of rows (columns, pages). Undone, the cells move back without their formulas being
// rewritten (the texts they had come back instead), so references that the change cut keep what
// they said; redone, the change is made again.
class BandStep : public UndoStep {
public:
    BandStep(const Selection& selection, Band::Axis axis, bool inserting, BandUndo undo)
        : cursor_(selection.cursor), anchor_(selection.anchor), axis_(axis), inserting_(inserting),
          undo_(std::move(undo)) {
        where = selection.range();
    }

    void apply(BookDocument& document) override {
        if (undone_) {
            AnswerOk ok;
            BandUndo again;
            try {
                applyBand(Selection(document, cursor_, anchor_), axis_, inserting_, &ok, again);
            } catch (const std::bad_alloc&) {
                // Moved but not compiled: the cells go back and the book is compiled as it was.
                if (again.moved) {
                    undo_ = std::move(again);
                    try {
                        moveBack(document);
                    } catch (...) {
                        failedUntouched = false;
                        throw;
                    }
                }
                // The book is as it was before the redo, which may be tried again.
                failedUntouched = true;
                throw;
            }
            undo_ = std::move(again);
        } else {
            try {
                moveBack(document);
            } catch (const std::bad_alloc&) {
                if (failedUntouched) throw;
                // The cells are back but found no room to compile: the change is made again, so
                // that the book is as it was before the undo and the step still there to undo.
                AnswerOk ok;
                BandUndo again;
                try {
                    applyBand(Selection(document, cursor_, anchor_), axis_, inserting_, &ok, again, false);
                } catch (...) {
                    failedUntouched = false;
                    throw;
                }
                undo_ = std::move(again);
                failedUntouched = true;
                throw;
            }
        }
        undone_ = !undone_;
    }

    size_t bytes() const override { return sizeof(*this) + (undone_ ? 0 : undo_.bytes()); }

private:
    // The cells only the change's formulas made have no place in the book as it was, nor have
    // those of the gap.
    std::vector<CellAddress> doomedCells(const CellBook& book, const Band& gap) const {
        std::vector<CellAddress> doomed;
        for (const CellAddress& a : undo_.created) {
            CellStore::Located l = book.locateCell(a);
            if (l.found && !gap.contains(a) && CellState::of(*book.cells.at(l.position)).blank()) doomed.push_back(a);
        }
        for (const Cell* c : book.cells)
            if (gap.contains(c->address)) doomed.push_back(c->address);
        return doomed;
    }
    // Readies the formula texts to give back: their cells keep the texts they show, and the
    // inputs that need a block of their own are made now, by their place among the texts (a
    // text whose cell is not there takes an empty one, and is given to none). The others lie in
    // the object and are given back later without room. The texts are in the order of the
    // cells' old addresses, which the move kept: one walk of the store finds them.
    std::vector<std::pair<size_t, CellInput>> readyInputs(CellBook& book, const Band& band, const Band& gap,
                                                          int offset) const {
        std::vector<std::pair<size_t, CellInput>> blocks;
        CellStore::Iterator it = book.cells.begin();
        BandUndo::OldTexts old(undo_);
        CellAddress now;
        std::string_view text;
        bool ownBlock = false;
        for (size_t i = 0; old.next(now, text, &ownBlock); ++i) {
            if (coordinate(now, axis_) >= (inserting_ ? band.first : band.last + 1)) coordinate(now, axis_) += offset;
            while (it != book.cells.end() && (*it)->address < now) ++it;
            if (it == book.cells.end() || (*it)->address != now || gap.contains(now)) {
                blocks.emplace_back(i, CellInput());
                continue;
            }
            book.keepTextApart(**it);
            if (ownBlock) blocks.emplace_back(i, CellInput(text));
        }
        return blocks;
    }
    // Gives the cells, back in their old places, their old texts (see readyInputs): each segment
    // of texts on a thread of its own, as it writes only its own cells and needs no room.
    void giveBackInputs(CellBook& book, std::vector<std::pair<size_t, CellInput>>& blocks) const noexcept {
        const std::vector<TextSegment>& segments = undo_.textSegments;
        auto giveBack = [&book, &blocks](const TextSegment& segment, size_t first) noexcept {
            TextSegment::Reader old(segment);
            CellAddress address;
            std::string_view text;
            if (!old.next(address, text, nullptr)) return;
            CellStore::Iterator it = book.cells.lowerBound(address);
            auto k = static_cast<size_t>(std::lower_bound(blocks.begin(), blocks.end(), first,
                                                          [](const auto& b, size_t i) { return b.first < i; }) -
                                         blocks.begin());
            size_t i = first;
            do {
                while (it != book.cells.end() && (*it)->address < address) ++it;
                const bool ready = k < blocks.size() && blocks[k].first == i;
                CellInput* input = ready ? &blocks[k++].second : nullptr;
                ++i;
                if (ready && input->empty()) continue;
                if (it != book.cells.end() && (*it)->address == address)
                    (*it)->input = input ? std::move(*input) : CellInput(text);
            } while (old.next(address, text, nullptr));
        };
        std::vector<std::thread> threads;
        size_t first = 0, done = 0;
        try {
            threads.reserve(segments.size());
            for (; done + 1 < segments.size(); ++done) {
                threads.emplace_back(giveBack, std::cref(segments[done]), first);
                first += segments[done].count();
            }
        } catch (...) {
            // Without a thread the rest are done here.
        }
        for (; done < segments.size(); ++done) {
            giveBack(segments[done], first);
            first += segments[done].count();
        }
        for (std::thread& t : threads) t.join();
    }
    // The plan of the undo where the change kept the links: stretch by stretch of the store, side
    // by side, each notes its own formulas.
    void planShiftBack(CellBook& book, const Band& gap, InPlaceShift& shift) const {
        // Stretch by stretch of the store, side by side: each notes its own formulas.
        const unsigned n = stretchCount(book);
        std::vector<InPlaceShift> shifts(n, shift);
        std::vector<std::exception_ptr> failed(n);
        const std::vector<CellAddress>& recorded = undo_.reentered;
        sideBySide(n, [&](unsigned s) {
            try {
                const auto [firstChunk, endChunk] = stretchChunks(book, s, n);
                CellStore::Iterator it = book.cells.iteratorAt({firstChunk, 0});
                if (it == book.cells.end() || it.position().chunk >= endChunk) return;
                auto k = static_cast<size_t>(std::lower_bound(recorded.begin(), recorded.end(), (*it)->address) -
                                             recorded.begin());
                for (; it != book.cells.end() && it.position().chunk < endChunk; ++it) {
                    Cell* c = *it;
                    if (gap.contains(c->address)) continue;
                    while (k < recorded.size() && recorded[k] < c->address) ++k;
                    if (k < recorded.size() && recorded[k] == c->address)
                        shifts[s].reentered.push_back(c);
                    else if (!c->code().empty())
                        shifts[s].plan(*c, true, false);
                }
            } catch (...) { failed[s] = std::current_exception(); }
        });
        for (const std::exception_ptr& f : failed)
            if (f) std::rethrow_exception(f);
        for (InPlaceShift& s : shifts) shift.roomFor(s);
        for (InPlaceShift& s : shifts) shift.take(s);
        shift.reentered.reserve(shift.reentered.size() + undo_.removed.size());
        // The tables of shared new blocks go with shifts; the blocks stay with the codes.
    }
    // Moves the cells from `at` on along the axis by `by`, without room.
    void raiseCells(CellBook& book, int by, int at) const noexcept {
        for (Cell* c : book.cells) {
            CellAddress a = c->address;
            if (coordinate(a, axis_) < at) continue;
            coordinate(a, axis_) += by;
            c->address = a;
        }
        book.cells.refreshKeys();
    }
    // Raises the cells from raiseFrom on by raise and makes the removed cells `park` beyond their
    // places; where room runs out, takes both back and throws with the book untouched.
    void parkRemovedCells(CellBook& book, int raise, int raiseFrom, int park) {
        if (raise) raiseCells(book, raise, raiseFrom);
        std::vector<CellAddress> parked;
        try {
            parked.reserve(undo_.removed.size());
            for (const CellState& s : undo_.removed) {
                CellAddress a = s.address;
                coordinate(a, axis_) += park;
                CellStore::Located l = book.locateCell(a);
                Cell* c = book.cells.insertNew(a, l.position);
                parked.push_back(a);
                s.applyAttributes(*c);
                c->input = s.input;
            }
        } catch (const std::bad_alloc&) {
            // The new cells have no links and stand alone in their chunks' order: they go again
            // without room.
            for (const CellAddress& a : parked) {
                CellStore::Located l = book.locateCell(a);
                book.cells.prepareDestroy(l.position);
                book.removeCellAt(l.position);
            }
            if (raise) raiseCells(book, -raise, raiseFrom + raise);
            failedUntouched = true;
            throw;
        }
    }
    // The moved cells and the parked ones, in one order, into their places, without room.
    void moveIntoPlace(CellBook& book, int limit, int count, int movedFrom, int offset) const noexcept {
        for (Cell* c : book.cells) {
            CellAddress a = c->address;
            int& at = coordinate(a, axis_);
            if (at > limit)
                at -= inserting_ ? count : limit;
            else if (at >= movedFrom)
                at -= offset;
            else
                continue;
            c->address = a;
        }
        book.cells.refreshKeys();
    }
    // Undoes the change. Everything that needs memory comes first and is taken back when it
    // fails: the texts to give back, the store's room for the cells that go, and the removed
    // cells themselves, made beyond the end of the table where no formula reads them and no
    // cell is in their way. Then the cells move into place; only the compilation allocates.
    void moveBack(BookDocument& document) {
        Band band;
        if (!selectedBand(Selection(document, cursor_, anchor_), axis_, band)) return;
        CellBook& book = document.book;
        const int limit = tableLimit(axis_), count = band.last - band.first + 1;
        // Where the change left room (inserting) or filled up (deleting).
        const Band gap = inserting_ ? band : Band{axis_, limit - count + 1, limit};
        // Where the cells the change moved stand now, and by how much they moved.
        const int movedFrom = inserting_ ? band.last + 1 : band.first;
        const int offset = inserting_ ? count : -count;
        // Before they move into place, the cells from `raiseFrom` on stand `raise` beyond where
        // they stood, and the removed ones `park` beyond theirs: both beyond the table, in order.
        const int raiseFrom = inserting_ ? limit + 1 : band.first;
        const int raise = inserting_ ? 0 : limit + count;
        const int park = inserting_ ? count : limit;
        waitUntilIdle(book);
        CellBook::EditLock lock(book);
        // Until the cells move into place the book is as it was.
        failedUntouched = true;
        // The cells wait beyond the table, up to three tables' length along the axis.
        if (3 * limit + 1 > CellStore::kMaxCoordinate) throw std::bad_alloc();

        const std::vector<CellAddress> doomed = doomedCells(book, gap);
        std::vector<std::pair<size_t, CellInput>> inputs = readyInputs(book, band, gap, offset);
        // Where the change kept the links, they move back the same way: the cells from movedFrom
        // move by -offset and the gap goes. The formulas the change entered again are entered
        // again with their old texts, and so are the removed cells that come back.
        const bool inPlace = undo_.linksKept && axis_ != Band::kPages && !reenterAll;
        InPlaceShift shift(axis_, movedFrom, -offset);
        if (inPlace) planShiftBack(book, gap, shift);
        book.writeDownSweep();
        for (const CellAddress& a : doomed) book.cells.prepareDestroy(book.locateCell(a).position);

        auto raised = [&](CellAddress a) {
            if (raise && coordinate(a, axis_) >= raiseFrom) coordinate(a, axis_) += raise;
            return a;
        };
        parkRemovedCells(book, raise, raiseFrom, park);

        // From here to the compilation nothing needs memory.
        failedUntouched = false;
        if (!inPlace) dropLinks(book);
        for (const CellAddress& a : doomed) book.removeCellAt(book.locateCell(raised(a)).position);
        moveIntoPlace(book, limit, count, movedFrom, offset);
        giveBackInputs(book, inputs);
        document.sizes.mutableEntries() = std::move(undo_.sizes);
        document.tabs = std::move(undo_.tabs);
        if (inPlace) {
            for (const CellState& s : undo_.removed)
                if (Cell* c = book.cells.find(s.address)) shift.reentered.push_back(c);
            std::sort(shift.reentered.begin(), shift.reentered.end(),
                      [](const Cell* a, const Cell* b) { return a->address < b->address; });
            relinkInPlace(book, shift, !undo_.marks.empty());
        } else {
            recompileAll(book);
        }
        for (const auto& [address, mark] : undo_.marks) {
            CellStore::Located l = book.locateCell(address);
            if (l.found) book.cells.at(l.position)->setCycleMark(mark);
        }
        undo_ = BandUndo();
    }

    CellAddress cursor_, anchor_;
    Band::Axis axis_;
    bool inserting_;
    bool undone_ = false;
    BandUndo undo_;
};

bool changeBand(const Selection& selection, Band::Axis axis, bool inserting, UserInterface* questions) {
    BandUndo undo;
    BookDocument& document = selection.document;
    try {
        if (!applyBand(selection, axis, inserting, questions, undo)) return false;
    } catch (const std::bad_alloc&) {
        // The cells had moved when the new compilation found no room: as a step, the change can
        // still be taken back where the edit ends (its undo compiles the book anew).
        if (undo.moved) {
            try {
                undoHistory(document).push(document,
                                           std::make_unique<BandStep>(selection, axis, inserting, std::move(undo)));
            } catch (const std::bad_alloc&) { undoHistory(document).forgetSteps(); }
        }
        throw;
    }
    try {
        undoHistory(document).push(document, std::make_unique<BandStep>(selection, axis, inserting, std::move(undo)));
    } catch (const std::bad_alloc&) {
        // Without room for the step the change stays, and the older steps no longer fit the book.
        undoHistory(document).forgetSteps();
    }
    return true;
}
}  // namespace

void setBandChangesReenterEveryCell(bool every) { reenterAll = every; }

bool removeBand(CellBook& book, const Band& band, const std::string& message, UserInterface* questions,
                std::vector<CellState>* removed) {
    CellBook::EditLock lock(book);
    std::vector<CellAddress> doomed;
    if (!askToRemove(book, band, message, questions, doomed)) return false;
    for (const CellAddress& a : doomed) {
        CellStore::Located l = book.locateCell(a);
        if (!l.found) continue;
        if (removed) removed->push_back(CellState::of(*book.cells.at(l.position)));
        book.removeCellAt(l.position);
    }
    return true;
}

bool insertRows(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kRows, true, questions);
}
bool insertColumns(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kColumns, true, questions);
}
bool insertPages(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kPages, true, questions);
}
bool deleteRows(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kRows, false, questions);
}
bool deleteColumns(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kColumns, false, questions);
}
bool deletePages(const Selection& selection, UserInterface* questions) {
    return changeBand(selection, Band::kPages, false, questions);
}
