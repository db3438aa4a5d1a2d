#pragma once
// CellBook, the calculation object of one document: its cells, fonts, range readers, and the
// recalculation queue with its thread (whose loop lives in formula/recalc.cpp).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/cell.h"
#include "model/cell_store.h"
#include "model/font_table.h"
#include "model/range_readers.h"

class SizeTable;
struct ViewState;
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
// thread holds it while it evaluates one cell, and lets EditLock and ReadLock in within it.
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
    Cell* getCell(int column, int row, int page, bool create) {
        return getCell(CellAddress{column, row, page}, create);
    }
    class EditLock;
    // getCell(address, true) for a caller that holds the book's EditLock already (a reader
    // creating a whole book's cells), without taking it again for every cell.
    Cell* getCell(const CellAddress& address, const EditLock& held);
    const Cell* findCell(const CellAddress& address) const { return cells.find(address); }
    bool isDefault(const Cell* c) const { return c == &defaultCell; }
    void removeCellAt(CellStore::Position position);
    int32_t cellCount() const { return cells.size(); }
    CellAddress usedExtent() const;

    // The bytes of a text cell (kind string): its input from textStart for a typed text or a
    // formula's literal, else the formula result kept for it (see setResultText), never more than
    // textLength. Valid until the cell's text changes; the caller holds mutex().
    std::string_view cellText(const Cell& cell) const;
    // Keeps bytes as the text result of a formula cell (bytes may be its current result) and sets
    // textStart to kTextInBook; dropResultText forgets it. The caller holds mutex().
    void setResultText(Cell& cell, std::string_view bytes);
    void dropResultText(Cell& cell) {
        if (cell.textStart == kTextInBook) forgetResultText(cell);
    }
    // Before a cell's input changes while it still shows its text (a formula entered over a text,
    // addresses moved in a formula whose result is its own literal): that text is kept apart, so
    // that the cell shows and gives what it gave until it is evaluated again.
    void keepTextApart(Cell& cell) {
        if (cell.isText() && cell.textStart >= 0 && cell.textLength > 0) setResultText(cell, cellText(cell));
    }
    // Destroys every cell (with the texts kept for them). The caller holds mutex().
    void clearCells();

    // Display.
    std::string formatNumber(const Cell& cell) const;
    // Whether a printf part formats numbers: exactly one conversion formatNumber prints (f, e, E,
    // g, G, x, X, d or i, with flags, width and precision), any other '%' doubled.
    static bool isNumberFormat(std::string_view printfPart);
    // Where the conversion of a printf part starts (the prefix before it); npos when it has none.
    static size_t conversionStart(std::string_view printfPart);
    static std::string groupDigits(const std::string& text);
    // The zoom of the view state and the sizes.
    void setZoom(int percent);

    CellStore cells;
    Cell defaultCell;
    FontTable fonts;
    RangeReaders rangeRefs;
    std::atomic<uint8_t> busyFlags{0};
    SizeTable* sizeTable = nullptr;  // of the owning document
    ViewState* viewState = nullptr;  // of the owning document
    PageTabList* pageTabs = nullptr;
    std::atomic<BookView*> view{nullptr};

private:
    void forgetResultText(Cell& cell);

    mutable std::recursive_mutex mutex_;
    // The texts of formula results that are not a part of the cell's own input: few cells have
    // one, so they cost the others nothing. Guarded by mutex_ like the cells.
    std::unordered_map<const Cell*, CellText> resultTexts_;

    // ---- Recalculation: the queue and its thread. The book owns them; the order of the queue and
    // the thread's loop belong to the formulas (formula/recalc.cpp), which the book never calls.
