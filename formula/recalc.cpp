// Recalculation: the dependency walk that orders the queue, and the loop of the book's
// recalculation thread.
#include "formula/recalc.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "model/cell_book.h"
#include "model/host.h"
#include "model/texts.h"
#include "formula/evaluator.h"
#include "formula/recalc_parallel.h"

namespace {

// A depth-first walk over dependents and then range readers, in list order. The reverse of the
// order in which cells are finished puts every cell after the cells it reads (without a cycle),
// so each cell is evaluated exactly once. Iterative, so a chain of any length fits. The visit
// state lives in the cells (Cell::walkState, two bits where a stamp of the walk's own would
// cost every formula a word); the walk clears what it set before another can start, from the
// cells it finished into its order.
class RecalcWalk {
public:
    enum State : uint8_t { kOnPath = 1, kDone = 2 };

    explicit RecalcWalk(CellBook& book) : book_(book) {
#if VELMOR_CHECKS
        // Every walk clears its marks before the next can start: a mark left anywhere would make a
        // later walk skip that cell. Looked at in small books, where it costs little.
        if (book.cells.size() <= 4096)
            for (const Cell* c : book.cells) VELMOR_CHECK(c->walkState == 0);
#endif
        // An edit at the head of a long chain walks its whole length: the stack and the children
        // keep their room from the thread's last walk instead of growing towards it again.
        if (!spare_.inUse) {
            spare_.inUse = borrowed_ = true;
            stack_.swap(spare_.stack);
            children_.swap(spare_.children);
        }
    }
    ~RecalcWalk() {
        clearStates();
        if (!borrowed_) return;
        // Room beyond this goes back: a walk over a whole large book is rare.
        constexpr size_t kKept = size_t{1} << 18;
        stack_.clear();
        children_.clear();
        if (stack_.capacity() <= kKept) stack_.swap(spare_.stack);
        if (children_.capacity() <= kKept) children_.swap(spare_.children);
        spare_.inUse = false;
    }
    RecalcWalk(const RecalcWalk&) = delete;
    RecalcWalk& operator=(const RecalcWalk&) = delete;

    // Makes the walk see only the links of the cells entered up to entry number limit, as a walk
    // made right after that cell's entry would have: a link exists once its reader is entered.
    void seeEntriesUpTo(const std::unordered_map<const Cell*, uint32_t>& entryNumbers, uint32_t limit) {
        entryNumbers_ = &entryNumbers;
        limit_ = limit;
    }

    // Walks from root; returns whether the walk met a cell that was still on its own path (a
    // reference cycle).
    bool walk(Cell* root) {
        bool cycle = false;
        enter(root);
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            if (f.next < children_.size()) {
                Cell* child = children_[f.next++];
                if (!visited(child))
                    enter(child);  // f may dangle from here on
                else if (child->walkState == kOnPath)
                    cycle = true;
                continue;
            }
            finish(f.cell);
            children_.resize(f.firstChild);
            stack_.pop_back();
        }
        return cycle;
    }

    // Whether this walk entered c (and c had code, or the walk keeps cells without).
    static bool visited(const Cell* c) { return c->walkState != 0; }
    // The order leaves out the cells without code. Evaluating one gives nothing new (a number
    // keeps its value, a text its bytes, a failed formula its error); only its readers need a
    // place. Used for a book being entered, where most cells are numbers and texts.
    void leaveOutCellsWithoutCode() { withoutCode_ = false; }
    // Room for an order of up to count cells, taken at once rather than doubled towards it.
    void reserveOrder(size_t count) { finished_.reserve(count); }

