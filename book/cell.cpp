#include "book/cell.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool CellList::contains(const Cell* c) const {
    for (int32_t i = 0; i < count_; ++i)
        if (data_[i] == c) return true;
    return false;
}

void CellList::push_back(Cell* c) {
    if (count_ == capacity_) {
        int32_t grown = capacity_ < 2 ? 2 : capacity_ * 2;
        Cell** bigger = new Cell*[grown];
        if (count_) std::memcpy(bigger, data_, sizeof(Cell*) * count_);
        delete[] data_;
        data_ = bigger;
        capacity_ = grown;
    }
    data_[count_++] = c;
}

bool CellList::addUnique(Cell* c) {
    if (contains(c)) return false;
    push_back(c);
    return true;
}

bool CellList::remove(const Cell* c) {
    for (int32_t i = 0; i < count_; ++i) {
        if (data_[i] == c) {
            std::memmove(data_ + i, data_ + i + 1, sizeof(Cell*) * (count_ - i - 1));
            --count_;
            return true;
        }
    }
    return false;
}

const std::string& CellFormat::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

Cell::~Cell() = default;