public:
    // Holds the book for a change from the user-interface side. Unlike a bare lock of mutex(),
    // it makes the recalculation thread step aside: between two cells, or within a long one,
    // whose evaluation then gives way and is done again after the edit (see recalcMayGoOn).
    class EditLock {
    public:
        explicit EditLock(CellBook& book);
        ~EditLock();
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;
        const CellBook& book() const { return book_; }

    private:
        CellBook& book_;
        bool nested_ = false;  // inside another EditLock of this thread, which holds the book
    };
    // Holds the book to read it, changing nothing an evaluation reads: no cell, text, range
    // record nor the queue (painting, which may only pick fonts; the text of the cursor cell).
    // The recalculation thread lets it in within a cell's evaluation: the evaluation waits
    // meanwhile and then goes on, as nothing it reads can have changed. A change the holder makes
    // meanwhile goes through an EditLock of its own, which the thread sees. Inside an EditLock of
    // this thread it takes nothing.
    class ReadLock {
    public:
        explicit ReadLock(const CellBook& book);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        const CellBook& book_;
        bool nested_ = false;
    };

    // The cells still waiting for evaluation, in order. The caller holds mutex().
    std::vector<Cell*> pendingRecalc() const;
    // What the recalculation thread runs: it works the queue off through the calls below.
    using RecalcLoop = void (*)(CellBook& book);
    // Schedules order (cells by their numbers in the store), in which every cell comes after the
    // cells it reads, after the cells still waiting; a cell of order that was waiting leaves its
    // old place. The waiting cells that stay cannot read a cell of order when order holds
    // everything that depends on its cells, so the whole queue keeps readers after what they
    // read. When nothing waits, order itself becomes the queue (a whole book's order after it is
    // read would otherwise be held twice). Starts the thread, which runs loop, on first use and
    // wakes it. The caller holds mutex().
    //
    // keepWaiting (for an order that runs through a cycle): the waiting cells keep their places
    // as well. In a cycle a cell is read before it is evaluated again, so whether its waiting
    // evaluation happened would show in the values; kept, it always happens, first.
    void scheduleRecalc(std::vector<CellStore::CellNumber>&& order, RecalcLoop loop, bool keepWaiting = false);
    // Schedules every cell with code, in store order (a book whose every formula reads only
    // cells before it). When nothing waits, the queue is the store itself, swept by the thread,
    // instead of a list of a whole book's formulas: each cell's queueSlot names its place, and
    // any other change of the queue writes the rest of the sweep down as a list first. The caller
    // holds mutex().
    void scheduleInStoreOrder(RecalcLoop loop);
    // Writes a waiting sweep down as a list, as a change that destroys or moves cells needs it
    // before it starts (std::bad_alloc: the book is as it was). The caller holds mutex().
    void writeDownSweep();
    // Forgets a cell that is about to be destroyed. The caller holds mutex().
    void forgetRecalc(Cell* cell);
    // Blocks until every scheduled cell has been evaluated and the thread has shown the end of
    // its work. The caller must not hold mutex().
    void waitRecalcIdle();
    // As waitRecalcIdle for at most timeout; whether the work is done.
    bool waitRecalcIdleFor(std::chrono::milliseconds timeout);
    // How far the scheduled work is: entries taken and entries scheduled, for a progress bar.
    // The caller must not hold mutex().
    void recalcCounts(size_t& taken, size_t& scheduled);
    // Ends the thread; what still waits is dropped. The book takes no more recalculation after
    // this: for a book that is going, at its end or when the program leaves it to the system.
    // The caller must not hold mutex().
    void stopRecalc();
    // While list is set, every cell the book creates is appended to it and gets madeMark, so that
    // an operation over all cells can tell the cells it made without a list of the others; the
    // operation clears the marks of its list. The caller holds mutex(); null stops it.
    void noteCreatedCells(std::vector<Cell*>* list) { created_ = list; }
    // While list is set, the address of every cell the book creates is appended to it (what a
    // change made, for taking it back). The caller holds mutex(); null stops it.
    void noteCreatedAddresses(std::vector<CellAddress>* list) { createdAt_ = list; }
    std::vector<CellAddress>* createdAddressesList() const { return createdAt_; }

    // For the thread's loop; the caller holds mutex() unless said otherwise.
    bool recalcStopping() const { return recalcStop_; }
    bool recalcWaiting() const { return recalcIndex_ < sweepSize_ + recalcQueue_.size(); }
    // The queueSlot of the entry takeRecalc takes next.
    uint32_t nextRecalcSlot() const { return static_cast<uint32_t>(recalcIndex_ + 1); }
    // Takes the next entry off the queue: its cell, or null where a cell left its place.
    // queueSlot names a cell's last place, so it is cleared only there.
    Cell* takeRecalc();
    // Appends to out what the next takeRecalc calls would take, up to max entries, in order (null
    // for an entry takeRecalc gives as null), changing nothing; it may stop short of max where
    // the queue's order has to be looked for (a sweep out of step with the store).
    void peekRecalc(std::vector<Cell*>& out, size_t max) const;
    // Empties the queue once it is worked off.
    void clearWorkedRecalc();
    // Reports the end of the work to waitRecalcIdle, then waits on lock (of mutex()) until work
    // arrives or the book stops.
    void restRecalc(std::unique_lock<std::recursive_mutex>& lock);
    // Without mutex(): returns once no EditLock nor ReadLock waits for the book, so they go first.
    void yieldToEdits();
    // Whether an EditLock waits for the book; any thread.
    bool editsWaiting() const { return editWaiters_.load(std::memory_order_relaxed) != 0; }
    // Whether an EditLock or a ReadLock waits for the book; any thread.
    bool othersWaiting() const { return editsWaiting() || readWaiters_.load(std::memory_order_relaxed) != 0; }
    // For the recalculation thread in the middle of evaluating cell, the cell its takeRecalc took
    // last, holding mutex() once: whether the evaluation may go on. At once when nobody waits for
    // the book. When an edit waits, never: the cell is back at the head of the queue, and the
    // evaluation must end without writing anything and the thread let go of the book, so that
    // the cell is evaluated again from the start after the edit. When only readers wait, the cell
    // goes back to the queue while the book is let go until they had it, and is taken again: the
    // evaluation goes on unless an edit had the book meanwhile (then as for a waiting edit).
    bool recalcMayGoOn(Cell& cell) { return !othersWaiting() || letWaitersIn(cell); }

