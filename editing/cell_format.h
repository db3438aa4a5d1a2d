#pragma once
// The cell format dialog's values and how they are written into cells.
#include <cstdint>
#include <string>

#include "editing/selection.h"

class BookDocument;
class FontMeasure;

// What the cell format dialog writes into the cells of a rectangle. Each attribute with a
// "changed" flag is written only where the user set it (the colours also where an existing cell
// differs); the font is written into every cell whenever its size is above 0.
struct CellFormatValues {
    int32_t textColor = -1;  // 0x00BBGGRR, -1 the settings' colour
    int32_t backColor = -1;
    int thousandsMode = -1;  // -1 the settings', 0 never, 1 always
    int alignment = -1;      // -1 the settings', 0 left, 1 right, 2 centre
    bool textColorChanged = false;
    bool backColorChanged = false;
    bool thousandsChanged = false;
    bool alignmentChanged = false;
    int fontSize = 12;     // points; 0 the settings' size
    std::string fontFace;  // code page 932; empty the settings' face
    // The format: the combined text the dialog shows (a cell whose stored format equals it keeps
    // its format), and the prefix, printf format and suffix written into the others.
    std::string shownFormat;
    std::string prefix;
    std::string printfFormat;
    std::string suffix;

    // prefix + printf format + TAB + suffix, the layout of a cell's format.
    std::string cellFormat() const { return prefix + printfFormat + '\t' + suffix; }
};

// Applies the values to the cells of range's columns and rows on its first page, column by
// column. Absent cells are created where an attribute is written; a number shows its new format
// or grouping at the next repaint. The font is registered in the book's font
// table through measure. The views repaint; the document is marked modified when a cell changed.
void applyCellFormat(BookDocument& document, const CellRange& range, const CellFormatValues& values,
                     FontMeasure& measure);

// Gives every cell of range's first page the font of size points (0 the settings' size) and face
// (empty the settings' face), creating the absent cells. False, changing nothing, when the font
// table is full.
bool applyFont(BookDocument& document, const CellRange& range, int size, const std::string& face, FontMeasure& measure);

// The six edge groups of a rectangle, a line's width (pixels; its low four bits are stored), its
// style (0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot, 5 double) and its colour.
struct RuledLinePattern {
    bool top = false;
    bool innerHorizontal = false;
    bool bottom = false;
    bool left = false;
    bool innerVertical = false;
    bool right = false;
    int width = 1;
    int style = 0;
    uint32_t colour = 0;  // 0x00BBGGRR
};

// The cells that ruled lines on range touch: a cell carries only its top and left line, so the
// rectangle grows by the row below and the column to the right, as far as the table reaches.
CellRange ruledLineExtent(const CellRange& range);

// Draws (draw true) or erases the pattern's lines on range's first page. Drawing creates every
// cell of ruledLineExtent; erasing only clears the widths of existing cells and creates none. The
// bottom edge is the top line of the row below, the right edge the left line of the column to
// the right: on the table's last row or column they are not drawn. The views repaint and the
// document is marked modified.
void applyRuledLines(BookDocument& document, const CellRange& range, const RuledLinePattern& pattern, bool draw);
