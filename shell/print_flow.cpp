// Printing with the printer dialog, directly, in the preview, and the page setup.
#include "shell/print_flow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <cstdio>

#include "files/document.h"
#include "files/file_texts.h"
#include "model/host.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "model/text_encoding.h"
#include "formula/recalc.h"
#include "grid/grid_print.h"
#include "grid/plenx_view.h"
#include "shell/qsettings_store.h"
#include "shell/shared_printer.h"

namespace {
// Kept in Shift-JIS, the encoding showMessage takes, and converted once at the first call.
const std::string& jobFailed() {
    static const std::string t = sjis("印刷ｼﾞｮﾌﾞを開始できませんでした。");
    return t;
}

// The printer dialog used until setPrinterDialog puts another in its place. The user's choices end
// up in the printer itself, so the caller needs only the yes or no.
bool standardPrinterDialog(QPrinter& printer, int sheets, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setMinMax(1, sheets);
    dialog.setFromTo(1, sheets);
    // The printer may still hold the range of an earlier printout; it starts at all pages and the
    // user narrows it in the dialog.
    printer.setPrintRange(QPrinter::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

// Hands out a reference, so that setPrinterDialog can replace the dialog that printWithDialog
// calls.
PrinterDialog& printerDialog() {
    static PrinterDialog dialog = standardPrinterDialog;
    return dialog;
}

// The PDF file last chosen in the printer dialog for each book, by its file (its title while it
// has none).
QHash<QString, QString>& chosenPdfNames() {
    // Lives as long as the process and is not written to the settings.
    static QHash<QString, QString> names;
    return names;
}

// The key changes when a book gets a path: a PDF name chosen while it was the untitled "Book1" is
// no longer found once the book is saved.
QString bookKey(const BookDocument& document) {
    return QFile::decodeName(QByteArray::fromStdString(document.path.empty() ? document.title : document.path));
}

// Printing with the dialog and printing directly both end here, so a failed job is told once and
// the callers only pass the result on. A cancelled dialog never gets this far and stays silent.
bool printOrSay(CPlenxView& view, QPrinter& printer) {
    if (printView(view, printer)) return true;
    userInterface().showMessage(jobFailed());
    return false;
}

// Dialog units of the dialog's 9-point face, in pixels.
int dluX(int x) { return x * 2; }
int dluY(int y) { return y * 2; }
}  // namespace

CPageSetupDialog::CPageSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("ペ－ジ設定"));
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    setFont(f);
    // 187 x 53 units become 374 x 106 pixels; place() below converts the same way, so all
    // positions are in dialog units.
    setFixedSize(dluX(187), dluY(53));
    auto place = [](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(dluX(x), dluY(y), dluX(width), dluY(height));
    };
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    place(ok, 130, 7, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    place(cancel, 130, 24, 50, 14);
    place(new QLabel(QStringLiteral("行数"), this), 3, 9, 54, 9);
    // value_ already holds its initial 55 here, as member initialisers run before the
    // constructor's body.
    rows_ = new QLineEdit(QString::number(value_), this);
    rows_->setObjectName(QStringLiteral("rowsBox"));
    place(rows_, 60, 6, 51, 15);
    place(new QLabel(QStringLiteral("文字数"), this), 3, 30, 54, 9);
    characters_ = new QLineEdit(this);
    characters_->setObjectName(QStringLiteral("charactersBox"));
    characters_->setEnabled(false);
    place(characters_, 60, 27, 51, 15);
    connect(ok, &QPushButton::clicked, this, &CPageSetupDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CPageSetupDialog::reject);
    rows_->setFocus();
    rows_->selectAll();
}

// value_ changes only after both checks pass, so a refused entry leaves the earlier number in
// place. " 60 " is trimmed and accepted, "9" gets the range message, and an empty box or "5.5"
// gets the one asking for an integer.
void CPageSetupDialog::accept() {
    bool isNumber = false;
    const int value = rows_->text().trimmed().toInt(&isNumber);
    QString refusal;
    if (!isNumber)
        refusal = QStringLiteral("整数を入力してください。");
    else if (value < kFewestRows || value > kMostRows)
        refusal = QStringLiteral("%1 から %2 までの整数を入力してください。").arg(kFewestRows).arg(kMostRows);
    if (!refusal.isEmpty()) {
        // The refusal is built as a QString for its numbers and converted to Shift-JIS here; if
        // that fails, the message is empty.
        userInterface().showMessage(utf8ToSjis(refusal.toStdString()).value_or(std::string()));
        rows_->setFocus();
        rows_->selectAll();
        return;
    }
    value_ = value;
    QDialog::accept();
}

// An empty function brings the standard dialog back, so printerDialog() can always be called.
void setPrinterDialog(PrinterDialog dialog) { printerDialog() = dialog ? std::move(dialog) : standardPrinterDialog; }

QString offeredPdfName(const BookDocument& document) {
    const auto chosen = chosenPdfNames().constFind(bookKey(document));
    if (chosen != chosenPdfNames().constEnd()) return *chosen;
    if (document.path.empty())
        return QDir::home().filePath(QFile::decodeName(QByteArray::fromStdString(document.title)) +
                                     QStringLiteral(".pdf"));
    // completeBaseName drops only the last extension: "sales.2.vlb" is offered as "sales.2.pdf" in
    // the same folder.
    const QFileInfo book(QFile::decodeName(QByteArray::fromStdString(document.path)));
    return book.absoluteDir().filePath(book.completeBaseName() + QStringLiteral(".pdf"));
}

bool printWithDialog(CPlenxView& view, QWidget* parent) {
    // This is a reference to the shared printer, so what the user sets in the dialog is still
    // there for the next printout and the preview.
    QPrinter& printer = sharedPrinter();
    const BookDocument& document = view.document();
    // The dialog names the file after the document when it is given none.
    printer.setDocName(QFileInfo(QFile::decodeName(QByteArray::fromStdString(document.title))).completeBaseName());
    // A file name given to a printer that prints on paper would turn it into a PDF writer.
    if (printer.outputFormat() == QPrinter::PdfFormat) printer.setOutputFileName(offeredPdfName(document));
    if (!printerDialog()(printer, view.printSheetCount(), parent)) return false;
    // The format is looked at again because the dialog may have switched between paper and PDF.
    // The name is remembered before printing, so it is offered again even if the job fails.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        chosenPdfNames().insert(bookKey(document), printer.outputFileName());
    return printOrSay(view, printer);
}

// Uses a printer of its own, so the choices made on the shared printer neither affect this
// printout nor are changed by it.
bool printDirect(CPlenxView& view) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        userInterface().showMessage(jobFailed());
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPrintRange(QPrinter::AllPages);
    return printOrSay(view, printer);
}

