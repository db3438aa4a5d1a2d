// RangeReaders: the list of range records and its index by blocks of rows and columns.
#include "model/range_readers.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "model/cell.h"

namespace {
// A block is 32 rows by 8 columns of one page: small enough that the records sharing a block
// with an address mostly cover it, large enough that a range of a few hundred rows sits in a
// handful of blocks.
constexpr int kRowShift = 5;
constexpr int kColumnShift = 3;
// A record spanning more blocks than this (whole pages of several sheets) is kept in a short
// list that every lookup scans, so one huge range cannot blow up the index.
constexpr int64_t kMaxBlocksPerRecord = 2048;

// Tall records: more blocks of rows than this, in one block of columns on one page.
constexpr int64_t kTallRowBlocks = 16;
constexpr int kStretchShift = 10;

bool covers(const RangeReference& r, const CellAddress& a) {
    return a.column >= r.firstColumn && a.column <= r.lastColumn && a.row >= r.firstRow && a.row <= r.lastRow &&
           a.page >= r.firstPage && a.page <= r.lastPage;
}

}  // namespace

size_t RangeReaders::BlockHash::operator()(const BlockKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.page);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.rowBlock);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.columnBlock);
    return static_cast<size_t>(h ^ (h >> 29));
}

namespace {
std::atomic<uint64_t> lastGeneration{0};

// The block of the last lookup on this thread: a walk over a book's cells asks for the readers of
// one cell after another of the same block, and most cells of a large book lie in no block at all.
struct LastBlock {
    const void* list = nullptr;
    uint64_t generation = 0;
    int32_t page = 0, rowBlock = 0, columnBlock = 0;
    const void* block = nullptr;
};
thread_local LastBlock lastBlock;
}  // namespace

RangeReaders::RangeReaders() : generation_(++lastGeneration) {}

void* RangeReaders::Record::operator new(size_t bytes) { return takeRecordBlock(bytes); }
void RangeReaders::Record::operator delete(void* block, size_t bytes) { giveRecordBlock(block, bytes); }

RangeReaders::~RangeReaders() = default;

void RangeReaders::changed() { generation_ = ++lastGeneration; }

const RangeReaders::Block* RangeReaders::blockOf(const CellAddress& a) const {
    const BlockKey key{a.page, a.row >> kRowShift, a.column >> kColumnShift};
    LastBlock& last = lastBlock;
    if (last.list == this && last.generation == generation_ && last.page == key.page && last.rowBlock == key.rowBlock &&
        last.columnBlock == key.columnBlock)
        return static_cast<const Block*>(last.block);
    auto it = blocks_.find(key);
    const Block* block = it == blocks_.end() ? nullptr : &it->second;
    last = LastBlock{this, generation_, key.page, key.rowBlock, key.columnBlock, block};
    return block;
}

bool RangeReaders::bySequence(const Record* a, const Record* b) { return a->sequence < b->sequence; }

bool RangeReaders::indexable(const RangeReference& r) {
    if (r.firstPage > r.lastPage || r.firstRow > r.lastRow || r.firstColumn > r.lastColumn)
        return true;  // covers nothing
    int64_t pages = int64_t{r.lastPage} - r.firstPage + 1;
    int64_t rows = (int64_t{r.lastRow >> kRowShift}) - (r.firstRow >> kRowShift) + 1;
    int64_t columns = (int64_t{r.lastColumn >> kColumnShift}) - (r.firstColumn >> kColumnShift) + 1;
    return pages <= kMaxBlocksPerRecord && rows <= kMaxBlocksPerRecord && columns <= kMaxBlocksPerRecord &&
           pages * rows * columns <= kMaxBlocksPerRecord;
}

template <typename F>
void RangeReaders::forEachBlock(const RangeReference& r, F&& f) {
    if (r.firstPage > r.lastPage || r.firstRow > r.lastRow || r.firstColumn > r.lastColumn) return;
    for (int64_t p = r.firstPage; p <= r.lastPage; ++p)
        for (int64_t rb = r.firstRow >> kRowShift; rb <= (r.lastRow >> kRowShift); ++rb)
            for (int64_t cb = r.firstColumn >> kColumnShift; cb <= (r.lastColumn >> kColumnShift); ++cb)
                f(BlockKey{static_cast<int32_t>(p), static_cast<int32_t>(rb), static_cast<int32_t>(cb)});
}

