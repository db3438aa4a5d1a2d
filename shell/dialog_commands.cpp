// Wiring the settings, sheet name and function help dialogs to their commands.
#include "shell/dialog_commands.h"

#include <QPointer>

#include "model/settings.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "grid/command_ids.h"
#include "shell/find_dialog.h"
#include "shell/function_help_dialog.h"
#include "shell/main_frame.h"
#include "shell/plenx_doc.h"
#include "shell/recovery_keeper.h"
#include "shell/settings_dialog.h"
#include "shell/sheet_name_dialog.h"

void showChangedSettings(CMainFrame& frame) {
    frame.recovery().followSettings();
    // A cell's shown text is made when it is painted, so a repaint shows the new number forms.
    for (CChildFrame* child : frame.frames())
        if (CPlenxView* view = child->view()) view->redraw(true);
}

void installDialogs(CMainFrame& frame, SettingsStore& store) {
    QPointer<CMainFrame> main(&frame);
    auto generalSettings = [main, &store] {
        if (!main) return;
        CSettingsDialog dialog(settings(), store, main);
        QObject::connect(&dialog, &CSettingsDialog::settingsChanged, main, [main] { showChangedSettings(*main); });
        dialog.exec();
    };
    // With a book the document carries the command, without one the main window: the same dialog.
    CPlenxDoc::setGeneralSettingsDialog([generalSettings](QWidget*) { generalSettings(); });
    frame.commands().setHandler(cmd::GeneralSettings, generalSettings);

    auto help = [main] {
        if (!main) return;
        CFunctionHelpDialog dialog(main);
        dialog.exec();
    };
    frame.commands().setHandler(cmd::Help, help);
    frame.commands().setHandler(cmd::FunctionHelp, help);

    CFindDialog::install(frame);

    CChildFrame::setSheetNameDialog([](CChildFrame& child, int page, const QString& name) {
        CSheetNameDialog dialog(child, page, name, child.window());
        dialog.exec();
    });
}
