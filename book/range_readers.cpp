/*
 * Finds the recorded ranges that cover a cell without scanning them all. records_ owns the records
 * in ascending sequence, which is the list order; blocks_, wide_ and owned_ hold plain pointers to
 * them in the same order and must change together with it. append and setBounds file a record
 * under every block its range touches, or in wide_ when there are too many, and a lookup merges
 * the one block of the address with wide_. owned_ leads from a cell to its records, behind a bit
 * filter that quickly turns away cells owning none.
 */
#include "book/range_readers.h"

#include <algorithm>
#include <bit>

namespace {
// A block is 32 rows by 8 columns of one page: small enough that the records sharing a block
// with an address mostly cover it, large enough that a range of a few hundred rows sits in a
// handful of blocks.
constexpr int kRowShift = 5;
constexpr int kColumnShift = 3;
// A record spanning more blocks than this (whole pages of several sheets) is kept in a short
// list that every lookup scans, so one huge range cannot blow up the index.
constexpr int64_t kMaxBlocksPerRecord = 2048;

bool covers(const RangeReference& r, const CellAddress& a) {
    return a.column >= r.firstColumn && a.column <= r.lastColumn && a.row >= r.firstRow &&
           a.row <= r.lastRow && a.page >= r.firstPage && a.page <= r.lastPage;
}

}  // namespace

size_t RangeReaders::BlockHash::operator()(const BlockKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.page);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.rowBlock);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.columnBlock);
    return static_cast<size_t>(h ^ (h >> 29));
}

RangeReaders::~RangeReaders() = default;

bool RangeReaders::bySequence(const Record* a, const Record* b) { return a->sequence < b->sequence; }

// Columns 0 to 255 by rows 0 to 2047 of one page make 32 times 64, or 2048 blocks, and are
// indexed; one row more makes 2080 and goes to wide_. A reversed range counts as indexable but
// visits no block, so no lookup reports it.
bool RangeReaders::indexable(const RangeReference& r) {
    if (r.firstPage > r.lastPage || r.firstRow > r.lastRow || r.firstColumn > r.lastColumn) return true;  // covers nothing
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

void RangeReaders::index(Record* r) {
    auto insertSorted = [r](RecordList& list) {
        // Appends are the common case and keep the list sorted at no cost.
        if (list.empty() || list.back()->sequence < r->sequence) list.push_back(r);
        else list.insert(std::lower_bound(list.begin(), list.end(), r, bySequence), r);
    };
    if (indexable(r->ref)) forEachBlock(r->ref, [&](const BlockKey& k) { insertSorted(blocks_[k]); });
    else insertSorted(wide_);
}

// Finds the lists from the bounds in r->ref, so it must run while they are still those r was
// indexed with. Emptied blocks are dropped so that the map does not keep keys of past ranges.
void RangeReaders::unindex(Record* r) {
    auto eraseFrom = [r](RecordList& list) {
        auto it = std::lower_bound(list.begin(), list.end(), r, bySequence);
        if (it != list.end() && *it == r) list.erase(it);
    };
    if (indexable(r->ref)) {
        forEachBlock(r->ref, [&](const BlockKey& k) {
            auto it = blocks_.find(k);
            if (it == blocks_.end()) return;
            eraseFrom(it->second);
            if (it->second.empty()) blocks_.erase(it);
        });
    } else {
        eraseFrom(wide_);
    }
}

// r must be in the list. Removals leave gaps in the sequence numbers, so the index comes from a
// binary search: among sequences 2, 5 and 9 the record with 9 is at index 2.
int32_t RangeReaders::positionOf(const Record* r) const {
    auto it = std::lower_bound(records_.begin(), records_.end(), r,
                               [](const std::unique_ptr<Record>& a, const Record* b) { return a->sequence < b->sequence; });
    return static_cast<int32_t>(it - records_.begin());
}

size_t RangeReaders::ownerSlot(const Cell* c) const {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)) * 0x9E3779B97F4A7C15ull) >>
                               ownerShift_);
}

// False means the cell surely owns nothing; true only means it may, since cells can share a slot
// and removals leave their bits set.
bool RangeReaders::mayOwn(const Cell* c) const {
    if (ownerBits_.empty()) return false;
    size_t slot = ownerSlot(c);
    return (ownerBits_[slot >> 6] >> (slot & 63)) & 1;
}

