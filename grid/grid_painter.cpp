// GridPainter: headers, cells, texts, ruled lines and the selection drawn into a painter.
#include "grid/grid_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <vector>

#include "model/cell_book.h"
#include "files/document.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "grid/grid_fonts.h"
#include "grid/sheet_grid.h"

namespace {
// The rectangle with the exclusive right and bottom edges the grid's arithmetic uses.
QRect edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// The loop looks for a byte of 0x80 or above. Without one the text is plain ASCII, so the code
// page conversion can be skipped; a single high byte sends the whole text through sjisToUtf8.
QString fromSjis(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return QString::fromStdString(sjisToUtf8(text));
    // Bytes below 0x80 mean the same in Latin-1. The length is passed because a string_view need
    // not end in a zero byte.
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// Paints in place of a number too wide for its column. The string is built on the first call and
// shared afterwards; drawCellText clips it to the cell.
const QString& fillText() {
    static const QString t(35, QLatin1Char('#'));
    return t;
}

// A stored colour of -1 means none is set and takes the fallback; other values pass through with
// their bits unchanged.
uint32_t orDefault(int32_t value, int32_t fallback) { return static_cast<uint32_t>(value == -1 ? fallback : value); }

// Negative kinds are errors. They must be ruled out before the bit test, because a negative number
// has its high bits set and would pass for text or number: -1 has them all.
bool isTextKind(int kind) { return kind >= 0 && (kind & kKindString); }
bool isNumberKind(int kind) { return kind >= 0 && (kind & kKindNumber); }

// One pixel-wide line in the dash pattern of a style; the end point is not drawn.
void ruledStroke(QPainter& p, const QPen& pen, int x1, int y1, int x2, int y2) {
    // A printed sheet is drawn through a scale, and the print preview shrinks it further, where
    // a line one unit wide would fall between the screen's pixels or fade to a tint. Drawn as
    // hairlines, dash by dash, it is one dot of every device: the printer's or the screen's.
    if (!p.worldTransform().isIdentity() && (x1 == x2) != (y1 == y2)) {
        // Width 0 makes a cosmetic pen, which Qt draws one device pixel wide whatever the
        // transform. The pen stays set on return; DrawRuledLine puts the previous one back.
        QPen hairline(pen.color(), 0);
        hairline.setCapStyle(Qt::FlatCap);
        p.setPen(hairline);
        const bool across = y1 == y2;
        const int from = across ? x1 : y1, to = across ? x2 : y2;
        const int length = std::abs(to - from), step = to > from ? 1 : -1;
        // A solid line becomes one dash of the full length and an empty gap, so the loop below
        // serves both cases. Dash lengths count in pen widths, and stylePen's pens are 1 wide, so
        // they are grid units here.
        const QList<qreal> pattern =
            pen.style() == Qt::SolidLine ? QList<qreal>{static_cast<qreal>(length), 0} : pen.dashPattern();
        // The pixels from `from` towards `to`, `to` itself left out, as on the screen.
        const qreal origin = step > 0 ? from : from + 1;
        // Even entries of the pattern are dashes, odd ones gaps, and the last part is cut to what
        // is left. With {3, 3} and a length of 10, the dashes cover 0-3 and 6-9, and the final gap
        // is cut to 1.
        qreal done = 0;
        for (int i = 0; done < length; i = (i + 1) % pattern.size()) {
            const qreal part = std::min<qreal>(pattern[i], length - done);
            if (i % 2 == 0 && part > 0) {
                const qreal a = origin + step * done, b = origin + step * (done + part);
                // The half unit puts the hairline in the middle of the unit-wide row or column
                // that the line stands for.
                if (across)
                    p.drawLine(QLineF(a, y1 + 0.5, b, y1 + 0.5));
                else
                    p.drawLine(QLineF(x1 + 0.5, a, x1 + 0.5, b));
            }
            done += part;
            // Two entries in a row without length would not move `done` forward, and the loop
            // could run for ever.
            if (pattern[i] <= 0 && pattern[(i + 1) % pattern.size()] <= 0) break;
        }
        return;
    }
    if (pen.style() == Qt::SolidLine) {
        if (y1 == y2) {
            // Works in both directions with the end pixel left out: from 10 to 14 fills 10..13,
            // from 10 to 4 fills 5..10. A line without length draws nothing.
            if (x2 != x1) p.fillRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1, pen.color());
            return;
        }
        if (x1 == x2) {
            p.fillRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1), pen.color());
            return;
        }
    }
    // What gets here is dashed or slanted. For straight lines the end is moved one pixel back
    // towards the start (10 to 14 is drawn to 13), to keep the rule that the end point is left
    // out.
    p.setPen(pen);
    if (y1 == y2 && x2 != x1)
        p.drawLine(x1, y1, x2 > x1 ? x2 - 1 : x2 + 1, y2);
    else if (x1 == x2 && y2 != y1)
        p.drawLine(x1, y1, x2, y2 > y1 ? y2 - 1 : y2 + 1);
    else if (x1 != x2 || y1 != y2)
        p.drawLine(x1, y1, x2, y2);
}