// The part of block k that r covers: first and last row in the block (5 bits each), first and
// last column (3 bits each). A block is of one page, so its records all cover that page.
uint16_t RangeReaders::clip(const RangeReference& r, const BlockKey& k) {
    const int64_t top = int64_t{k.rowBlock} << kRowShift, left = int64_t{k.columnBlock} << kColumnShift;
    const int64_t rowMask = (1 << kRowShift) - 1, columnMask = (1 << kColumnShift) - 1;
    const int64_t firstRow = std::max<int64_t>(r.firstRow, top) - top;
    const int64_t lastRow = std::min<int64_t>(r.lastRow, top + rowMask) - top;
    const int64_t firstColumn = std::max<int64_t>(r.firstColumn, left) - left;
    const int64_t lastColumn = std::min<int64_t>(r.lastColumn, left + columnMask) - left;
    return static_cast<uint16_t>(firstRow | lastRow << kRowShift | firstColumn << (2 * kRowShift) |
                                 lastColumn << (2 * kRowShift + kColumnShift));
}

// Where a lies in its block, in the form of a clip of that one cell.
uint16_t RangeReaders::spot(const CellAddress& a) {
    const uint16_t row = static_cast<uint16_t>(a.row & ((1 << kRowShift) - 1));
    const uint16_t column = static_cast<uint16_t>(a.column & ((1 << kColumnShift) - 1));
    return static_cast<uint16_t>(row | row << kRowShift | column << (2 * kRowShift) |
                                 column << (2 * kRowShift + kColumnShift));
}

static_assert(2 * kRowShift + 2 * kColumnShift == 16, "a clip fills two bytes");

namespace {
// A block of up to this many records answers a lookup by reading their clips, which costs less
// than the bits would take: most blocks of a book hold a few dozen. Past it, bits of the rows and
// columns each record covers answer for 64 records at once (thousands of conditional sums over
// one column).
constexpr size_t kScannedRecords = 64;

bool clipCovers(uint16_t clip, unsigned row, unsigned column) {
    constexpr unsigned rowMask = (1u << kRowShift) - 1, columnMask = (1u << kColumnShift) - 1;
    return row >= (clip & rowMask) && row <= ((clip >> kRowShift) & rowMask) &&
           column >= ((clip >> (2 * kRowShift)) & columnMask) &&
           column <= ((clip >> (2 * kRowShift + kColumnShift)) & columnMask);
}
}  // namespace

void RangeReaders::Block::roomForOne() {
    const size_t n = records.size();
    if (n < records.capacity() && n < clips.capacity()) return;
    // By eight up to the records a lookup reads through: most blocks of a copied column hold a
    // few dozen, and doubling would leave a third of their room empty.
    const size_t room = n < kScannedRecords ? n + 8 : 2 * n;
    records.reserve(room);
    clips.reserve(room);
}

void RangeReaders::Block::addRowBits(size_t i) {
    constexpr size_t rows = size_t{1} << kRowShift, columns = size_t{1} << kColumnShift;
    if (clips.size() <= kScannedRecords) return;
    if (rowBits.empty()) {
        rebuildRowBits();
        return;
    }
    if (i % 64 == 0) {
        rowBits.resize(rowBits.size() + rows, 0);
        columnBits.resize(columnBits.size() + columns, 0);
    }
    setBits(i);
}

void RangeReaders::Block::setBits(size_t i) {
    constexpr size_t rows = size_t{1} << kRowShift, columns = size_t{1} << kColumnShift;
    const uint16_t c = clips[i];
    const uint64_t bit = uint64_t{1} << (i % 64);
    const unsigned firstRow = c & (rows - 1), lastRow = (c >> kRowShift) & (rows - 1);
    uint64_t* rowGroup = rowBits.data() + (i / 64) * rows;
    for (unsigned row = firstRow; row <= lastRow; ++row) rowGroup[row] |= bit;
    const unsigned firstColumn = (c >> (2 * kRowShift)) & (columns - 1);
    const unsigned lastColumn = (c >> (2 * kRowShift + kColumnShift)) & (columns - 1);
    uint64_t* columnGroup = columnBits.data() + (i / 64) * columns;
    for (unsigned column = firstColumn; column <= lastColumn; ++column) columnGroup[column] |= bit;
}

