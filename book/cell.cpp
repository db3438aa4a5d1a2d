// A cell's lists of the cells it reads and that read it (in the list's own word, or one small
// block each) and its number format's text.
#include "book/cell.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <ostream>
#include <unordered_map>

static_assert(sizeof(int32_t) * 2 % alignof(Cell*) == 0, "the pointers follow the header unpadded");

bool CellList::contains(const Cell* c) const {
    for (Cell* item : *this)
        if (item == c) return true;
    return false;
}

uintptr_t CellList::pairWord(const Cell* a, const Cell* b) {
    // Blocks come from operator new, which aligns them to at least 8 bytes as well.
    static_assert(alignof(Cell) >= 8 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8, "the lowest three bits of a cell's or block's address are free");
    const uintptr_t first = reinterpret_cast<uintptr_t>(a) >> kUnitShift;
    const intptr_t distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(b) >> kUnitShift) - static_cast<intptr_t>(first);
    constexpr intptr_t reach = intptr_t{1} << (64 - kDistanceShift - 1);
    if (first >> kFirstBits || distance < -reach || distance >= reach) return 0;
    return static_cast<uintptr_t>(distance) << kDistanceShift | first << kUnitShift | kPairTag;
}

void CellList::growTo(int32_t room) {
    const int32_t count = size();
    auto* bigger = static_cast<Block*>(::operator new(sizeof(Block) + sizeof(Cell*) * static_cast<size_t>(room)));
    bigger->count = count;
    bigger->capacity = room;
    auto* to = reinterpret_cast<Cell**>(bigger + 1);
    for (int32_t i = 0; i < count; ++i) to[i] = (*this)[i];
    if (onHeap()) ::operator delete(block());
    word_ = reinterpret_cast<uintptr_t>(bigger) | kBlockBit;
}

void CellList::push_back(Cell* c) {
    if (!word_) {
        word_ = reinterpret_cast<uintptr_t>(c);
        return;
    }
    if (!onHeap() && !isPair()) {
        if (const uintptr_t pair = pairWord(reinterpret_cast<Cell*>(word_), c)) {
            word_ = pair;
            return;
        }
    }
    if (!onHeap()) growTo(4);
    else if (block()->count == block()->capacity) growTo(block()->capacity * 2);
    blockItems()[block()->count++] = c;
}

bool CellList::addUnique(Cell* c) {
    if (contains(c)) return false;
    push_back(c);
    return true;
}

bool CellList::remove(const Cell* c) {
    if (isPair()) {
        Cell* const first = pairAt(0);
        Cell* const second = pairAt(1);
        if (first == c) word_ = reinterpret_cast<uintptr_t>(second);
        else if (second == c) word_ = reinterpret_cast<uintptr_t>(first);
        else return false;
        return true;
    }
    if (!onHeap()) {
        if (!word_ || reinterpret_cast<Cell*>(word_) != c) return false;
        word_ = 0;
        return true;
    }
    Cell** data = blockItems();
    const int32_t count = size();
    for (int32_t i = 0; i < count; ++i) {
        if (data[i] == c) {
            std::memmove(data + i, data + i + 1, sizeof(Cell*) * static_cast<size_t>(count - i - 1));
            --block()->count;
            return true;
        }
    }
    return false;
}

void CellList::release() {
    if (onHeap()) ::operator delete(block());
    word_ = 0;
}

void CellText::assign(std::string_view s) {
    // s may lie in this text: the new bytes are in place before the old block goes.
    if (s.size() < kLast + 1) {
        char* old = onHeap() ? heapData() : nullptr;
        if (!s.empty()) std::memmove(raw_, s.data(), s.size());  // an empty view may hold no pointer
        raw_[s.size()] = 0;
        raw_[kLast] = static_cast<char>(kLast - s.size());
        delete[] old;
        return;
    }
    if (s.size() > UINT32_MAX) throw std::bad_alloc();
    char* block = new char[s.size() + 1];
    std::memcpy(block, s.data(), s.size());
    block[s.size()] = 0;
    if (onHeap()) delete[] heapData();
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::memcpy(raw_, &block, sizeof block);
    std::memcpy(raw_ + sizeof block, &n, sizeof n);
    raw_[kLast] = static_cast<char>(kOnHeap);
}

std::ostream& operator<<(std::ostream& o, const CellText& t) { return o << t.view(); }

const std::string& CellFormat::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

namespace {

struct StyleHash {
    size_t operator()(const CellStyle& s) const {
        size_t h = std::hash<std::string>()(s.format.str());
        for (uint32_t v : {static_cast<uint32_t>(s.fontIndex), static_cast<uint32_t>(s.textColor),
                           static_cast<uint32_t>(s.backColor), s.lineBits, s.topLineColor, s.leftLineColor,
                           static_cast<uint32_t>(static_cast<uint8_t>(s.thousandsMode)) << 8 |
                               static_cast<uint8_t>(s.alignment)})
            h = (h ^ v) * 0x100000001B3ull;
        return h;
    }
};

// The index of the records of the whole program, beside the chunks they live in; never destroyed,
// so cells of books torn down at exit can still read theirs.
struct StyleTable {
    std::mutex mutex;
    std::unordered_map<CellStyle, uint32_t, StyleHash> numbers;
    uint32_t count = 1;  // the plain record, 0, is there from the start
};

StyleTable& styleTable() {
    static StyleTable* table = [] {
        auto* t = new StyleTable;
        t->numbers.emplace(CellStyle{}, 0);
        return t;
    }();
    return *table;
}

}  // namespace

std::atomic<CellStyle*> CellStyle::chunks_[CellStyle::kMaxChunks];

const CellStyle& CellStyle::plain() {
    static const CellStyle* const record = new CellStyle;
    return *record;
}

uint32_t CellStyle::intern(const CellStyle& s) {
    StyleTable& t = styleTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (auto it = t.numbers.find(s); it != t.numbers.end()) return it->second;
    const uint32_t number = t.count;
    const uint32_t chunk = number >> kChunkBits;
    if (chunk >= kMaxChunks) throw std::bad_alloc();
    CellStyle* records = chunks_[chunk].load(std::memory_order_relaxed);
    if (!records) {
        records = new CellStyle[1u << kChunkBits];
        chunks_[chunk].store(records, std::memory_order_release);
    }
    records[number & ((1u << kChunkBits) - 1)] = s;
    t.numbers.emplace(s, number);  // a failure here leaves the slot to the next record
    ++t.count;
    return number;
}

Cell::~Cell() = default;
