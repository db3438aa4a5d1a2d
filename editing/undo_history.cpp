// The undo history: what a step keeps of the cells, sizes and tabs it changes, and how undo and
// redo put them back.
#include "editing/undo_history.h"

#include <algorithm>
#include <utility>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "editing/edit_support.h"
#include "formula/recalc.h"

CellState CellState::of(const Cell& cell) {
    CellState s;
    s.address = cell.address;
    s.fontIndex = cell.fontIndex();
    s.textColor = cell.textColor();
    s.backColor = cell.backColor();
    s.lineBits = cell.lineBits();
    s.topLineColor = cell.topLineColor();
    s.leftLineColor = cell.leftLineColor();
    s.thousandsMode = cell.thousandsMode();
    s.alignment = cell.alignment();
    s.cycleMark = static_cast<int8_t>(cell.cycleMark);
    s.format = cell.format();
    s.input = cell.input.str();
    return s;
}

// cycleMark is left out of the comparison, so a change of the mark alone does not make a step.
bool CellState::sameAs(const Cell& c) const {
    return fontIndex == c.fontIndex() && textColor == c.textColor() && backColor == c.backColor() &&
           lineBits == c.lineBits() && topLineColor == c.topLineColor() && leftLineColor == c.leftLineColor() &&
           thousandsMode == c.thousandsMode() && alignment == c.alignment() && format == c.format() && input == c.input;
}

// Compares with a default-constructed cell, so a cell that exists but holds nothing counts the
// same as one that does not exist. Both unchanged() and the removal of cells in CellsStep::apply
// rest on this.
bool CellState::blank() const {
    static const Cell empty;
    return sameAs(empty);
}

// Input and cycleMark are not written here: the input has to go through setCellText, and the mark
// is put back after the recalculation.
void CellState::applyAttributes(Cell& c) const {
    c.setFontIndex(fontIndex);
    c.setTextColor(textColor);
    c.setBackColor(backColor);
    c.setLineBits(lineBits);
    c.setTopLineColor(topLineColor);
    c.setLeftLineColor(leftLineColor);
    c.setThousandsMode(thousandsMode);
    c.setAlignment(alignment);
    c.setFormat(format);
}

// An estimate for the memory limit. Input text adds to it only when its capacity exceeds the size
// of a string object, so short inputs count as part of the state itself.
size_t CellState::bytes() const {
    size_t n = sizeof(CellState);
    if (input.capacity() > sizeof(std::string)) n += input.capacity();
    if (!format.empty()) n += sizeof(std::string) + format.str().size();
    return n;
}

namespace {
// The cells of the range that exist, in address order.
template <typename F>
void forEachCellIn(CellBook& book, const CellRange& r, F&& f) {
    for (int page = r.first.page; page <= r.last.page; ++page) {
        for (int row = r.first.row; row <= r.last.row; ++row) {
            for (auto it = book.cells.lowerBound({r.first.column, row, page}); it != book.cells.end(); ++it) {
                Cell* c = *it;
                if (c->address.page != page || c->address.row != row || c->address.column > r.last.column) break;
                f(c);
            }
        }
    }
}

std::vector<CellState> statesIn(CellBook& book, const CellRange& r) {
    std::vector<CellState> out;
    forEachCellIn(book, r, [&](Cell* c) { out.push_back(CellState::of(*c)); });
    return out;
}

bool sameEntries(const std::vector<SizeTable::Entry>& a, const std::vector<SizeTable::Entry>& b) {
    // Compares in order, so the same entries in another sequence count as different; the
    // four-iterator form also makes a difference in length unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SizeTable::Entry& x, const SizeTable::Entry& y) {
        return x.column == y.column && x.row == y.row && x.page == y.page && x.size == y.size;
    });
}

bool sameTabs(const PageTabList& a, const PageTabList& b) {
    if (a.count() != b.count()) return false;
    for (int i = 0; i < a.count(); ++i) {
        const PageTabList::Tab *x = a.tabAt(i), *y = b.tabAt(i);
        if (x->cursor != y->cursor || x->firstColumn != y->firstColumn || x->firstRow != y->firstRow ||
            x->name != y->name)
            return false;
    }
    return true;
}
}  // namespace