void RangeReaders::Block::rebuildRowBits() {
    constexpr size_t rows = size_t{1} << kRowShift, columns = size_t{1} << kColumnShift;
    if (clips.size() <= kScannedRecords) {
        std::vector<uint64_t>().swap(rowBits);
        std::vector<uint64_t>().swap(columnBits);
        return;
    }
    const size_t groups = (clips.size() + 63) / 64;
    rowBits.assign(groups * rows, 0);
    columnBits.assign(groups * columns, 0);
    for (size_t i = 0; i < clips.size(); ++i) setBits(i);
}

size_t RangeReaders::Block::nextCovering(size_t i, uint16_t spot) const {
    constexpr size_t rows = size_t{1} << kRowShift, columns = size_t{1} << kColumnShift;
    const size_t count = clips.size();
    const unsigned row = spot & (rows - 1), column = (spot >> (2 * kRowShift)) & (columns - 1);
    if (rowBits.empty()) {
        while (i < count && !clipCovers(clips[i], row, column)) ++i;
        return std::min(i, count);
    }
    for (size_t w = i / 64; w * 64 < count; ++w) {
        uint64_t bits = rowBits[w * rows + row] & columnBits[w * columns + column];
        if (w == i / 64) bits &= ~uint64_t{0} << (i % 64);
        if (bits) return w * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return count;
}

template <typename F>
void RangeReaders::Block::forEachCovering(uint16_t spot, F&& f) const {
    constexpr size_t rows = size_t{1} << kRowShift, columns = size_t{1} << kColumnShift;
    const size_t count = clips.size();
    const unsigned row = spot & (rows - 1), column = (spot >> (2 * kRowShift)) & (columns - 1);
    if (rowBits.empty()) {
        for (size_t i = 0; i < count; ++i)
            if (clipCovers(clips[i], row, column) && !f(i)) return;
        return;
    }
    for (size_t w = 0; w * 64 < count; ++w) {
        // The bits past the count are never set.
        for (uint64_t bits = rowBits[w * rows + row] & columnBits[w * columns + column]; bits; bits &= bits - 1)
            if (!f(w * 64 + static_cast<size_t>(std::countr_zero(bits)))) return;
    }
}

size_t RangeReaders::TallHash::operator()(const TallKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.page);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.columnBlock);
    return static_cast<size_t>(h ^ (h >> 29));
}

bool RangeReaders::isTall(const RangeReference& r) {
    return r.firstPage == r.lastPage && r.firstColumn <= r.lastColumn && r.firstColumn >= 0 &&
           (r.firstColumn >> kColumnShift) == (r.lastColumn >> kColumnShift) && r.firstRow >= 0 &&
           r.lastRow <= PackedAddress::kLimit &&
           (int64_t{r.lastRow} >> kRowShift) - (r.firstRow >> kRowShift) + 1 > kTallRowBlocks;
}

namespace {
// Bit i of a list of words moves up (insert) or down (erase) with every bit above it, so that the
// bits stay those of the records at their places.
// Words past the end of a list hold no bits.
void insertBit(std::vector<uint64_t>& words, size_t i) {
    const size_t w = i / 64;
    if (w >= words.size()) return;
    if (words.back() >> 63) words.push_back(0);
    uint64_t carry = 0;
    for (size_t k = words.size(); k-- > w + 1;) {
        carry = words[k - 1] >> 63;
        words[k] = words[k] << 1 | carry;
    }
    const uint64_t low = (uint64_t{1} << (i % 64)) - 1;
    words[w] = (words[w] & low) | ((words[w] & ~low) << 1);
}

void eraseBit(std::vector<uint64_t>& words, size_t i) {
    const size_t w = i / 64;
    if (w >= words.size()) return;
    const uint64_t low = (uint64_t{1} << (i % 64)) - 1;
    words[w] = (words[w] & low) | ((words[w] >> 1) & ~low);
    for (size_t k = w + 1; k < words.size(); ++k) {
        words[k - 1] |= (words[k] & 1) << 63;
        words[k] >>= 1;
    }
}
}  // namespace

