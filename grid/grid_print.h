#pragma once

class CPlenxView;
class QPrinter;
class QString;

// Prints the sheets of the view's page on the printer: the printer's page range when one was
// chosen, every sheet otherwise (the range is kept within the sheets there are). False when the
// print job could not start; a range that holds no sheet prints nothing and is no failure.
bool printView(CPlenxView& view, QPrinter& printer);

// Writes every printed sheet of the view's page to a PDF file. False when the file could not be
// written.
bool printViewToPdf(CPlenxView& view, const QString& path);
