// The cell store's chunks of sorted cell numbers, and the slabs the cells live in.
#include "book/cell_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// Room for one more element, grown geometrically (up to most, where the caller never needs more):
// reserving exactly size + 1 copied a whole chunk for every cell appended.
template <typename V>
void reserveOneMore(V& v, size_t most = SIZE_MAX) {
    if (v.size() < v.capacity()) return;
    v.reserve(std::min(std::max<size_t>(16, v.capacity() * 2), std::max(most, v.size() + 1)));
}

// A slab is filled cell by cell soon after it is made: its pages are faulted in with one call
// rather than one trap each (about a sixth of the time a read book spends creating its cells).
// Where the system cannot, the traps come as before.
void prefault(void* block, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

CellStore::~CellStore() { clear(); }

bool CellStore::packable(const CellAddress& a) {
    return a.page >= 0 && a.page <= kMaxCoordinate && a.row >= 0 && a.row <= kMaxCoordinate && a.column >= 0 &&
           a.column <= kMaxCoordinate;
}

void CellStore::clear() {
    for (Chunk* chunk : chunks_) {
        for (Entry e : chunk->entries) cellOf(e)->~Cell();
        delete chunk;
    }
    chunks_.clear();
    lastKeys_.clear();
    for (void* slab : slabs_) ::operator delete(slab);
    slabs_.clear();
    freeCells_.clear();
    slabUsed_ = kSlabCells;
    count_ = 0;
}

CellStore::Entry CellStore::allocateCell(const CellAddress& address) {
    Entry e;
    if (!freeCells_.empty()) {
        e = freeCells_.back();
        freeCells_.pop_back();
    } else {
        if (slabUsed_ == kSlabCells) {
            if (slabs_.size() >= (size_t{1} << (32 - kSlabBits))) throw CellStoreFull();
            reserveOneMore(slabs_);
            slabs_.push_back(::operator new(sizeof(Cell) * kSlabCells));
            slabUsed_ = 0;
            prefault(slabs_.back(), sizeof(Cell) * kSlabCells);
        }
        e = static_cast<Entry>((slabs_.size() - 1) << kSlabBits | slabUsed_++);
    }
    new (cellOf(e)) Cell(address);
    return e;
}

void CellStore::releaseCell(Entry e) {
    cellOf(e)->~Cell();
    try {
        freeCells_.push_back(e);
    } catch (const std::bad_alloc&) {
        // The slot is only lost for reuse; the slab still frees it.
    }
}

CellStore::Position CellStore::normalised(Position p) const {
    while (p.chunk < chunks_.size() && p.index >= chunks_[p.chunk]->entries.size()) {
        ++p.chunk;
        p.index = 0;
    }
    if (p.chunk >= chunks_.size()) return {static_cast<uint32_t>(chunks_.size()), 0};
    return p;
}

CellStore::Located CellStore::locate(const CellAddress& address) const {
    if (chunks_.empty()) return {false, {0, 0}};
    uint64_t key;
    if (packable(address)) {
        key = pack(address);
    } else {
        // Never stored; find where it would sort so that walks starting here stay correct.
        CellAddress clamped{std::clamp(address.column, 0, kMaxCoordinate), std::clamp(address.row, 0, kMaxCoordinate),
                            std::clamp(address.page, 0, kMaxCoordinate)};
        key = pack(clamped);
        if (address.page > kMaxCoordinate || (address.page >= 0 && address.row > kMaxCoordinate) ||
            (address.page >= 0 && address.row >= 0 && address.column > kMaxCoordinate))
            ++key;
    }
    // Cells read from a file arrive in address order, and formulas mostly read cells just
    // before them: try the last chunk before halving the list of chunks.
    auto it = lastKeys_.size() < 2 || key > lastKeys_[lastKeys_.size() - 2]
                  ? (key > lastKeys_.back() ? lastKeys_.end() : lastKeys_.end() - 1)
                  : std::lower_bound(lastKeys_.begin(), lastKeys_.end(), key);
    if (it == lastKeys_.end()) {
        uint32_t last = static_cast<uint32_t>(chunks_.size() - 1);
        return {false, {last, static_cast<uint32_t>(chunks_[last]->entries.size())}};
    }
    uint32_t chunk = static_cast<uint32_t>(it - lastKeys_.begin());
    const std::vector<Entry>& entries = chunks_[chunk]->entries;
    auto pos = std::lower_bound(entries.begin(), entries.end(), key,
                                [this](Entry e, uint64_t k) { return keyAt(e) < k; });
    bool found = pos != entries.end() && keyAt(*pos) == key && packable(address);
    return {found, {chunk, static_cast<uint32_t>(pos - entries.begin())}};
}

Cell* CellStore::find(const CellAddress& address) const {
    Located l = locate(address);
    return l.found ? at(l.position) : nullptr;
}

Cell* CellStore::findNear(const CellAddress& address, Position& hint) const {
    if (packable(address) && hint.chunk < chunks_.size()) {
        const uint64_t key = pack(address);
        uint32_t chunk = hint.chunk;
        size_t from = hint.index;
        if (key > lastKeys_[chunk] && chunk + 1 < chunks_.size() && key <= lastKeys_[chunk + 1]) {
            ++chunk;  // just past the hint's chunk
            from = 0;
        }
        const std::vector<Entry>& entries = chunks_[chunk]->entries;
        const bool inChunk = key <= lastKeys_[chunk] && (chunk == 0 || key > lastKeys_[chunk - 1]);
        if (inChunk && !entries.empty()) {
            from = std::min(from, entries.size() - 1);
            auto pos = entries.begin() + static_cast<std::ptrdiff_t>(from);
            if (keyAt(*pos) <= key) {
                // A few steps forward, then the rest of the chunk by halving.
                auto stop = entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), from + 8));
                while (pos != stop && keyAt(*pos) < key) ++pos;
                if (pos == stop && pos != entries.end() && keyAt(*pos) < key)
                    pos = std::lower_bound(pos, entries.end(), key, [this](Entry e, uint64_t k) { return keyAt(e) < k; });
            } else {
                pos = std::lower_bound(entries.begin(), pos, key, [this](Entry e, uint64_t k) { return keyAt(e) < k; });
            }
            hint = {chunk, static_cast<uint32_t>(pos - entries.begin())};
            return pos != entries.end() && keyAt(*pos) == key ? cellOf(*pos) : nullptr;
        }
    }
    Located l = locate(address);
    hint = l.position;
    return l.found ? at(l.position) : nullptr;
}

