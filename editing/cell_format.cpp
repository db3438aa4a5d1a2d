// Writing the cell format dialog's values into a range of cells, as one step of the history.
#include "editing/cell_format.h"

#include <algorithm>

#include "model/cell_book.h"
#include "files/document.h"
#include "model/settings.h"
#include "editing/edit_support.h"
#include "editing/undo_history.h"

// Writes attributes, fonts and ruled lines into cells of a range's first page, each call as one
// undo step. The three writers work alike: they take the book's edit lock, open an undo record
// over the cells about to change, edit column by column, and leave that block before the views are
// refreshed. Ruled lines first widen the range through ruledLineExtent, so that the record also
// covers the neighbours that carry the closing edges.
void applyCellFormat(BookDocument& document, const CellRange& range, const CellFormatValues& values,
                     FontMeasure& measure) {
    CellBook& book = document.book;
    const int page = range.first.page;
    // A prefix or printf format alone does not count: with shownFormat and suffix both empty, the
    // cells keep their formats.
    const bool formatGiven = !values.shownFormat.empty() || !values.suffix.empty();
    const std::string format = values.cellFormat();
    bool changed = false;
    {
        CellBook::EditLock lock(book);
        UndoRecord record(document, CellRange(range.first, {range.last.column, range.last.row, page}));
        bool fontSelected = false;
        int fontIndex = -1;
        for (int column = range.first.column; column <= range.last.column; ++column) {
            for (int row = range.first.row; row <= range.last.row; ++row) {
                const CellAddress address{column, row, page};
                Cell* cell = book.getCell(address, false);
                // An absent cell is read through the book's default cell, which must not be
                // written to. This swaps in a real cell just before the first write, and later
                // tests in the same pass then see an existing cell: a text colour that creates it
                // also lets a differing background through without backColorChanged.
                auto created = [&]() -> Cell& {
                    if (book.isDefault(cell)) cell = book.getCell(address, true);
                    changed = true;
                    return *cell;
                };
                // An existing cell takes the sample's colour even when the user did not choose
                // one: the dialog of a range starts from the defaults.
                if (cell->textColor() != values.textColor && (values.textColorChanged || !book.isDefault(cell)))
                    created().setTextColor(values.textColor);
                if (cell->backColor() != values.backColor && (values.backColorChanged || !book.isDefault(cell)))
                    created().setBackColor(values.backColor);
                if (values.thousandsChanged && cell->thousandsMode() != values.thousandsMode) {
                    created().setThousandsMode(static_cast<int8_t>(values.thousandsMode));
                }
                if (values.fontSize > 0) {
                    // Sizes in the table are those chosen: the painter applies the zoom itself.
                    // Chosen once: a full table says so once, not once for every cell.
                    if (!fontSelected) {
                        fontIndex = book.fonts.selectFont(measure, values.fontSize, values.fontFace, 0, "", 100).index;
                        fontSelected = true;
                    }
                    // Runs even when no font index was obtained, so the cell is created and counts
                    // as changed but keeps its font.
                    Cell& c = created();
                    if (fontIndex >= 0) c.setFontIndex(fontIndex);
                }
                if (values.alignmentChanged && cell->alignment() != values.alignment)
                    created().setAlignment(static_cast<int8_t>(values.alignment));
                // The comparison uses the dialog's combined text, while the value stored is the
                // TAB layout from cellFormat().
                if (formatGiven && cell->format().str() != values.shownFormat) { created().setFormat(format); }
            }
        }
    }
    if (changed)
        editing::finishEdit(document);
    else
        editing::repaint(book);
}

bool applyFont(BookDocument& document, const CellRange& range, int size, const std::string& face,
               FontMeasure& measure) {
    CellBook& book = document.book;
    {
        CellBook::EditLock lock(book);
        // The record sees the font added to the table, which its undo takes away again.
        UndoRecord record(document, CellRange(range.first, {range.last.column, range.last.row, range.first.page}));
        const int index = book.fonts.selectFont(measure, size, face, 0, "", 100).index;
        // Leaves before any cell is created or altered; the record and the lock end on this path
        // too, and finishEdit is not reached.
        if (index < 0) return false;
        for (int column = range.first.column; column <= range.last.column; ++column)
            for (int row = range.first.row; row <= range.last.row; ++row)
                book.getCell(column, row, range.first.page, true)->setFontIndex(index);
    }
    editing::finishEdit(document);
    return true;
}