// setDashPattern also changes the pen's style away from SolidLine, which is how ruledStroke tells
// dashed from solid. Styles 0 and 5 both fall to the default; DrawRuledLine makes the difference
// between them.
QPen stylePen(int style, const QColor& colour) {
    QPen pen(colour, 1);
    // Qt's default square cap would lengthen both ends of a dash and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    switch (style) {
    case 1: pen.setDashPattern({18, 6}); break;
    case 2: pen.setDashPattern({3, 3}); break;
    case 3: pen.setDashPattern({9, 6, 3, 6}); break;
    case 4: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}
// The edges of the selection (a) and of the pointing origin (b) along one axis. A selection that
// begins before the first visible row or column gets its near edge on the header boundary, one
// that reaches beyond the window its far edge just past the last visible one.
template <typename SizeOf>
void frameEdges(int first, int count, int lastVisible, int header, int aFirst, int aLast, int b, SizeOf size,
                int& aNear, int& aFar, int& bNear, int& bFar) {
    // The edges start on the header boundary and grow as the loop walks from the first visible row
    // or column. With first 3, header 40, sizes of 20, a selection of 4 to 5 and b at 3, the
    // selection gets 60 and 100 and the origin 40 and 60.
    aNear = aFar = bNear = bFar = header;
    for (int k = first; k <= count; ++k) {
        const int w = size(k);
        if (k < aFirst) aNear += w;
        if (k <= aLast) aFar += w;
        if (k < b) bNear += w;
        if (k <= b) bFar += w;
        // Stops once both the selection's end and b are reached. For longer ranges it takes in one
        // row or column after lastVisible, which puts the far edge beyond it, but does not ask for
        // a size past count.
        if (!((k < aLast || k < b) && k <= lastVisible && k + 1 <= count)) break;
    }
}
}  // namespace

void DrawRuledLine(QPainter& surface, int style, int width, uint32_t colour, int x1, int y1, int x2, int y2) {
    // The style comes from a four-bit field in drawCellLines, which can hold values up to 15;
    // those above 5 draw nothing.
    if (style < 0 || style > 5) return;
    const QPen previous = surface.pen();
    const QPen pen = stylePen(style, gridColor(colour));
    const bool vertical = x1 == x2;
    // A horizontal line is made longer by its own width so that it fills the corner where a
    // vertical line of that width starts at x2. Thickness grows to the right for vertical lines
    // and downwards for horizontal ones.
    if (!vertical) x2 += width;
    for (int k = 0; k < width; ++k) {
        if (vertical)
            ruledStroke(surface, pen, x1 + k, y1, x2 + k, y2);
        else
            ruledStroke(surface, pen, x1, y1 + k, x2, y2 + k);
    }
    // Style 5 is a double line: the full width is drawn first, then one stroke over its middle. A
    // width of 3 leaves colour at offsets 0 and 2 with the light stroke at 1. Widths of 1 and 2
    // have no room for this and stay solid.
    if (style == 5 && width > 2) {
        const QPen white = stylePen(0, gridColor(gridcolors::kFrameMiddle));
        if (vertical)
            ruledStroke(surface, white, x1 + width / 2, y1, x2 + width / 2, y2);
        else
            ruledStroke(surface, white, x1, y1 + width / 2, x2, y2 + width / 2);
    }
    surface.setPen(previous);
}

