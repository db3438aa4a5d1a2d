#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/cell.h"

// The cells of a book, sorted by address (page, row, column). A sorted array of chunks keeps
// lookups logarithmic while an insertion moves at most one chunk's pointers, so a full book can
// be built in random order.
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

    class Iterator {
    public:
        Iterator() = default;
        Cell* operator*() const { return (*store_->chunks_[pos_.chunk])[pos_.index]; }
        Iterator& operator++();
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.pos_ == b.pos_; }
        Position position() const { return pos_; }

    private:
        friend class CellStore;
        Iterator(const CellStore* s, Position p) : store_(s), pos_(p) {}
        const CellStore* store_ = nullptr;
        Position pos_;
    };

    CellStore() = default;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;
    ~CellStore();

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    Located locate(const CellAddress& address) const;
    Cell* find(const CellAddress& address) const;
    // Inserts a new default cell at address; the address must be absent.
    Cell* insertNew(const CellAddress& address, Position at);
    // Takes the cell at the position out of the store without destroying it.
    Cell* takeAt(Position p);
    Cell* at(Position p) const { return (*chunks_[p.chunk])[p.index]; }

    Iterator begin() const { return Iterator(this, {0, 0}); }
    Iterator end() const { return Iterator(this, {static_cast<uint32_t>(chunks_.size()), 0}); }
    // The first cell whose address is not less than address.
    Iterator lowerBound(const CellAddress& address) const;
    Iterator iteratorAt(Position p) const { return Iterator(this, normalised(p)); }

    // Destroys every cell.
    void clear();

private:
    using Chunk = std::vector<Cell*>;
    static constexpr size_t kChunkMax = 512;
    Position normalised(Position p) const;
    std::vector<Chunk*> chunks_;
    int32_t count_ = 0;
};
