#include "book/range_readers.h"

#include <algorithm>

namespace {
bool covers(const RangeReference& r, const CellAddress& a) {
    return a.column >= r.firstColumn && a.column <= r.lastColumn && a.row >= r.firstRow &&
           a.row <= r.lastRow && a.page >= r.firstPage && a.page <= r.lastPage;
}
}  // namespace

void RangeReaders::append(const RangeReference& r) { records_.push_back(std::make_unique<RangeReference>(r)); }

void RangeReaders::setBounds(int32_t i, const RangeReference& b) {
    Cell* owner = records_[i]->owner;
    *records_[i] = b;
    records_[i]->owner = owner;
}

void RangeReaders::removeOwnedBy(const Cell* cell) {
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [cell](const std::unique_ptr<RangeReference>& r) { return r->owner == cell; }),
                   records_.end());
}

bool RangeReaders::ownsAny(const Cell* cell) const {
    for (const auto& r : records_)
        if (r->owner == cell) return true;
    return false;
}

std::vector<int32_t> RangeReaders::ownedBy(const Cell* cell) const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i]->owner == cell) out.push_back(static_cast<int32_t>(i));
    return out;
}

void RangeReaders::forEachCovering(const CellAddress& a, const std::function<void(const RangeReference&)>& f) const {
    for (const auto& r : records_)
        if (covers(*r, a)) f(*r);
}

bool RangeReaders::anyCovers(const CellAddress& a) const {
    for (const auto& r : records_)
        if (covers(*r, a)) return true;
    return false;
}