void GridPainter::drawEtchedTopLeft(QPainter& target, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    const QColor shadow = gridColor(gridcolors::kEdgeShadow), light = gridColor(gridcolors::kEdgeHighlight);
    target.fillRect(r.left(), r.top(), r.width(), 1, shadow);
    target.fillRect(r.left(), r.top(), 1, r.height(), shadow);
    // The highlight runs one pixel inside the shadow and is one shorter, so it ends on the same
    // edge. A rectangle one pixel wide or high has room for the shadow alone.
    if (r.width() > 1 && r.height() > 1) {
        target.fillRect(r.left() + 1, r.top() + 1, r.width() - 1, 1, light);
        target.fillRect(r.left() + 1, r.top() + 1, 1, r.height() - 1, light);
    }
}

void GridPainter::drawCellText(QPainter& target, const QString& text, uint32_t textColor, uint32_t backColor,
                               const QRect& rect, int alignment, GridFontsMade& font, bool shrinkToFit) {
    QRect visible(0, 0, target.device()->width(), target.device()->height());
    // A printer is drawn on through a scale: its pixels are not the grid's.
    if (!target.worldTransform().isIdentity()) visible = target.worldTransform().inverted().mapRect(visible);
    // A cell wholly outside the device is skipped, background included. `visible` must be in the
    // same units as rect for this test, hence the mapping back through the transform.
    if (rect.isEmpty() || !rect.intersects(visible)) return;
    // The background comes before the test for empty text, so an empty cell or the corner box
    // still covers what was there before.
    target.fillRect(rect, gridColor(backColor));
    if (text.isEmpty()) return;
    // The reference points into the font's cache, which a further call to shape may clear or
    // rearrange. Finish with it before shaping another text.
    const GridFonts::Shaped& shaped = font.shape(text);
    const int textWidth = shaped.width;
    // What is drawn smaller keeps a screen pixel off the cell's left edge, where the text
    // before it ends.
    const int room = rect.width() - GridPainter::kPrintScale;
    if (shrinkToFit && textWidth > rect.width() && room > 0) {
        // The scaled width comes out as exactly `room`, so the text ends on the cell's right edge.
        // A cell with no room left falls through to the clipped drawing at full size.
        const qreal factor = static_cast<qreal>(room) / textWidth;
        qreal left = rect.left() + GridPainter::kPrintScale;
        if (alignment == 1) left = rect.left() + rect.width() - textWidth * factor;
        target.setPen(gridColor(textColor));
        target.save();
        target.setClipRect(rect, Qt::IntersectClip);
        // Scaled about the text's bottom left, which stays on the cell's bottom edge.
        target.translate(left, rect.top() + rect.height() - font.descent * factor);
        target.scale(factor, factor);
        // The origin now lies on the baseline. drawStaticText takes the top left corner of the
        // text, so it has to start one ascent higher.
        target.drawStaticText(0, -font.ascent, shaped.text);
        target.restore();
        return;
    }
    // Alignment 1 is right, 2 is centred and anything else left with a margin of 2. A text 20 wide
    // in a cell of 60 starts at 40, 20 or 2 from the cell's left edge.
    int x;
    if (alignment == 1)
        x = rect.left() + rect.width() - textWidth;
    else if (alignment == 2)
        x = rect.left() + (rect.width() - textWidth) / 2;
    else
        x = rect.left() + 2;
    const int top = rect.top() + rect.height() - font.descent - font.ascent;
    // `top` is worked out from the bottom edge, so a text can stick out above the cell but not
    // below it, and the bottom needs no test. The clip is saved and restored so that it does not
    // hold for the cells painted next.
    const bool overflows = x < rect.left() || x + textWidth > rect.left() + rect.width() || top < rect.top();
    target.setPen(gridColor(textColor));
    if (overflows) {
        target.save();
        target.setClipRect(rect, Qt::IntersectClip);
        target.drawStaticText(x, top, shaped.text);
        target.restore();
    } else {
        target.drawStaticText(x, top, shaped.text);
    }
}