void RangeReaders::TallList::insert(size_t i, const TallEntry& e) {
    const size_t lastStretch = static_cast<size_t>(e.lastRow) >> kStretchShift;
    if (stretches.size() <= lastStretch) stretches.resize(lastStretch + 1);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), e);
    for (int32_t c = e.firstColumn; c <= e.lastColumn; ++c) columns |= static_cast<uint8_t>(1u << (c & 7));
    if (i + 1 < entries.size())
        for (std::vector<uint64_t>& words : stretches) insertBit(words, i);
    for (size_t s = static_cast<size_t>(e.firstRow) >> kStretchShift; s <= lastStretch; ++s) {
        std::vector<uint64_t>& words = stretches[s];
        if (words.size() <= i / 64) words.resize(i / 64 + 1, 0);
        words[i / 64] |= uint64_t{1} << (i % 64);
    }
}

void RangeReaders::TallList::erase(size_t i) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::vector<uint64_t>& words : stretches) eraseBit(words, i);
}

template <typename F>
void RangeReaders::TallList::forEachCovering(const CellAddress& a, F&& f, bool unfinished) const {
    if (a.row < 0 || !(columns >> (a.column & 7) & 1)) return;
    const size_t s = static_cast<size_t>(a.row) >> kStretchShift;
    if (s >= stretches.size()) return;
    const std::vector<uint64_t>& words = stretches[s];
    const size_t skipped = unfinished ? finished.size() : 0;
    for (size_t w = 0; w < words.size(); ++w)
        for (uint64_t bits = words[w] & (w < skipped ? ~finished[w] : ~uint64_t{0}); bits; bits &= bits - 1) {
            const TallEntry& e = entries[w * 64 + static_cast<size_t>(std::countr_zero(bits))];
            if (a.row >= e.firstRow && a.row <= e.lastRow && a.column >= e.firstColumn && a.column <= e.lastColumn &&
                !f(*e.record))
                return;
        }
}

void RangeReaders::index(Record* r) {
    changed();
    endWalk();  // the places of the finished readers change
    if (isTall(r->ref)) {
        const RangeReference& b = r->ref;
        TallList& list = tall_[TallKey{b.firstPage, b.firstColumn >> kColumnShift}];
        const auto at =
            std::lower_bound(list.entries.begin(), list.entries.end(), r,
                             [](const TallEntry& e, const Record* x) { return e.record->sequence < x->sequence; });
        list.insert(static_cast<size_t>(at - list.entries.begin()),
                    TallEntry{r, b.firstRow, b.lastRow, b.firstColumn, b.lastColumn});
        return;
    }
    if (!indexable(r->ref)) {
        // Appends are the common case and keep the list sorted at no cost.
        if (wide_.empty() || wide_.back()->sequence < r->sequence)
            wide_.push_back(r);
        else
            wide_.insert(std::lower_bound(wide_.begin(), wide_.end(), r, bySequence), r);
        return;
    }
    forEachBlock(r->ref, [&](const BlockKey& k) {
        // The formulas of a row or a column, entered one after the other, put their records in
        // the blocks of the one before: those are found without the map, one remembered per page.
        BlockHint& hint = blockHints_[static_cast<uint32_t>(k.page) % kBlockHints];
        if (!hint.block || !(hint.key == k)) hint = BlockHint{k, &blocks_[k]};
        Block& block = *hint.block;
        const uint16_t c = clip(r->ref, k);
        block.roomForOne();  // before either list changes, so that they always agree
        if (block.records.empty() || block.records.back()->sequence < r->sequence) {
            block.records.push_back(r);
            block.clips.push_back(c);
            block.addRowBits(block.clips.size() - 1);
        } else {
            auto at = std::lower_bound(block.records.begin(), block.records.end(), r, bySequence);
            block.clips.insert(block.clips.begin() + (at - block.records.begin()), c);
            block.records.insert(at, r);
            block.rebuildRowBits();
        }
    });
}

void RangeReaders::unindex(Record* r) {
    changed();
    endWalk();
    if (isTall(r->ref)) {
        auto found = tall_.find(TallKey{r->ref.firstPage, r->ref.firstColumn >> kColumnShift});
        if (found == tall_.end()) return;
        TallList& list = found->second;
        const auto at =
            std::lower_bound(list.entries.begin(), list.entries.end(), r,
                             [](const TallEntry& e, const Record* x) { return e.record->sequence < x->sequence; });
        if (at == list.entries.end() || at->record != r) return;
        list.erase(static_cast<size_t>(at - list.entries.begin()));
        if (list.entries.empty()) tall_.erase(found);
        return;
    }
    if (!indexable(r->ref)) {
        auto it = std::lower_bound(wide_.begin(), wide_.end(), r, bySequence);
        if (it != wide_.end() && *it == r) wide_.erase(it);
        return;
    }
    forEachBlock(r->ref, [&](const BlockKey& k) {
        auto found = blocks_.find(k);
        if (found == blocks_.end()) return;
        Block& block = found->second;
        auto it = std::lower_bound(block.records.begin(), block.records.end(), r, bySequence);
        if (it == block.records.end() || *it != r) return;
        block.clips.erase(block.clips.begin() + (it - block.records.begin()));
        block.records.erase(it);
        if (block.records.empty()) {
            blocks_.erase(found);
            forgetBlockHints();
        } else {
            block.rebuildRowBits();
        }
    });
}

