#pragma once
// RangeReaders, the ranges the formulas of a book read, indexed so that an edit finds its
// readers quickly.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/cell_address.h"
#include "model/code_entry.h"

// The book's list of RangeReference records, in the order they were added.
//
// Every edit asks which formulas read the edited address, so the records are also indexed by
// blocks of rows and columns on each page: a lookup visits one block (plus the few records too
// large to index) instead of the whole list, and still reports the readers in list order. Beside
// each record a block keeps the part of the block the record covers, in two bytes, so a lookup
// reads only the records that cover the address, however many share the block.
class RangeReaders {
public:
    RangeReaders();
    RangeReaders(const RangeReaders&) = delete;
    RangeReaders& operator=(const RangeReaders&) = delete;
    ~RangeReaders();

    int32_t size() const { return static_cast<int32_t>(records_.size()); }
    const RangeReference& operator[](int32_t i) const { return records_[i]->ref; }
    // Appends a record (bounds already normalised).
    void append(const RangeReference& r);
    // Replaces the bounds of the record at i (the owner stays).
    void setBounds(int32_t i, const RangeReference& bounds);
    // Gives move the bounds of every record, in list order, to change in place; it returns
    // whether it changed them. Where many change (rows inserted above most formulas), the index
    // is made again once instead of record by record.
    void moveBounds(const std::function<bool(RangeReference&)>& move);
    // Removes every record whose owner is cell.
    void removeOwnedBy(const Cell* cell);
    bool ownsAny(const Cell* cell) const;
    // Indices of the records owned by cell, in list order.
    std::vector<int32_t> ownedBy(const Cell* cell) const;
    // Calls f for every record covering address, in list order.
    void forEachCovering(const CellAddress& address, const std::function<void(const RangeReference&)>& f) const;
    bool anyCovers(const CellAddress& address) const;
    // Appends to out the owner of every record covering address, in list order (an owner with
    // two covering records appears twice).
    void collectCovering(const CellAddress& address, std::vector<Cell*>& out) const;
    // For a dependency walk, which passes over the readers it has finished: the owner's tall
    // records are left out of collectReadersToWalk from now on, until endWalk. A walk meets
    // every cell reading a column of a long window or condition once for each cell of it, and
    // leaves them out 64 at a time this way.
    void finishedReader(const Cell* owner);
    void collectReadersToWalk(const CellAddress& address, std::vector<Cell*>& out) const;
    void endWalk();
    void clear();
    // Puts the records in the order of their owners by before (a strict order), each owner's
    // records in the order they had: the order a book whose formulas were linked one after the
    // other in that order has. Nothing changes when they are in it already.
    void orderByOwner(const std::function<bool(const Cell*, const Cell*)>& before);

private:
    struct Record {
        RangeReference ref;
        uint64_t sequence = 0;        // list order: records_ is sorted by it
        Record* nextOwned = nullptr;  // the owner's next record, in list order
        static void* operator new(size_t bytes);
        static void operator delete(void* block, size_t bytes);
    };
    struct BlockKey {
        int32_t page, rowBlock, columnBlock;
        friend bool operator==(const BlockKey&, const BlockKey&) = default;
    };
    struct BlockHash {
        size_t operator()(const BlockKey& k) const;
    };
    using RecordList = std::vector<Record*>;  // sorted by sequence
    struct Block {
        RecordList records;
        std::vector<uint16_t> clips;  // for each record, the rows and columns of the block it covers
        // For each 64 records, one word per row and one per column of the block with a bit for
        // each of them that covers the row (column): the records covering a cell are the bits of
        // its row's word and its column's, 64 at a time. Only for a block of more records than
        // a lookup reads through quickly; empty otherwise.
        std::vector<uint64_t> rowBits;
        std::vector<uint64_t> columnBits;
        // The first record from i on that covers the cell at spot, or the count.
        size_t nextCovering(size_t i, uint16_t spot) const;
        // Calls f with the index of every record covering the cell at spot, in list order, until
        // f returns false.
        template <typename F>
        void forEachCovering(uint16_t spot, F&& f) const;
        // Room in both lists for one more record (std::bad_alloc leaves them as they were).
        void roomForOne();
        void addRowBits(size_t i);
        void setBits(size_t i);  // record i's bits, in the words its group already has
        void rebuildRowBits();
    };

