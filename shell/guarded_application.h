#pragma once
// The program's QApplication: where an action that runs out of memory ends.
#include <QApplication>

// Every event goes through notify: when memory runs out while one is handled (a key typed into
// the grid, a paste, a command, a file read), the program shows its own memory message, every
// open book is put back as it was before the event, and the program goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
