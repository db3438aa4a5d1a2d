// CellBook: cells, their removal, the edit lock, and the recalculation queue and thread it owns.
#include "model/cell_book.h"

#include <algorithm>

#include "model/checks.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/texts.h"
#include "model/text_encoding.h"
#include "model/size_table.h"
#include "model/view_state.h"

CellBook::CellBook() = default;

CellBook::~CellBook() {
    stopRecalc();
    clearCells();
}

void CellBook::clearCells() {
    cells.clear();
    resultTexts_.clear();
}

std::string_view CellBook::cellText(const Cell& cell) const {
    std::string_view bytes = "";
    if (cell.textStart >= 0) {
        bytes = cell.input.plainView();
        bytes.remove_prefix(std::min(bytes.size(), static_cast<size_t>(cell.textStart)));
    } else if (auto it = resultTexts_.find(&cell); it != resultTexts_.end()) {
        bytes = it->second.view();
    }
    // A cell whose text changed without its length (a failed formula keeps its last length) is
    // never read past the bytes that are there.
    return bytes.substr(0, static_cast<size_t>(std::max<int32_t>(cell.textLength, 0)));
}

void CellBook::setResultText(Cell& cell, std::string_view bytes) {
    // Node-based: another cell's kept text never moves when this one is added.
    resultTexts_[&cell].assign(bytes);
    cell.textStart = kTextInBook;
}

void CellBook::forgetResultText(Cell& cell) {
    resultTexts_.erase(&cell);
    cell.textStart = 0;
}

Cell* CellBook::getCell(const CellAddress& address, bool create) {
    CellStore::Located l = cells.locate(address);
    if (l.found) return cells.at(l.position);
    if (!create) return &defaultCell;
    // The recalculation thread looks cells up while it evaluates; an insertion must not overlap.
    EditLock lock(*this);
    return insertCell(address, l.position);
}

Cell* CellBook::getCell(const CellAddress& address, const EditLock& held) {
    if (&held.book() != this) return getCell(address, true);
    CellStore::Located l = cells.locate(address);
    if (l.found) return cells.at(l.position);
    return insertCell(address, l.position);
}

Cell* CellBook::insertCell(const CellAddress& address, CellStore::Position position) {
    try {
        // The list takes its room first, so that no cell is made that it could not note.
        if (created_) created_->push_back(nullptr);
        if (createdAt_) {
            try {
                createdAt_->push_back(address);
            } catch (...) {
                if (created_) created_->pop_back();
                throw;
            }
        }
        Cell* cell;
        try {
            cell = cells.insertNew(address, position);
        } catch (...) {
            if (created_) created_->pop_back();
            if (createdAt_) createdAt_->pop_back();
            throw;
        }
        if (created_) {
            cell->madeMark = 1;
            created_->back() = cell;
        }
        return cell;
    } catch (const CellStoreFull&) {
        // The operation cannot complete; the book stays as it was and the caller's operation is
        // abandoned by the exception.
        userInterface().showMessage(texts::memoryFull());
        throw;
    } catch (const std::bad_alloc&) {
        userInterface().showMessage(texts::memoryFull());
        throw MemoryFullShown();
    }
}

void reportMemoryFailure(const std::bad_alloc& failure) {
    // The store says so itself where it cannot grow.
    if (dynamic_cast<const CellStoreFull*>(&failure) || dynamic_cast<const MemoryFullShown*>(&failure)) return;
    userInterface().showMessage(texts::memoryFull());
}

void CellBook::removeCellAt(CellStore::Position position) {
    EditLock lock(*this);
    try {
        // Before any link is cut: a cell that cannot leave the store or the queue stays whole.
        writeDownSweep();
        cells.prepareDestroy(position);
    } catch (const CellStoreFull&) {
        userInterface().showMessage(texts::memoryFull());
        throw;
    } catch (const std::bad_alloc&) {
        userInterface().showMessage(texts::memoryFull());
        throw MemoryFullShown();
    }
    Cell* cell = cells.at(position);
    forgetRecalc(cell);
    for (Cell* p : cell->precedents()) p->dependents().remove(cell);
    rangeRefs.removeOwnedBy(cell);
    // A reader of the removed cell loses its whole precedent list; it also leaves the dependents of
    // the cells it still named, so that a cell's precedents and its dependents always mirror each other.
    for (Cell* d : cell->dependents()) {
        for (Cell* p : d->precedents())
            if (p != cell) p->dependents().remove(d);
        d->clearPrecedents();
    }
    dropResultText(*cell);
    cells.destroyAt(position);
}

CellAddress CellBook::usedExtent() const {
    CellAddress e{1, 1, 1};
    for (Cell* c : cells) {
        const CellAddress a = c->address;
        e.column = std::max(e.column, a.column);
        e.row = std::max(e.row, a.row);
        e.page = std::max(e.page, a.page);
    }
    return e;
}