    template <typename F>
    void forEachCoveringRecord(const CellAddress& a, F&& f, bool unfinished = false) const;
    // The same for the records of the blocks and the wide ones, without the tall.
    template <typename F>
    void forEachIndexedRecord(const CellAddress& a, F&& f) const;
    const Block* blockOf(const CellAddress& a) const;
    void changed();
    template <typename F>
    static void forEachBlock(const RangeReference& r, F&& f);
    static uint16_t clip(const RangeReference& r, const BlockKey& k);
    static uint16_t spot(const CellAddress& a);
    static bool indexable(const RangeReference& r);
    static bool bySequence(const Record* a, const Record* b);
    void index(Record* r);
    void unindex(Record* r);
    int32_t positionOf(const Record* r) const;

    std::vector<std::unique_ptr<Record>> records_;
    std::unordered_map<BlockKey, Block, BlockHash> blocks_;
    // The block index() last met on each page, by page modulo the count: a map's elements stay
    // where they are until erased, and an erase forgets them all.
    struct BlockHint {
        BlockKey key{};
        Block* block = nullptr;
    };
    static constexpr uint32_t kBlockHints = 16;
    BlockHint blockHints_[kBlockHints];
    void forgetBlockHints();
    RecordList wide_;  // records spanning too many blocks to index
    // Tall records (one page, one block's columns, many blocks of rows: a window down a column,
    // a condition over a whole column) are kept apart, one list for each page and block of
    // columns, so that each costs a few dozen bytes instead of a place in every block it covers.
    // Beside the list, for each stretch of kStretchRows rows, a bit for each record that reaches
    // into it: a lookup reads the records of its stretch, 64 at a time.
    struct TallEntry {
        Record* record;
        int32_t firstRow, lastRow;
        int32_t firstColumn, lastColumn;
    };
    struct TallList {
        std::vector<TallEntry> entries;  // sorted by the records' sequence
        std::vector<std::vector<uint64_t>> stretches;
        std::vector<uint64_t> finished;  // a walk's finished readers, by their places in entries
        // A bit for each column of the block that a record has covered since the list was made:
        // a lookup in a column beside the windows (their formulas') reads nothing.
        uint8_t columns = 0;
        void insert(size_t i, const TallEntry& e);
        void erase(size_t i);
        template <typename F>
        void forEachCovering(const CellAddress& a, F&& f, bool unfinished = false) const;
    };
    std::vector<TallList*> walked_;  // the lists with finished readers
    struct TallKey {
        int32_t page, columnBlock;
        friend bool operator==(const TallKey&, const TallKey&) = default;
    };
    struct TallHash {
        size_t operator()(const TallKey& k) const;
    };
    std::unordered_map<TallKey, TallList, TallHash> tall_;
    static bool isTall(const RangeReference& r);
    // The first record of each owner, in a table of open addressing: an owner costs one word
    // beside its records (the record names its owner), not a map node and a list of its own.
    // An owner is in the table exactly while it has records.
    struct OwnerSlot {
        Record* first = nullptr;  // null: free
        const Cell* owner() const { return first ? first->ref.owner : nullptr; }
    };
    std::vector<OwnerSlot> owners_;
    size_t ownerCount_ = 0;
    int ownersShift_ = 64;
    size_t ownersHome(const Cell* c) const;
    const OwnerSlot* findOwner(const Cell* c) const;
    void addOwned(Record* r);  // at the end of its owner's records
    void eraseOwner(const OwnerSlot* slot);
    // One bit per hash slot of the owners (never cleared until clear()): most cells own
    // no record, and the bit answers for them without a walk through the map's buckets.
    std::vector<uint64_t> ownerBits_;
    int ownerShift_ = 64;
    size_t ownerSlot(const Cell* c) const;
    bool mayOwn(const Cell* c) const;
    void noteOwner(const Cell* c);
    uint64_t nextSequence_ = 0;
    // Changes with every change of the index, unique among all lists: a lookup's remembered
    // block is good only while the number it was found under is still the list's.
    uint64_t generation_;
};
