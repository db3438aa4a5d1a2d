#pragma once
// One cell of a book and its small parts: the lists of cells it reads and that read it, and
// its number format. The compiled formula's type comes from model/code_entry.h.
#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "model/cell_address.h"
#include "model/checks.h"
#include "model/code_entry.h"

class Cell;

// Cell::textStart of a text that does not lie in the cell's input (see CellBook::cellText).
constexpr int16_t kTextInBook = -1;

// A compact list of cell pointers (dependents, precedents) in one pointer-sized word: empty,
// the only cell itself (most cells are read by one formula), two cells near each other in
// memory (a formula reading two cells, such as =A1+B1, needs no block), or the address of a heap
// block holding the count, the room and the pointers. A cell's precedents and dependents mirror
// each other (b in a.precedents exactly when a in b.dependents()); whoever links or unlinks keeps
// it so.
class CellList {
public:
    // Reads the list by place, as the two-cell form has no array to point into.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Cell*;
        using difference_type = std::ptrdiff_t;
        using pointer = Cell* const*;
        using reference = Cell*;
        Iterator() = default;
        Iterator(const CellList* list, int32_t i) : list_(list), i_(i) {}
        Cell* operator*() const { return (*list_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++i_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

    private:
        const CellList* list_ = nullptr;
        int32_t i_ = 0;
    };

    CellList() = default;
    CellList(const CellList&) = delete;
    CellList& operator=(const CellList&) = delete;
    ~CellList() { release(); }

    int32_t size() const {
        VELMOR_CHECK((word_ & kTagMask) != kAsideTag);  // a list standing aside is read only by its holder
        if (onHeap()) return block()->count;
        return !word_ ? 0 : isPair() ? 2 : 1;
    }
    bool empty() const { return size() == 0; }
    Cell* operator[](int32_t i) const {
        VELMOR_CHECK((word_ & kTagMask) != kAsideTag && i >= 0 && i < size());
        if (onHeap()) return blockItems()[i];
        if (isPair()) return pairAt(i);
        return reinterpret_cast<Cell*>(word_);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    bool contains(const Cell* c) const;
    void push_back(Cell* c);
    // Appends c unless present; returns whether it was added.
    bool addUnique(Cell* c);
    // Removes the first occurrence of c, keeping the order of the rest.
    bool remove(const Cell* c);
    // Puts the cells in the order of before (a strict order), in place.
    template <typename Before>
    void sort(Before before) {
        if (onHeap()) {
            std::sort(blockItems(), blockItems() + block()->count, before);
        } else if (isPair()) {
            Cell* const first = pairAt(0);
            Cell* const second = pairAt(1);
            // The distance fits either way round.
            if (before(second, first)) word_ = pairWord(second, first);
        }
    }
    void clear() {
        if (onHeap())
            block()->count = 0;
        else
            word_ = 0;
    }
    void release();

    // A list may stand aside for a record that holds it instead (a cell's dependents once the cell
    // has its CellFormula): its word then names that record, with a tag no form of a list has.
    // Such a list is empty to nobody: only its holder reads it, through asideHolder.
    void standAsideFor(void* holder) {
        VELMOR_CHECK(holder && (reinterpret_cast<uintptr_t>(holder) & kTagMask) == 0);
        release();
        word_ = reinterpret_cast<uintptr_t>(holder) | kAsideTag;
    }
    void* asideHolder() const {
        return (word_ & kTagMask) == kAsideTag ? reinterpret_cast<void*>(word_ & ~kTagMask) : nullptr;
    }
    // Takes other's cells, leaving it empty; what this list held is released.
    void takeFrom(CellList& other) {
        release();
        word_ = other.word_;
        other.word_ = 0;
    }

private:
    struct Block {
        int32_t count;
        int32_t capacity;
    };
    // The lowest three bits of the word tell the forms apart, as cells and blocks lie on 8 bytes:
    // 000 the only cell (or empty), xx1 a block, 010 two cells, 100 a holder the list stands
    // aside for. Two cells are kept as the first's address in units of 8 bytes (44 bits, all a
    // user address has) and the second's distance from it in the same units (17 bits with the
    // sign, half a megabyte either way): cells of a book come from large slabs, so the cells one
    // formula reads mostly lie that near.
    static constexpr uintptr_t kBlockBit = 1;
    static constexpr uintptr_t kPairTag = 2;
    static constexpr uintptr_t kAsideTag = 4;
    static constexpr uintptr_t kTagMask = 7;
    static constexpr int kUnitShift = 3;
    static constexpr int kFirstBits = 44;
    static constexpr int kDistanceShift = kUnitShift + kFirstBits;  // the distance takes the top 17 bits
    bool onHeap() const { return word_ & kBlockBit; }
    bool isPair() const { return (word_ & kTagMask) == kPairTag; }
    Block* block() const { return reinterpret_cast<Block*>(word_ & ~kBlockBit); }
    Cell** blockItems() const { return reinterpret_cast<Cell**>(block() + 1); }
    Cell* pairAt(int32_t i) const {
        const uintptr_t first = (word_ >> kUnitShift) & ((uintptr_t{1} << kFirstBits) - 1);
        const intptr_t distance = i == 0 ? 0 : static_cast<intptr_t>(word_) >> kDistanceShift;
        return reinterpret_cast<Cell*>((first + static_cast<uintptr_t>(distance)) << kUnitShift);
    }
    // The word holding a and b as two cells, or 0 when they lie too far apart for it.
    static uintptr_t pairWord(const Cell* a, const Cell* b);
    // Moves the list into a block with room for at least room pointers.
    void growTo(int32_t room);

    uintptr_t word_ = 0;
};

// A cell's text (what was typed, a formula's text result): up to 15 bytes inside the 16 of the object,
// which holds nearly every number, short text and formula a book has; longer ones in a block of
// their own (from a pool of small blocks, up to 63 bytes). Always followed by a NUL, like std::string.
// A CellInput may keep a formula in it coded (see there); a CellText of anyone else never is.
class CellText {
public:
    CellText() { setEmpty(); }
    CellText(std::string_view s) { init(s); }
    CellText(const CellText& o) {
        if (o.packed())
            std::memcpy(raw_, o.raw_, sizeof raw_);
        else
            init(o.view());
    }
    CellText(CellText&& o) noexcept {
        std::memcpy(raw_, o.raw_, sizeof raw_);
        o.setEmpty();
    }
    CellText& operator=(const CellText& o) {
        if (this == &o) return *this;
        if (o.packed()) {
            release();
            std::memcpy(raw_, o.raw_, sizeof raw_);
        } else {
            assign(o.view());
        }
        return *this;
    }
    CellText& operator=(CellText&& o) noexcept {
        if (this != &o) {
            release();
            std::memcpy(raw_, o.raw_, sizeof raw_);
            o.setEmpty();
        }
        return *this;
    }
    CellText& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    ~CellText() { release(); }

    size_t size() const {
        const unsigned char mark = static_cast<unsigned char>(raw_[kLast]);
        if (mark <= kLast) return kLast - mark;
        return mark == kOnHeap ? heapSize() : mark - kPacked;
    }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    const char* data() const { return onHeap() ? heapData() : raw_; }
    const char* c_str() const { return data(); }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](size_t i) const { return data()[i]; }
    char front() const { return data()[0]; }
    char back() const { return data()[size() - 1]; }
    std::string_view view() const { return std::string_view(data(), size()); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(data(), size()); }
    std::string substr(size_t pos = 0, size_t n = std::string::npos) const {
        return std::string(view().substr(pos, n));
    }
    size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
    size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
    size_t find_first_of(std::string_view s, size_t pos = 0) const { return view().find_first_of(s, pos); }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool starts_with(char c) const { return view().starts_with(c); }

    void clear() { assign(std::string_view()); }
    void assign(std::string_view s);
    void assign(const char* p, size_t n) { assign(std::string_view(p, n)); }
    CellText& operator+=(std::string_view s) {
        assign(str().append(s));
        return *this;
    }

    friend bool operator==(const CellText& a, const CellText& b) { return a.view() == b.view(); }
    friend bool operator==(const CellText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CellText& a, const char* b) { return a.view() == std::string_view(b); }
    friend std::ostream& operator<<(std::ostream& o, const CellText& t);

private:
    friend class CellInput;
    // The last byte is 15 less the length of an inline text, so that it is the NUL of a text of
    // 15 bytes, or kOnHeap: then the first bytes hold the block's address and length; or, in a
    // CellInput, kPacked plus the length of the formula coded in the other 15.
    static constexpr size_t kLast = 15;
    static constexpr unsigned char kOnHeap = 0xFF;
    static constexpr unsigned char kPacked = 0x80;
    bool onHeap() const { return static_cast<unsigned char>(raw_[kLast]) == kOnHeap; }
    bool packed() const {
        const unsigned char mark = static_cast<unsigned char>(raw_[kLast]);
        return mark >= kPacked && mark != kOnHeap;
    }
    char* heapData() const {
        char* p;
        std::memcpy(&p, raw_, sizeof p);
        return p;
    }
    size_t heapSize() const {
        uint32_t n;
        std::memcpy(&n, raw_ + sizeof(char*), sizeof n);
        return n;
    }
    void init(std::string_view s) {
        setEmpty();
        assign(s);
    }
    void setEmpty() {
        raw_[0] = 0;
        raw_[kLast] = static_cast<char>(kLast);
    }
    void release() {
        if (onHeap()) freeBlock(heapData(), heapSize());
        setEmpty();
    }
    // The room for a text of n bytes and its NUL, and its return (see cell.cpp).
    static char* newBlock(size_t n);
    static void freeBlock(char* block, size_t n);

    alignas(char*) char raw_[16];
};

// A cell's input: a CellText that also keeps a formula of more than 15 bytes in its 16, coded in
// six bits for a digit, a capital, an operator or a small letter of the functions' names and in
// fourteen for any other byte, when the formula holds no quoted text and its codes fit the 120
// bits. Formulas copied down a column are mostly that long once the
// rows reach five digits, and would otherwise each take a block of their own.
//
// A coded formula's bytes exist only when decoded, so an input hands out no pointer into
// itself: bytes() gives them in a holder to keep while they are read. Nothing else points into
// a coded formula: only a quoted text makes a code entry or a text result that reads the input
// (see plainView).
class CellInput {
public:
    class Bytes;

