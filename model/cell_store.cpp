// The cell store's chunks of sorted cell numbers, and the slabs the cells live in.
#include "model/cell_store.h"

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

// The lowest place from lo to hi whose cell's key, numberAt then keyAt, is not below key.
template <typename NumberAt, typename KeyAt>
uint32_t lowerPlace(NumberAt numberAt, uint32_t lo, uint32_t hi, uint64_t key, KeyAt keyAt) {
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (keyAt(numberAt(mid)) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The same among size places, searched from start: a few steps forward, else by halving, as
// every link of a formula being entered is found here, mostly next to the one before.
template <typename NumberAt, typename KeyAt>
uint32_t placeNear(NumberAt numberAt, uint32_t size, uint32_t start, uint64_t key, KeyAt keyAt) {
    uint32_t pos = start;
    if (keyAt(numberAt(pos)) > key) return lowerPlace(numberAt, 0, pos, key, keyAt);
    const uint32_t stop = std::min(size, pos + 8);
    while (pos != stop && keyAt(numberAt(pos)) < key) ++pos;
    if (pos == stop && pos != size && keyAt(numberAt(pos)) < key) pos = lowerPlace(numberAt, pos, size, key, keyAt);
    return pos;
}

}  // namespace

CellStore::~CellStore() { clear(); }

void CellStore::Chunk::list(size_t room) {
    if (listed_) return;
    std::vector<Entry> numbers;
    numbers.reserve(std::max<size_t>(room, runCount_));
    for (uint32_t i = 0; i < runCount_; ++i) numbers.push_back(runFirst_ + i);
    list_.swap(numbers);
    listed_ = true;
}

void CellStore::Chunk::insertListed(uint32_t i, Entry e) {
    list(2 * kChunkMax);
    reserveOneMore(list_, 2 * kChunkMax);
    list_.insert(list_.begin() + i, e);
}

void CellStore::Chunk::makeErasable(uint32_t i) {
    if (!erasable(i)) list(runCount_);
}

void CellStore::Chunk::erase(uint32_t i) {
    if (listed_) {
        list_.erase(list_.begin() + i);
    } else {
        if (i == 0) ++runFirst_;
        --runCount_;
    }
}

void CellStore::Chunk::copyTail(const Chunk& from, uint32_t i) {
    if (from.listed_) {
        list_.assign(from.list_.begin() + i, from.list_.end());
        listed_ = true;
    } else {
        runFirst_ = from.runFirst_ + i;
        runCount_ = from.runCount_ - i;
    }
}

void CellStore::Chunk::truncate(uint32_t count) {
    if (listed_) {
        list_.resize(count);
        // Appends in address order never come back to the lower half: give back its room.
        list_.shrink_to_fit();
    } else {
        runCount_ = count;
    }
}

bool CellStore::packable(const CellAddress& a) {
    return a.page >= 0 && a.page <= kMaxCoordinate && a.row >= 0 && a.row <= kMaxCoordinate && a.column >= 0 &&
           a.column <= kMaxCoordinate;
}

void CellStore::clear() {
    for (Chunk* chunk : chunks_) {
        for (uint32_t i = 0; i < chunk->size(); ++i) cellOf((*chunk)[i])->~Cell();
        delete chunk;
    }
    chunks_.clear();
    lastKeys_.clear();
    for (void* slab : slabs_) ::operator delete(slab);
    slabs_.clear();
    slabsByAddress_.clear();
    freeCells_.clear();
    slabUsed_ = kSlabCells;
    count_ = 0;
    ++changes_;
}

CellStore::Entry CellStore::allocateCell(const CellAddress& address) {
    Entry e;
    if (!freeCells_.empty()) {
        e = freeCells_.back();
        freeCells_.pop_back();
    } else {
        if (slabUsed_ == kSlabCells) {
            // The last slab would hold the number kNoNumber: one fewer.
            if (slabs_.size() + 1 >= (size_t{1} << (32 - kSlabBits))) throw CellStoreFull();
            reserveOneMore(slabs_);
            reserveOneMore(slabsByAddress_);
            void* slab = ::operator new(sizeof(Cell) * kSlabCells);
            const SlabStart start{reinterpret_cast<uintptr_t>(slab), static_cast<uint32_t>(slabs_.size())};
            slabsByAddress_.insert(
                std::upper_bound(slabsByAddress_.begin(), slabsByAddress_.end(), start,
                                 [](const SlabStart& a, const SlabStart& b) { return a.address < b.address; }),
                start);
            slabs_.push_back(slab);
            slabUsed_ = 0;
        }
        // A quarter of the slab at a time: the last slab of a book is mostly not filled, and
        // what it does not hold is never faulted in.
        constexpr size_t kQuarter = kSlabCells / 4;
        if (slabUsed_ % kQuarter == 0)
            prefault(static_cast<char*>(slabs_.back()) + sizeof(Cell) * slabUsed_, sizeof(Cell) * kQuarter);
        e = static_cast<Entry>((slabs_.size() - 1) << kSlabBits | slabUsed_++);
    }
    new (cellOf(e)) Cell(address);
    return e;
}

CellStore::CellNumber CellStore::numberOf(const Cell* c) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(c);
    auto it = std::upper_bound(slabsByAddress_.begin(), slabsByAddress_.end(), at,
                               [](uintptr_t a, const SlabStart& s) { return a < s.address; });
    if (it == slabsByAddress_.begin()) return kNoNumber;
    --it;
    const uintptr_t offset = at - it->address;
    if (offset >= sizeof(Cell) * kSlabCells || offset % sizeof(Cell) != 0) return kNoNumber;
    const CellNumber n = it->slab << kSlabBits | static_cast<CellNumber>(offset / sizeof(Cell));
    // A slab's room past the cells made so far holds none.
    if (it->slab + 1 == slabs_.size() && (n & (kSlabCells - 1)) >= slabUsed_) return kNoNumber;
    return n;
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
    while (p.chunk < chunks_.size() && p.index >= chunks_[p.chunk]->size()) {
        ++p.chunk;
        p.index = 0;
    }
    if (p.chunk >= chunks_.size()) return {static_cast<uint32_t>(chunks_.size()), 0};
    return p;
}

