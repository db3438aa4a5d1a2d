/*
 * Helpers shared by the recalculation tests. The view keeps its texts and repaint count under one
 * mutex, so a test can read them while another thread reports; the free functions build
 * dependencies by hand, without entering a formula.
 */
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "model/host.h"

namespace recalc_test {

// Records what the recalculation thread tells the view.
class RecordingView : public BookView {
public:
    void statusText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    void repaintRequest() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++repaints_;
    }
    // Returns a copy made under the lock, so the caller can go through it while more texts arrive.
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    int repaints() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return repaints_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
        repaints_ = 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    int repaints_ = 0;
};

// Records that formula cell reader reads cell source, as the compiler does for a single reference.
inline void link(Cell* source, Cell* reader) {
    source->dependents().addUnique(reader);
    reader->addPrecedent(source);
}

// Bounds are inclusive and stored unsorted, so pass the lower one first: box(y, 1, 1, 3, 100) is
// A1:C100 on page 1.
inline RangeReference box(Cell* owner, int c1, int r1, int c2, int r2, int p1 = 1, int p2 = 1) {
    RangeReference r;
    r.owner = owner;
    r.firstColumn = c1;
    r.firstRow = r1;
    r.lastColumn = c2;
    r.lastRow = r2;
    r.firstPage = p1;
    r.lastPage = p2;
    return r;
}

}  // namespace recalc_test
