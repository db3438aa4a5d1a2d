#pragma once
// Recalculation: which cells an edit makes stale, in what order, and the thread that evaluates them.
#include <vector>

#include "model/cell_address.h"

class CellBook;
class Cell;

// Schedules cell and everything that depends on it, directly or through ranges, for the book's
// recalculation thread, and wakes it. Each affected cell is evaluated once, after the affected
// cells it reads; cells still waiting from an earlier request are merged into the same order.
// Returns kErrorCycle when the walk from cell met a reference cycle, else 0.
//
// In a cycle the cells still waiting keep their places (see CellBook::scheduleRecalc), unless
// the caller has held the book since they were scheduled (a book entered under one lock): then
// the thread cannot have reached them either way, and each cell waits once. Such a book is being
// entered: its cells without code, which an evaluation would leave as they are, are not queued.
int requestRecalc(CellBook& book, Cell& cell, bool heldSinceScheduled = false);

// requestRecalc for many cells entered together (a paste), with one walk instead of one per cell:
// the cells still waiting are walked once, not once per cell. The later cells are walked first,
// so that, as with one request per cell, a cycle closed by them is found from them. Each cell
// from which the walk met a reference cycle gets cycleMark kErrorCycle; returns how many did.
int requestRecalc(CellBook& book, const std::vector<Cell*>& cells);

// The requests that one requestRecalc(book, cell, true) after entering each cell of the book in
// cell order, under one lock, would have made, with one walk (none where every formula reads only
// cells before it, the queue then being the formulas in cell order): the same queue, and cycleMark
// kErrorCycle on each cell whose own request would have met a reference cycle. The cells of
// notEntered (in cell order) were not entered and are passed over; those of unmarkable (in cell
// order) never take the mark. Each cell must have been entered with all its links after the
// cells before it.
void requestRecalcInEntryOrder(CellBook& book, const std::vector<Cell*>& notEntered,
                               const std::vector<Cell*>& unmarkable);

// Called before a cell's input changes it: evaluates at once the waiting cells up to the last
// that would see the change, the cell itself and its direct readers. Those evaluations happen
// before the change, as when the thread had been quicker, so the values a sequence of inputs
// leaves (in a cycle, where they differ) never depend on how far the thread got. The other
// waiting cells are untouched.
void settleBeforeInput(CellBook& book, Cell& cell);

// Blocks until the book's recalculation queue is empty and its thread idle. Call it without
// holding the book's mutex.
void waitUntilIdle(CellBook& book);

// Evaluates every cell once, in address order, on the calling thread: a formula that reads a
// cell later in that order sees the value from before the pass.
void reevaluateAll(CellBook& book);

// The formula cells whose ranges contain address, in the order of the book's range readers.
std::vector<Cell*> findRangeReaders(const CellBook& book, const CellAddress& address);

// Evaluates one cell (see evaluateFormula). Returns the evaluation's result. The caller holds the
// book's mutex.
int recalculateCell(CellBook& book, Cell& cell);
