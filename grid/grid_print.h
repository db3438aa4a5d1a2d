#pragma once
// The printed sheet's units and margins, and printing a view.

class CPlenxView;
class QPrinter;
class QString;

// A printed sheet is laid out in units of this many to the inch whatever the printer's
// resolution: cells and texts are five times their screen size in these units, so a text fits its
// cell as it does on the screen, and 55 rows of the default height fit on a sheet of A4.
constexpr int kSheetUnitsPerInch = 600;
// The margins of a PDF, like the border a laser printer cannot reach.
constexpr double kPdfMarginMillimetres = 5;

// Prints the sheets of the view's page on the printer: the printer's page range when one was
// chosen, every sheet otherwise (the range is kept within the sheets there are). False when the
// print job could not start; a range that holds no sheet prints nothing and is no failure.
bool printView(CPlenxView& view, QPrinter& printer);

// Writes every printed sheet of the view's page to a PDF file on A4. False when the file could not be
// written.
bool printViewToPdf(CPlenxView& view, const QString& path);
