#pragma once

class CellBook;
class Cell;

// Queues cell and everything that depends on it, directly or through ranges, for the book's
// recalculation thread, and wakes it. Returns -7 when the walk met a reference cycle, else 0.
int requestRecalc(CellBook& book, Cell& cell);

// Blocks until the book's recalculation queue is empty and its thread idle.
void waitUntilIdle(CellBook& book);

// Evaluates every cell once, in address order, on the calling thread.
void reevaluateAll(CellBook& book);
