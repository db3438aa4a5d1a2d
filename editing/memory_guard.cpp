// The boundary of a user's action where running out of memory ends: the message, the books put
// back.
#include "editing/memory_guard.h"

#include <algorithm>
#include <new>

#include "files/document.h"
#include "model/cell_book.h"
#include "editing/undo_history.h"

EditCheckpoint::EditCheckpoint() {
    for (BookDocument* d : BookDocument::openDocuments())
        positions_.emplace_back(d, d->history ? undoHistory(*d).position() : 0);
}

void EditCheckpoint::rollBack() {
    const std::vector<BookDocument*> open = BookDocument::openDocuments();
    for (const auto& [document, position] : positions_) {
        // A book closed meanwhile is gone; one opened meanwhile was not there to be put back.
        if (std::find(open.begin(), open.end(), document) == open.end()) continue;
        UndoHistory& history = undoHistory(*document);
        try {
            while (history.position() > position && undoChange(*document)) {}
        } catch (const std::bad_alloc&) {
            // Not even the way back fits: the history has given its steps up, the book stays.
        }
    }
}

bool runGuarded(const std::function<void()>& action) {
    EditCheckpoint checkpoint;
    try {
        action();
        return true;
    } catch (const std::bad_alloc& failure) {
        reportMemoryFailure(failure);
        checkpoint.rollBack();
        return false;
    }
}
