#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "shell/cell_format_dialog.h"
#include "shell/main_frame.h"
#include "shell/open_requests.h"
#include "shell/plenx_app.h"
#include "shell/qsettings_store.h"
#include "shell/ruled_line_dialog.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("VELMOR"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));

    // The desktop hands the books to open on the command line.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VELMOR spreadsheet"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption separate(QStringLiteral("new-instance"),
                                QStringLiteral("Run on its own instead of handing the books to a running VELMOR."));
    parser.addOption(separate);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Books to open."), QStringLiteral("[files...]"));
    parser.process(application);
    QStringList files;
    for (const QString& f : parser.positionalArguments()) files << QFileInfo(f).absoluteFilePath();

    OpenRequests requests(parser.isSet(separate) ? QString() : OpenRequests::defaultSocketPath());
    if (requests.forward(files)) return 0;

    CCellFormatDialog::install();
    CRuledLineDialog::install();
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
    app.exitInstance();
    return result;
}