CellRange ruledLineExtent(const CellRange& range) {
    const TableSize& t = tableSize();
    CellRange out = range;
    out.last.page = range.first.page;
    // Columns 2..3 and rows 4..5 become 2..4 and 4..6; a range already ending at the table's last
    // column or row does not grow there.
    out.last.column = std::min(range.last.column + 1, t.columns);
    out.last.row = std::min(range.last.row + 1, t.rows);
    return out;
}

namespace {
// Four bits each in a cell's line bits: width 2 and style 1 give 0x102 for the top line and 0x1020
// for the left, 0x1122 together.
constexpr uint32_t kTopWidth = 0xF, kLeftWidth = 0xF0, kTopStyle = 0xF00, kLeftStyle = 0xF000;
constexpr uint32_t kColourBits = 0xFFFFFF;

void drawTop(Cell& c, const RuledLinePattern& p) {
    // Only the top line's bits are replaced, so the left line survives. The width is cut to four
    // bits: 17 is stored as 1.
    c.setLineBits((c.lineBits() & ~(kTopWidth | kTopStyle)) | (static_cast<uint32_t>(p.width) & 0xF) |
                  ((static_cast<uint32_t>(p.style) & 0xF) << 8));
    // The bits above the 24 colour bits keep their value.
    c.setTopLineColor((c.topLineColor() & ~kColourBits) | (p.colour & kColourBits));
}

void drawLeft(Cell& c, const RuledLinePattern& p) {
    c.setLineBits((c.lineBits() & ~(kLeftWidth | kLeftStyle)) | ((static_cast<uint32_t>(p.width) & 0xF) << 4) |
                  ((static_cast<uint32_t>(p.style) & 0xF) << 12));
    c.setLeftLineColor((c.leftLineColor() & ~kColourBits) | (p.colour & kColourBits));
}
}  // namespace

void applyRuledLines(BookDocument& document, const CellRange& range, const RuledLinePattern& pattern, bool draw) {
    CellBook& book = document.book;
    const CellRange extent = ruledLineExtent(range);
    const int page = range.first.page;
    const int c1 = range.first.column, c2 = range.last.column, r1 = range.first.row, r2 = range.last.row;
    {
        CellBook::EditLock lock(book);
        // The lines go into the cells right of and below the range too, but the step is the
        // range's: undo and redo show it.
        UndoRecord record(document, extent);
        record.showing(range);
        for (int i = c1; i <= extent.last.column; ++i) {
            for (int j = r1; j <= extent.last.row; ++j) {
                // Passing draw as the create flag gives drawing a real cell everywhere, even in
                // the corner beyond both last row and last column, which gets no line. When
                // erasing, absent cells come back as the default cell and are skipped, leaving it
                // unaltered.
                Cell* cell = book.getCell(i, j, page, draw);
                if (book.isDefault(cell)) continue;
                // For rows 4..5, row 4 takes the top edge, row 5 the inner line and row 6 the
                // bottom edge. The test i <= c2 keeps the extra column free of horizontal lines.
                // If row 5 is the table's last, the loop never reaches row 6.
                const bool top = (pattern.top && j == r1 && i <= c2) ||
                                 (pattern.innerHorizontal && j > r1 && j <= r2 && i <= c2) ||
                                 (pattern.bottom && j == r2 + 1 && i <= c2);
                // The same scheme turned by columns, with j <= r2 keeping vertical lines out of
                // the extra row.
                const bool left = (pattern.left && i == c1 && j <= r2) ||
                                  (pattern.innerVertical && i > c1 && i <= c2 && j <= r2) ||
                                  (pattern.right && i == c2 + 1 && j <= r2);
                if (top) {
                    if (draw)
                        drawTop(*cell, pattern);
                    else
                        cell->setLineBits(cell->lineBits() & (~kTopWidth));
                }
                if (left) {
                    if (draw)
                        drawLeft(*cell, pattern);
                    else
                        cell->setLineBits(cell->lineBits() & (~kLeftWidth));
                }
            }
        }
    }
    editing::finishEdit(document);
}
