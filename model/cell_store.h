#pragma once
// CellStore, the cells of a book sorted by address.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "model/cell.h"

// Thrown when the store cannot take another cell (no memory, or the limit is reached).
class CellStoreFull : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "cell store full"; }
};

// A failure to allocate for which the memory message has been shown already where it happened.
class MemoryFullShown : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// The cells of a book, sorted by address (page, row, column). A sorted array of chunks of cell
// numbers (slab and place), each cell's key the word of its packed address, keeps lookups logarithmic and within
// a few cache lines, while an insertion moves at most one chunk's entries, so that a full book can
// be built in random order. Cells come from slabs owned by the store.
class CellStore {
public:
    struct Position {
        uint32_t chunk = 0;
        uint32_t index = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    struct Located {
        bool found = false;
        Position position;
    };

    // A stored cell's number: its slab and its place there, kept for the cell's life, half a
    // pointer. kNoNumber is never one.
    using CellNumber = uint32_t;
    static constexpr CellNumber kNoNumber = UINT32_MAX;

    class Iterator {
    public:
        Iterator() = default;
        CellNumber number() const { return (*store_->chunks_[pos_.chunk])[pos_.index]; }
        Cell* operator*() const { return store_->cellOf((*store_->chunks_[pos_.chunk])[pos_.index]); }
        // Inline: every walk over a range or the whole store steps through here.
        Iterator& operator++() {
            if (++pos_.index >= store_->chunks_[pos_.chunk]->size()) {
                ++pos_.chunk;
                pos_.index = 0;
            }
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.pos_ == b.pos_; }
        Position position() const { return pos_; }

    private:
        friend class CellStore;
        Iterator(const CellStore* s, Position p) : store_(s), pos_(p) {}
        const CellStore* store_ = nullptr;
        Position pos_;
    };

    // Coordinates a stored cell may have (each 0 to this): what a cell's packed address holds,
    // with room for one more, so that a cell moved one place beyond still keeps its address.
    static constexpr int32_t kMaxCoordinate = PackedAddress::kLimit - 1;

    CellStore() = default;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;
    ~CellStore();

    int32_t size() const { return count_; }
    // Grows with every change that may move a cell's position or its place in the order (a cell
    // made or destroyed, keys refreshed), so that a position kept aside can tell it is stale.
    uint64_t changes() const { return changes_; }
    bool empty() const { return count_ == 0; }

    Located locate(const CellAddress& address) const;
    Cell* find(const CellAddress& address) const;
    // find for lookups that mostly move forward a little (down a column, along a range): starts
    // at hint, the place of an earlier lookup, and leaves there the place of this one. Any hint
    // is safe; a stale one only costs a full search.
    Cell* findNear(const CellAddress& address, Position& hint) const;
    // Inserts a new default cell at address; the address must be absent and its coordinates
    // within 0..kMaxCoordinate. Throws CellStoreFull (or std::bad_alloc) and leaves the store
    // unchanged when it cannot grow.
    Cell* insertNew(const CellAddress& address, Position at);
    // Takes the cell at the position out of the store and destroys it. Needs no room once
    // prepareDestroy has been called for the position; without, it may throw std::bad_alloc
    // before it changes anything.
    void destroyAt(Position p);
    // Gives the store what destroyAt(p) will need; std::bad_alloc leaves it as it was.
    void prepareDestroy(Position p) { chunks_[p.chunk]->makeErasable(p.index); }
    Cell* at(Position p) const { return cellOf((*chunks_[p.chunk])[p.index]); }
    // The cell numbered n, which must be stored.
    Cell* numbered(CellNumber n) const { return cellOf(n); }
    // The number of c, or kNoNumber for a cell that is not one of the store's (the shared
    // default cell of a book).
    CellNumber numberOf(const Cell* c) const;

    Iterator begin() const { return Iterator(this, {0, 0}); }
    Iterator end() const { return Iterator(this, {static_cast<uint32_t>(chunks_.size()), 0}); }
    // The first cell whose address is not less than address.
    Iterator lowerBound(const CellAddress& address) const;
    Iterator iteratorAt(Position p) const { return Iterator(this, normalised(p)); }

    // Takes the cells' addresses again after the caller changed them in place; the changes must
    // keep the cells in address order (inserting and deleting rows, columns and pages do).
    void refreshKeys();

    // The most cells the store takes; lowered by tests to exercise a full store.
    void setLimit(int32_t limit) { limit_ = limit; }