// The cells of rectangles, the sizes and the tabs as they were before a change.
class CellsStep : public UndoStep {
public:
    // A position inside range without an entry in cells means that no cell existed there. The
    // comparing walks need the address order.
    struct Block {
        CellRange range;
        std::vector<CellState> cells;  // the cells that existed, in address order
    };

    std::vector<Block> blocks;
    std::optional<std::vector<SizeTable::Entry>> sizes;
    std::optional<PageTabList> tabs;
    // The cells the change made, in the order it made them: besides those of the blocks, the
    // cells its formulas read, which go again with the formulas when nothing else reads them.
    std::vector<CellAddress> created;
    // The fonts the change added to the end of the book's table, which held fontsBefore
    // entries before it (-1 when the table was not only added to).
    int fontsBefore = -1;
    std::vector<FontTable::Entry> addedFonts;
    bool forward = false;  // the order in which the blocks are put back next

    // Puts the cells, sizes and tabs back and keeps what they replace. Whole or not at all: all
    // that needs room comes first (the cells to fill, their inputs and style records, the kept
    // texts), then the inputs and styles change places with the cells' own, which needs none.
    // Entering them (compiling, linking, the recalculation) allocates again: when that fails, the
    // old inputs and styles change places back and are entered once more, and the cells the step
    // made go. The step is then as it was and can be tried again (failedUntouched); only when
    // the way back fails as well does the history give it up.
    void apply(BookDocument& document) override {
        CellBook& book = document.book;
        CellBook::EditLock lock(book);
        const bool undoing = !forward;
        failedUntouched = true;
        // Every cell made from here on, in the order made: a failure takes them away again.
        std::vector<CellAddress> made;
        std::vector<CellAddress>* outer = book.createdAddressesList();
        book.noteCreatedAddresses(&made);
        struct Restore {
            CellBook& book;
            std::vector<CellAddress>* outer;
            ~Restore() { book.noteCreatedAddresses(outer); }
        } restore{book, outer};
        const int fontsAtStart = book.fonts.count();
        std::vector<Put> puts;
        size_t swapped = 0;  // the puts whose contents are in their cells
        bool sizesSwapped = false, tabsSwapped = false;
        auto takeBack = [&]() noexcept {
            while (swapped > 0) {
                Put& p = puts[--swapped];
                p.swapWithCell();
                if (p.keptApart) {
                    book.dropResultText(*p.cell);
                    p.cell->setTextStart(p.oldTextStart);
                    p.keptApart = false;
                }
            }
            if (sizesSwapped) std::swap(*sizes, document.sizes.mutableEntries());
            if (tabsSwapped) std::swap(*tabs, document.tabs);
            sizesSwapped = tabsSwapped = false;
            book.fonts.truncate(fontsAtStart);
        };
        // What the blocks held before, to keep in their place once the step went through.
        std::vector<std::vector<CellState>> replaced(blocks.size());
        std::vector<CellAddress> emptied;
        std::vector<int> fontPlaces;
        try {
            // A sweep waiting in the queue is written down now, so that no removal needs room.
            book.writeDownSweep();
            // The cells put back on a redo name the fonts the change added.
            if (!undoing && !addedFonts.empty()) fontPlaces = placeAddedFonts(book);
            // Blocks noted later were noted in the middle of the change: they go back first, and
            // come again last. A block is read after those before it changed places, as it may
            // share cells with them.
            for (size_t n = 0; n < blocks.size(); ++n) {
                const size_t index = forward ? n : blocks.size() - 1 - n;
                prepareBlock(book, blocks[index], fontPlaces, puts, replaced[index], emptied);
                for (; swapped < puts.size(); ++swapped) {
                    Put& p = puts[swapped];
                    // Until it is entered again the cell gives the text it gave.
                    p.oldTextStart = p.cell->textStart;
                    if (!(p.cell->input == p.input)) book.keepTextApart(*p.cell);
                    p.keptApart = p.oldTextStart >= 0 && p.cell->textStart == kTextInBook;
                    p.swapWithCell();
                }
            }
            // The cells the change made outside its blocks (those its formulas read) go as well.
            if (undoing)
                for (const CellAddress& a : created)
                    if (std::none_of(blocks.begin(), blocks.end(), [&](const Block& b) { return b.range.contains(a); }))
                        emptied.push_back(a);
        } catch (...) {
            takeBack();
            if (!dropMade(book, made)) failedUntouched = false;
            throw;
        }
        if (sizes) std::swap(*sizes, document.sizes.mutableEntries());
        sizesSwapped = sizes.has_value();
        if (tabs) std::swap(*tabs, document.tabs);
        tabsSwapped = tabs.has_value();
        try {
            enterAndSettle(book, puts, false, emptied);
        } catch (...) {
            takeBack();
            try {
                // The cells the step made are blank again and read by nothing the book held.
                const std::vector<CellAddress> madeLastFirst(made.rbegin(), made.rend());
                enterAndSettle(book, puts, true, madeLastFirst);
            } catch (...) {
                // Not even the way back fits: the history gives the step up.
                failedUntouched = false;
            }
            throw;
        }
        failedUntouched = false;
        for (size_t i = 0; i < blocks.size(); ++i) blocks[i].cells = std::move(replaced[i]);
        forward = !forward;
        if (!fontPlaces.empty()) {
            // The table is no longer only added to.
            fontsBefore = -1;
            addedFonts.clear();
        }
        if (undoing) dropAddedFonts(book);
    }