    CellInput() = default;
    CellInput(std::string_view s) { assign(s); }
    CellInput& operator=(std::string_view s) {
        assign(s);
        return *this;
    }

    size_t size() const { return text_.size(); }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    // The first byte ('=' for a formula), or 0 for an empty input.
    char front() const { return text_.packed() ? '=' : empty() ? '\0' : text_.view()[0]; }
    bool starts_with(char c) const { return !empty() && front() == c; }
    inline Bytes bytes() const;
    std::string str() const;
    // The bytes where they lie, for whoever reads a part of the input that a code entry or a text
    // result names; empty for a coded formula, which holds no quoted text.
    std::string_view plainView() const { return text_.packed() ? std::string_view("") : text_.view(); }

    void assign(std::string_view s);
    void clear() { text_.clear(); }
    // Whether the input lies in the object itself, with no block of its own: assigning its bytes
    // again then needs no room either.
    bool inObject() const { return !text_.onHeap(); }

    friend bool operator==(const CellInput& a, const CellInput& b) { return a.equals(b); }
    friend bool operator==(const CellInput& a, std::string_view b);
    friend bool operator==(const CellInput& a, const char* b) { return a == std::string_view(b); }
    friend std::ostream& operator<<(std::ostream& o, const CellInput& t);

private:
    // The formula s coded into the text, or false (the text unchanged) when it cannot be.
    bool pack(std::string_view s);
    // Decodes a coded formula into out (room for kMaxPacked bytes); returns its length.
    size_t unpack(char* out) const;
    bool equals(const CellInput& o) const;

