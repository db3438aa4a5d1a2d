// A cell's lists of the cells it reads and that read it (in the list's own word, or one small
// block each) and its number format's text.
#include "model/cell.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>
#include <unordered_map>
#include <vector>

static_assert(sizeof(int32_t) * 2 % alignof(Cell*) == 0, "the pointers follow the header unpadded");

namespace {
// A list's block holds pointers to its cells after its header: the size of a pointer is meant.
constexpr size_t kItemBytes = sizeof(Cell*);  // NOLINT(bugprone-sizeof-expression)
}  // namespace

bool CellList::contains(const Cell* c) const {
    for (Cell* item : *this)
        if (item == c) return true;
    return false;
}

uintptr_t CellList::pairWord(const Cell* a, const Cell* b) {
    // Blocks come from operator new, which aligns them to at least 8 bytes as well.
    static_assert(alignof(Cell) >= 8 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8,
                  "the lowest three bits of a cell's or block's address are free");
    const uintptr_t first = reinterpret_cast<uintptr_t>(a) >> kUnitShift;
    const intptr_t distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(b) >> kUnitShift) - static_cast<intptr_t>(first);
    constexpr intptr_t reach = intptr_t{1} << (64 - kDistanceShift - 1);
    if (first >> kFirstBits || distance < -reach || distance >= reach) return 0;
    return static_cast<uintptr_t>(distance) << kDistanceShift | first << kUnitShift | kPairTag;
}

void CellList::growTo(int32_t room) {
    const int32_t count = size();
    auto* bigger = static_cast<Block*>(::operator new(sizeof(Block) + kItemBytes * static_cast<size_t>(room)));
    bigger->count = count;
    bigger->capacity = room;
    auto* to = reinterpret_cast<Cell**>(bigger + 1);
    for (int32_t i = 0; i < count; ++i) to[i] = (*this)[i];
    if (onHeap()) ::operator delete(block());
    word_ = reinterpret_cast<uintptr_t>(bigger) | kBlockBit;
}