    // Notes what the change did beyond the cells of its blocks, once it has ended.
    void noteAdditions(const CellBook& book) {
        if (fontsBefore < 0 || book.fonts.count() < fontsBefore) {
            fontsBefore = -1;
            return;
        }
        for (int i = fontsBefore; i < book.fonts.count(); ++i) addedFonts.push_back(book.fonts[i]);
    }

    size_t bytes() const override {
        size_t n = sizeof(*this);
        for (const Block& b : blocks) {
            n += sizeof(Block);
            for (const CellState& s : b.cells) n += s.bytes();
        }
        if (sizes) n += sizes->capacity() * sizeof(SizeTable::Entry);
        n += created.capacity() * sizeof(CellAddress);
        for (const FontTable::Entry& e : addedFonts) n += sizeof e + e.face.capacity();
        if (tabs) n += size_t(tabs->count()) * sizeof(PageTabList::Tab);
        return n;
    }

    // Whether the document still holds what was noted.
    bool unchanged(BookDocument& document) {
        CellBook& book = document.book;
        CellBook::EditLock lock(book);
        if (!created.empty() || !addedFonts.empty()) return false;
        for (const Block& b : blocks) {
            size_t i = 0;
            bool same = true;
            forEachCellIn(book, b.range, [&](Cell* c) {
                if (!same) return;
                while (i < b.cells.size() && b.cells[i].address < c->address) {
                    if (!b.cells[i].blank()) same = false;
                    ++i;
                }
                if (i < b.cells.size() && b.cells[i].address == c->address) {
                    same = same && b.cells[i].sameAs(*c);
                    ++i;
                } else {
                    same = same && CellState::of(*c).blank();
                }
            });
            for (; same && i < b.cells.size(); ++i) same = b.cells[i].blank();
            if (!same) return false;
        }
        if (sizes && !sameEntries(*sizes, document.sizes.entries())) return false;
        if (tabs && !sameTabs(*tabs, document.tabs)) return false;
        return true;
    }

private:
    bool addedFontsAtEnd(const CellBook& book) const {
        if (book.fonts.count() != fontsBefore + static_cast<int>(addedFonts.size())) return false;
        for (size_t i = 0; i < addedFonts.size(); ++i) {
            const FontTable::Entry& e = book.fonts[fontsBefore + static_cast<int>(i)];
            if (e.face != addedFonts[i].face || e.size != addedFonts[i].size || e.style != addedFonts[i].style)
                return false;
        }
        return true;
    }