    // Destroys every cell.
    void clear();

    // A stored cell's key: the word of its packed address, one load.
    static uint64_t keyOf(const Cell* c) {
        uint64_t k;
        std::memcpy(&k, &c->address, sizeof k);
        return k;
    }
    // The key a stored cell at address would have; false for an address no store takes. Two
    // stored cells compare by their keys as by their addresses.
    static bool keyFor(const CellAddress& address, uint64_t& key) {
        if (!packable(address)) return false;
        key = pack(address);
        return true;
    }

    // The cells of one row of a page from position at on, up to column lastColumn, in order:
    // calls f(cell) for each and returns the position after the last (where the next row of the
    // page, or the next cell, begins). at must hold the first cell of that row to visit, or lie
    // past it. For the range functions, whose every box is a run of such rows.
    template <typename F>
    Position forEachInRow(Position at, const CellAddress& rowStart, int32_t lastColumn, F&& f) const {
        // No stored cell lies beyond kMaxCoordinate, so a column past it ends the row as well.
        const uint64_t stop = pack(CellAddress{std::clamp(lastColumn, 0, kMaxCoordinate), rowStart.row, rowStart.page});
        // Read once: f's stores could otherwise be taken to change the store's own members.
        void* const* slabs = slabs_.data();
        // The walk through one chunk, with the chunk's form decided once, outside the loop.
        auto through = [&](uint32_t n, auto entryAt) {
            for (; at.index < n; ++at.index) {
                Cell* c = cellIn(slabs, entryAt(at.index));
                if (keyOf(c) > stop) return false;
                f(c);
            }
            return true;
        };
        while (at.chunk < chunks_.size()) {
            const Chunk& chunk = *chunks_[at.chunk];
            if (!chunk.withNumbers([&](auto numberAt) { return through(chunk.size(), numberAt); })) return at;
            ++at.chunk;
            at.index = 0;
        }
        return at;
    }

    // The cells of the box first..last on the page first.page, in the store's order (rows, and
    // columns within each row): calls f(cell) for each and returns the position of the first
    // stored cell past the box's last cell (or the end). at must lie at or before the box's
    // first cell. The walk steps through the chunks alongside the box, so a cell beside the box
    // costs a comparison and an empty address nothing; a longer run of cells outside it is
    // jumped over by a search.
    template <typename F>
    Position forEachInBox(Position at, const CellAddress& first, const CellAddress& last, F&& f) const {
        const int32_t c0 = std::max(first.column, 0), c1 = std::min(last.column, kMaxCoordinate);
        const int32_t r0 = std::max(first.row, 0), r1 = std::min(last.row, kMaxCoordinate);
        if (c0 > c1 || r0 > r1 || first.page < 0 || first.page > kMaxCoordinate) return at;
        constexpr uint64_t kColumnBits = (uint64_t{1} << 21) - 1, kRowStep = uint64_t{1} << 21;
        const uint64_t width = static_cast<uint64_t>(c1 - c0);
        const uint64_t endKey = pack(CellAddress{c1, r1, first.page});
        uint64_t lo = pack(CellAddress{c0, r0, first.page});  // this row's part of the box: lo..lo+width
        // Read once: f's stores could otherwise be taken to change the store's own members.
        void* const* slabs = slabs_.data();
        uint32_t skipped = 0;
        enum Step { kChunkDone, kBoxDone, kJump };
        while (at.chunk < chunks_.size()) {
            const Chunk& chunk = *chunks_[at.chunk];
            const Step step = chunk.withNumbers([&](auto numberAt) {
                const uint32_t n = chunk.size();
                for (; at.index < n; ++at.index) {
                    Cell* c = cellIn(slabs, numberAt(at.index));
                    const uint64_t key = keyOf(c);
                    if (key - lo <= width) {  // inside this row's part (lo <= key, as unsigned)
                        skipped = 0;
                        f(c);
                        continue;
                    }
                    if (key > lo) {
                        if (key > endKey) return kBoxDone;
                        // Past this row's part: the part of the key's row, or of the row after.
                        lo = (key & ~kColumnBits) + static_cast<uint64_t>(c0);
                        if ((key & kColumnBits) > static_cast<uint64_t>(c1)) lo += kRowStep;
                        if (lo > endKey) return kBoxDone;
                        if (key >= lo) {
                            skipped = 0;
                            f(c);
                            continue;
                        }
                    }
                    if (++skipped > 8) return kJump;
                }
                return kChunkDone;
            });
            if (step == kBoxDone) return at;
            if (step == kJump) {
                at = seek(at, lo);
                skipped = 0;
                continue;
            }
            ++at.chunk;
            at.index = 0;
        }
        return at;
    }

private:
    // A chunk holds only the cells, each by its number: slab and place in the slab, half a
    // pointer. A cell's key is its packed address, one word read from the cell, and the chunk's
    // cells mostly lie together in one slab.
    using Entry = uint32_t;
    static constexpr size_t kChunkMax = 256;
    // Cells made in address order (a book read from its file) have consecutive numbers: such a
    // chunk keeps its first number and its count alone, and takes a list of its numbers only
    // when a cell arrives out of that order.
    class Chunk {
    public:
        uint32_t size() const { return listed_ ? static_cast<uint32_t>(list_.size()) : runCount_; }
        bool empty() const { return size() == 0; }
        Entry operator[](uint32_t i) const { return listed_ ? list_[i] : runFirst_ + i; }
        Entry back() const { return (*this)[size() - 1]; }
        // f(numberAt), numberAt(i) giving the i-th number: the chunk's form is decided once, for a
        // loop over its numbers, rather than on every read.
        template <typename F>
        decltype(auto) withNumbers(F&& f) const {
            if (listed_) return f([e = list_.data()](uint32_t i) { return e[i]; });
            return f([first = runFirst_](uint32_t i) { return first + i; });
        }
        // Inserts e before the i-th; on std::bad_alloc the chunk holds what it held.
        void insert(uint32_t i, Entry e) {
            // Inline, as every cell of a book read in order comes this way.
            if (!listed_ && i == runCount_ && (runCount_ == 0 || uint64_t{runFirst_} + runCount_ == e)) {
                if (runCount_ == 0) runFirst_ = e;
                ++runCount_;
                return;
            }
            insertListed(i, e);
        }
        // Whether erase(i) needs no room; else makeErasable gives it the room first.
        bool erasable(uint32_t i) const { return listed_ || i == 0 || i + 1 == runCount_; }
        void makeErasable(uint32_t i);
        void erase(uint32_t i);
        // A chunk of the numbers from the i-th on (this keeps them until truncate).
        void copyTail(const Chunk& from, uint32_t i);
        void truncate(uint32_t count);