void CellBook::setZoom(int percent) {
    if (viewState) viewState->zoom = percent;
    if (sizeTable) sizeTable->zoom = percent;
}

// ---- Recalculation: the queue and its thread ----

CellBook::EditLock::EditLock(CellBook& book) : book_(book) {
    // Entering a cell compiles it, links it and creates the cells it reads, each under its own
    // EditLock: inside an edit of this thread the book is held already, with nothing to wait for.
    const std::thread::id self = std::this_thread::get_id();
    if (book_.editOwner_.load(std::memory_order_relaxed) == self) {
        nested_ = true;
        return;
    }
    book_.editWaiters_.fetch_add(1);
    book_.mutex_.lock();
    book_.editWaiters_.fetch_sub(1);
    book_.editWaiters_.notify_all();
    book_.editOwner_.store(self, std::memory_order_relaxed);
    ++book_.edits_;  // an evaluation that let readers in sees that the book may have changed
}

CellBook::EditLock::~EditLock() {
    if (nested_) return;
    book_.editOwner_.store(std::thread::id(), std::memory_order_relaxed);
    book_.mutex_.unlock();
}

CellBook::ReadLock::ReadLock(const CellBook& book) : book_(book) {
    if (book_.editOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        nested_ = true;
        return;
    }
    book_.readWaiters_.fetch_add(1);
    book_.mutex_.lock();
    book_.readWaiters_.fetch_sub(1);
    book_.readWaiters_.notify_all();
}

CellBook::ReadLock::~ReadLock() {
    if (!nested_) book_.mutex_.unlock();
}

template <typename F>
void CellBook::forEachInSweep(F&& f) const {
    for (CellStore::Iterator it = cells.begin(); it != cells.end(); ++it) {
        Cell* c = *it;
        const uint32_t slot = c->queueSlot();
        if (slot > recalcIndex_ && slot <= sweepSize_) f(c, it.number(), slot);
    }
}

std::vector<Cell*> CellBook::pendingRecalc() const {
    std::vector<Cell*> out;
    if (sweepSize_) {
        std::vector<std::pair<uint32_t, Cell*>> waiting;
        forEachInSweep([&](Cell* c, CellStore::CellNumber, uint32_t slot) { waiting.emplace_back(slot, c); });
        std::sort(waiting.begin(), waiting.end());
        for (const auto& w : waiting) out.push_back(w.second);
    }
    for (size_t i = recalcIndex_; i < recalcQueue_.size(); ++i)
        if (recalcQueue_[i] != CellStore::kNoNumber) out.push_back(cells.numbered(recalcQueue_[i]));
    return out;
}

void CellBook::scheduleInStoreOrder(RecalcLoop loop) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (recalcStop_) return;
    if (sweepSize_ || !recalcQueue_.empty()) {
        std::vector<CellStore::CellNumber> order;
        for (CellStore::Iterator it = cells.begin(); it != cells.end(); ++it)
            if (!(*it)->code().empty()) order.push_back(it.number());
        scheduleRecalc(std::move(order), loop);
        return;
    }
    uint32_t places = 0;
    for (Cell* c : cells)
        if (!c->code().empty()) c->setQueueSlot(++places);
    if (places == 0) return;
    recalcIndex_ = 0;
    sweepSize_ = places;
    sweepAt_ = CellStore::Position{};
    sweepChanges_ = cells.changes();
    startRecalc(loop);
}

void CellBook::writeDownSweep() {
    if (!sweepSize_) return;
    const size_t taken = recalcIndex_;
    std::vector<CellStore::CellNumber> rest(sweepSize_ - taken, CellStore::kNoNumber);
    forEachInSweep([&](Cell*, CellStore::CellNumber n, uint32_t slot) { rest[slot - taken - 1] = n; });
    for (size_t i = 0; i < rest.size(); ++i)
        if (rest[i] != CellStore::kNoNumber) cells.numbered(rest[i])->setQueueSlot(static_cast<uint32_t>(i + 1));
    recalcQueue_ = std::move(rest);
    recalcIndex_ = 0;
    sweepSize_ = 0;
}

Cell* CellBook::takeFromSweep() {
    const uint32_t next = static_cast<uint32_t>(recalcIndex_ + 1);
    // A cell made or destroyed, or keys refreshed, may have moved the place kept: the sweep
    // starts over, past the cells taken, which hold no place any more.
    if (cells.changes() != sweepChanges_) {
        sweepAt_ = CellStore::Position{};
        sweepChanges_ = cells.changes();
    }
    for (CellStore::Iterator it = cells.iteratorAt(sweepAt_); it != cells.end(); ++it) {
        Cell* c = *it;
        const uint32_t slot = c->queueSlot();
        if (slot == next) {
            ++it;
            sweepAt_ = it.position();
            return c;
        }
        if (slot > next && slot <= sweepSize_) break;  // the store's order is no longer the places'
    }
    return nullptr;
}