void CellList::push_back(Cell* c) {
    VELMOR_CHECK(c && (reinterpret_cast<uintptr_t>(c) & kTagMask) == 0 && (word_ & kTagMask) != kAsideTag);
    if (!word_) {
        word_ = reinterpret_cast<uintptr_t>(c);
        return;
    }
    if (!onHeap() && !isPair()) {
        if (const uintptr_t pair = pairWord(reinterpret_cast<Cell*>(word_), c)) {
            Cell* const first = reinterpret_cast<Cell*>(word_);
            word_ = pair;
            VELMOR_CHECK(pairAt(0) == first && pairAt(1) == c);
            (void)first;
            return;
        }
    }
    if (!onHeap())
        growTo(4);
    else if (block()->count == block()->capacity)
        growTo(block()->capacity * 2);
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
        if (first == c)
            word_ = reinterpret_cast<uintptr_t>(second);
        else if (second == c)
            word_ = reinterpret_cast<uintptr_t>(first);
        else
            return false;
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
            std::memmove(data + i, data + i + 1, kItemBytes * static_cast<size_t>(count - i - 1));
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

namespace {

// Small blocks by size class of 4 bytes, up to 64: the texts a CellText cannot hold inline (a
// formula of 16 to 19 bytes takes 20 with its NUL, where the general allocator, with its header
// and rounding, took 32; a book of formulas has hundreds of thousands of them), and, in a pool of
// their own whose sizes are all multiples of 8, so that every block lies on 8 bytes, a book's
// small records (see takeRecordBlock). A freed block waits for the next of its class; the room is
// kept for the program's life, like the style records. Any thread, under a spin lock that is held
// for a few instructions. Under AddressSanitizer every block comes from the general allocator, so
// that it is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// On cache lines of its own: it is made when first used, beside whatever was allocated just
// before, which other threads may be writing all the time.
class alignas(64) SmallBlocks {
public:
    static constexpr size_t kGrain = 4;
    static constexpr size_t kLargest = 64;
    static constexpr size_t kSlab = size_t{1} << 16;

    static bool pooled(size_t bytes) { return kPooled && bytes <= kLargest; }
    static size_t roundedUp(size_t bytes) { return (bytes + kGrain - 1) / kGrain * kGrain; }

    char* take(size_t bytes) {
        const size_t size = roundedUp(bytes);
        Hold hold(lock_);
        char*& head = free_[size / kGrain];
        if (head) {
            char* block = head;
            std::memcpy(&head, block, sizeof head);
            return block;
        }
        if (slabLeft_ < size) {
            if (slabs_.size() == slabs_.capacity()) slabs_.reserve(std::max<size_t>(16, slabs_.size() * 2));
            char* fresh = static_cast<char*>(::operator new(kSlab));
            slabs_.push_back(fresh);
            // What is left of the old slab goes to the free blocks of its size.
            if (slabLeft_ > 0) giveLocked(slab_, slabLeft_);
            slab_ = fresh;
            slabLeft_ = kSlab;
        }
        char* block = slab_;
        slab_ += size;
        slabLeft_ -= size;
        return block;
    }
    void give(char* block, size_t bytes) {
        Hold hold(lock_);
        giveLocked(block, roundedUp(bytes));
    }

private:
    struct Hold {
        explicit Hold(std::atomic_flag& f) : flag(f) {
            while (flag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
        }
        ~Hold() { flag.clear(std::memory_order_release); }
        std::atomic_flag& flag;
    };
    // A free block holds the next one's address in its first bytes (a block of 4 holds none:
    // such remains of a slab are not kept).
    void giveLocked(char* block, size_t size) {
        if (size < sizeof(char*)) return;
        char*& head = free_[size / kGrain];
        std::memcpy(block, &head, sizeof head);
        head = block;
    }

    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
    char* free_[kLargest / kGrain + 1] = {};
    char* slab_ = nullptr;
    size_t slabLeft_ = 0;
    std::vector<void*> slabs_;  // every slab, reachable for leak checkers
};

// Never destroyed: texts of static objects may still go at the program's end.
SmallBlocks& textBlocks() {
    static SmallBlocks* const blocks = new SmallBlocks;
    return *blocks;
}

SmallBlocks& recordBlocks() {
    static SmallBlocks* const blocks = new SmallBlocks;
    return *blocks;
}
static_assert(SmallBlocks::kSlab % 8 == 0 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8,
              "blocks of multiples of 8 bytes, from the start of a slab, lie on 8 bytes");

}  // namespace

char* CellText::newBlock(size_t n) {
    if (SmallBlocks::pooled(n + 1)) return textBlocks().take(n + 1);
    return new char[n + 1];
}

void CellText::freeBlock(char* block, size_t n) {
    if (SmallBlocks::pooled(n + 1))
        textBlocks().give(block, n + 1);
    else
        delete[] block;
}

void CellText::assign(std::string_view s) {
    // s may lie in this text: the new bytes are in place before the old block goes.
    if (s.size() < kLast + 1) {
        char* old = onHeap() ? heapData() : nullptr;
        const size_t oldSize = old ? heapSize() : 0;
        if (!s.empty()) std::memmove(raw_, s.data(), s.size());  // an empty view may hold no pointer
        raw_[s.size()] = 0;
        raw_[kLast] = static_cast<char>(kLast - s.size());
        if (old) freeBlock(old, oldSize);
        return;
    }
    if (s.size() > UINT32_MAX) throw std::bad_alloc();
    char* block = newBlock(s.size());
    std::memcpy(block, s.data(), s.size());
    block[s.size()] = 0;
    if (onHeap()) freeBlock(heapData(), heapSize());
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::memcpy(raw_, &block, sizeof block);
    std::memcpy(raw_ + sizeof block, &n, sizeof n);
    raw_[kLast] = static_cast<char>(kOnHeap);
}

std::ostream& operator<<(std::ostream& o, const CellText& t) { return o << t.view(); }

namespace {

// How a formula's bytes after its '=' are coded: six bits each for a digit, a capital, an
// operator or a small letter of the functions' names (kCoded), fourteen for any other byte (the
// escape and the byte). A code of fixed width decodes without a branch for most bytes.
constexpr char kCoded[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-*/.:(),$!<>=&^% umntoifgv";
constexpr unsigned kEscape = 63, kCodeBits = 6;
constexpr unsigned kPackedBits = 120;  // the 15 bytes before the mark
constexpr size_t kPlainCodes = kPackedBits / kCodeBits;
static_assert(sizeof kCoded - 1 == kEscape, "every code but the escape stands for a byte");

constexpr std::array<uint8_t, 256> makeByteCodes() {
    std::array<uint8_t, 256> codes{};
    for (auto& c : codes) c = kEscape;
    for (unsigned i = 0; i < kEscape; ++i) codes[static_cast<unsigned char>(kCoded[i])] = static_cast<uint8_t>(i);
    return codes;
}
constexpr std::array<uint8_t, 256> kByteCodes = makeByteCodes();

// The two bytes of every two codes (twelve bits) without an escape; none for a pair with one.
struct CodedPair {
    char bytes[2];
};
constexpr std::array<CodedPair, 4096> makeCodedPairs() {
    std::array<CodedPair, 4096> pairs{};
    for (unsigned v = 0; v < 4096; ++v)
        if ((v >> 6) != kEscape && (v & 63) != kEscape) pairs[v] = CodedPair{{kCoded[v >> 6], kCoded[v & 63]}};
    return pairs;
}
constexpr std::array<CodedPair, 4096> kCodedPairs = makeCodedPairs();

}  // namespace

bool CellInput::pack(std::string_view s) {
    if (s.size() <= CellText::kLast || s.size() > kMaxPacked || s[0] != '=') return false;
    static_assert(kPackedBits == 8 * CellText::kLast);
    // Nearly every formula has no byte to escape: its codes go four to three bytes, and zeros
    // fill the rest.
    static_assert(kMaxPacked - 1 == kPlainCodes);
    {
        const size_t count = s.size() - 1;
        const unsigned char* src = reinterpret_cast<const unsigned char*>(s.data()) + 1;
        unsigned char bytes[CellText::kLast] = {};
        bool escapes = false;
        const auto group = [&](size_t b, unsigned c0, unsigned c1, unsigned c2, unsigned c3) {
            escapes |= (c0 == kEscape) | (c1 == kEscape) | (c2 == kEscape) | (c3 == kEscape);
            const unsigned codes = c0 << 18 | c1 << 12 | c2 << 6 | c3;
            bytes[b] = static_cast<unsigned char>(codes >> 16);
            bytes[b + 1] = static_cast<unsigned char>(codes >> 8);
            bytes[b + 2] = static_cast<unsigned char>(codes);
        };
        size_t g = 0, b = 0;
        for (; g + 4 <= count; g += 4, b += 3)
            group(b, kByteCodes[src[g]], kByteCodes[src[g + 1]], kByteCodes[src[g + 2]], kByteCodes[src[g + 3]]);
        if (g < count) {
            const auto code = [&](size_t i) { return g + i < count ? kByteCodes[src[g + i]] : 0u; };
            group(b, code(0), code(1), code(2), code(3));
        }
        if (!escapes) {
            text_.release();
            std::memcpy(text_.raw_, bytes, sizeof bytes);
            text_.raw_[CellText::kLast] = static_cast<char>(CellText::kPacked + s.size());
            return true;
        }
    }
    // With an escape: coded aside first (s may lie in this input), gathered in one wide word.
    unsigned __int128 bits = 0;
    unsigned used = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') return false;  // a quoted text is read in place (see plainView)
        const unsigned code = kByteCodes[c];
        if (code != kEscape) {
            bits = bits << kCodeBits | code;
            used += kCodeBits;
        } else {
            bits = (bits << kCodeBits | kEscape) << 8 | c;
            used += kCodeBits + 8;
        }
        if (used > kPackedBits) return false;
    }
    bits <<= kPackedBits - used;
    text_.release();
    for (size_t b = CellText::kLast; b-- > 0; bits >>= 8) text_.raw_[b] = static_cast<char>(bits & 0xFF);
    text_.raw_[CellText::kLast] = static_cast<char>(CellText::kPacked + s.size());
    return true;
}

size_t CellInput::unpack(char* out) const {
    const size_t n = std::min(text_.size(), kMaxPacked);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text_.raw_);
    out[0] = '=';
    // Four codes from three bytes by pairs, until an escape (which nearly no formula has) or the
    // end; a group may write past the end, within the room of kMaxPacked.
    static_assert(1 + kPlainCodes <= kMaxPacked);
    size_t k = 1;
    for (size_t b = 0; k < n && b + 3 <= CellText::kLast; k += 4, b += 3) {
        const CodedPair first = kCodedPairs[in[b] << 4 | in[b + 1] >> 4];
        const CodedPair second = kCodedPairs[(in[b + 1] & 15) << 8 | in[b + 2]];
        if (!first.bytes[0] || !second.bytes[0]) break;
        std::memcpy(out + k, first.bytes, 2);
        std::memcpy(out + k + 2, second.bytes, 2);
    }
    if (k >= n) return n;
    // With an escape: all again, code by code, the next always at the top of the 120 bits.
    unsigned __int128 bits = 0;
    for (size_t b = 0; b < CellText::kLast; ++b) bits = bits << 8 | in[b];
    auto take = [&](unsigned width) {
        const unsigned v = static_cast<unsigned>(bits >> (kPackedBits - width)) & ((1u << width) - 1);
        bits <<= width;
        return v;
    };
    for (k = 1; k < n; ++k) {
        const unsigned code = take(kCodeBits);
        out[k] = code != kEscape ? kCoded[code] : static_cast<char>(take(8));
    }
    return n;
}

void CellInput::assign(std::string_view s) {
    if (!pack(s)) text_.assign(s);
}

std::string CellInput::str() const {
    const Bytes b = bytes();
    return std::string(b.view());
}

bool CellInput::equals(const CellInput& o) const {
    // A text has one code, so two coded ones are equal as their bytes are.
    if (text_.packed() && o.text_.packed()) return std::memcmp(text_.raw_, o.text_.raw_, sizeof text_.raw_) == 0;
    const Bytes x = bytes(), y = o.bytes();
    return x.view() == y.view();
}

bool operator==(const CellInput& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const CellInput::Bytes x = a.bytes();
    return x.view() == b;
}

std::ostream& operator<<(std::ostream& o, const CellInput& t) {
    const CellInput::Bytes b = t.bytes();
    return o << b.view();
}

const std::string& CellFormat::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

namespace {

struct StyleHash {
    size_t operator()(const CellStyle& s) const {
        size_t h = std::hash<std::string>()(s.format.str());
        for (uint32_t v :
             {static_cast<uint32_t>(s.fontIndex), static_cast<uint32_t>(s.textColor),
              static_cast<uint32_t>(s.backColor), s.lineBits, s.topLineColor, s.leftLineColor,
              static_cast<uint32_t>(static_cast<uint8_t>(s.thousandsMode)) << 8 | static_cast<uint8_t>(s.alignment)})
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

namespace {
bool pooledRecord(size_t bytes) { return SmallBlocks::pooled(bytes) && bytes % 8 == 0; }
}  // namespace

void* takeRecordBlock(size_t bytes) {
    if (pooledRecord(bytes)) return recordBlocks().take(bytes);
    return ::operator new(bytes);
}

void giveRecordBlock(void* block, size_t bytes) {
    if (pooledRecord(bytes))
        recordBlocks().give(static_cast<char*>(block), bytes);
    else
        ::operator delete(block);
}

const FormulaCode Cell::kNoCode;
const CellList Cell::kNoCells;