    // Once the cells are as they were, the fonts the change added go from the end of the table
    // again: unless something else has added fonts or uses them since.
    void dropAddedFonts(CellBook& book) const {
        if (addedFonts.empty() || !addedFontsAtEnd(book)) return;
        if (book.viewState && book.viewState->headerFontIndex >= fontsBefore) return;
        for (const Cell* c : book.cells)
            if (c->fontIndex() >= fontsBefore) return;
        book.fonts.truncate(fontsBefore);
    }

    // What one cell of a block is to hold: once changed places with the cell's own, what the
    // cell held, so that the same change takes it back.
    struct Put {
        Cell* cell;
        CellInput input;
        uint32_t style;
        int32_t mark;     // the cycle mark the cell takes
        int32_t oldMark;  // the one it had
        // Whether its text was kept apart from its input for the change, and where it lay.
        bool keptApart = false;
        int32_t oldTextStart = 0;

        void swapWithCell() noexcept {
            std::swap(cell->input, input);
            const uint32_t s = cell->styleNumber();
            cell->setStyleNumber(style);
            style = s;
        }
    };

    // Before a redo: the fonts the change added, where its cells name them. When the table took
    // other fonts in their place meanwhile (a zoom's header font), each is found or added again;
    // gives their places then (the cells to put back name those), else nothing.
    std::vector<int> placeAddedFonts(CellBook& book) const {
        if (book.fonts.count() == fontsBefore) {
            for (const FontTable::Entry& e : addedFonts) book.fonts.appendEntry(e);
            return {};
        }
        if (book.fonts.count() > fontsBefore && addedFontsAtEnd(book)) return {};
        std::vector<int> placed;
        placed.reserve(addedFonts.size());
        for (const FontTable::Entry& e : addedFonts) {
            int at = book.fonts.find(e.size, e.face, e.style);
            if (at < 0) at = book.fonts.appendEntry(e);
            placed.push_back(at < 0 ? 0 : at);
        }
        return placed;
    }

    // The number of the style record a state names (its font moved to fontPlaces).
    uint32_t styleOf(const CellState& s, const std::vector<int>& fontPlaces) const {
        CellStyle style;
        style.fontIndex = s.fontIndex;
        const int end = fontsBefore + static_cast<int>(addedFonts.size());
        if (!fontPlaces.empty() && s.fontIndex >= fontsBefore && s.fontIndex < end)
            style.fontIndex = fontPlaces[s.fontIndex - fontsBefore];
        style.textColor = s.textColor;
        style.backColor = s.backColor;
        style.lineBits = s.lineBits;
        style.topLineColor = s.topLineColor;
        style.leftLineColor = s.leftLineColor;
        style.thousandsMode = s.thousandsMode;
        style.alignment = s.alignment;
        style.format = s.format;
        return style == CellStyle::plain() ? 0 : CellStyle::intern(style);
    }

    // What putting the block back takes: its cells made, their inputs and styles ready, what
    // they hold now kept in `now`. Adds the cells that exist now and did not to emptied.
    void prepareBlock(CellBook& book, const Block& block, const std::vector<int>& fontPlaces, std::vector<Put>& puts,
                      std::vector<CellState>& now, std::vector<CellAddress>& emptied) const {
        now = statesIn(book, block.range);
        std::vector<CellAddress> extra;  // cells that exist now and did not
        size_t i = 0;
        for (const CellState& s : now) {
            while (i < block.cells.size() && block.cells[i].address < s.address) ++i;
            if (i >= block.cells.size() || !(block.cells[i].address == s.address)) extra.push_back(s.address);
        }
        puts.reserve(puts.size() + block.cells.size() + extra.size());
        emptied.reserve(emptied.size() + extra.size());
        for (const CellState& s : block.cells) {
            Put p{nullptr, CellInput(s.input), styleOf(s, fontPlaces), s.cycleMark, 0};
            p.cell = book.getCell(s.address, true);
            p.oldMark = p.cell->cycleMark;
            puts.push_back(std::move(p));
        }
        for (const CellAddress& a : extra) {
            Cell* c = book.cells.find(a);
            puts.push_back(Put{c, CellInput(), 0, 0, c->cycleMark});
            emptied.push_back(a);
        }
    }