    CellText text_;

public:
    // A coded formula is its '=' and at most one byte for each six of the 120 bits.
    static constexpr size_t kMaxPacked = 21;
};

// An input's bytes, kept only as long as the holder: it cannot be copied, and no view of a
// temporary one can be taken.
class CellInput::Bytes {
public:
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    std::string_view view() const& { return view_; }
    std::string_view view() const&& = delete;
    operator std::string_view() const& { return view_; }
    operator std::string_view() const&& = delete;
    size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    const char* data() const& { return view_.data(); }

private:
    friend class CellInput;
    explicit Bytes(const CellInput& in) {
        if (in.text_.packed())
            view_ = std::string_view(decoded_, in.unpack(decoded_));
        else
            view_ = in.text_.view();
    }

    char decoded_[kMaxPacked];
    std::string_view view_;
};

inline CellInput::Bytes CellInput::bytes() const { return Bytes(*this); }

// The number format of a cell: empty for most cells, so it costs one pointer until set.
class CellFormat {
public:
    CellFormat() = default;
    CellFormat(const CellFormat& o) { *this = o; }
    CellFormat& operator=(const CellFormat& o) { return *this = o.str(); }
    CellFormat& operator=(const std::string& s) {
        if (s.empty())
            text_.reset();
        else
            text_ = std::make_unique<std::string>(s);
        return *this;
    }
    CellFormat& operator=(const char* s) { return *this = std::string(s); }
    bool empty() const { return !text_; }
    const std::string& str() const;
    friend bool operator==(const CellFormat& a, const CellFormat& b) { return a.str() == b.str(); }

private:
    std::unique_ptr<std::string> text_;
};

// The rarely set attributes of a cell: how it looks and how its number is shown. Most cells of
// a book share a few of these, so a cell holds a pointer to one interned record, never its own.
// Records are immutable and live as long as the program, so a pointer read under a book's lock
// stays valid on any thread.
struct CellStyle {
    int32_t fontIndex = 0;
    int32_t textColor = -1;  // a Colour's 0x00BBGGRR (model/colour.h), -1 = Settings
    int32_t backColor = -1;
    uint32_t lineBits = 0;  // top width 0-3, left width 4-7, top style 8-11, left style 12-15
    uint32_t topLineColor = 0;
    uint32_t leftLineColor = 0;
    int8_t thousandsMode = -1;  // -1 Settings, 0 never, 1 always
    int8_t alignment = -1;      // -1 Settings, 0 left, 1 right, 2 centre
    CellFormat format;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
    // The number of the one record equal to s (created on first use); safe on any thread.
    // Throws std::bad_alloc when no more records fit.
    static uint32_t intern(const CellStyle& s);
    // The record numbered index; 0 is the record of a cell nobody formatted.
    static const CellStyle& at(uint32_t index) {
        if (index == 0) return plain();
        return chunks_[index >> kChunkBits].load(std::memory_order_acquire)[index & ((1u << kChunkBits) - 1)];
    }
    static const CellStyle& plain();

private:
    // Records live in chunks that never move and are never freed, so that a number read under a
    // book's lock stays good on any thread, also while the program ends.
    static constexpr uint32_t kChunkBits = 10;
    static constexpr uint32_t kMaxChunks = 1u << 14;
    static std::atomic<CellStyle*> chunks_[kMaxChunks];
};

// A cell's address as the cell keeps it: the three coordinates in one word, since every cell of
// a book pays for it. Reads as a CellAddress wherever one is wanted, and its coordinates read and
// change like a CellAddress's. Holds each coordinate from -kLimit to kLimit, beyond the rows,
// columns and pages of any book and every address a store takes.
struct PackedAddress {
    static constexpr int32_t kLimit = (1 << 20) - 1;

