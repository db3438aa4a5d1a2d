#pragma once
// Copying and pasting cells within the program, and the forms of a paste.
#include <vector>

#include "editing/selection.h"

class Cell;
class CellBook;

// Paste forms: a bit set. Without kPasteValues the entered texts are pasted, formulas with their
// addresses moved by the distance between source and destination.
enum PasteForm : int {
    kPasteValues = 1,       // the displayed values instead of the entered texts
    kPasteFormulas = 2,     // the plain paste: entered texts only
    kPasteColours = 4,      // textColor and backColor
    kPasteFont = 8,         // fontIndex
    kPasteLines = 16,       // lineBits, topLineColor and leftLineColor
    kPasteAttributes = 30,  // formulas with colours, font and ruled lines
    kPasteFormat = 32,      // number format, alignment and digit grouping (the fills carry them)
};

// The process-wide copy buffer: a scratch book whose recalculation never runs. Copied cells sit
// at the addresses they had in their own book, without compiled code and without links.
CellBook& copyBuffer();
// The range last copied; the single cell (1, 1, 1) before the first copy.
CellRange copiedRange();
// Empties the buffer and forgets the copied range (as at start-up).
void clearCopyBuffer();

// Copies (cut false) or cuts the selection's cells of its first page into the copy buffer. The
// part of the selection outside the table is left out; returns false, changing nothing, when no
// part of it lies inside.
bool copyCells(const Selection& selection, bool cut);

// Pastes the copy buffer into the selection's first page in the given form. A destination larger
// than the copied range is tiled with it; a single destination cell stands for a destination the
// size of the copied range. Cells that would lie outside the table are skipped.
void pasteCells(const Selection& selection, int form);

// Pastes the cells of source (its first page) into target in the given form, as copyCells of
// source and pasteCells into target would, without the copy buffer: what the user copied stays.
// The cells entered are added to entered; their recalculation is the caller's to request. For
// the fills, which copy a part of the document into another part of it.
void pasteWithin(CellBook& book, const CellRange& source, const CellRange& target, int form,
                 std::vector<Cell*>& entered);