void RangeReaders::noteOwner(const Cell* c) {
    // Eight slots per owner keep the bits mostly clear for the cells that own nothing.
    if (ownerBits_.empty() || owned_.size() * 8 > ownerBits_.size() * 64) {
        // The cell is already in owned_ here. With 4096 bits the 513th owner needs 4104 and
        // triggers a rebuild to 16384, the first doubling that reaches 513 times 16. Refilling
        // from owned_ also drops the bits of cells that no longer own records.
        size_t bits = 4096;
        while (bits < owned_.size() * 16) bits *= 2;
        ownerBits_.assign(bits / 64, 0);
        ownerShift_ = 64 - std::countr_zero(bits);
        for (const auto& [owner, records] : owned_) {
            size_t slot = ownerSlot(owner);
            ownerBits_[slot >> 6] |= uint64_t{1} << (slot & 63);
        }
    }
    size_t slot = ownerSlot(c);
    ownerBits_[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void RangeReaders::append(const RangeReference& r) {
    auto record = std::make_unique<Record>();
    record->ref = r;
    record->sequence = nextSequence_++;
    Record* raw = record.get();
    records_.push_back(std::move(record));
    index(raw);
    owned_[r.owner].push_back(raw);
    noteOwner(r.owner);
}

void RangeReaders::setBounds(int32_t i, const RangeReference& b) {
    Record* r = records_[i].get();
    // The record leaves its old blocks before the bounds change, for unindex reads them from the
    // record. Its sequence stays, so it keeps its place in the list.
    unindex(r);
    Cell* owner = r->ref.owner;
    r->ref = b;
    r->ref.owner = owner;
    index(r);
}

void RangeReaders::removeOwnedBy(const Cell* cell) {
    if (!mayOwn(cell)) return;
    auto it = owned_.find(cell);
    if (it == owned_.end()) return;
    RecordList doomed = std::move(it->second);
    owned_.erase(it);
    // records_ owns the records, so the pointers in the index must go before the sweep below frees
    // them.
    for (Record* r : doomed) unindex(r);
    // doomed is in list order, so one sweep from the first of them removes them all.
    auto first = records_.begin() + positionOf(doomed.front());
    size_t next = 0;
    records_.erase(std::remove_if(first, records_.end(),
                                  [&](const std::unique_ptr<Record>& r) {
                                      if (next < doomed.size() && r.get() == doomed[next]) {
                                          ++next;
                                          return true;
                                      }
                                      return false;
                                  }),
                   records_.end());
}

bool RangeReaders::ownsAny(const Cell* cell) const { return mayOwn(cell) && owned_.count(cell) != 0; }

std::vector<int32_t> RangeReaders::ownedBy(const Cell* cell) const {
    std::vector<int32_t> out;
    if (!mayOwn(cell)) return out;
    auto it = owned_.find(cell);
    if (it == owned_.end()) return out;
    out.reserve(it->second.size());
    for (const Record* r : it->second) out.push_back(positionOf(r));
    return out;
}

// Calls f in list order until it returns false. Row 70, column 10 looks in row block 2 and column
// block 1; a range filed there may touch only part of the block, so covers still checks it. A
// record sits in block lists or in wide_, not both, so none is reported twice. f must not add,
// change or remove records while the lists are being walked.
template <typename F>
void RangeReaders::forEachCoveringRecord(const CellAddress& a, F&& f) const {
    static const RecordList kNone;
    if (records_.empty()) return;
    auto it = blocks_.find(BlockKey{a.page, a.row >> kRowShift, a.column >> kColumnShift});
    const RecordList& block = it == blocks_.end() ? kNone : it->second;
    // Both lists are in list order: merge them.
    size_t i = 0, j = 0;
    while (i < block.size() || j < wide_.size()) {
        const Record* r;
        if (j == wide_.size() || (i < block.size() && block[i]->sequence < wide_[j]->sequence)) r = block[i++];
        else r = wide_[j++];
        if (covers(r->ref, a) && !f(*r)) return;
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

// An owner appears once for each of its records that covers the address, and out is added to, not
// cleared.
void RangeReaders::collectCovering(const CellAddress& a, std::vector<Cell*>& out) const {
    forEachCoveringRecord(a, [&](const Record& r) {
        out.push_back(r.ref.owner);
        return true;
    });
}

// The other containers point to the records or describe their owners, so they are emptied
// together; an empty ownerBits_ makes noteOwner build the filter afresh.
void RangeReaders::clear() {
    records_.clear();
    blocks_.clear();
    wide_.clear();
    owned_.clear();
    ownerBits_.clear();
}
