#include "formula/recalc.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "book/cell_book.h"
#include "formula/evaluator.h"

namespace {

// Visit states of the walk, by cell pointer: a small open-addressing table, because a walk
// touches every affected cell once and a node-based map would dominate long chains.
class VisitMarks {
public:
    enum State : uint8_t { kUnseen = 0, kOnPath = 1, kDone = 2 };

    State get(const Cell* c) const {
        if (slots_.empty()) return kUnseen;
        for (size_t i = slot(c);; i = (i + 1) & mask_) {
            if (slots_[i].cell == c) return slots_[i].state;
            if (!slots_[i].cell) return kUnseen;
        }
    }
    void set(const Cell* c, State s) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = slot(c);; i = (i + 1) & mask_) {
            if (slots_[i].cell == c) {
                slots_[i].state = s;
                return;
            }
            if (!slots_[i].cell) {
                slots_[i] = {c, s};
                ++count_;
                return;
            }
        }
    }

private:
    struct Slot {
        const Cell* cell = nullptr;
        State state = kUnseen;
    };
    size_t slot(const Cell* c) const {
        auto h = reinterpret_cast<uintptr_t>(c) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 20) & mask_;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (const Slot& s : old)
            if (s.cell) set(s.cell, s.state);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

// A depth-first walk over dependents and then range readers, in list order. The reverse of the
// order in which cells are finished puts every cell after the cells it reads (without a cycle),
// so each cell is evaluated exactly once. Iterative, so a chain of any length fits.
class RecalcWalk {
public:
    explicit RecalcWalk(const CellBook& book) : book_(book) {}

    // Walks from root unless it was reached already; returns whether the walk met a cell that
    // was still on its own path (a reference cycle).
    bool walk(Cell* root) {
        if (marks_.get(root) != VisitMarks::kUnseen) return false;
        bool cycle = false;
        enter(root);
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            if (f.next < children_.size()) {
                Cell* child = children_[f.next++];
                VisitMarks::State s = marks_.get(child);
                if (s == VisitMarks::kOnPath) cycle = true;
                else if (s == VisitMarks::kUnseen) enter(child);  // f may dangle from here on
                continue;
            }
            marks_.set(f.cell, VisitMarks::kDone);
            finished_.push_back(f.cell);
            children_.resize(f.firstChild);
            stack_.pop_back();
        }
        return cycle;
    }

    std::vector<Cell*> takeOrder() {
        std::reverse(finished_.begin(), finished_.end());
        return std::move(finished_);
    }

private:
    struct Frame {
        Cell* cell;
        size_t firstChild;
        size_t next;
    };
    void enter(Cell* c) {
        marks_.set(c, VisitMarks::kOnPath);
        size_t first = children_.size();
        children_.insert(children_.end(), c->dependents.begin(), c->dependents.end());
        book_.rangeRefs.collectCovering(c->address, children_);
        stack_.push_back({c, first, first});
    }

    const CellBook& book_;
    VisitMarks marks_;
    std::vector<Frame> stack_;
    std::vector<Cell*> children_;  // the children of every frame on the stack, frame after frame
    std::vector<Cell*> finished_;
};

}  // namespace

int requestRecalc(CellBook& book, Cell& cell) {
    CellBook::EditLock lock(book);
    // Cells still waiting from an earlier request are walked too, after the new cell: the one
    // order then covers both, and no cell runs before a cell it reads from either request.
    std::vector<Cell*> pending = book.pendingRecalc();
    RecalcWalk walk(book);
    bool cycle = walk.walk(&cell);
    for (Cell* c : pending)
        if (c) walk.walk(c);
    book.scheduleRecalc(walk.takeOrder());
    return cycle ? -7 : 0;
}

int requestRecalc(CellBook& book, const std::vector<Cell*>& cells) {
    CellBook::EditLock lock(book);
    std::vector<Cell*> pending = book.pendingRecalc();
    RecalcWalk walk(book);
    int cycles = 0;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (walk.walk(*it)) {
            (*it)->cycleMark = -7;
            ++cycles;
        }
    }
    for (Cell* c : pending)
        if (c) walk.walk(c);
    book.scheduleRecalc(walk.takeOrder());
    return cycles;
}

void waitUntilIdle(CellBook& book) { book.waitRecalcIdle(); }

int recalculateCell(CellBook& book, Cell& cell) {
    int r = evaluateFormulaValue(book, cell);  // the display is built here, once
    if (r < 0) cell.display = errorText(r);
    else if (r & 1) cell.display = book.formatNumber(cell);
    else if (!(r & 2)) cell.display.clear();
    return r;
}

void reevaluateAll(CellBook& book) {
    CellBook::EditLock lock(book);
    for (Cell* c : book.cells) recalculateCell(book, *c);
}

std::vector<Cell*> findRangeReaders(const CellBook& book, const CellAddress& address) {
    std::vector<Cell*> out;
    book.rangeRefs.collectCovering(address, out);
    return out;
}
