#pragma once
// Pieces the editing commands share.
#include <string_view>

class BookDocument;
class CellBook;
class UserInterface;

// Pieces the editing commands share.
namespace editing {
// A text that cell input compiles: a formula or a number.
inline bool isFormulaOrNumber(std::string_view text) {
    return !text.empty() && std::string_view("+-=0123456789").find(text[0]) != std::string_view::npos;
}
UserInterface& questionsOr(UserInterface* questions);
void repaint(CellBook& book);
// The end of every command that changed the book: the view repaints, the document is modified.
void finishEdit(BookDocument& document);
}  // namespace editing
