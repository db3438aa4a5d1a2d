#pragma once
// GridPainter, which draws a SheetGrid's view of the book, and the grid's colours.
#include <QColor>
#include <QPen>
#include <QRect>
#include <cstdint>
#include <string>

#include "grid/grid_fonts.h"
#include "model/colour.h"

class Cell;
using GridFontsMade = GridFonts::Made;
class QPainter;
class SheetGrid;

// Colours are 0x00BBGGRR (Colour).
inline QColor gridColor(uint32_t c) {
    const Colour colour{c};
    return QColor(colour.red(), colour.green(), colour.blue());
}

namespace gridcolors {
constexpr uint32_t kSelectedHeader = 0x00FF00;
constexpr uint32_t kBeyondLastColumn = 0xF08080;
constexpr uint32_t kBelowLastRow = 0xC0C0C0;
constexpr uint32_t kErrorText = 0x0000FF;
constexpr uint32_t kSelectionFrame = 0xFF2060;
constexpr uint32_t kPointingFrame = 0x8080FF;
constexpr uint32_t kFrameMiddle = 0xFFFFFF;
constexpr uint32_t kEdgeShadow = 0x808080;
constexpr uint32_t kEdgeHighlight = 0xFFFFFF;
}  // namespace gridcolors

// Draws one ruled line of `width` one-pixel lines side by side in one of the six styles (0 solid,
// 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot, 5 double with a white middle line); a thick
// line grows downwards or to the right of its coordinates.
void DrawRuledLine(QPainter& surface, int style, int width, uint32_t colour, int x1, int y1, int x2, int y2);

// The cells of the cursor's page that one printed sheet holds.
struct PrintSheet {
    int firstColumn = 1;
    int lastColumn = 1;
    int firstRow = 1;
    int lastRow = 1;
};

// Paints one page of a grid: headers, cells, ruled lines, the selection frame.
class GridPainter {
public:
    // Cells on a printed sheet are this many times their screen size.
    static constexpr int kPrintScale = 5;

    GridPainter(SheetGrid& grid, GridFonts& fonts) : grid_(grid), fonts_(fonts) {}

    // Paints the area (0, 0)..(width, height) of the screen. The book must be locked.
    void paint(QPainter& target, int width, int height);
    // Paints a printed sheet into the area (0, 0)..(width, height): the sheet's cells
    // kPrintScale times their screen size from (w0, h0) on, without headers, grid edges or
    // selection frame. Fonts must be a set made kPrintScale times the screen's size, so that
    // texts fit their cells as on the screen; a number too wide for its cell is drawn smaller,
    // whole within the cell, as the paper cannot widen the column. The book must be locked.
    void paintSheet(QPainter& target, int width, int height, const PrintSheet& sheet);

    // Text into a rectangle on its background, the bottom of the text on the bottom edge, in the
    // font (selected into the target); alignment 0 left (2 pixels in), 1 right, 2 centred.
    // shrinkToFit draws a text wider than the rectangle smaller, whole within it.
    static void drawCellText(QPainter& target, const QString& text, uint32_t textColor, uint32_t backColor,
                             const QRect& rect, int alignment, GridFontsMade& font, bool shrinkToFit = false);
    static void drawCellLines(QPainter& target, const QRect& rect, const Cell& cell);
    static void drawFrameRect(QPainter& target, const QRect& rect, const QPen& thickPen, const QPen& thinPen);
    // The etched two-tone edge along the top and left sides.
    static void drawEtchedTopLeft(QPainter& target, const QRect& rect);
    void drawSelectionFrame(QPainter& target);
    // The last column a text in cell may spill into.
    int overflowSpan(const Cell& cell, int limit, int scale);

private:
    // One attempt; false when a row was raised or a column widened and the paint starts again.
    bool paintOnce(QPainter& target, int width, int height);
    // The headers of the screen, in the header font: row numbers and column letters, the
    // selected ones marked.
    void paintHeaders(QPainter& target, int width, int height);
    void paintRowNumbers(QPainter& target, int width, int height, GridFontsMade& header);
    void paintColumnLetters(QPainter& target, int width, int height, GridFontsMade& header);
    // A cell's place on the surface: its column and row, and the rectangle of its own column.
    struct CellBox {
        int column, row;
        int x, y, w, h;
    };
    // What the cells' loop keeps from one cell to the next: the default colours and the font
    // selected last, so that a run of cells in one font selects it once.
    struct CellRun {
        uint32_t defaultText;
        uint32_t defaultBack;
        int currentFont = -2;
        GridFontsMade* made = nullptr;
    };
    // The cells, row by row; false as paintOnce.
    bool paintCells(QPainter& target, int width, int height);
    // One cell, its text spilling right up to covered (the last column it covers, set here);
    // false after raising its row or widening its column.
    bool paintCell(QPainter& target, const Cell& cell, const CellBox& box, int width, int lastColumn, int& covered,
                   CellRun& run);

    SheetGrid& grid_;
    GridFonts& fonts_;
    const PrintSheet* sheet_ = nullptr;  // printing when set
    bool rowRaised_ = false;
    bool columnWidened_ = false;
};