// The low byte of lineBits holds the widths, top line in bits 0-3 and left line in bits 4-7; the
// next byte holds the styles in the same order. 0x0121 is a top line of width 1 in style 1 and a
// left line of width 2 in style 0. A width of 0 means no line.
void GridPainter::drawCellLines(QPainter& target, const QRect& rect, const Cell& cell) {
    const uint32_t bits = cell.lineBits();
    const int left = rect.left(), top = rect.top();
    // These are exclusive edges. QRect::right() and bottom() would give one less.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    if (bits & 0xF) DrawRuledLine(target, (bits >> 8) & 0xF, bits & 0xF, cell.topLineColor(), left, top, right, top);
    if (bits & 0xF0)
        DrawRuledLine(target, (bits >> 12) & 0xF, (bits >> 4) & 0xF, cell.leftLineColor(), left, top, left, bottom);
}

// Strokes the same closed path twice, thick first, so that the thin pen leaves a line along the
// middle of the frame. Swapping the two would hide the thin one.
void GridPainter::drawFrameRect(QPainter& target, const QRect& r, const QPen& thickPen, const QPen& thinPen) {
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    QPolygon path;
    path << QPoint(r.left(), r.top()) << QPoint(right, r.top()) << QPoint(right, bottom) << QPoint(r.left(), bottom)
         << QPoint(r.left(), r.top());
    const QPen previous = target.pen();
    target.setBrush(Qt::NoBrush);
    target.setPen(thickPen);
    target.drawPolyline(path);
    target.setPen(thinPen);
    target.drawPolyline(path);
    target.setPen(previous);
}

// Finds how far a text may run over the columns to its right. A cell that exists but is of the
// empty kind does not stop it; any other does. The column that reaches the limit is not counted:
// with columns of 50 and a limit of 120, the result is one column past the cell's own.
int GridPainter::overflowSpan(const Cell& cell, int limit, int scale) {
    const int maxColumns = tableSize().columns;
    const CellBook& book = grid_.book();
    int sum = grid_.columnWidth(cell.address.column) * scale;
    int last = cell.address.column;
    for (int k = cell.address.column + 1; k <= maxColumns; ++k) {
        const Cell* next = book.findCell(
            CellAddress{k, static_cast<int32_t>(cell.address.row), static_cast<int32_t>(cell.address.page)});
        if (next && next->kind != kKindEmpty) break;
        sum += grid_.columnWidth(k) * scale;
        if (sum >= limit) break;
        last = k;
    }
    return last;
}

