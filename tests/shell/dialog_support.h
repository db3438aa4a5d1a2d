#pragma once
// Running a command that opens a modal dialog and acting inside it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "shell/command_registry.h"

namespace shelltest {

// Triggers the command; once its modal dialog of type D runs, the steps act in it. A dialog the
// steps leave open is cancelled. False when no such dialog came up.
template <typename D>
bool inDialog(int command, const std::function<void(D&)>& steps) {
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, [ran, steps] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        *ran = true;
        steps(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    QAction* action = CommandRegistry::action(command);
    if (!action || !action->isEnabled()) {
        QCoreApplication::processEvents();
        return false;
    }
    action->trigger();
    QCoreApplication::processEvents();
    return *ran;
}

}  // namespace shelltest