    int64_t column : 21;
    int64_t row : 21;
    int64_t page : 22;

    // The coordinates fit within kLimit (see above); a cast cannot say so to a bit-field.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
    constexpr PackedAddress() : column(0), row(0), page(0) {}
    constexpr explicit PackedAddress(const CellAddress& a) : column(a.column), row(a.row), page(a.page) {}
    PackedAddress& operator=(const CellAddress& a) {
        column = a.column;
        row = a.row;
        page = a.page;
        return *this;
    }
#pragma GCC diagnostic pop
    operator CellAddress() const {
        return CellAddress{static_cast<int32_t>(column), static_cast<int32_t>(row), static_cast<int32_t>(page)};
    }
    friend bool operator==(const PackedAddress& a, const PackedAddress& b) { return CellAddress(a) == CellAddress(b); }
    friend std::strong_ordering operator<=>(const PackedAddress& a, const PackedAddress& b) {
        return CellAddress(a) <=> CellAddress(b);
    }
};
static_assert(sizeof(PackedAddress) == 8);

// Room for the small records a book keeps by the hundred thousand (a cell's CellFormula, a range
// record), aligned as new aligns: up to 64 bytes in a multiple of 8 they come from a pool, without
// the general allocator's header and rounding. Any thread; a block goes back with its size.
void* takeRecordBlock(size_t bytes);
void giveRecordBlock(void* block, size_t bytes);

// What only a cell that holds or held a formula needs: its code, the cells it reads, and its
// place in recalculation; and, while the cell has it, the cells that read it. Kept in a block of
// its own, so that the numbers and texts that are most of a book do not pay for it. The queue
// slot, guarded by the book's mutex, is 1 + its place in the book's queue (0: not queued).
struct CellFormula {
    FormulaCode code;
    uint32_t queueSlot = 0;
    CellList precedents;
    CellList dependents;  // the cell's, kept here while it has this record (see Cell::dependents)

