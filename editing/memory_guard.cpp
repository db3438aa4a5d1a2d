// The boundary of a user's action where running out of memory ends: the message, the books put
// back.
#include "editing/memory_guard.h"

#include <algorithm>
#include <new>

#include "files/document.h"
#include "model/cell_book.h"
#include "editing/undo_history.h"

EditCheckpoint::EditCheckpoint() noexcept {
    try {
        for (BookDocument* d : BookDocument::openDocuments())
            positions_.emplace_back(d, d->history ? undoHistory(*d).position() : 0);
    } catch (const std::bad_alloc&) {
        // Without room even for the notes, nothing can be put back.
        positions_.clear();
    }
}

void EditCheckpoint::rollBack() noexcept {
    try {
        const std::vector<BookDocument*> open = BookDocument::openDocuments();
        for (const auto& [document, position] : positions_) {
            // A book closed meanwhile is gone; one opened meanwhile was not there to be put back.
            if (std::find(open.begin(), open.end(), document) == open.end()) continue;
            UndoHistory& history = undoHistory(*document);
            try {
                while (history.position() > position && undoChange(*document)) {}
            } catch (const std::bad_alloc&) {
                // Not even the way back fits: the book stays as the action left it, with the step
                // still to undo (the history gives its steps up only when a step broke half way).
            }
        }
    } catch (const std::bad_alloc&) {}
}

bool runGuarded(const std::function<void()>& action) {
    EditCheckpoint checkpoint;
    try {
        action();
        return true;
    } catch (const std::bad_alloc& failure) {
        try {
            reportMemoryFailure(failure);
        } catch (const std::bad_alloc&) {
            // No room for the message either; the books are put back all the same.
        }
        checkpoint.rollBack();
        return false;
    }
}