    std::vector<CellStore::CellNumber> takeOrder() {
        clearStates();
        std::reverse(finished_.begin(), finished_.end());
        std::vector<CellStore::CellNumber> order = std::move(finished_);
        finished_.clear();
        cleared_ = 0;
        return order;
    }

private:
    void finish(Cell* c) {
        // Only the shared default cell, where a walk from an empty address starts, has no
        // number: it holds nothing to evaluate.
        const CellStore::CellNumber n =
            withoutCode_ || !c->code().empty() ? book_.cells.numberOf(c) : CellStore::kNoNumber;
        VELMOR_CHECK(c->walkState == kOnPath);
        if (n != CellStore::kNoNumber) {
            c->walkState = kDone;
            finished_.push_back(n);
            book_.rangeRefs.finishedReader(c);
        } else {
            // A cell without code reads nothing, so no walk meets it but one that starts there:
            // it needs no mark once finished (and is at worst walked again, to no effect).
            c->walkState = 0;
        }
    }
    // Every cell this walk marked goes back to unmarked: those finished into the order and those
    // still on the path (a walk left by an exception).
    void clearStates() {
        book_.rangeRefs.endWalk();
        for (size_t i = cleared_; i < finished_.size(); ++i) book_.cells.numbered(finished_[i])->walkState = 0;
        cleared_ = finished_.size();
        for (const Frame& f : stack_) f.cell->walkState = 0;
    }
    struct Frame {
        Cell* cell;
        size_t firstChild;
        size_t next;
    };
    void enter(Cell* c) {
        VELMOR_CHECK(c->walkState != kOnPath);  // a cell on the path is a cycle, never entered again
        c->walkState = kOnPath;
        size_t first = children_.size();
        children_.insert(children_.end(), c->dependents().begin(), c->dependents().end());
        // Without the readers this walk has finished, which it would pass over anyway.
        book_.rangeRefs.collectReadersToWalk(c->address, children_);
        if (entryNumbers_) {
            children_.erase(std::remove_if(children_.begin() + static_cast<std::ptrdiff_t>(first), children_.end(),
                                           [this](const Cell* child) {
                                               auto it = entryNumbers_->find(child);
                                               return it != entryNumbers_->end() && it->second > limit_;
                                           }),
                            children_.end());
        }
        stack_.push_back({c, first, first});
    }

    struct Spare {
        std::vector<Frame> stack;
        std::vector<Cell*> children;
        bool inUse = false;
    };
    static thread_local Spare spare_;

    CellBook& book_;
    bool borrowed_ = false;
    bool withoutCode_ = true;
    std::vector<Frame> stack_;
    std::vector<Cell*> children_;  // the children of every frame on the stack, frame after frame
    std::vector<CellStore::CellNumber> finished_;
    size_t cleared_ = 0;  // finished_ up to here is unmarked already
    const std::unordered_map<const Cell*, uint32_t>* entryNumbers_ = nullptr;
    uint32_t limit_ = 0;
};

thread_local RecalcWalk::Spare RecalcWalk::spare_;

int64_t nanosecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}

// A run of independent cells on several cores, where the cells cost enough for one: true where it
// took cells or was stopped by someone waiting, and the book was let go for them.
bool tookRun(CellBook& book, std::unique_lock<std::recursive_mutex>& lock, formula::ParallelRuns& runs, int& heldFor,
             std::chrono::steady_clock::time_point holdStart) {
    if (!runs.worthTrying()) return false;
    if (heldFor > 0) {  // only where runs are tried at every cell, for tests
        runs.noteOneByOne(heldFor, nanosecondsSince(holdStart));
        heldFor = 0;
    }
    const formula::ParallelRuns::Outcome run = runs.run(book);
    if (run.taken == 0 && !run.interrupted) return false;
    lock.unlock();
    book.yieldToEdits();
    lock.lock();
    return true;
}