Cell* CellStore::insertNew(const CellAddress& address, Position at) {
    if (count_ >= limit_ || !packable(address)) throw CellStoreFull();
    // Each step either completes or leaves the store as it was, so a failed allocation loses nothing.
    if (chunks_.empty()) {
        auto first = std::make_unique<Chunk>();
        first->entries.reserve(kChunkMax);
        lastKeys_.reserve(1);
        chunks_.reserve(1);
        chunks_.push_back(first.release());
        lastKeys_.push_back(0);
        at = {0, 0};
    }
    Chunk* ch = chunks_[at.chunk];
    if (at.chunk + 1 == chunks_.size() && at.index == ch->entries.size() && at.index >= kChunkMax) {
        // Appending past a full last chunk (cells read from a file, in address order): a new
        // chunk of its final room, where growing this one and splitting it copied it twice.
        auto next = std::make_unique<Chunk>();
        next->entries.reserve(kChunkMax);
        reserveOneMore(lastKeys_);
        reserveOneMore(chunks_);
        const Entry e = allocateCell(address);
        const uint64_t key = pack(address);
        next->entries.push_back(e);
        chunks_.push_back(next.release());
        lastKeys_.push_back(key);
        ++count_;
        return cellOf(e);
    }
    reserveOneMore(ch->entries, 2 * kChunkMax);
    const Entry e = allocateCell(address);
    ch->entries.insert(ch->entries.begin() + at.index, e);
    lastKeys_[at.chunk] = keyAt(ch->entries.back());
    ++count_;
    if (ch->entries.size() >= 2 * kChunkMax) {
        // Split in halves. A failure here only leaves a chunk unsplit.
        try {
            auto upper = std::make_unique<Chunk>();
            upper->entries.assign(ch->entries.begin() + kChunkMax, ch->entries.end());
            reserveOneMore(lastKeys_);
            reserveOneMore(chunks_);
            chunks_.insert(chunks_.begin() + at.chunk + 1, upper.get());
            lastKeys_.insert(lastKeys_.begin() + at.chunk + 1, keyAt(upper->entries.back()));
            upper.release();
            ch->entries.resize(kChunkMax);
            // Appends in address order never come back to the lower half: give back its room.
            ch->entries.shrink_to_fit();
            lastKeys_[at.chunk] = keyAt(ch->entries.back());
        } catch (const std::bad_alloc&) {
        }
    }
    return cellOf(e);
}

void CellStore::destroyAt(Position p) {
    Chunk* ch = chunks_[p.chunk];
    const Entry e = ch->entries[p.index];
    ch->entries.erase(ch->entries.begin() + p.index);
    --count_;
    if (ch->entries.empty()) {
        delete ch;
        chunks_.erase(chunks_.begin() + p.chunk);
        lastKeys_.erase(lastKeys_.begin() + p.chunk);
    } else {
        lastKeys_[p.chunk] = keyAt(ch->entries.back());
    }
    releaseCell(e);
}

void CellStore::refreshKeys() {
    for (size_t i = 0; i < chunks_.size(); ++i) {
        lastKeys_[i] = keyAt(chunks_[i]->entries.back());
    }
}

CellStore::Iterator CellStore::lowerBound(const CellAddress& address) const {
    Located l = locate(address);
    return Iterator(this, normalised(l.position));
}
