// The desktop program's entry: the application, the settings store, the main window, the books
// named on the command line, printing without a window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <optional>

#include "model/text_encoding.h"
#include "shell/cell_format_dialog.h"
#include "shell/dialog_texts.h"
#include "shell/guarded_application.h"
#include "shell/main_frame.h"
#include "shell/open_requests.h"
#include "shell/plenx_app.h"
#include "shell/print_flow.h"
#include "shell/qsettings_store.h"
#include "shell/ruled_line_dialog.h"
#include "shell/sort_fill_dialogs.h"

namespace {

// The options of the command line, beside the books to open.
struct CommandLine {
    QCommandLineOption separate{QStringLiteral("new-instance"),
                                QStringLiteral("Run on its own instead of handing the books to a running VELMOR.")};
    QCommandLineOption print{QStringLiteral("print"),
                             QStringLiteral("Print every sheet of a page of FILE on the default printer and exit."),
                             QStringLiteral("FILE")};
    QCommandLineOption printToPdf{QStringLiteral("print-to-pdf"),
                                  QStringLiteral("Write every printed sheet of a page of FILE to OUT.pdf and exit "
                                                 "(velmor --print-to-pdf FILE OUT.pdf)."),
                                  QStringLiteral("FILE")};
    QCommandLineOption page{QStringLiteral("page"), QStringLiteral("The page of the book to print (1 unless given)."),
                            QStringLiteral("N"), QStringLiteral("1")};
};

// The desktop hands the books to open on the command line.
void describe(QCommandLineParser& parser, const CommandLine& options) {
    // The manual page is made from this text (help2man), so it says everything a user may look up.
    parser.setApplicationDescription(
        QStringLiteral("VELMOR spreadsheet: books of pages of grids, with formulas that read cells and ranges across\n"
                       "pages. Books named on the command line open in the window; while VELMOR runs, a second start\n"
                       "hands its books to the running window.\n"
                       "\n"
                       "Exit status:\n"
                       "  0   the window was closed, or printing succeeded\n"
                       "  1   the window could not start, or the book to print could not be read or printed\n"
                       "  2   a bad invocation\n"
                       "\n"
                       "Examples:\n"
                       "  velmor report.vlb\n"
                       "      opens the book in the window (in the running one, if VELMOR runs)\n"
                       "  velmor --print-to-pdf report.vlb report.pdf --page 2\n"
                       "      writes the printed sheets of page 2 to report.pdf, without a window"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.separate);
    parser.addOption(options.print);
    parser.addOption(options.printToPdf);
    parser.addOption(options.page);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Books to open."),
                                 QStringLiteral("[files...]"));
}

// --print or --print-to-pdf: checked, then printed without a window. The exit status.
int printFromArguments(const QCommandLineParser& parser, const CommandLine& options) {
    const QCommandLineOption& print = options.print;
    const QCommandLineOption& printToPdf = options.printToPdf;
    const QCommandLineOption& page = options.page;
    bool pageOk = false;
    const int pageNumber = parser.value(page).toInt(&pageOk);
    const QStringList rest = parser.positionalArguments();
    QString error;
    if (parser.isSet(print) && parser.isSet(printToPdf))
        error = QStringLiteral("--print and --print-to-pdf exclude each other");
    else if (!pageOk)
        error = QStringLiteral("--page needs a page number");
    else if (parser.isSet(printToPdf) && rest.size() != 1)
        error = QStringLiteral("usage: velmor --print-to-pdf FILE OUT.pdf [--page N]");
    else if (parser.isSet(print) && !rest.isEmpty())
        error = QStringLiteral("usage: velmor --print FILE [--page N]");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "velmor: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(print)) return printFromCommandLine(parser.value(print), QString(), pageNumber);
    return printFromCommandLine(parser.value(printToPdf), rest.front(), pageNumber);
}

// Hands the books to a running program. The exit status when it took them or did not answer;
// none when this one is to run.
std::optional<int> handOverToRunningProgram(OpenRequests& requests, const QStringList& files) {
    // A running program that does not answer (busy, or stopped) is waited for, saying so, until
    // it answers, ends, or the user gives up; it is never replaced.
    std::unique_ptr<QMessageBox> waiting;
    const OpenRequests::Handover handover = requests.handOver(files, [&waiting] {
        if (!waiting) {
            waiting = std::make_unique<QMessageBox>(
                QMessageBox::Information, QStringLiteral("VELMOR"),
                QString::fromStdString(sjisToUtf8(dialog_texts::ownerNotAnswering())), QMessageBox::Cancel);
            waiting->setObjectName(QStringLiteral("ownerNotAnswering"));
            waiting->show();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return waiting->isVisible();
    });
    if (handover == OpenRequests::Handover::kTaken) return 0;
    if (handover == OpenRequests::Handover::kNoAnswer) return 1;
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Printing from the command line shows no window: it runs where there is no display too.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if ((a == "--print" || a == "--print-to-pdf" || a.startsWith("--print=") || a.startsWith("--print-to-pdf=")) &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    GuardedApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("VELMOR"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));

    const CommandLine options;
    QCommandLineParser parser;
    describe(parser, options);
    parser.process(application);
    if (parser.isSet(options.print) || parser.isSet(options.printToPdf)) return printFromArguments(parser, options);
    QStringList files;
    for (const QString& f : parser.positionalArguments()) files << QFileInfo(f).absoluteFilePath();

    OpenRequests requests(parser.isSet(options.separate) ? QString() : OpenRequests::defaultSocketPath());
    if (const std::optional<int> status = handOverToRunningProgram(requests, files)) return *status;

    CCellFormatDialog::install();
    CRuledLineDialog::install();
    installSortFillDialogs();
    QSettingsStore store;
    CPlenxApp app(store);
    if (!app.initInstance(files)) return 1;
    if (requests.listen()) {
        QObject::connect(&requests, &OpenRequests::openRequested, app.mainFrame(), [&app](const QStringList& paths) {
            CMainFrame* frame = app.mainFrame();
            for (const QString& p : paths) frame->openDocument(p);
            if (frame->isMinimized()) frame->showNormal();
            frame->raise();
            frame->activateWindow();
        });
    }
    int result = application.exec();
    app.exitInstance(true);
    return result;
}
