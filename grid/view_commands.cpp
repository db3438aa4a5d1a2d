// CPlenxView's commands: the one table of what each runs and when it is enabled, and the
// right-click menu built from it.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/document.h"
#include "model/text_encoding.h"
#include "editing/bands.h"
#include "editing/clipboard_text.h"
#include "editing/copy_paste.h"
#include "editing/find_replace.h"
#include "editing/fill.h"
#include "editing/page_tabs.h"
#include "editing/selection.h"
#include "editing/undo_history.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"

namespace {
// Maps command numbers to functions that run them and, for some, to a test that enables them;
// runCommand(), commandEnabled(), the key lookup and the right-click menu all go through that one
// table. Commands on cells are wrapped as steps for editSelection(), which builds the selection,
// runs the step and then redraws and signals according to its result. Undo, redo, recalculation,
// page tabs and the dialogs go round that path and do their own redraws and signals. The book's
// texts are code page 932 bytes, so they are converted on their way to and from Qt.
QString toQt(const std::string& sjis) { return QString::fromStdString(sjisToUtf8(sjis)); }

// The right-click menu ("Float Menu"): the view's commands under the texts this menu gives them.
const MenuLine kFloatMenu[] = {
    menu::sub("挿入"),
    menu::item(cmd::InsertRows, "行挿入"),
    menu::item(cmd::InsertColumns, "列挿入"),
    menu::item(cmd::InsertPage, "頁挿入"),
    menu::end(),
    menu::sub("削除"),
    menu::item(cmd::DeleteRows, "行削除"),
    menu::item(cmd::DeleteColumns, "列削除"),
    menu::item(cmd::DeletePage, "頁削除"),
    menu::item(cmd::Cut, "切り取り"),
    menu::end(),
    menu::separator(),
    menu::item(cmd::EditCopy, "ｺﾋﾟ-"),
    menu::item(cmd::Cut, "切り取り"),
    menu::item(cmd::PasteFormulas, "貼付け"),
    menu::sub("指定形式で貼付け"),
    menu::item(cmd::PasteValuesOnly, "貼り付け（値）"),
    menu::item(cmd::PasteAttributes, "貼り付け（属性と式）"),
    menu::item(cmd::PasteFormulas, "貼り付け（式）"),
    menu::end(),
    menu::separator(),
    menu::item(cmd::ClipboardCopyValues, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに値をｺﾋﾟｰ"),
    menu::item(cmd::ClipboardCopyFormulas, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに式をｺﾋﾟｰ"),
    menu::item(cmd::ClipboardPaste, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け"),
    menu::separator(),
    menu::item(cmd::RuledLines, "罫線"),
    menu::separator(),
    menu::item(cmd::CellFormat, "選択範囲の設定"),
    menu::item(cmd::PageTabSet, "ペ－ジタブの設定"),
};
}  // namespace

const CommandTable<CPlenxView>& CPlenxView::commandTable() {
    static const CommandTable<CPlenxView> table = [] {
        CommandTable<CPlenxView> commands = cellCommands();
        addDialogCommands(commands);
        return commands;
    }();
    return table;
}

namespace {
using ViewTable = CommandTable<CPlenxView>;
// Enabled when the selection is as wide as the test asks.
ViewTable::Enabled spanning(bool (*wide)(const CellRange&)) {
    return [wide](const CPlenxView& view) { return wide(CellRange(view.grid().cursor(), view.grid().anchor())); };
}
}  // namespace

CommandTable<CPlenxView> CPlenxView::cellCommands() {
    using Table = CommandTable<CPlenxView>;
    // An editing step on the selection; the view redraws and reports a change afterwards.
    const auto edit = [](EditStep step) -> Table::Run {
        return [step](CPlenxView& view) { view.editSelection(step); };
    };
    // Rows, columns or pages inserted or deleted: the step says whether it changed anything.
    const auto bands = [edit](bool (*change)(const Selection&, UserInterface*)) {
        return edit(
            [change](CPlenxView&, const Selection& s) { return change(s, nullptr) ? Edit::Changed : Edit::Kept; });
    };
    const Table::Run cut = edit([](CPlenxView&, const Selection& s) {
        copyCells(s, true);
        return Edit::Changed;
    });
    const auto paste = [edit](PasteForm form) {
        return edit([form](CPlenxView&, const Selection& s) {
            pasteCells(s, form);
            return Edit::Changed;
        });
    };
    // The fills and the sort act on every page of the selection.
    const auto fill = [edit](bool (*fillRange)(BookDocument&, const CellRange&)) {
        return edit([fillRange](CPlenxView&, const Selection& s) {
            return fillRange(s.document, s.range()) ? Edit::Changed : Edit::Refused;
        });
    };
    return Table{
        {cmd::EditCopy, edit([](CPlenxView&, const Selection& s) {
             copyCells(s, false);
             return Edit::Kept;
         })},
        {cmd::Cut, cut},
        {cmd::EditCut, cut},
        {cmd::PasteFormulas, paste(PasteForm::kPasteFormulas)},
        {cmd::EditPaste, paste(PasteForm::kPasteFormulas)},
        {cmd::PasteValuesOnly, paste(PasteForm::kPasteValues)},
        {cmd::PasteValues, paste(PasteForm::kPasteValues)},
        {cmd::PasteAttributes, paste(PasteForm::kPasteAttributes)},
        {cmd::InsertRows, bands(&::insertRows)},
        {cmd::InsertColumns, bands(&::insertColumns)},
        {cmd::InsertPage, bands(&::insertPages)},
        {cmd::DeleteRows, bands(&::deleteRows)},
        {cmd::DeleteColumns, bands(&::deleteColumns)},
        {cmd::DeletePage, bands(&::deletePages)},
        {cmd::ClipboardCopyValues, edit([](CPlenxView&, const Selection& s) {
             QApplication::clipboard()->setText(toQt(copyToClipboard(s, false)));
             return Edit::Kept;
         })},
        {cmd::ClipboardCopyFormulas, edit([](CPlenxView&, const Selection& s) {
             QApplication::clipboard()->setText(toQt(copyToClipboard(s, true)));
             return Edit::Kept;
         })},
        {cmd::ClipboardPaste, edit([](CPlenxView& view, const Selection& s) { return view.pasteClipboard(s); })},
        {cmd::Recalculate, &CPlenxView::recalculate},
        {cmd::PageTabDelete, &CPlenxView::deletePageTab},
        {cmd::FillDown, fill(&::fillDown), spanning([](const CellRange& r) { return r.rows() > 1; })},
        {cmd::FillRight, fill(&::fillRight), spanning([](const CellRange& r) { return r.columns() > 1; })},
    };
}

void CPlenxView::addDialogCommands(CommandTable<CPlenxView>& table) {
    using Table = CommandTable<CPlenxView>;
    // A command whose dialog the window runs: enabled once somebody listens to its request.
    const auto listened = [](auto request) -> Table::Enabled {
        return [request](const CPlenxView& view) { return view.isSignalConnected(QMetaMethod::fromSignal(request)); };
    };
    const Table::Enabled severalCells = spanning([](const CellRange& r) { return !r.singleCell(); });
    const Table::Enabled listenedDialog = listened(&CPlenxView::editDialogRequested);
    // The dialogs change the selection's cells themselves; the view shows the result.
    const auto editDialog = [](int command) -> Table::Run {
        return [command](CPlenxView& view) {
            emit view.editDialogRequested(command);
            view.redraw(true);
        };
    };
    for (Table::Row& row : std::vector<Table::Row>{
             {cmd::PageTabSet, &CPlenxView::pageTabSettings, listened(&CPlenxView::sheetNameRequested)},
             // The dialogs read and change the selection's cells themselves; the view shows the result.
             {cmd::CellFormat,
              [](CPlenxView& view) {
                  emit view.cellFormatRequested();
                  view.redraw(true);
              },
              listened(&CPlenxView::cellFormatRequested)},
             {cmd::RuledLines,
              [](CPlenxView& view) {
                  emit view.ruledLinesRequested();
                  view.redraw(true);
              },
              listened(&CPlenxView::ruledLinesRequested)},
             {cmd::EditFind, [](CPlenxView& view) { emit view.findRequested(false); },
              listened(&CPlenxView::findRequested)},
             {cmd::Magnifier, [](CPlenxView& view) { emit view.findRequested(false); },
              listened(&CPlenxView::findRequested)},
             {cmd::EditReplace, [](CPlenxView& view) { emit view.findRequested(true); },
              listened(&CPlenxView::findRequested)},
             // F3 and Shift+F3 repeat the last search of any window, once there is one.
             {cmd::FindNext, [](CPlenxView& view) { view.findAgain(false); },
              [](const CPlenxView&) { return !lastSearch().options.text.empty(); }},
             {cmd::FindPrevious, [](CPlenxView& view) { view.findAgain(true); },
              [](const CPlenxView&) { return !lastSearch().options.text.empty(); }},
             {cmd::Sort, editDialog(cmd::Sort),
              [listenedDialog, severalCells](const CPlenxView& v) { return listenedDialog(v) && severalCells(v); }},
             {cmd::FillSeries, editDialog(cmd::FillSeries),
              [listenedDialog, severalCells](const CPlenxView& v) { return listenedDialog(v) && severalCells(v); }},
             {cmd::FillPages, editDialog(cmd::FillPages), listenedDialog},
             {cmd::EditUndo, [](CPlenxView& view) { view.moveThroughHistory(true); },
              [](const CPlenxView& view) { return undoHistory(view.document_).canUndo(); }},
             {cmd::EditRedo, [](CPlenxView& view) { view.moveThroughHistory(false); },
              [](const CPlenxView& view) { return undoHistory(view.document_).canRedo(); }},
         })
        table.add(std::move(row));
}

bool CPlenxView::commandEnabled(int command) const { return commandTable().enabled(*this, command); }

bool CPlenxView::runCommand(int command) {
    // A command may run listeners that delete this view. The guarded pointer is null then and
    // commandRun() is left out, but the result is still true because the command did run.
    const QPointer<CPlenxView> alive(this);
    if (!commandTable().run(*this, command)) return false;
    if (alive) emit commandRun(command);
    return true;
}

// Returns the command of a key press, or 0 for none. Ctrl+Shift+C is looked up as it is first and,
// if no shortcut matches, as Ctrl+C.
int CPlenxView::commandOfKey(const QKeyEvent& key) {
    // Ctrl+Shift+Z is a key of its own; otherwise Shift and the other modifiers leave the letter's
    // command as it is.
    const Qt::KeyboardModifiers held = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    for (const Qt::KeyboardModifiers modifiers : {held, held & ~Qt::ShiftModifier}) {
        const QKeyCombination pressed(modifiers, Qt::Key(key.key()));
        for (const CommandShortcut& s : kCommandShortcuts)
            if (s.key == pressed && commandTable().carries(s.id)) return s.id;
    }
    return 0;
}

namespace {
// The page tabs as a window's strip shows them: names and the pages they go to.
std::vector<std::pair<int, std::string>> tabsShown(const PageTabList& tabs) {
    std::vector<std::pair<int, std::string>> shown;
    for (int i = 0; i < tabs.count(); ++i) shown.emplace_back(tabs.tabAt(i)->cursor.page, tabs.tabAt(i)->name);
    return shown;
}
}  // namespace

void CPlenxView::editSelection(const EditStep& step) {
    const Selection selection(document_, grid_.cursor(), grid_.anchor());
    // Pages inserted or deleted move their tabs, or take them away.
    const auto tabsBefore = tabsShown(document_.tabs);
    const Edit done = step(*this, selection);
    if (done == Edit::Refused) return;
    const QPointer<CPlenxView> alive(this);
    if (tabsShown(document_.tabs) != tabsBefore) tabsChanged();
    if (!alive) return;
    redraw(true);
    if (done == Edit::Changed && document_.isModified()) emit modified();
}

// The whole text is converted before the first cell is written, so one character that code page
// 932 lacks, such as an emoji, refuses the paste and leaves the cells alone.
CPlenxView::Edit CPlenxView::pasteClipboard(const Selection& selection) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        beep();
        return Edit::Refused;
    }
    EncodeError error;
    std::optional<std::string> text = utf8ToSjis(data->text().toStdString(), &error);
    if (!text) {
        // Half a paste would be worse than none: the user can mend the text and paste again.
        refuseText(error);
        return Edit::Refused;
    }
    pasteFromClipboard(selection, *text);
    return Edit::Changed;
}

void CPlenxView::recalculate() {
    {
        // The inner block frees the lock before redraw() is called.
        CellBook::EditLock lock(document_.book);
        reevaluateAll(document_.book);
    }
    redraw(true);
}

void CPlenxView::pageTabSettings() {
    const int page = grid_.cursor().page;
    emit sheetNameRequested(page, toQt(document_.tabs.tabName(page)));
    markModified();
    tabsChanged();
}

void CPlenxView::deletePageTab() {
    if (!pagetabs::removeTab(document_, grid_.cursor().page)) return;
    markModified();
    tabsChanged();
}

void CPlenxView::moveThroughHistory(bool back) {
    // Undo while typing takes back the typing only, as Escape does; the last change stays.
    if (back && grid_.entryActive) {
        grid_.keyDown(kKeyEscape);
        grid_.keyUp(kKeyEscape);
        redraw(true);
        return;
    }
    const std::optional<CellRange> where = back ? undoChange(document_) : redoChange(document_);
    if (!where) {
        beep();
        return;
    }
    grid_.entryText.clear();
    grid_.entryActive = false;
    // The step's cells selected, with the cursor on their top-left corner; a range of them shows
    // as one in the address box too.
    const CellAddress last{where->last.column, where->last.row, where->first.page};
    grid_.setSelection(last, where->first, !(last == where->first));
    grid_.scrollToCursor();
    redraw(true);
    // The other windows of the book take the tabs the step brought back; this one's with
    // historyMoved.
    for (CPlenxView* other : otherViewsOfBook()) emit other->pageTabsChanged();
    emit historyMoved();
}

// The enabled states are taken while the menu is built, so a menu kept for later would show old
// ones; openFloatMenu() builds a new one each time.
QMenu* CPlenxView::createFloatMenu(QWidget* parent) {
    QMenu* menu = new QMenu(QStringLiteral("Float Menu"), parent);
    fillMenu(*menu, kFloatMenu, [this](QMenu& into, int command, const char* text) {
        auto* a = new QAction(QString::fromUtf8(text), &into);
        a->setData(command);
        a->setEnabled(commandEnabled(command));
        if (statusTip_) a->setStatusTip(statusTip_(command));
        // With the view as context the connection ends when the view goes, even if the menu has
        // another parent and is still open.
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        return a;
    });
    return menu;
}

void CPlenxView::openFloatMenu(const QPoint& globalPos) {
    QMenu* menu = createFloatMenu(this);
    // popup() returns at once, so the menu has to free itself on closing; otherwise each opening
    // would leave one behind until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu has no final size before it is shown, so the hint is used. A click at (400, 300)
    // with a width of 200 opens it at (300, 275).
    const QSize size = menu->sizeHint();
    menu->popup(QPoint(globalPos.x() - size.width() / 2, globalPos.y() - 25));
}