private:
    // Inserts a new cell at address, placed at position; shows the memory message when it cannot.
    Cell* insertCell(const CellAddress& address, CellStore::Position position);

    // By cell number (half a pointer: a whole book waits here after it is read), kNoNumber where
    // a cell left its place.
    std::vector<CellStore::CellNumber> recalcQueue_;
    void startRecalc(RecalcLoop loop);
    size_t recalcIndex_ = 0;  // next entry the thread evaluates
    // A sweep (see scheduleInStoreOrder): the queue's first sweepSize_ places are the cells whose
    // queueSlot names them, in store order; recalcQueue_ is empty meanwhile. sweepAt_ is where the
    // next is looked for, good while the store's changes() are sweepChanges_.
    size_t sweepSize_ = 0;
    CellStore::Position sweepAt_;
    uint64_t sweepChanges_ = 0;
    Cell* takeFromSweep();
    bool letWaitersIn(Cell& cell);
    // Puts the entry takeRecalc took last back, as it was before: nothing changed the queue since.
    void untakeRecalc(Cell* cell);
    // The queue as it was before the last take, and the taken cell's place then.
    struct Untake {
        size_t index = 0, sweepSize = 0;
        CellStore::Position sweepAt;
        uint64_t sweepChanges = 0;
        uint32_t slot = 0;
    } untake_;
    void leavePlace(Cell* cell);  // the cell was taken at its last place
    template <typename F>
    void forEachInSweep(F&& f) const;
    std::vector<Cell*>* created_ = nullptr;          // see noteCreatedCells
    std::vector<CellAddress>* createdAt_ = nullptr;  // see noteCreatedAddresses
    bool recalcBusy_ = false;                        // scheduled work not yet reported done
    bool recalcRepeats_ = false;                     // a cell may wait in more than one place
    bool recalcStop_ = false;
    std::condition_variable_any recalcWake_;
    std::condition_variable_any recalcDone_;
    std::atomic<int> editWaiters_{0};          // EditLocks waiting for mutex()
    mutable std::atomic<int> readWaiters_{0};  // ReadLocks waiting for mutex()
    uint64_t edits_ = 0;                       // outermost EditLocks that had mutex(), counted under it
    // The thread whose outermost EditLock holds mutex(), while it does. Only that thread ever
    // finds its own id here, so the load needs no order.
    std::atomic<std::thread::id> editOwner_{};
    std::thread recalcThread_;  // started by the first scheduleRecalc
};

// Where an edit or a read that ran out of memory ends (the document, the tool, the window):
// shows "メモリ不足です、終了して下さい" unless the place that failed (the cell store) has shown it.
void reportMemoryFailure(const std::bad_alloc& failure);
