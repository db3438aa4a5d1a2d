#include "book/cell_store.h"

#include <algorithm>

namespace {
bool cellBefore(const Cell* c, const CellAddress& a) { return c->address < a; }
}  // namespace

CellStore::~CellStore() { clear(); }

void CellStore::clear() {
    for (Chunk* chunk : chunks_) {
        for (Cell* c : *chunk) delete c;
        delete chunk;
    }
    chunks_.clear();
    count_ = 0;
}

CellStore::Iterator& CellStore::Iterator::operator++() {
    ++pos_.index;
    if (pos_.index >= store_->chunks_[pos_.chunk]->size()) {
        ++pos_.chunk;
        pos_.index = 0;
    }
    return *this;
}

CellStore::Position CellStore::normalised(Position p) const {
    while (p.chunk < chunks_.size() && p.index >= chunks_[p.chunk]->size()) {
        ++p.chunk;
        p.index = 0;
    }
    if (p.chunk >= chunks_.size()) return {static_cast<uint32_t>(chunks_.size()), 0};
    return p;
}

CellStore::Located CellStore::locate(const CellAddress& address) const {
    if (chunks_.empty()) return {false, {0, 0}};
    // The first chunk whose last cell is not before the address.
    auto it = std::lower_bound(chunks_.begin(), chunks_.end(), address,
                               [](const Chunk* ch, const CellAddress& a) { return ch->back()->address < a; });
    if (it == chunks_.end()) {
        // Past the end: append to the last chunk.
        uint32_t last = static_cast<uint32_t>(chunks_.size() - 1);
        return {false, {last, static_cast<uint32_t>(chunks_[last]->size())}};
    }
    const Chunk& ch = **it;
    auto pos = std::lower_bound(ch.begin(), ch.end(), address, cellBefore);
    Position p{static_cast<uint32_t>(it - chunks_.begin()), static_cast<uint32_t>(pos - ch.begin())};
    return {pos != ch.end() && (*pos)->address == address, p};
}

Cell* CellStore::find(const CellAddress& address) const {
    Located l = locate(address);
    return l.found ? at(l.position) : nullptr;
}

Cell* CellStore::insertNew(const CellAddress& address, Position at) {
    Cell* cell = new Cell(address);
    if (chunks_.empty()) {
        chunks_.push_back(new Chunk);
        chunks_.back()->reserve(kChunkMax);
        at = {0, 0};
    }
    Chunk* ch = chunks_[at.chunk];
    ch->insert(ch->begin() + at.index, cell);
    ++count_;
    if (ch->size() >= 2 * kChunkMax) {
        // Split in halves so that appends in address order leave full chunks behind.
        Chunk* upper = new Chunk(ch->begin() + kChunkMax, ch->end());
        upper->reserve(2 * kChunkMax);
        ch->resize(kChunkMax);
        chunks_.insert(chunks_.begin() + at.chunk + 1, upper);
    }
    return cell;
}

Cell* CellStore::takeAt(Position p) {
    Chunk* ch = chunks_[p.chunk];
    Cell* cell = (*ch)[p.index];
    ch->erase(ch->begin() + p.index);
    --count_;
    if (ch->empty()) {
        delete ch;
        chunks_.erase(chunks_.begin() + p.chunk);
    }
    return cell;
}

CellStore::Iterator CellStore::lowerBound(const CellAddress& address) const {
    Located l = locate(address);
    return Iterator(this, normalised(l.position));
}
