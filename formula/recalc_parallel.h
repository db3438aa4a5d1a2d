#pragma once
// Runs of the recalculation queue evaluated on several cores. Internal to formula/: the loop of
// the book's recalculation thread (formula/recalc.cpp) is its only user.
//
// A run is the next entries of the queue up to the first that reads an entry before it in the
// run (through a link or a range, as the dependency walk sees it) or comes twice. No cell of a
// run then reads what another computes before it: every cell reads the book as it stands when
// the run starts, which is what it would read one cell after the other (a cell later in the run
// is read with its old value either way). The cells are evaluated by the recalculation thread
// and the workers, which write nothing into the book; the recalculation thread then takes the
// run off the queue and stores the results in queue order. When anyone waits for the book, the
// evaluations give way: only the longest prefix of the run that was evaluated whole is taken
// and stored, and the rest waits in the queue as if never looked at. So values, errors and the
// order in which the queue is worked off are exactly those of the evaluation one by one.
//
// Sums over windows of one column that come together in a run (a column of =Sum(A1:A20000),
// =Sum(A2:A20001), ...) are summed up to eight at a time in one walk of the column, each in its
// own order: eight chains of additions side by side, where one would wait for each addition.
// On one core runs are made of such Sums only, as nothing else gains there.
//
// A run costs a look at the readers of each of its cells and a hand-over to the workers: it is
// tried only where the cells evaluated one by one take long enough, and after a run that came
// out too short it is tried again only after a growing number of cells. So is one that readers
// kept stopping before each thread had finished a cell (long cells in a window being painted):
// the cells then go one by one, which lets readers in within a cell without losing it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "formula/functions.h"

class CellBook;
class Cell;

namespace formula {

// How recalculation uses other cores, for the whole process. threads: the threads a run uses
// (0, the default: usableCores(); 1: the recalculation thread alone, where only runs of Sums over
// windows of one column gain, summed side by side; -1: no runs, every cell one by one).
// everyRun: every run of at least two cells is made, however cheap its cells (for tests that
// compare both ways).
void setParallelEvaluation(int threads, bool everyRun = false);

// How many cells runs have evaluated and stored, in the whole process (for tests).
uint64_t cellsEvaluatedInRuns();

// One recalculation thread's judgement of when a run pays, and the runs themselves.
class ParallelRuns {
public:
    // cells were evaluated one by one in nanoseconds.
    void noteOneByOne(int cells, int64_t nanoseconds);
    bool worthTrying() const;
    // Whether a run would be tried after the first cells of a hold, evaluated one by one since
    // then: where they took long, at once rather than after the hold.
    bool worthTrying(int cells, std::chrono::steady_clock::time_point since) const;
    struct Outcome {
        size_t taken = 0;          // entries taken off the queue (evaluated and stored)
        bool interrupted = false;  // someone waits for the book
    };
    // With the book held by the calling thread, which has its queue waiting: evaluates a run.
    // Nothing taken and not interrupted: the next entry is for the evaluation one by one.
    Outcome run(CellBook& book);

private:
    void tooShort();
    // The steps of run: the run's cells from the queue's head (to the entry before end), their
    // evaluation on the workers, and the prefix evaluated whole stored in queue order.
    struct Result {
        int status = 0;
        bool done = false;
        Value value{};
    };
    size_t boundRun(CellBook& book, size_t most, int threads, size_t& windowCount);
    bool evaluateRun(CellBook& book, int threads, size_t windowCount, std::vector<Result>& results);
    Outcome storeRun(CellBook& book, size_t end, size_t finished, std::vector<Result>& results);
    std::vector<Cell*> tasks_;
    int64_t perCell_ = 0;  // nanoseconds a cell took lately
    int64_t skip_ = 0;     // cells to evaluate one by one before a run is tried again
    int64_t backoff_ = 64;
    struct Window {
        bool is = false;  // the cell is one Sum over a window of one column: window
        ColumnWindow window{};
    };
    std::vector<Window> windows_;
    std::vector<Cell*> entries_;
    std::vector<Cell*> readers_;
    std::unordered_set<const Cell*> readersOfRun_;
    std::unordered_set<const Cell*> inRun_;
};

}  // namespace formula
