#include "formula/recalc.h"

// Placeholder until the recalculation thread lands.
int requestRecalc(CellBook&, Cell&) { return 0; }
void waitUntilIdle(CellBook&) {}
void reevaluateAll(CellBook&) {}