    private:
        void insertListed(uint32_t i, Entry e);
        void list(size_t room);
        std::vector<Entry> list_;
        Entry runFirst_ = 0;
        uint32_t runCount_ = 0;
        bool listed_ = false;
    };
    static constexpr int kSlabBits = 12;
    static constexpr size_t kSlabCells = size_t{1} << kSlabBits;

    static bool packable(const CellAddress& a);
    // The key of a packable address: the bits its PackedAddress has, as all its coordinates are
    // positive or zero, so that keys sort as addresses do.
    static uint64_t pack(const CellAddress& a) {
        return (static_cast<uint64_t>(a.page) << 42) | (static_cast<uint64_t>(a.row) << 21) |
               static_cast<uint64_t>(a.column);
    }
    Position normalised(Position p) const;
    // The place of the first cell whose key is not below key, from at on (at lies before it).
    Position seek(Position at, uint64_t key) const;
    static Cell* cellIn(void* const* slabs, Entry e) {
        return reinterpret_cast<Cell*>(static_cast<char*>(slabs[e >> kSlabBits]) +
                                       sizeof(Cell) * (e & (kSlabCells - 1)));
    }
    Cell* cellOf(Entry e) const { return cellIn(slabs_.data(), e); }
    uint64_t keyAt(Entry e) const { return keyOf(cellOf(e)); }
    // A new cell at address, and its number.
    Entry allocateCell(const CellAddress& address);
    void releaseCell(Entry e);

    std::vector<Chunk*> chunks_;
    std::vector<uint64_t> lastKeys_;  // the last key of each chunk, for the first halving
    std::vector<void*> slabs_;
    struct SlabStart {
        uintptr_t address;
        uint32_t slab;
    };
    std::vector<SlabStart> slabsByAddress_;  // sorted, for numberOf
    std::vector<Entry> freeCells_;
    size_t slabUsed_ = kSlabCells;
    int32_t count_ = 0;
    uint64_t changes_ = 0;
    int32_t limit_ = INT32_MAX;
};
