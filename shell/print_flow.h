#pragma once
// The page setup dialog and the print, print-direct and preview commands.
#include <QDialog>
#include <QString>
#include <functional>

class BookDocument;
class CPlenxView;
class QLineEdit;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// The page setup dialog: the rows on each printed sheet, 10 to 133, 55 every time it opens.
// The characters box is there but never used.
class CPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFewestRows = 10;
    static constexpr int kMostRows = 133;

    explicit CPageSetupDialog(QWidget* parent = nullptr);
    QLineEdit* rowsBox() const { return rows_; }
    QLineEdit* charactersBox() const { return characters_; }
    // The rows accepted (valid once the dialog was accepted).
    int rows() const { return value_; }

    // OK: closes only on an integer within the range; otherwise says why and returns the focus
    // to the field.
    void accept() override;

private:
    QLineEdit* rows_;
    QLineEdit* characters_;
    int value_ = 55;
};

// The print commands of a grid window. Each says so when the print job cannot start.
// With the printer dialog, on the printer of the printer set-up; false when cancelled or failed.
bool printWithDialog(CPlenxView& view, QWidget* parent);
// A printer dialog that writes a PDF offers the name chosen last for the book, at first the
// book's own name with ".pdf" in its folder (the home folder for a book never saved).
QString offeredPdfName(const BookDocument& document);
// Without a dialog, every sheet on the default printer.
bool printDirect(CPlenxView& view);
// The print preview of every sheet, on the printer of the printer set-up.
QPrintPreviewDialog* makePrintPreview(CPlenxView& view, QWidget* parent);
void printPreview(CPlenxView& view, QWidget* parent);
// The page setup dialog; on OK the view's rows per sheet follow it.
void pageSetup(CPlenxView& view, QWidget* parent);

// The printer dialog, replaceable for tests: it is handed the printer and the sheets there are,
// sets the printer up and says whether to print.
using PrinterDialog = std::function<bool(QPrinter& printer, int sheets, QWidget* parent)>;
void setPrinterDialog(PrinterDialog dialog);

// The command-line forms: every sheet of a page of the book in file, on the default printer
// (pdf empty) or into the PDF file. Messages go to the standard error; the result is the
// program's exit status.
int printFromCommandLine(const QString& file, const QString& pdf, int page);
