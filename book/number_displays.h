#pragma once
// Refreshing the display texts of a book's numbers after a settings change.

class CellBook;

// Formats the display text of every number of the book again, after the standard number format
// or the digit grouping of the settings changed: the texts are made when a cell is evaluated, so
// without this the grid would show the old form until each cell was recalculated.
void refreshNumberDisplays(CellBook& book);