// The thread's loop. It holds the book's lock only while it takes and evaluates one cell; the
// status texts and the repaint go to the view without it, so a view that hands them to the
// user-interface thread can never wait for a thread that waits for the book.
void runRecalcThread(CellBook& book) {
    const std::string& busyText = texts::recalculating();
    const std::string& readyText = texts::ready();
    std::unique_lock<std::recursive_mutex> lock(book.mutex());
    bool working = false;  // this stretch of work has set the busy bit
    constexpr int kCellsPerHold = 32;
    int heldFor = 0;  // cells evaluated since the book was last let go
    // Independent cells that cost enough are evaluated in runs on several cores; how long the
    // cells of a hold took tells when (one look at the clock per hold).
    formula::ParallelRuns runs;
    std::chrono::steady_clock::time_point holdStart;
    while (!book.recalcStopping()) {
        if (book.recalcWaiting()) {
            if (!working) {
                working = true;
                if (!(book.busyFlags.fetch_or(kBusyRecalculating) & kBusyRecalculating)) {
                    lock.unlock();
                    if (BookView* v = book.view.load()) v->statusText(busyText);
                    lock.lock();
                    continue;
                }
            }
            if (tookRun(book, lock, runs, heldFor, holdStart)) continue;
            if (heldFor == 0) holdStart = std::chrono::steady_clock::now();
            // A cell whose evaluation gave way to an edit is back at the head of the queue, as
            // if never taken: the book is let go at once, and the cell evaluated again after.
            bool gaveWay = false;
            if (Cell* cell = book.takeRecalc()) gaveWay = evaluateFormula(book, *cell, true) == kEvaluationGaveWay;
            // The book is let go after a few cells, at once when an edit or a reader waits: every
            // one gets its turn within microseconds, and a long queue is not paid for with a
            // release and a new lock per cell.
            if (!gaveWay && ++heldFor < kCellsPerHold && !book.othersWaiting()) {
                // First cells that took long end the hold at once: a queue of a few long cells
                // would otherwise be worked off one by one before a run is tried.
                if (heldFor > 4 || !runs.worthTrying(heldFor, holdStart)) continue;
            }
            runs.noteOneByOne(heldFor, nanosecondsSince(holdStart));
            heldFor = 0;
            lock.unlock();
            book.yieldToEdits();
            lock.lock();
            continue;
        }
        book.clearWorkedRecalc();
        if (working) {
            working = false;
            lock.unlock();
            BookView* v = book.view.load();
            if (v) v->repaintRequest();
            if ((book.busyFlags.fetch_and(static_cast<uint8_t>(~kBusyRecalculating)) & ~kBusyRecalculating) == 0 && v)
                v->statusText(readyText);
            lock.lock();
            continue;  // work may have arrived meanwhile
        }
        book.restRecalc(lock);
    }
}

}  // namespace

int requestRecalc(CellBook& book, Cell& cell, bool heldSinceScheduled) {
    CellBook::EditLock lock(book);
    RecalcWalk walk(book);
    if (heldSinceScheduled) walk.leaveOutCellsWithoutCode();
    bool cycle = walk.walk(&cell);
    book.scheduleRecalc(walk.takeOrder(), runRecalcThread, cycle && !heldSinceScheduled);
    return cycle ? kErrorCycle : 0;
}

int requestRecalc(CellBook& book, const std::vector<Cell*>& cells) {
    CellBook::EditLock lock(book);
    std::vector<Cell*> pending = book.pendingRecalc();
    RecalcWalk walk(book);
    int cycles = 0;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (walk.walk(*it)) {
            (*it)->cycleMark = kErrorCycle;
            ++cycles;
        }
    }
    bool cycle = cycles > 0;
    for (Cell* c : pending)
        if (c && walk.walk(c)) cycle = true;
    book.scheduleRecalc(walk.takeOrder(), runRecalcThread, cycle);
    return cycles;
}

namespace {

// Whether every formula of the book reads only cells before its own. The ranges first: they are
// fewer than the cells, and where one reads forward (a sum of the pages after its own) it shows
// at once.
bool readsOnlyBackwards(const CellBook& book) {
    for (int32_t i = 0; i < book.rangeRefs.size(); ++i) {
        const RangeReference& r = book.rangeRefs[i];
        const CellAddress last{std::max(r.firstColumn, r.lastColumn), std::max(r.firstRow, r.lastRow),
                               std::max(r.firstPage, r.lastPage)};
        if (r.owner && !(last < r.owner->address)) return false;
    }
    for (const Cell* c : book.cells) {
        if (c->code().empty()) continue;
        for (const Cell* read : c->precedents())
            if (!(read->address < c->address)) return false;
    }
    return true;
}

}  // namespace

