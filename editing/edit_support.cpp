// Pieces the editing commands share: where questions go, the repaint and the end of an edit.
#include "editing/edit_support.h"

#include "files/document.h"
#include "model/host.h"

namespace editing {
UserInterface& questionsOr(UserInterface* questions) { return questions ? *questions : userInterface(); }

void repaint(CellBook& book) {
    if (BookView* v = book.view.load()) v->repaintRequest();
}

void finishEdit(BookDocument& document) {
    repaint(document.book);
    document.setModified();
}
}  // namespace editing