    // Whether a cell holds nothing a default cell does not.
    static bool blankCell(const Cell& c) {
        static const CellState blankState;
        return blankState.sameAs(c);
    }

    // Takes the cells made away again, last first: each was erasable when made, and is again
    // once those after it are gone. Whether they all went.
    static bool dropMade(CellBook& book, const std::vector<CellAddress>& made) noexcept {
        try {
            for (auto a = made.rbegin(); a != made.rend(); ++a) {
                CellStore::Located l = book.locateCell(*a);
                if (!l.found || !blankCell(*book.cells.at(l.position))) continue;
                book.cells.prepareDestroy(l.position);
                book.removeCellAt(l.position);
            }
            return true;
        } catch (...) { return false; }
    }

    // Enters the inputs the cells of puts now hold, takes away the cells of candidates that end
    // blank and read by nothing, and requests the recalculation of what changed; the cells take
    // the cycle marks of the puts (back: the ones they had). Forward, all the room the removals
    // need is taken before the request, and nothing after it allocates. Back, the candidates are
    // the cells the step made, last first, each of which goes without room once those after it
    // are gone.
    static void enterAndSettle(CellBook& book, std::vector<Put>& puts, bool back,
                               const std::vector<CellAddress>& candidates) {
        std::vector<Cell*> entered;
        entered.reserve(puts.size());
        std::vector<std::pair<Cell*, int32_t>> marks;
        marks.reserve(puts.size());
        for (Put& p : puts) {
            const CellInput::Bytes text = p.cell->input.bytes();
            int errorPosition = 0;
            setCellText(book, *p.cell, text, errorPosition, kInputReplace, false);
            entered.push_back(p.cell);
            marks.emplace_back(p.cell, back ? p.oldMark : p.mark);
        }
        // A cell that did not exist before goes again when nothing reads it, so that range
        // functions find the book as it was.
        std::vector<Cell*> going, readers;
        going.reserve(candidates.size());
        for (const CellAddress& a : candidates) {
            Cell* c = book.cells.find(a);
            if (c && c->dependentCount() == 0 && blankCell(*c)) going.push_back(c);
        }
        const auto byAddress = [](const Cell* x, const Cell* y) { return x->address < y->address; };
        std::vector<Cell*> goingByAddress = going;
        std::sort(goingByAddress.begin(), goingByAddress.end(), byAddress);
        goingByAddress.erase(std::unique(goingByAddress.begin(), goingByAddress.end()), goingByAddress.end());
        for (const Cell* c : goingByAddress) book.rangeRefs.collectCovering(c->address, readers);
        marks.reserve(marks.size() + readers.size());
        for (Cell* r : readers) marks.emplace_back(r, int{r->cycleMark});
        entered.insert(entered.end(), readers.begin(), readers.end());
        std::sort(entered.begin(), entered.end(), byAddress);
        entered.erase(std::unique(entered.begin(), entered.end()), entered.end());
        // Both in address order: the cells that go leave the request in one pass.
        size_t g = 0;
        entered.erase(std::remove_if(entered.begin(), entered.end(),
                                     [&](const Cell* c) {
                                         while (g < goingByAddress.size() && goingByAddress[g]->address < c->address)
                                             ++g;
                                         return g < goingByAddress.size() && goingByAddress[g] == c;
                                     }),
                      entered.end());
        if (!back)
            for (const Cell* c : goingByAddress) book.cells.prepareDestroy(book.locateCell(c->address).position);
        requestRecalc(book, entered);
        // The marks say what the walk of each cell's own input found, which is what they said
        // before; a walk of the cells put back together finds other ones. (A cell that goes
        // takes its mark with it.)
        for (auto it = marks.rbegin(); it != marks.rend(); ++it) it->first->setCycleMark(it->second);
        if (!back) {
            for (const Cell* c : goingByAddress) book.removeCellAt(book.locateCell(c->address).position);
            return;
        }
        for (const Cell* c : going) {
            CellStore::Located l = book.locateCell(c->address);
            book.cells.prepareDestroy(l.position);
            book.removeCellAt(l.position);
        }
    }
};