int32_t RangeReaders::positionOf(const Record* r) const {
    auto it =
        std::lower_bound(records_.begin(), records_.end(), r,
                         [](const std::unique_ptr<Record>& a, const Record* b) { return a->sequence < b->sequence; });
    return static_cast<int32_t>(it - records_.begin());
}

size_t RangeReaders::ownerSlot(const Cell* c) const {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)) * 0x9E3779B97F4A7C15ull) >>
                               ownerShift_);
}

bool RangeReaders::mayOwn(const Cell* c) const {
    if (ownerBits_.empty()) return false;
    size_t slot = ownerSlot(c);
    return (ownerBits_[slot >> 6] >> (slot & 63)) & 1;
}

size_t RangeReaders::ownersHome(const Cell* c) const {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)) * 0x9E3779B97F4A7C15ull) >>
                               ownersShift_);
}

const RangeReaders::OwnerSlot* RangeReaders::findOwner(const Cell* c) const {
    if (owners_.empty()) return nullptr;
    const size_t mask = owners_.size() - 1;
    for (size_t i = ownersHome(c);; i = (i + 1) & mask) {
        const OwnerSlot& slot = owners_[i];
        if (!slot.first) return nullptr;
        if (slot.owner() == c) return &slot;
    }
}

void RangeReaders::addOwned(Record* r) {
    // At most three slots in four in use keeps the runs of linear probing short.
    if ((ownerCount_ + 1) * 4 > owners_.size() * 3) {
        std::vector<OwnerSlot> old = std::move(owners_);
        const size_t size = std::max<size_t>(64, old.size() * 2);
        owners_.assign(size, OwnerSlot{});
        ownersShift_ = 64 - std::countr_zero(size);
        for (const OwnerSlot& slot : old) {
            if (!slot.first) continue;
            size_t i = ownersHome(slot.owner());
            while (owners_[i].first) i = (i + 1) & (size - 1);
            owners_[i] = slot;
        }
    }
    const Cell* const c = r->ref.owner;
    const size_t mask = owners_.size() - 1;
    size_t i = ownersHome(c);
    while (owners_[i].first && owners_[i].owner() != c) i = (i + 1) & mask;
    if (!owners_[i].first) {
        owners_[i].first = r;
        ++ownerCount_;
        return;
    }
    Record* last = owners_[i].first;
    while (last->nextOwned) last = last->nextOwned;
    last->nextOwned = r;
}

void RangeReaders::eraseOwner(const OwnerSlot* erased) {
    // Backward shifting: every slot after the hole that may move into it does, so a lookup never
    // stops early at a free slot.
    const size_t mask = owners_.size() - 1;
    size_t hole = static_cast<size_t>(erased - owners_.data());
    owners_[hole] = OwnerSlot{};
    --ownerCount_;
    for (size_t i = (hole + 1) & mask; owners_[i].first; i = (i + 1) & mask) {
        const size_t home = ownersHome(owners_[i].owner());
        // The slot may fill the hole when its home is not within (hole, i], cyclically.
        const bool staysPut = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (staysPut) continue;
        owners_[hole] = owners_[i];
        owners_[i] = OwnerSlot{};
        hole = i;
    }
}