void requestRecalcInEntryOrder(CellBook& book, const std::vector<Cell*>& notEntered,
                               const std::vector<Cell*>& unmarkable) {
    CellBook::EditLock lock(book);
    // One request per cell moves the cells its walk reaches to the end of the queue. A cell
    // therefore ends where the walk from the last entered cell reaching it put it, and the order
    // among the cells first reached from one entry is that of a walk over every link (the links
    // added later all lead into cells the later walks reach). A single walk from the last
    // entered cell back to the first, skipping cells already reached, yields that same queue.
    // The store is walked backwards chunk by chunk, without a list of its cells.
    //
    // Where every formula reads only cells before it (a book written top down, as most are), the
    // walk from each cell finds its readers already reached, so its queue is the formulas in cell
    // order, without a cycle: that order is made at once.
    if (readsOnlyBackwards(book)) {
        // The store itself is the queue: no list of a whole book's formulas.
        book.scheduleInStoreOrder(runRecalcThread);
        return;
    }
    std::vector<uint32_t> chunkSizes;
    size_t withCode = 0;
    for (CellStore::Iterator it = book.cells.begin(); it != book.cells.end(); ++it) {
        const CellStore::Position p = it.position();
        if (p.chunk >= chunkSizes.size()) chunkSizes.resize(p.chunk + 1, 0);
        chunkSizes[p.chunk] = p.index + 1;
        if (!(*it)->code().empty()) ++withCode;
    }
    RecalcWalk walk(book);
    walk.leaveOutCellsWithoutCode();
    walk.reserveOrder(withCode);  // no cell comes twice
    bool cycle = false;
    size_t skipped = notEntered.size();
    for (uint32_t chunk = static_cast<uint32_t>(chunkSizes.size()); chunk-- > 0;) {
        for (uint32_t i = chunkSizes[chunk]; i-- > 0;) {
            Cell* c = book.cells.at(CellStore::Position{chunk, i});
            if (skipped > 0 && notEntered[skipped - 1] == c) {
                --skipped;
                continue;
            }
            if (!RecalcWalk::visited(c) && walk.walk(c)) cycle = true;
        }
    }
    book.scheduleRecalc(walk.takeOrder(), runRecalcThread);
    if (!cycle) return;  // without a cycle among all links, none among the links of any entry
    // A cell is marked when the walk right after its entry met a cycle: walk again from each,
    // seeing only the links there were then.
    std::vector<Cell*> cells;
    std::vector<bool> markable;
    size_t nextSkipped = 0, nextUnmarkable = 0;
    for (Cell* c : book.cells) {
        if (nextSkipped < notEntered.size() && notEntered[nextSkipped] == c) {
            ++nextSkipped;
            continue;
        }
        const bool failed = nextUnmarkable < unmarkable.size() && unmarkable[nextUnmarkable] == c;
        if (failed) ++nextUnmarkable;
        cells.push_back(c);
        markable.push_back(!failed);
    }
    std::unordered_map<const Cell*, uint32_t> entryNumbers;
    entryNumbers.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) entryNumbers[cells[i]] = static_cast<uint32_t>(i);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!markable[i]) continue;
        RecalcWalk then(book);
        then.seeEntriesUpTo(entryNumbers, static_cast<uint32_t>(i));
        if (then.walk(cells[i])) cells[i]->cycleMark = kErrorCycle;
    }
}

void settleBeforeInput(CellBook& book, Cell& cell) {
    CellBook::EditLock lock(book);
    if (!book.recalcWaiting()) return;
    uint32_t last = cell.queueSlot();
    for (Cell* d : cell.dependents()) last = std::max(last, d->queueSlot());
    thread_local std::vector<Cell*> readers;
    readers.clear();
    book.rangeRefs.collectCovering(cell.address, readers);
    for (Cell* r : readers) last = std::max(last, r->queueSlot());
    // What the thread would have done next, done here on the calling thread.
    while (book.recalcWaiting() && book.nextRecalcSlot() <= last)
        if (Cell* c = book.takeRecalc()) recalculateCell(book, *c);
}

void waitUntilIdle(CellBook& book) { book.waitRecalcIdle(); }

int recalculateCell(CellBook& book, Cell& cell) { return evaluateFormula(book, cell); }

void reevaluateAll(CellBook& book) {
    CellBook::EditLock lock(book);
    for (Cell* c : book.cells) recalculateCell(book, *c);
}

std::vector<Cell*> findRangeReaders(const CellBook& book, const CellAddress& address) {
    std::vector<Cell*> out;
    book.rangeRefs.collectCovering(address, out);
    return out;
}
