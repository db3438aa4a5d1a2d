// Printing the view: the printed sheets of the page shown and each drawn onto a printer's page.
#include "grid/grid_print.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "model/cell_book.h"
#include "files/document.h"
#include "model/settings.h"
#include "grid/grid_fonts.h"
#include "grid/grid_painter.h"
#include "grid/plenx_view.h"

int CPlenxView::printSheetCount() const {
    const int rows = rowsPerPage_;
    CellBook& book = document_.book;
    int used;
    {
        CellBook::ReadLock lock(book);
        used = std::max(1, book.usedExtent().row);
    }
    const SheetGrid& g = grid_;
    if (g.cursor().column == g.anchor().column && g.cursor().row == g.anchor().row) return used / rows + 1;
    // A range prints its own rows, but no blank sheets past the book's last used row.
    const int first = std::min(g.cursor().row, g.anchor().row);
    const int last = std::min(std::max(g.cursor().row, g.anchor().row), std::max(used, first));
    return (last - first) / rows + 1;
}

PrintSheet CPlenxView::printSheet(int number) const {
    const int rows = rowsPerPage_;
    const SheetGrid& g = grid_;
    PrintSheet sheet;
    if (g.cursor().column == g.anchor().column && g.cursor().row == g.anchor().row) {
        sheet.firstColumn = 1;
        sheet.lastColumn = tableSize().columns;
        // Sheet 2 at 55 rows a sheet holds rows 56 to 110.
        sheet.firstRow = (number - 1) * rows + 1;
        sheet.lastRow = number * rows;
        return sheet;
    }
    sheet.firstColumn = std::min(g.cursor().column, g.anchor().column);
    sheet.lastColumn = std::max(g.cursor().column, g.anchor().column);
    const int first = std::min(g.cursor().row, g.anchor().row);
    const int last = std::max(g.cursor().row, g.anchor().row);
    sheet.firstRow = first + (number - 1) * rows;
    // The range's last sheet stops at the range's end; the sheets before it are full.
    sheet.lastRow = std::min(last, sheet.firstRow + rows - 1);
    return sheet;
}

void CPlenxView::paintSheet(QPainter& painter, int number, const QSize& area) {
    if (!printerFonts_) printerFonts_ = std::make_unique<GridFonts>(GridPainter::kPrintScale);
    printPageNumber_ = number;
    PrintSheet sheet = printSheet(number);
    // The paper alone bounds the sheet: a small window prints as much as a large one.
    // Only reads, as painting the window does.
    CellBook::ReadLock lock(document_.book);
    GridPainter(grid_, *printerFonts_).paintSheet(painter, area.width(), area.height(), sheet);
}

bool printView(CPlenxView& view, QPrinter& printer) {
    const int count = view.printSheetCount();
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    if (from > to) return true;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const qreal scale = printer.resolution() / static_cast<qreal>(kSheetUnitsPerInch);
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize area(static_cast<int>(paper.width() / scale), static_cast<int>(paper.height() / scale));
    for (int n = from; n <= to; ++n) {
        if (n > from && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        // The printer cuts off what falls past the paper; the print preview must too.
        painter.setClipRect(QRect(QPoint(0, 0), area));
        view.paintSheet(painter, n, area);
        painter.restore();
    }
    return painter.end();
}

bool printViewToPdf(CPlenxView& view, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres),
        QPageLayout::Millimeter));
    printer.setDocName(QFileInfo(path).completeBaseName());
    if (!printView(view, printer)) return false;
    // The PDF writer reports no failure of its own: a file that is not there was not written.
    const QFileInfo written(path);
    return written.exists() && written.size() > 0;
}