void RangeReaders::noteOwner(const Cell* c) {
    // Eight slots per owner keep the bits mostly clear for the cells that own nothing.
    if (ownerBits_.empty() || ownerCount_ * 8 > ownerBits_.size() * 64) {
        size_t bits = 4096;
        while (bits < ownerCount_ * 16) bits *= 2;
        ownerBits_.assign(bits / 64, 0);
        ownerShift_ = 64 - std::countr_zero(bits);
        for (const OwnerSlot& owner : owners_) {
            if (!owner.first) continue;
            size_t slot = ownerSlot(owner.owner());
            ownerBits_[slot >> 6] |= uint64_t{1} << (slot & 63);
        }
    }
    size_t slot = ownerSlot(c);
    ownerBits_[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void RangeReaders::append(const RangeReference& r) {
    // A reader is met in dependency walks, which only a cell with its formula part can be.
    if (r.owner) r.owner->keepFormulaPart();
    auto record = std::make_unique<Record>();
    record->ref = r;
    record->sequence = nextSequence_++;
    Record* raw = record.get();
    records_.push_back(std::move(record));
    index(raw);
    // A record without an owner (only a test's) is nobody's to remove.
    if (!r.owner) return;
    addOwned(raw);
    noteOwner(r.owner);
}

void RangeReaders::setBounds(int32_t i, const RangeReference& b) {
    Record* r = records_[i].get();
    unindex(r);
    Cell* owner = r->ref.owner;
    r->ref = b;
    r->ref.owner = owner;
    index(r);
}

void RangeReaders::moveBounds(const std::function<bool(RangeReference&)>& move) {
    std::vector<std::pair<int32_t, RangeReference>> moved;
    for (int32_t i = 0; i < size(); ++i) {
        RangeReference b = records_[i]->ref;
        if (move(b)) moved.emplace_back(i, b);
    }
    if (moved.size() * 4 < records_.size()) {
        for (const auto& [i, b] : moved) setBounds(i, b);
        return;
    }
    changed();
    endWalk();
    blocks_.clear();
    forgetBlockHints();
    wide_.clear();
    tall_.clear();
    for (const auto& [i, b] : moved) {
        Cell* owner = records_[i]->ref.owner;
        records_[i]->ref = b;
        records_[i]->ref.owner = owner;
    }
    // In list order, so that every list of the index takes its records at its end.
    for (const std::unique_ptr<Record>& r : records_) index(r.get());
}

void RangeReaders::removeOwnedBy(const Cell* cell) {
    if (!mayOwn(cell)) return;
    const OwnerSlot* owner = findOwner(cell);
    if (!owner) return;
    // The owner's chain is in list order, so one sweep from its first record removes them all.
    // Nothing here allocates: a band change removes the cells that go, and their records, where
    // running out of room would leave the book half changed.
    Record* const head = owner->first;
    eraseOwner(owner);
    for (Record* r = head; r; r = r->nextOwned) unindex(r);
    auto first = records_.begin() + positionOf(head);
    const Record* next = head;
    records_.erase(std::remove_if(first, records_.end(),
                                  [&](const std::unique_ptr<Record>& r) {
                                      // A record is only overwritten after the sweep passed it.
                                      if (r.get() != next) return false;
                                      next = next->nextOwned;
                                      return true;
                                  }),
                   records_.end());
}

bool RangeReaders::ownsAny(const Cell* cell) const { return mayOwn(cell) && findOwner(cell) != nullptr; }

std::vector<int32_t> RangeReaders::ownedBy(const Cell* cell) const {
    std::vector<int32_t> out;
    if (!mayOwn(cell)) return out;
    const OwnerSlot* owner = findOwner(cell);
    if (!owner) return out;
    for (const Record* r = owner->first; r; r = r->nextOwned) out.push_back(positionOf(r));
    return out;
}

template <typename F>
void RangeReaders::forEachCoveringRecord(const CellAddress& a, F&& f, bool unfinished) const {
    if (records_.empty()) return;
    const TallList* tall = nullptr;
    if (!tall_.empty() && a.column >= 0) {
        auto it = tall_.find(TallKey{a.page, a.column >> kColumnShift});
        if (it != tall_.end()) tall = &it->second;
    }
    if (tall) {
        // The tall records' readers merged in list order with the others'. f may look the index
        // up again on this thread: no buffer of this thread's is read after f is called.
        thread_local std::vector<const Record*> others;
        others.clear();
        forEachIndexedRecord(a, [&](const Record& r) {
            others.push_back(&r);
            return true;
        });
        if (others.empty()) {
            tall->forEachCovering(a, f, unfinished);
            return;
        }
        std::vector<const Record*> merged(others.begin(), others.end());
        const size_t fromOthers = merged.size();
        tall->forEachCovering(
            a,
            [&](const Record& r) {
                merged.push_back(&r);
                return true;
            },
            unfinished);
        std::inplace_merge(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(fromOthers), merged.end(),
                           bySequence);
        for (const Record* r : merged)
            if (!f(*r)) return;
        return;
    }
    forEachIndexedRecord(a, f);
}

template <typename F>
void RangeReaders::forEachIndexedRecord(const CellAddress& a, F&& f) const {
    const Block* found = blockOf(a);
    const uint16_t at = spot(a);
    if (wide_.empty()) {
        if (found) found->forEachCovering(at, [&](size_t i) { return f(*found->records[i]); });
        return;
    }
    const size_t count = found ? found->records.size() : 0;
    const Record* const* block = count ? found->records.data() : nullptr;
    // Both lists are in list order: merge the records that cover the address.
    size_t i = count ? found->nextCovering(0, at) : 0, j = 0;
    for (;;) {
        while (j < wide_.size() && !covers(wide_[j]->ref, a)) ++j;
        if (i == count && j == wide_.size()) return;
        const Record* r;
        if (j == wide_.size() || (i < count && block[i]->sequence < wide_[j]->sequence)) {
            r = block[i];
            i = found->nextCovering(i + 1, at);
        } else {
            r = wide_[j++];
        }
        if (!f(*r)) return;
    }
}

void RangeReaders::forEachCovering(const CellAddress& a, const std::function<void(const RangeReference&)>& f) const {
    forEachCoveringRecord(a, [&](const Record& r) {
        f(r.ref);
        return true;
    });
}

bool RangeReaders::anyCovers(const CellAddress& a) const {
    bool found = false;
    forEachCoveringRecord(a, [&](const Record&) {
        found = true;
        return false;
    });
    return found;
}

void RangeReaders::collectCovering(const CellAddress& a, std::vector<Cell*>& out) const {
    forEachCoveringRecord(a, [&](const Record& r) {
        out.push_back(r.ref.owner);
        return true;
    });
}

void RangeReaders::collectReadersToWalk(const CellAddress& a, std::vector<Cell*>& out) const {
    forEachCoveringRecord(
        a,
        [&](const Record& r) {
            out.push_back(r.ref.owner);
            return true;
        },
        true);
}

void RangeReaders::finishedReader(const Cell* owner) {
    if (tall_.empty() || !mayOwn(owner)) return;
    const OwnerSlot* slot = findOwner(owner);
    if (!slot) return;
    for (const Record* r = slot->first; r; r = r->nextOwned) {
        if (!isTall(r->ref)) continue;
        auto found = tall_.find(TallKey{r->ref.firstPage, r->ref.firstColumn >> kColumnShift});
        if (found == tall_.end()) continue;
        TallList& list = found->second;
        const auto at =
            std::lower_bound(list.entries.begin(), list.entries.end(), r,
                             [](const TallEntry& e, const Record* x) { return e.record->sequence < x->sequence; });
        if (at == list.entries.end() || at->record != r) continue;
        const size_t i = static_cast<size_t>(at - list.entries.begin());
        if (list.finished.empty()) walked_.push_back(&list);
        if (list.finished.size() <= i / 64) list.finished.resize(list.entries.size() / 64 + 1, 0);
        list.finished[i / 64] |= uint64_t{1} << (i % 64);
    }
}

void RangeReaders::endWalk() {
    for (TallList* list : walked_) std::vector<uint64_t>().swap(list->finished);
    walked_.clear();
}

void RangeReaders::forgetBlockHints() {
    for (BlockHint& h : blockHints_) h.block = nullptr;
}

void RangeReaders::orderByOwner(const std::function<bool(const Cell*, const Cell*)>& before) {
    auto earlier = [&before](const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b) {
        return before(a->ref.owner, b->ref.owner);
    };
    if (std::is_sorted(records_.begin(), records_.end(), earlier)) return;
    std::vector<RangeReference> all;
    all.reserve(records_.size());
    for (const std::unique_ptr<Record>& r : records_) all.push_back(r->ref);
    std::stable_sort(all.begin(), all.end(),
                     [&before](const RangeReference& a, const RangeReference& b) { return before(a.owner, b.owner); });
    clear();
    for (const RangeReference& r : all) append(r);
}

void RangeReaders::clear() {
    changed();
    records_.clear();
    blocks_.clear();
    forgetBlockHints();
    wide_.clear();
    walked_.clear();
    tall_.clear();
    owners_.clear();
    ownerCount_ = 0;
    ownerBits_.clear();
}