CellStore::Position CellStore::seek(Position at, uint64_t key) const {
    uint32_t chunk = at.chunk;
    uint32_t from = at.index;
    if (lastKeys_[chunk] < key) {
        chunk = static_cast<uint32_t>(std::lower_bound(lastKeys_.begin() + chunk + 1, lastKeys_.end(), key) -
                                      lastKeys_.begin());
        if (chunk == chunks_.size()) return {chunk, 0};
        from = 0;
    }
    const Chunk& entries = *chunks_[chunk];
    const uint32_t pos = entries.withNumbers([&](auto numberAt) {
        return lowerPlace(numberAt, from, entries.size(), key, [this](Entry e) { return keyAt(e); });
    });
    return {chunk, pos};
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
        return {false, {last, chunks_[last]->size()}};
    }
    uint32_t chunk = static_cast<uint32_t>(it - lastKeys_.begin());
    const Chunk& entries = *chunks_[chunk];
    const uint32_t pos = entries.withNumbers([&](auto numberAt) {
        return lowerPlace(numberAt, 0, entries.size(), key, [this](Entry e) { return keyAt(e); });
    });
    bool found = pos != entries.size() && keyAt(entries[pos]) == key && packable(address);
    return {found, {chunk, pos}};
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
        const Chunk& entries = *chunks_[chunk];
        const bool inChunk = key <= lastKeys_[chunk] && (chunk == 0 || key > lastKeys_[chunk - 1]);
        if (inChunk && !entries.empty()) {
            const uint32_t size = entries.size();
            const uint32_t start = static_cast<uint32_t>(std::min<size_t>(from, size - 1));
            auto keyOfEntry = [this](Entry e) { return keyAt(e); };
            const uint32_t pos =
                entries.withNumbers([&](auto numberAt) { return placeNear(numberAt, size, start, key, keyOfEntry); });
            hint = {chunk, pos};
            return pos != size && keyAt(entries[pos]) == key ? cellOf(entries[pos]) : nullptr;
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
        lastKeys_.reserve(1);
        chunks_.reserve(1);
        chunks_.push_back(first.release());
        lastKeys_.push_back(0);
        at = {0, 0};
    }
    Chunk* ch = chunks_[at.chunk];
    if (at.chunk + 1 == chunks_.size() && at.index == ch->size() && at.index >= kChunkMax) {
        // Appending past a full last chunk (cells read from a file, in address order): a new
        // chunk, where growing this one and splitting it copied it twice.
        auto next = std::make_unique<Chunk>();
        reserveOneMore(lastKeys_);
        reserveOneMore(chunks_);
        const Entry e = allocateCell(address);
        const uint64_t key = pack(address);
        next->insert(0, e);  // the first number of a chunk needs no room
        VELMOR_CHECK(lastKeys_.back() < key);
        chunks_.push_back(next.release());
        lastKeys_.push_back(key);
        ++count_;
        ++changes_;
        return cellOf(e);
    }
    const Entry e = allocateCell(address);
    try {
        ch->insert(at.index, e);
    } catch (const std::bad_alloc&) {
        releaseCell(e);
        throw;
    }
    lastKeys_[at.chunk] = keyAt(ch->back());
    // The new cell stands between its neighbours, in its chunk and across the chunks' edges.
    VELMOR_CHECK(at.index == 0 || keyAt((*ch)[at.index - 1]) < pack(address));
    VELMOR_CHECK(at.index + 1 == ch->size() || pack(address) < keyAt((*ch)[at.index + 1]));
    VELMOR_CHECK(at.chunk == 0 || lastKeys_[at.chunk - 1] < keyAt((*ch)[0]));
    VELMOR_CHECK(at.chunk + 1 == chunks_.size() || lastKeys_[at.chunk] < keyAt((*chunks_[at.chunk + 1])[0]));
    ++count_;
    ++changes_;
    if (ch->size() >= 2 * kChunkMax) {
        // Split in halves. A failure here only leaves a chunk unsplit.
        try {
            auto upper = std::make_unique<Chunk>();
            upper->copyTail(*ch, kChunkMax);
            reserveOneMore(lastKeys_);
            reserveOneMore(chunks_);
            chunks_.insert(chunks_.begin() + at.chunk + 1, upper.get());
            lastKeys_.insert(lastKeys_.begin() + at.chunk + 1, keyAt(upper->back()));
            static_cast<void>(upper.release());  // chunks_ owns it now
            ch->truncate(kChunkMax);
            lastKeys_[at.chunk] = keyAt(ch->back());
        } catch (const std::bad_alloc&) {}
    }
    return cellOf(e);
}

void CellStore::destroyAt(Position p) {
    Chunk* ch = chunks_[p.chunk];
    const Entry e = (*ch)[p.index];
    ch->makeErasable(p.index);
    ch->erase(p.index);
    --count_;
    ++changes_;
    if (ch->empty()) {
        delete ch;
        chunks_.erase(chunks_.begin() + p.chunk);
        lastKeys_.erase(lastKeys_.begin() + p.chunk);
    } else {
        lastKeys_[p.chunk] = keyAt(ch->back());
    }
    releaseCell(e);
}

void CellStore::refreshKeys() {
    ++changes_;
    for (size_t i = 0; i < chunks_.size(); ++i) { lastKeys_[i] = keyAt(chunks_[i]->back()); }
}

CellStore::Iterator CellStore::lowerBound(const CellAddress& address) const {
    Located l = locate(address);
    return Iterator(this, normalised(l.position));
}