    static void* operator new(size_t bytes) { return takeRecordBlock(bytes); }
    static void operator delete(void* block, size_t bytes) { giveRecordBlock(block, bytes); }
};
// Every formula of a book has one: keep it from growing unnoticed.
static_assert(sizeof(CellFormula) == 24);

// One cell of a book. Created and destroyed only by its CellBook.
//
// A cell gets its CellFormula when it first takes code, a precedent, a range record or a place in
// the queue, and keeps it until it holds none of them again (see CellBook::takeRecalc). So a cell
// without one reads no cell and owns no range: it is no cell's dependent and no range's reader,
// and a dependency walk can only start at it.
//
// The cells that read it are kept in the cell's own word until it has a CellFormula, which then
// holds them: the word names the record instead. So a number or a text that formulas read costs
// one word for both, and a formula no more than before.
class Cell {
public:
    Cell() = default;
    explicit Cell(const CellAddress& a) : address(a) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    ~Cell() { delete part(); }

    int32_t dependentCount() const { return dependents().size(); }
    int32_t precedentCount() const { return precedents().size(); }
    bool isNumeric() const { return kind >= 0 && (kind & kKindNumber); }
    bool isText() const { return kind >= 0 && (kind & kKindString); }

    // The compiled formula, empty for a cell without one.
    const FormulaCode& code() const {
        const CellFormula* p = part();
        return p ? p->code : kNoCode;
    }
    // Replaces the compiled form (an empty one releases it).
    void setCode(FormulaCode c) {
        if (CellFormula* p = part())
            p->code = std::move(c);
        else if (!c.empty())
            formulaPart().code = std::move(c);
    }
    void releaseCode() {
        if (CellFormula* p = part()) p->code = FormulaCode();
    }
    // The cells that read it. A reference is good until the cell gets or gives back its
    // CellFormula (its code, a precedent, a range record or a place in the queue).
    const CellList& dependents() const {
        const CellFormula* p = part();
        return p ? p->dependents : links_;
    }
    CellList& dependents() {
        CellFormula* p = part();
        return p ? p->dependents : links_;
    }
    // The cells its formula reads; whoever changes them keeps the dependents mirrored.
    const CellList& precedents() const {
        const CellFormula* p = part();
        return p ? p->precedents : kNoCells;
    }
    // Appends c unless present; returns whether it was added.
    bool addPrecedent(Cell* c) { return formulaPart().precedents.addUnique(c); }
    void clearPrecedents() {
        if (CellFormula* p = part()) p->precedents.clear();
    }
    // Gives the cell its CellFormula now: for the owner of a range record, which walks meet.
    void keepFormulaPart() { formulaPart(); }
    // Gives the CellFormula back: for a cell out of the queue that holds no code, reads no cell
    // and owns no range record, which is then as a cell that never had one.
    void dropFormulaPart() {
        CellFormula* p = part();
        if (!p) return;
        links_.takeFrom(p->dependents);
        delete p;
    }

    // Recalculation bookkeeping (see CellFormula).
    uint32_t queueSlot() const {
        const CellFormula* p = part();
        return p ? p->queueSlot : 0;
    }
    void setQueueSlot(uint32_t slot) {
        if (CellFormula* p = part())
            p->queueSlot = slot;
        else if (slot)
            formulaPart().queueSlot = slot;
    }

