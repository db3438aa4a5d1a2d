#pragma once
// The pieces every command is built from: a handler's table of the commands it carries (id, what
// runs it, when it is enabled), menus written as tables of lines, and the commands' keys. The view
// keeps one table, and so do the child frame, the document and the main frame; the menus, the
// tool bar, the accelerators and the right-click menus all reach a command through its row.
#include <QKeyCombination>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "grid/command_ids.h"

class QAction;
class QMenu;

template <class Target>
class CommandTable {
public:
    using Run = std::function<void(Target&)>;
    using Enabled = std::function<bool(const Target&)>;
    struct Row {
        int id;
        Run run;
        Enabled enabled = {};  // empty: always enabled
    };

    CommandTable(std::initializer_list<Row> rows) : rows_(rows) {}
    void add(Row row) { rows_.push_back(std::move(row)); }

    // The row of a command; null when this handler does not carry it.
    const Row* find(int id) const {
        for (const Row& r : rows_)
            if (r.id == id) return &r;
        return nullptr;
    }
    bool carries(int id) const { return find(id) != nullptr; }
    bool enabled(const Target& target, int id) const {
        const Row* r = find(id);
        return r && (!r->enabled || r->enabled(target));
    }
    // Runs the command when it is carried here and enabled; false otherwise.
    bool run(Target& target, int id) const {
        if (!enabled(target, id)) return false;
        find(id)->run(target);
        return true;
    }

private:
    std::vector<Row> rows_;
};

// One line of a menu: a command under its own text (or the second text given), a run of commands
// with consecutive ids, a separator, or a sub-menu whose lines follow up to its end.
struct MenuLine {
    enum Kind { kCommand, kCommandRun, kSeparator, kSubMenu, kEnd };
    Kind kind;
    int id = 0;
    const char* text = nullptr;  // UTF-8: a sub-menu's title, a command's second text
    int count = 1;
};

namespace menu {
constexpr MenuLine item(int id, const char* text = nullptr) { return {MenuLine::kCommand, id, text}; }
constexpr MenuLine items(int first, int count) { return {MenuLine::kCommandRun, first, nullptr, count}; }
constexpr MenuLine separator() { return {MenuLine::kSeparator}; }
constexpr MenuLine sub(const char* title) { return {MenuLine::kSubMenu, 0, title}; }
constexpr MenuLine end() { return {MenuLine::kEnd}; }
}  // namespace menu

// The action a menu shows for a command: its id and the line's text (null for the command's own).
using MenuAction = std::function<QAction*(QMenu& into, int id, const char* text)>;
// Adds the lines to the menu; a sub-menu belongs to the menu above it.
void fillMenu(QMenu& menu, std::span<const MenuLine> lines, const MenuAction& action);

// The commands' keys, a row a key; a command with two lists the one its menu text names first.
struct CommandShortcut {
    int id;
    QKeyCombination key;
};
inline constexpr CommandShortcut kCommandShortcuts[] = {
    {cmd::FileNew, Qt::CTRL | Qt::Key_N},
    {cmd::FileOpen, Qt::CTRL | Qt::Key_O},
    {cmd::FilePrint, Qt::CTRL | Qt::Key_P},
    {cmd::FileSave, Qt::CTRL | Qt::Key_S},
    {cmd::NextPane, QKeyCombination(Qt::Key_F6)},
    {cmd::PreviousPane, Qt::SHIFT | Qt::Key_F6},
    {cmd::Recalculate, QKeyCombination(Qt::Key_F9)},
    // The edit keys the menu texts name: bound to their commands, so that a key acts exactly when
    // its menu item and tool bar button are enabled.
    {cmd::EditCopy, Qt::CTRL | Qt::Key_C},
    {cmd::EditCut, Qt::CTRL | Qt::Key_X},
    {cmd::EditPaste, Qt::CTRL | Qt::Key_V},
    {cmd::EditUndo, Qt::CTRL | Qt::Key_Z},
    {cmd::EditRedo, Qt::CTRL | Qt::Key_Y},
    {cmd::EditRedo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {cmd::EditFind, Qt::CTRL | Qt::Key_F},
    {cmd::EditReplace, Qt::CTRL | Qt::Key_H},
    {cmd::FindNext, QKeyCombination(Qt::Key_F3)},
    {cmd::FindPrevious, Qt::SHIFT | Qt::Key_F3},
};