// ---- the history ----

void UndoHistory::setLimit(size_t limitBytes) {
    limit_ = limitBytes;
    trim();
}

// Position 0 becomes the saved state, so the caller must be sure that the book matches its file.
void UndoHistory::clear() {
    steps_.clear();
    position_ = 0;
    bytes_ = 0;
    dropped_ = 0;
    saved_ = 0;
}

void UndoHistory::forgetSteps() {
    clear();
    // No sum of dropped_ and position_ can be -1, so undo and redo mark the document modified
    // until the next read or save.
    saved_ = -1;
}

// Has to run before position_ moves, since it credits a save to the current position. With 3 steps
// dropped and position 5, the saved state becomes 8, a number that trimming does not shift.
void UndoHistory::followSaves(const BookDocument& document) {
    if (document.savedGeneration() == seenGeneration_) return;
    seenGeneration_ = document.savedGeneration();
    saved_ = dropped_ + static_cast<long long>(position_);
}

void UndoHistory::push(BookDocument& document, std::unique_ptr<UndoStep> step) {
    followSaves(document);
    while (steps_.size() > position_) {
        bytes_ -= steps_.back()->bytes();
        steps_.pop_back();
    }
    // The saved state lay among the steps just discarded. Saved at 5 and undone to 3, the new step
    // leads to another state at 4, and a later 5 would not be the file's either.
    if (saved_ > dropped_ + static_cast<long long>(position_)) saved_ = -1;
    bytes_ += step->bytes();
    steps_.push_back(std::move(step));
    ++position_;
    trim();
    document.setModified(true);
}

// Only steps that are done may leave from the front. At position 0 the front step is the next
// redo, and the ones behind it build on it. A saved state equal to dropped_ can still be reached
// by undoing all that is left.
void UndoHistory::trim() {
    while (steps_.size() > 1 && bytes_ > limit_ && position_ > 0) {
        bytes_ -= steps_.front()->bytes();
        steps_.pop_front();
        --position_;
        ++dropped_;
        if (saved_ >= 0 && saved_ < dropped_) saved_ = -1;
    }
}

void UndoHistory::applyStep(BookDocument& document, UndoStep& step) {
    bytes_ -= step.bytes();
    step.failedUntouched = false;
    try {
        step.apply(document);
    } catch (...) {
        if (step.failedUntouched) {
            bytes_ += step.bytes();
            throw;
        }
        // Half applied (the book could not take a cell back), no step fits the book any more.
        forgetSteps();
        document.setModified(true);
        throw;
    }
    bytes_ += step.bytes();
}

std::optional<CellRange> UndoHistory::undo(BookDocument& document) {
    followSaves(document);
    if (!canUndo()) return std::nullopt;
    UndoStep& step = *steps_[position_ - 1];
    applyStep(document, step);
    // Moves only after the step was applied; when applying throws, the history has already been
    // emptied.
    --position_;
    document.setModified(dropped_ + static_cast<long long>(position_) != saved_);
    return step.where;
}

std::optional<CellRange> UndoHistory::redo(BookDocument& document) {
    followSaves(document);
    if (!canRedo()) return std::nullopt;
    UndoStep& step = *steps_[position_];
    applyStep(document, step);
    ++position_;
    document.setModified(dropped_ + static_cast<long long>(position_) != saved_);
    return step.where;
}

UndoHistory& undoHistory(BookDocument& document) {
    if (!document.history) document.history = std::make_unique<UndoHistory>();
    // The cast is unchecked: the document's history slot must hold nothing but an UndoHistory.
    return static_cast<UndoHistory&>(*document.history);
}

// ---- records ----

