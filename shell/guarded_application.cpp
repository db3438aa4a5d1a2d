// The program's QApplication: the memory boundary around every event.
#include "shell/guarded_application.h"

#include <new>

#include "editing/memory_guard.h"
#include "model/cell_book.h"

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    EditCheckpoint checkpoint;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc& failure) {
        try {
            reportMemoryFailure(failure);
        } catch (const std::bad_alloc&) {
            // No room for the message box either; the books are put back all the same.
        }
        checkpoint.rollBack();
        return true;
    }
}
