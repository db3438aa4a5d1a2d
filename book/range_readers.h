#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "book/cell_address.h"
#include "formula/code_entry.h"

// The book's list of RangeReference records, in the order they were added.
class RangeReaders {
public:
    int32_t size() const { return static_cast<int32_t>(records_.size()); }
    const RangeReference& operator[](int32_t i) const { return *records_[i]; }
    // Appends a record (bounds already normalised).
    void append(const RangeReference& r);
    // Replaces the bounds of the record at i (the owner stays).
    void setBounds(int32_t i, const RangeReference& bounds);
    // Removes every record whose owner is cell.
    void removeOwnedBy(const Cell* cell);
    bool ownsAny(const Cell* cell) const;
    // Indices of the records owned by cell, in list order.
    std::vector<int32_t> ownedBy(const Cell* cell) const;
    // Calls f for every record covering address, in list order.
    void forEachCovering(const CellAddress& address, const std::function<void(const RangeReference&)>& f) const;
    bool anyCovers(const CellAddress& address) const;
    void clear() { records_.clear(); }

private:
    std::vector<std::unique_ptr<RangeReference>> records_;
};