UndoRecord::UndoRecord(BookDocument& document) : document_(document), history_(undoHistory(document)) {
    if (history_.depth++ == 0) {
        step_ = std::make_unique<CellsStep>();
        history_.open = this;
        CellBook& book = document_.book;
        CellBook::EditLock lock(book);
        step_->fontsBefore = book.fonts.count();
        if (!book.createdAddressesList()) {
            book.noteCreatedAddresses(&step_->created);
            noting_ = true;
        }
    }
}

void UndoRecord::stopNoting() {
    if (!noting_) return;
    CellBook::EditLock lock(document_.book);
    document_.book.noteCreatedAddresses(nullptr);
    noting_ = false;
}

UndoRecord::UndoRecord(BookDocument& document, const CellRange& cells) : UndoRecord(document) { noteCells(cells); }

UndoRecord::~UndoRecord() {
    if (--history_.depth != 0) return;
    history_.open = nullptr;
    stopNoting();
    if (!step_) return;
    try {
        {
            CellBook::EditLock lock(document_.book);
            step_->noteAdditions(document_.book);
        }
        if (!step_->unchanged(document_)) history_.push(document_, std::move(step_));
    } catch (...) {
        // Without room for the step the change stays, and the older steps no longer fit the book.
        history_.forgetSteps();
    }
}

UndoRecord& UndoRecord::noteCells(const CellRange& cells) {
    if (history_.open != this) {
        if (history_.open) history_.open->noteCells(cells);
        return *this;
    }
    if (!step_) return *this;
    const TableSize& t = tableSize();
    CellRange r = cells;
    // Clips the rectangle to the table, so rows 0 to 5 are noted as 1 to 5. One that lies wholly
    // outside ends up with first beyond last and is ignored.
    r.first = {std::max(r.first.column, 1), std::max(r.first.row, 1), std::max(r.first.page, 1)};
    r.last = {std::min(r.last.column, t.columns), std::min(r.last.row, t.rows), std::min(r.last.page, t.pages)};
    if (r.first.column > r.last.column || r.first.row > r.last.row || r.first.page > r.last.page) return *this;
    // An earlier block that covers the rectangle holds the older state, and that is the one to
    // keep. A partial overlap is noted again, which is why the order of the blocks matters.
    for (const CellsStep::Block& b : step_->blocks)
        if (b.range.contains(r.first) && b.range.contains(r.last)) return *this;
    if (step_->blocks.empty() && !placed_) step_->where = r;
    CellBook::EditLock lock(document_.book);
    step_->blocks.push_back({r, statesIn(document_.book, r)});
    return *this;
}

UndoRecord& UndoRecord::noteSizes() {
    if (history_.open != this) {
        if (history_.open) history_.open->noteSizes();
        return *this;
    }
    // The first note wins, since later calls may already see changed sizes.
    if (step_ && !step_->sizes) step_->sizes = document_.sizes.entries();
    return *this;
}

UndoRecord& UndoRecord::noteSizes(std::vector<SizeTable::Entry> before) {
    if (history_.open != this) return *this;
    if (step_ && !step_->sizes) step_->sizes = std::move(before);
    return *this;
}

UndoRecord& UndoRecord::noteTabs() {
    if (history_.open != this) {
        if (history_.open) history_.open->noteTabs();
        return *this;
    }
    if (step_ && !step_->tabs) step_->tabs = document_.tabs;
    return *this;
}

// Calls on a nested record have no effect, so the outermost operation decides what is shown.
UndoRecord& UndoRecord::showing(const CellRange& cells) {
    if (history_.open == this && step_) {
        step_->where = cells;
        placed_ = true;
    }
    return *this;
}

void UndoRecord::dismiss() {
    if (history_.open != this) return;
    stopNoting();
    step_.reset();
}

std::optional<CellRange> undoChange(BookDocument& document) {
    std::optional<CellRange> where = undoHistory(document).undo(document);
    if (where) editing::repaint(document.book);
    return where;
}

std::optional<CellRange> redoChange(BookDocument& document) {
    std::optional<CellRange> where = undoHistory(document).redo(document);
    if (where) editing::repaint(document.book);
    return where;
}
