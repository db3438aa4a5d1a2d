#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "book/cell.h"
#include "book/cell_store.h"
#include "book/font_table.h"
#include "book/range_readers.h"

class SizeTable;
class PageTabList;
class BookView;

// Bits of CellBook::busyFlags.
enum BusyFlag : uint8_t {
    kBusyInitialising = 1,
    kBusyPasting = 2,
    kBusyRecalculating = 4,
};

// The calculation object of one document: its cells, fonts, range readers and recalculation.
//
// Locking: mutex() guards everything in the book. Whoever changes the book from the user-interface
// side holds it (it is recursive, so engine operations that lock again nest); the recalculation
// thread holds it while it evaluates one cell.
class CellBook {
public:
    CellBook();
    CellBook(const CellBook&) = delete;
    CellBook& operator=(const CellBook&) = delete;
    virtual ~CellBook();

    std::recursive_mutex& mutex() const { return mutex_; }

    // Cells.
    CellStore::Located locateCell(const CellAddress& address) const { return cells.locate(address); }
    // The cell at address; when absent, the shared defaultCell (create false) or a new cell.
    // When the store cannot grow, the memory message is shown and CellStoreFull is thrown.
    Cell* getCell(const CellAddress& address, bool create);
    Cell* getCell(int column, int row, int page, bool create) { return getCell(CellAddress{column, row, page}, create); }
    const Cell* findCell(const CellAddress& address) const { return cells.find(address); }
    bool isDefault(const Cell* c) const { return c == &defaultCell; }
    void removeCellAt(CellStore::Position position);
    int32_t cellCount() const { return cells.size(); }
    CellAddress usedExtent() const;

    // Display.
    std::string formatNumber(const Cell& cell) const;
    static std::string groupDigits(const std::string& text);
    void setZoom(int percent);

    CellStore cells;
    Cell defaultCell;
    FontTable fonts;
    RangeReaders rangeRefs;
    int headerFontIndex = -1;
    int zoom = 100;
    std::atomic<uint8_t> busyFlags{0};
    std::array<int, 5> savedCursor{1, 1, 1, 1, 1};  // cursor column, row, page, first column, first row
    SizeTable* sizeTable = nullptr;                 // of the owning document
    PageTabList* pageTabs = nullptr;
    std::atomic<BookView*> view{nullptr};

private:
    mutable std::recursive_mutex mutex_;
};
