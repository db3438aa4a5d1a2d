// Menus built from their tables of lines.
#include "grid/command_table.h"

#include <QMenu>
#include <QString>

// Keeps a stack of open menus: kSubMenu pushes one, kEnd pops it, and lines go to the top. The
// caller's menu stays at the bottom even with a surplus kEnd, so back() is valid. A command whose
// action comes back null is left out.
void fillMenu(QMenu& menu, std::span<const MenuLine> lines, const MenuAction& action) {
    std::vector<QMenu*> open{&menu};
    for (const MenuLine& line : lines) {
        QMenu& into = *open.back();
        switch (line.kind) {
        case MenuLine::kCommand:
            if (QAction* a = action(into, line.id, line.text)) into.addAction(a);
            break;
        case MenuLine::kCommandRun:
            for (int id = line.id; id < line.id + line.count; ++id)
                if (QAction* a = action(into, id, nullptr)) into.addAction(a);
            break;
        case MenuLine::kSeparator: into.addSeparator(); break;
        case MenuLine::kSubMenu: open.push_back(into.addMenu(QString::fromUtf8(line.text))); break;
        case MenuLine::kEnd:
            if (open.size() > 1) open.pop_back();
            break;
        }
    }
}