QPrintPreviewDialog* makePrintPreview(CPlenxView& view, QWidget* parent) {
    // The preview shows every sheet, whatever range the last printout had; a printout started
    // from the preview takes the range its printer dialog is given.
    sharedPrinter().setPrintRange(QPrinter::AllPages);
    auto* preview = new QPrintPreviewDialog(&sharedPrinter(), parent);
    preview->setObjectName(QStringLiteral("printPreview"));
    // The dialog asks for a painting when it opens and again when the page layout changes, and
    // each time the sheets are printed afresh into its printer. With the view as context, the
    // connection ends when the view is destroyed.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, &view,
                     [&view](QPrinter* printer) { printView(view, *printer); });
    return preview;
}

void printPreview(CPlenxView& view, QWidget* parent) {
    QPrintPreviewDialog* preview = makePrintPreview(view, parent);
    preview->exec();
    // The parent would otherwise keep each closed preview until its own end.
    delete preview;
}

void pageSetup(CPlenxView& view, QWidget* parent) {
    CPageSetupDialog dialog(parent ? parent : &view);
    if (dialog.exec() == QDialog::Accepted) view.setRowsPerPage(dialog.rows());
}

namespace {
// The command line has no window to show a message in.
class StandardErrorInterface : public UserInterface {
public:
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "velmor: %s\n", sjisToUtf8(text).c_str());
    }
    // Nobody can answer, so the question is only written out and counts as refused.
    bool askOkCancel(const std::string& text) override {
        showMessage(text);
        return false;
    }
    bool askYesNo(const std::string& text) override {
        showMessage(text);
        return false;
    }
    void beep() override {}
};
}  // namespace

int printFromCommandLine(const QString& file, const QString& pdf, int page) {
    StandardErrorInterface messages;
    setUserInterface(&messages);
    // Puts the user interface back on every return. Declared after messages, it is destroyed
    // before it, so no pointer to a dead object stays installed; the document, declared later,
    // goes while messages still works.
    struct Restore {
        ~Restore() { setUserInterface(nullptr); }
    } restore;
    QSettingsStore store;
    Settings& s = settings();
    // A local LastRun takes what the store holds, leaving the one of lastRun() untouched.
    LastRun run;
    loadSettings(store, s, run);
    // Must come before the page check, which reads the table size, and before the book is made.
    setTableSize(TableSize{s.columns, s.rows, s.pages});
    if (page < 1 || page > tableSize().pages) {
        std::fprintf(stderr, "velmor: no page %d in a book of %d pages\n", page, tableSize().pages);
        return 2;
    }

    BookDocument document;
    const std::string path = QFile::encodeName(file).toStdString();
    OpenOptions options;
    // askYesNo answers no here, so a file that raises the question is read with commas.
    if (BookDocument::asksSeparator(path, document.readKind))
        options.separator = messages.askYesNo(file_texts::askSeparator()) ? '\t' : ',';
    // As in velmor-cli, only a book read whole is printed; the reader has said what went wrong.
    if (document.open(path, options) != OpenResult::kComplete) {
        std::fprintf(stderr, "velmor: cannot read %s\n", QFile::encodeName(file).constData());
        return 1;
    }
    int result = 0;
    {
        // The inner block destroys the view before the document it refers to.
        CPlenxView view(document);
        view.firstLayout();
        waitUntilIdle(document.book);
        view.setPage(page);
        // Waited for again after the page change, so that printing starts on a book at rest.
        waitUntilIdle(document.book);
        if (pdf.isEmpty()) {
            // printDirect has already reported its failure, so only the exit status is set;
            // printViewToPdf leaves the message to this function.
            if (!printDirect(view)) result = 1;
        } else if (!printViewToPdf(view, pdf)) {
            messages.showMessage(jobFailed());
            result = 1;
        }
        waitUntilIdle(document.book);
    }
    return result;
}