    // The attributes, read from and written through the shared style record.
    const CellStyle& style() const { return CellStyle::at(style_); }
    void setStyle(const CellStyle& s) {
        if (!(s == style())) keepStyleNumber(CellStyle::intern(s));
    }
    int32_t fontIndex() const { return style().fontIndex; }
    int32_t textColor() const { return style().textColor; }
    int32_t backColor() const { return style().backColor; }
    uint32_t lineBits() const { return style().lineBits; }
    uint32_t topLineColor() const { return style().topLineColor; }
    uint32_t leftLineColor() const { return style().leftLineColor; }
    int8_t thousandsMode() const { return style().thousandsMode; }
    int8_t alignment() const { return style().alignment; }
    const CellFormat& format() const { return style().format; }
    void setFontIndex(int32_t v) { restyle(&CellStyle::fontIndex, v); }
    void setTextColor(int32_t v) { restyle(&CellStyle::textColor, v); }
    void setBackColor(int32_t v) { restyle(&CellStyle::backColor, v); }
    void setLineBits(uint32_t v) { restyle(&CellStyle::lineBits, v); }
    void setTopLineColor(uint32_t v) { restyle(&CellStyle::topLineColor, v); }
    void setLeftLineColor(uint32_t v) { restyle(&CellStyle::leftLineColor, v); }
    void setThousandsMode(int8_t v) { restyle(&CellStyle::thousandsMode, v); }
    void setAlignment(int8_t v) { restyle(&CellStyle::alignment, v); }
    void setFormat(const std::string& v) {
        if (v == style().format.str()) return;
        CellStyle s = style();
        s.format = v;
        keepStyleNumber(CellStyle::intern(s));
    }
    void setFormat(const CellFormat& v) { setFormat(v.str()); }
    // The number of its style record, and one to take instead (a number CellStyle::intern gave):
    // for a change that interns its styles first and then puts them in without room.
    uint32_t styleNumber() const { return style_; }
    void setStyleNumber(uint32_t number) noexcept { keepStyleNumber(number); }

    PackedAddress address;

private:
    uint32_t style_ : 24 = 0;  // the number of its CellStyle record (no more records fit)

public:
    int32_t kind : 8 = kKindEmpty;  // ValueKind bits (number, text, range-derived), or an ErrorCode
    // A text's bytes (kind string; CellBook::cellText reads them): textLength bytes of input from
    // textStart (a typed text after its apostrophe, a formula's own literal), or with textStart
    // kTextInBook a formula result the book keeps for the cell. Texts are at most an input long,
    // well within the 12 bits.
    int32_t textLength : 12 = 0;
    int32_t textStart : 12 = 0;
    int32_t cycleMark : 5 = 0;   // kErrorCycle when its last input found a reference cycle
    uint32_t madeMark : 1 = 0;   // made while the book notes the cells it makes (see CellBook)
    uint32_t walkState : 2 = 0;  // the cell's state in the dependency walk under way (0 outside one)

    double value = 0.0;

    // The fields above take a value a caller knows fits them: a kind or error code, a text's
    // place within an input (a few bytes past kMaxInputLength), a cycle mark. GCC warns of every
    // store into a narrow bit-field whatever cast the value went through, so the stores are here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
    void setKind(int32_t k) { kind = k; }
    void setTextStart(int32_t start) { textStart = start; }
    void setTextLength(int32_t length) { textLength = length; }
    void setCycleMark(int32_t mark) { cycleMark = mark; }

private:
    // CellStyle::intern hands out no more numbers than the 24 bits hold.
    void keepStyleNumber(uint32_t number) { style_ = number; }
#pragma GCC diagnostic pop

    template <typename T>
    void restyle(T CellStyle::*field, T v) {
        if (style().*field == v) return;
        CellStyle s = style();
        s.*field = v;
        keepStyleNumber(CellStyle::intern(s));
    }
    CellFormula* part() const { return static_cast<CellFormula*>(links_.asideHolder()); }
    CellFormula& formulaPart() {
        if (CellFormula* p = part()) return *p;
        auto* p = new CellFormula;
        p->dependents.takeFrom(links_);
        links_.standAsideFor(p);
        return *p;
    }
    static const FormulaCode kNoCode;
    static const CellList kNoCells;

    CellList links_;  // the dependents, or the CellFormula that holds them

public:
    CellInput input;
};

// What a cell costs each of the many a book holds: keep it from growing unnoticed.
static_assert(sizeof(Cell) == 48);
static_assert(kErrorCycle >= -16, "cycleMark holds it");
