// A cell's lists of the cells it reads and that read it (one small block each) and its number
// format's text.
#include "book/cell.h"

#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(int32_t) * 2 % alignof(Cell*) == 0, "the pointers follow the header unpadded");

bool CellList::contains(const Cell* c) const {
    for (Cell* item : *this)
        if (item == c) return true;
    return false;
}

void CellList::push_back(Cell* c) {
    const int32_t count = size();
    if (!block_ || count == block_->capacity) {
        int32_t grown = !block_ || block_->capacity < 2 ? 2 : block_->capacity * 2;
        auto* bigger = static_cast<Block*>(::operator new(sizeof(Block) + sizeof(Cell*) * static_cast<size_t>(grown)));
        bigger->count = count;
        bigger->capacity = grown;
        if (count) std::memcpy(reinterpret_cast<Cell**>(bigger + 1), items(), sizeof(Cell*) * static_cast<size_t>(count));
        ::operator delete(block_);
        block_ = bigger;
    }
    items()[block_->count++] = c;
}

bool CellList::addUnique(Cell* c) {
    if (contains(c)) return false;
    push_back(c);
    return true;
}

bool CellList::remove(const Cell* c) {
    Cell** data = items();
    const int32_t count = size();
    for (int32_t i = 0; i < count; ++i) {
        if (data[i] == c) {
            std::memmove(data + i, data + i + 1, sizeof(Cell*) * static_cast<size_t>(count - i - 1));
            --block_->count;
            return true;
        }
    }
    return false;
}

void CellList::release() {
    ::operator delete(block_);
    block_ = nullptr;
}

const std::string& CellFormat::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

Cell::~Cell() = default;