void CellBook::scheduleRecalc(std::vector<CellStore::CellNumber>&& order, RecalcLoop loop, bool keepWaiting) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (order.empty() || recalcStop_) return;
    writeDownSweep();
    if (recalcQueue_.empty()) {
        recalcQueue_ = std::move(order);
        recalcIndex_ = 0;
        // As the entries were appended one by one: a cell that comes twice leaves its first place.
        for (size_t i = 0; i < recalcQueue_.size(); ++i) {
            Cell* c = cells.numbered(recalcQueue_[i]);
            if (c->queueSlot()) {
                if (keepWaiting)
                    recalcRepeats_ = true;
                else
                    recalcQueue_[c->queueSlot() - 1] = CellStore::kNoNumber;
            }
            c->setQueueSlot(static_cast<uint32_t>(i + 1));
        }
        startRecalc(loop);
        return;
    }
    // Drop what the thread has worked off once it is most of the queue, so that a thread that
    // never catches up does not keep a queue that only grows.
    if (recalcIndex_ > 4096 && recalcIndex_ * 2 > recalcQueue_.size()) {
        recalcQueue_.erase(recalcQueue_.begin(), recalcQueue_.begin() + static_cast<std::ptrdiff_t>(recalcIndex_));
        recalcIndex_ = 0;
        for (size_t i = 0; i < recalcQueue_.size(); ++i)
            if (recalcQueue_[i] != CellStore::kNoNumber)
                cells.numbered(recalcQueue_[i])->setQueueSlot(static_cast<uint32_t>(i + 1));
    }
    // A whole book's order arrives at once after it is read: room for exactly that, where
    // doubling from the last room could take twice.
    if (const size_t needed = recalcQueue_.size() + order.size(); needed > recalcQueue_.capacity())
        recalcQueue_.reserve(std::max(needed, recalcQueue_.capacity() * 2));
    for (CellStore::CellNumber n : order) {
        Cell* c = cells.numbered(n);
        if (c->queueSlot()) {
            if (keepWaiting)
                recalcRepeats_ = true;
            else
                recalcQueue_[c->queueSlot() - 1] = CellStore::kNoNumber;
        }
        recalcQueue_.push_back(n);
        c->setQueueSlot(static_cast<uint32_t>(recalcQueue_.size()));
    }
    std::vector<CellStore::CellNumber>().swap(order);
    startRecalc(loop);
}

void CellBook::startRecalc(RecalcLoop loop) {
    recalcBusy_ = true;
    if (!recalcThread_.joinable()) recalcThread_ = std::thread([this, loop] { loop(*this); });
    recalcWake_.notify_one();
}

void CellBook::forgetRecalc(Cell* cell) {
    writeDownSweep();
    if (recalcRepeats_) {
        const CellStore::CellNumber n = cells.numberOf(cell);
        for (size_t i = recalcIndex_; i < recalcQueue_.size(); ++i)
            if (recalcQueue_[i] == n) recalcQueue_[i] = CellStore::kNoNumber;
    } else if (cell->queueSlot()) {
        recalcQueue_[cell->queueSlot() - 1] = CellStore::kNoNumber;
    }
    cell->setQueueSlot(0);
}

void CellBook::waitRecalcIdle() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    recalcDone_.wait(lock, [this] { return !recalcBusy_; });
}

bool CellBook::waitRecalcIdleFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return recalcDone_.wait_for(lock, timeout, [this] { return !recalcBusy_; });
}

void CellBook::recalcCounts(size_t& taken, size_t& scheduled) {
    // A progress bar asks while a long cell is evaluated: it is let in.
    ReadLock lock(*this);
    taken = recalcIndex_;
    scheduled = sweepSize_ + recalcQueue_.size();
}

void CellBook::stopRecalc() {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        recalcStop_ = true;
        if (sweepSize_) forEachInSweep([](Cell* c, CellStore::CellNumber, uint32_t) { c->setQueueSlot(0); });
        sweepSize_ = 0;
        for (size_t i = recalcIndex_; i < recalcQueue_.size(); ++i)
            if (recalcQueue_[i] != CellStore::kNoNumber) cells.numbered(recalcQueue_[i])->setQueueSlot(0);
        recalcQueue_.clear();
        recalcIndex_ = 0;
        recalcRepeats_ = false;
        recalcWake_.notify_all();
    }
    if (recalcThread_.joinable()) recalcThread_.join();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    recalcBusy_ = false;
    recalcDone_.notify_all();
}