void GridPainter::drawSelectionFrame(QPainter& target) {
    const SheetGrid& g = grid_;
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const CellRange range = g.selectionRange();
    const int aFirstColumn = range.first.column, aFirstRow = range.first.row, aLastColumn = range.last.column,
              aLastRow = range.last.row;
    const CellAddress b = g.pointOrigin;
    // A selection that ends above or left of the first visible cell has no part in the window.
    // Without this test its edges would all collapse onto the header boundary and still be drawn
    // there.
    if (aLastRow < g.topRow || aLastColumn < g.leftColumn) return;

    int aLeft, aRight, bLeft, bRight, aTop, aBottom, bTop, bBottom;
    frameEdges(
        g.leftColumn, maxColumns, g.lastVisibleColumn(), g.headerWidth(), aFirstColumn, aLastColumn, b.column,
        [&g](int k) { return g.columnWidth(k); }, aLeft, aRight, bLeft, bRight);
    frameEdges(
        g.topRow, maxRows, g.lastVisibleRow(), g.headerHeight(), aFirstRow, aLastRow, b.row,
        [&g](int r) { return g.rowHeight(r); }, aTop, aBottom, bTop, bBottom);
    auto thick = [](uint32_t colour) {
        QPen pen(gridColor(colour), 5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    const QPen white(gridColor(gridcolors::kFrameMiddle), 1);
    const QRect a = edges(aLeft, aTop, aRight, aBottom);
    if (g.pointing) {
        // The origin may be on another page than the one shown, and its frame belongs only on its
        // own page. The current selection is drawn afterwards in the pointing colour, so it lies
        // on top where the two overlap.
        if (b.page == g.cursor().page)
            drawFrameRect(target, edges(bLeft, bTop, bRight, bBottom), thick(gridcolors::kSelectionFrame), white);
        drawFrameRect(target, a, thick(gridcolors::kPointingFrame), white);
    } else {
        drawFrameRect(target, a, thick(gridcolors::kSelectionFrame), white);
    }
}

void GridPainter::paint(QPainter& target, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // These flags bound the loop below. paintCell may raise one row and widen one column per
    // paint, and each change ends the pass with false because positions already painted no longer
    // hold. So there are at most three passes; a second row that is too low waits for a later
    // paint.
    rowRaised_ = false;
    columnWidened_ = false;
    sheet_ = nullptr;
    const QFont previous = target.font();
    // The selection frame waits until a pass has completed, since its edges depend on the final
    // sizes and it must lie over the cells.
    while (!paintOnce(target, width, height)) {}
    drawSelectionFrame(target);
    target.setFont(previous);
}

void GridPainter::paintSheet(QPainter& target, int width, int height, const PrintSheet& sheet) {
    if (width <= 0 || height <= 0) return;
    rowRaised_ = false;
    columnWidened_ = false;
    // A set sheet_ switches the shared painting code to paper: no headers, the sheet's own range,
    // and sizes times kPrintScale. Columns are not widened then, but a row can still be raised, so
    // the loop is needed here too.
    sheet_ = &sheet;
    const QFont previous = target.font();
    while (!paintOnce(target, width, height)) {}
    // The sheet belongs to the caller, so the pointer is not kept beyond this call.
    sheet_ = nullptr;
    target.setFont(previous);
}

bool GridPainter::paintOnce(QPainter& target, int width, int height) {
    if (!sheet_) paintHeaders(target, width, height);
    return paintCells(target, width, height);
}

void GridPainter::paintHeaders(QPainter& target, int width, int height) {
    const CellBook& book = grid_.book();
    const ViewState& view = grid_.document().view;
    // Header font: the view registered it for this zoom (CPlenxView::registerHeaderFont);
    // its size already holds the zoom.
    const FontTable::Entry* headerEntry = book.fonts.entry(view.headerFontIndex);
    // The size is wanted in tenths of a point. The entry's size already includes the zoom and is
    // just multiplied by 10; the fallback has to add it: 11 points at 150 percent give 11 * 150 /
    // 10 = 165.
    GridFonts::Made& header = fonts_.font(book.fonts, view.headerFontIndex,
                                          headerEntry ? headerEntry->size * 10 : settings().fontSize * view.zoom / 10);
    target.setFont(header.font);
    paintRowNumbers(target, width, height, header);
    paintColumnLetters(target, width, height, header);
}

// The row numbers down the left, the corner box first.
void GridPainter::paintRowNumbers(QPainter& target, int width, int height, GridFontsMade& header) {
    SheetGrid& g = grid_;
    const Settings& set = settings();
    const int maxRows = tableSize().rows;
    const int w0 = g.headerWidth(), h0 = g.headerHeight();
    // The cursor can lie on either side of the anchor, so the two are put in order first.
    const int selFirstRow = std::min(g.cursor().row, g.anchor().row);
    const int selLastRow = std::max(g.cursor().row, g.anchor().row);
    int y = 0;
    // The row before the first visible one stands for the corner box, which takes the header's
    // height and no number.
    int r = g.topRow - 1;
    while (y < height) {
        const bool corner = r == g.topRow - 1;
        if (!corner && r > maxRows) {
            // Fills the full width and not just the header strip, because paintCells stops at the
            // last row and leaves this area untouched.
            target.fillRect(edges(0, y, width, height), gridColor(gridcolors::kBelowLastRow));
            drawEtchedTopLeft(target, edges(0, y, width, height));
            break;
        }
        const int h = corner ? h0 : g.rowHeight(r);
        const QRect rect = edges(0, y, w0, y + h);
        const bool selected = r >= selFirstRow && r <= selLastRow;
        drawCellText(target, corner ? QString() : QString::number(r), static_cast<uint32_t>(set.headerTextColor),
                     selected ? gridcolors::kSelectedHeader : static_cast<uint32_t>(set.headerBackColor), rect, 2,
                     header);
        drawEtchedTopLeft(target, rect);
        y += h;
        ++r;
    }
}

// The column letters along the top, right of the corner box.
void GridPainter::paintColumnLetters(QPainter& target, int width, int height, GridFontsMade& header) {
    SheetGrid& g = grid_;
    const Settings& set = settings();
    const int maxColumns = tableSize().columns;
    const int w0 = g.headerWidth(), h0 = g.headerHeight();
    const int selFirstColumn = std::min(g.cursor().column, g.anchor().column);
    const int selLastColumn = std::max(g.cursor().column, g.anchor().column);
    for (int x = w0, k = g.leftColumn; x <= width; ++k) {
        if (k > maxColumns) {
            // Reaches down the full height for the same reason as below the last row. Texts do not
            // spill into it, since overflowSpan ends at the table's last column.
            target.fillRect(edges(x, 0, width, height), gridColor(gridcolors::kBeyondLastColumn));
            drawEtchedTopLeft(target, edges(x, 0, width, height));
            break;
        }
        const int w = g.columnWidth(k);
        const QRect rect = edges(x, 0, x + w, h0);
        const bool selected = k >= selFirstColumn && k <= selLastColumn;
        drawCellText(target, QString::fromStdString(columnLetters(k)), static_cast<uint32_t>(set.headerTextColor),
                     selected ? gridcolors::kSelectedHeader : static_cast<uint32_t>(set.headerBackColor), rect, 2,
                     header);
        drawEtchedTopLeft(target, rect);
        x += w;
    }
}

bool GridPainter::paintCells(QPainter& target, int width, int height) {
    SheetGrid& g = grid_;
    const CellBook& book = g.book();
    const Settings& set = settings();
    const int maxColumns = tableSize().columns, maxRows = tableSize().rows;
    const int page = g.cursor().page;
    const PrintSheet* sheet = sheet_;
    const int s = sheet ? kPrintScale : 1;
    // The run carries the default colours and the current font from cell to cell. It starts anew
    // with each pass, so the first cell sets its font on the painter, where paintHeaders has left
    // the header's.
    CellRun run{static_cast<uint32_t>(set.textColor), static_cast<uint32_t>(set.backColor)};
    const CellStore& store = book.cells;
    const int firstColumn = sheet ? sheet->firstColumn : g.leftColumn;
    const int lastColumn = sheet ? std::min(sheet->lastColumn, maxColumns) : maxColumns;
    const int firstRow = sheet ? sheet->firstRow : g.topRow;
    const int lastRow = sheet ? std::min(sheet->lastRow, maxRows) : maxRows;
    for (int y = g.headerHeight(), r = firstRow; y < height && r <= lastRow; ++r) {
        const int h = g.rowHeight(r) * s;
        // The last column that a text further left has already painted over. Columns up to it are
        // skipped, as their background would wipe out the text, but they still move x along. At
        // the start of a row nothing is covered.
        int covered = firstColumn - 1;
        // One search per row, after which the iterator moves along with k. This relies on the
        // store's order running upwards through the columns of a row.
        CellStore::Iterator it = store.lowerBound(CellAddress{firstColumn, r, page});
        const CellStore::Iterator end = store.end();
        for (int x = g.headerWidth(), k = firstColumn; x <= width && k <= lastColumn; ++k) {
            const int w = g.columnWidth(k) * s;
            if (k > covered) {
                const CellAddress here{k, r, page};
                while (it != end && (*it)->address < here) ++it;
                // A place without a stored cell is painted from the book's default cell, so the
                // position has to come from the CellBox.
                const Cell& cell = (it != end && (*it)->address == here) ? **it : book.defaultCell;
                if (!paintCell(target, cell, CellBox{k, r, x, y, w, h}, width, lastColumn, covered, run)) return false;
            }
            x += w;
        }
        y += h;
    }
    return true;
}

bool GridPainter::paintCell(QPainter& target, const Cell& cell, const CellBox& box, int width, int lastColumn,
                            int& covered, CellRun& run) {
    SheetGrid& g = grid_;
    const CellBook& book = g.book();
    const Settings& set = settings();
    const PrintSheet* sheet = sheet_;
    const int s = sheet ? kPrintScale : 1;
    const int zoom = g.document().view.zoom;
    const bool text = isTextKind(cell.kind);
    int alignment;
    if (text) {
        // This is the furthest the text may reach; the width it really needs is settled further
        // down, once the text has been measured.
        covered = overflowSpan(cell, width, s);
        // A printed range keeps to its own columns.
        if (sheet) covered = std::min(covered, lastColumn);
        alignment = cell.alignment() == -1 ? set.alignment : cell.alignment();
    } else {
        alignment = 1;
        // Nothing is covered beyond the cell itself, so the next column is painted as usual.
        covered = box.column - 1;
    }
    uint32_t textColor = orDefault(cell.textColor(), run.defaultText);
    const uint32_t backColor = orDefault(cell.backColor(), run.defaultBack);

    const FontTable::Entry* fontEntry = book.fonts.entry(cell.fontIndex());
    // The font's height is brought to the view's zoom for the comparison, but handed to the sizes
    // without it: a letterHeight of 20 at 150 percent needs a row of 30, and 20 is what gets
    // stored. This comes before any drawing of the cell, as the pass is given up.
    if (!rowRaised_ && set.autoRowHeight && fontEntry && g.rowHeight(box.row) < fontEntry->letterHeight * zoom / 100) {
        g.sizes().setRowHeight(box.row, g.cursor().page, fontEntry->letterHeight);
        rowRaised_ = true;
        return false;
    }
    // Neighbouring cells often share a font, so the lookup and the change of the painter's font
    // happen only when the index differs from the last cell's.
    if (cell.fontIndex() != run.currentFont || !run.made) {
        const int size = fontEntry ? fontEntry->size : set.fontSize;
        // A sheet's fonts are made larger by the set itself, as its cells are.
        const int tenths = size * zoom * 10 / 100;
        run.made = &fonts_.font(book.fonts, cell.fontIndex(), tenths);
        run.currentFont = cell.fontIndex();
        target.setFont(run.made->font);
    }
    GridFontsMade& made = *run.made;
    const std::string bytes = shownText(book, cell);
    QString shown = fromSjis(bytes);
    const int textWidth = shown.isEmpty() ? 0 : made.shape(shown).width;
    // Part of a number would read as a different number, so on screen it is not cut. The column is
    // widened, once per paint and if the setting allows it; otherwise the fill marks take its
    // place.
    if (!sheet && textWidth > box.w && isNumberKind(cell.kind)) {
        if (!columnWidened_ && set.autoColumnWidth) {
            g.sizes().setColumnWidth(box.column, g.cursor().page, textWidth + 5);
            columnWidened_ = true;
            return false;
        }
        shown = fillText();
    }
    // An error's colour overrides the cell's own text colour.
    if (cell.kind < 0) textColor = gridcolors::kErrorText;

    QRect rect;
    // Takes as many columns as the text needs, up to the furthest allowed. With columns of 50 and
    // a text of 120 the sum goes 50, 100, 150 and stops at the third. `covered` is then pulled
    // back to that column, so that the ones after it are painted as cells of their own.
    if (text) {
        int sum = 0, j = box.column;
        for (;; ++j) {
            sum += g.columnWidth(j) * s;
            if (sum >= textWidth || j >= covered) break;
        }
        covered = j;
        rect = edges(box.x, box.y, box.x + sum, box.y + box.h);
        drawCellText(target, shown, textColor, backColor, rect, alignment, made);
    } else {
        rect = edges(box.x, box.y, box.x + box.w, box.y + box.h);
        // Paper cannot widen a column: a number too wide is drawn smaller, never cut.
        const bool shrink = sheet != nullptr;
        if (bytes.empty()) {
            target.fillRect(rect, gridColor(backColor));
        } else if (cell.cycleMark != 0) {
            drawCellText(target, QLatin1Char('(') + shown + QLatin1Char(')'), textColor, backColor, rect, alignment,
                         made, shrink);
        } else {
            drawCellText(target, shown, textColor, backColor, rect, alignment, made, shrink);
        }
    }
    // The etched edges are the screen's grid lines. They are left out when ruled lines take both
    // the top and the left edge, and otherwise come first so that a single ruled line lies over
    // them. For a text that spills over, rect spans the columns it takes, so edges and lines go
    // round the whole stretch.
    if (!sheet && !((cell.lineBits() & 0xF) && (cell.lineBits() & 0xF0))) drawEtchedTopLeft(target, rect);
    if (cell.lineBits() & 0xFF) drawCellLines(target, rect, cell);
    return true;
}
