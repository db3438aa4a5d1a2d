#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "shell/plenx_app.h"
#include "shell/qsettings_store.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("VELMOR"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmor"));

    // The desktop hands a book to open on the command line.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VELMOR spreadsheet"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Books to open."), QStringLiteral("[files...]"));
    parser.process(application);

    QSettingsStore store;
    CPlenxApp app(store);
    if (!app.initInstance(parser.positionalArguments())) return 1;
    int result = application.exec();
    app.exitInstance();
    return result;
}