Cell* CellBook::takeRecalc() {
    if (sweepSize_) {
        untake_ = Untake{recalcIndex_, sweepSize_, sweepAt_, sweepChanges_, 0};
        Cell* cell = takeFromSweep();
        if (!cell) {
            try {
                writeDownSweep();  // and taken from the list below
            } catch (const std::bad_alloc&) {
                // No room for the list: the place is looked for through the whole store instead,
                // slower but in order.
                for (Cell* c : cells)
                    if (c->queueSlot() == recalcIndex_ + 1) cell = c;
            }
        }
        if (sweepSize_) {
            ++recalcIndex_;
            if (cell) {
                untake_.slot = cell->queueSlot();
                leavePlace(cell);
            }
            if (recalcIndex_ == sweepSize_) {
                sweepSize_ = 0;
                recalcIndex_ = 0;
            }
            return cell;
        }
    }
    untake_ = Untake{recalcIndex_, 0, sweepAt_, sweepChanges_, 0};
    const CellStore::CellNumber n = recalcQueue_[recalcIndex_++];
    Cell* cell = n == CellStore::kNoNumber ? nullptr : cells.numbered(n);
    if (cell) untake_.slot = cell->queueSlot();
    if (cell && cell->queueSlot() == recalcIndex_) leavePlace(cell);
    return cell;
}

void CellBook::peekRecalc(std::vector<Cell*>& out, size_t max) const {
    if (sweepSize_) {
        // As takeFromSweep looks for each place in turn, from where the last was found.
        size_t expected = recalcIndex_ + 1;
        const CellStore::Position from = cells.changes() == sweepChanges_ ? sweepAt_ : CellStore::Position{};
        for (CellStore::Iterator it = cells.iteratorAt(from); it != cells.end() && max > 0; ++it) {
            const uint32_t slot = (*it)->queueSlot();
            if (slot == expected) {
                out.push_back(*it);
                --max;
                if (++expected > sweepSize_) return;
            } else if (slot > expected && slot <= sweepSize_) {
                return;
            }
        }
        return;
    }
    for (size_t i = recalcIndex_; i < recalcQueue_.size() && max > 0; ++i, --max)
        out.push_back(recalcQueue_[i] == CellStore::kNoNumber ? nullptr : cells.numbered(recalcQueue_[i]));
}

void CellBook::untakeRecalc(Cell* cell) {
    VELMOR_CHECK(untake_.sweepSize ||
                 recalcQueue_[untake_.index] == (cell ? cells.numberOf(cell) : CellStore::kNoNumber));
    recalcIndex_ = untake_.index;
    sweepSize_ = untake_.sweepSize;
    sweepAt_ = untake_.sweepAt;
    sweepChanges_ = untake_.sweepChanges;
    // A cell with code keeps its formula part whether it holds a place or not.
    if (cell) cell->setQueueSlot(untake_.slot);
}

bool CellBook::letWaitersIn(Cell& cell) {
    // Back in the queue before the book is let go: whoever has it meanwhile finds the cell
    // waiting, as between two evaluations.
    untakeRecalc(&cell);
    if (editsWaiting()) return false;
    const uint64_t edits = edits_;
    mutex_.unlock();
    yieldToEdits();
    mutex_.lock();
    if (edits_ != edits || recalcStop_ || !recalcWaiting()) return false;
    // Readers change nothing, so the cell is at the head as it was left.
    Cell* again = takeRecalc();
    if (again == &cell) return true;
    untakeRecalc(again);
    return false;
}

void CellBook::leavePlace(Cell* cell) {
    cell->setQueueSlot(0);
    // A number or text typed in had its formula part only for its place here: it gives it back,
    // or a book of typed numbers would keep one for every cell.
    if (cell->code().empty() && cell->precedents().empty() && !rangeRefs.ownsAny(cell)) cell->dropFormulaPart();
}

void CellBook::clearWorkedRecalc() {
    sweepSize_ = 0;
    // A queue that held a whole book gives its room back; a small one keeps it for the next edit.
    if (recalcQueue_.capacity() > 4096)
        std::vector<CellStore::CellNumber>().swap(recalcQueue_);
    else
        recalcQueue_.clear();
    recalcIndex_ = 0;
    recalcRepeats_ = false;
}

void CellBook::restRecalc(std::unique_lock<std::recursive_mutex>& lock) {
    recalcBusy_ = false;
    recalcDone_.notify_all();
    // Woken by new work, also when an input has worked it off before the thread got the book:
    // then the loop finds the queue empty and reports the work done.
    recalcWake_.wait(lock, [this] { return recalcStop_ || recalcBusy_; });
}

void CellBook::yieldToEdits() {
    for (;;) {
        if (const int n = editWaiters_.load(); n != 0)
            editWaiters_.wait(n);
        else if (const int r = readWaiters_.load(); r != 0)
            readWaiters_.wait(r);
        else
            return;
    }
}
