// CommandRegistry: one action per command with its texts, keys and status prompt, enabled and
// run along the route of command targets.
#include "shell/command_registry.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>

#include "editing/memory_guard.h"
#include "grid/command_table.h"

namespace {
// Builds one QAction per command id from a fixed table of texts and sends each triggered action to
// whoever carries the command out. A trigger ends in dispatch, which asks the targets of the
// current route first and then falls back on the handler stored for the id. updateEnabled consults
// the same two sources, but its result is a snapshot: it is retaken when a handler is set or
// cleared, and otherwise only when someone calls updateEnabled. The static lookups go through this
// pointer, which holds the registry constructed last and does not own it.
CommandRegistry* running = nullptr;

// A tab in text separates the menu label from the key shown beside it. That key is display only;
// the keys that act come from kCommandShortcuts, so a changed shortcut needs both places edited.
struct CommandText {
    int id;
    const char* text;    // the menu text of the command's own action
    const char* status;  // prompt, then the tool tip after a line break
};

// Every command of the program with its first menu text and its status-bar string.
const CommandText kCommands[] = {
    {cmd::FileNew, "新規作成(&N)\tCtrl+N", "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
    {cmd::FileOpen, "開く(&O)...\tCtrl+O", "既存のﾌｧｲﾙを開く\n開く"},
    {cmd::FileClose, "閉じる(&C)", "作業中のﾌｧｲﾙを閉じる\n閉じる"},
    {cmd::FileSave, "上書き保存(&S)\tCtrl+S", "作業中のﾌｧｲﾙを上書きして保存\n保存"},
    {cmd::FileSaveAs, "名前を付けて保存(&A)...", "作業中のﾌｧｲﾙを新しい名前で保存\n名前をつけて保存"},
    {cmd::FilePrint, "印刷(&P)...\tCtrl+P", "作業中のﾍﾟ-ｼﾞ、又は選択範囲を印刷\n印刷"},
    {cmd::FilePrintDirect, "", ""},
    {cmd::PageSetup, "ﾍﾟ-ｼﾞ設定", ""},
    {cmd::FilePrintPreview, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", "印刷ｲﾒｰｼﾞを表示\n印刷ﾌﾟﾚﾋﾞｭｰ"},
    {cmd::FilePrintSetup, "ﾌﾟﾘﾝﾀの設定(&R)...", "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更\n印刷設定"},
    {cmd::AppExit, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
    {cmd::EditUndo, "元に戻す(&U)\tCtrl+Z", "直前に行った動作を元に戻す\n元に戻す"},
    {cmd::EditRedo, "やり直し(&R)\tCtrl+Y", "元に戻した動作をやり直す\nやり直し"},
    {cmd::EditCopy, "ｺﾋﾟｰ(&C)\tCtrl+C", "選択範囲をｺﾋﾟｰして内部に保存\nｺﾋﾟｰ"},
    {cmd::EditCut, "切り取り(&T)\tCtrl+X", "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\n切り取り"},
    {cmd::EditPaste, "式貼り付け(&P)\tCtrl+V", "式を貼り付け\n貼り付け"},
    {cmd::PasteValues, "値貼り付け", "値を貼り付け\n貼り付け"},
    {cmd::ClipboardPaste, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け", "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け"},
    {cmd::EditFind, "検索(&F)...\tCtrl+F", "ｾﾙの入力や表示から文字列を検索\n検索"},
    {cmd::EditReplace, "置換(&E)...\tCtrl+H", "文字列を検索して置き換える\n置換"},
    {cmd::FindNext, "次を検索\tF3", "最後に検索した文字列の次のｾﾙへ移動\n次を検索"},
    {cmd::FindPrevious, "前を検索\tShift+F3", "最後に検索した文字列の前のｾﾙへ移動\n前を検索"},
    {cmd::ViewToolBar, "ﾂｰﾙ ﾊﾞｰ(&T)", "ﾂｰﾙ ﾊﾞｰの 表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {cmd::ViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    {cmd::CellFormat, "選択範囲", "選択範囲の色や書式の設定をします"},
    {cmd::GeneralSettings, "初期状態", "通常の書式等を設定します"},
    {cmd::Recalculate, "再計算", ""},
    {cmd::InsertRows, "行挿入", ""},
    {cmd::InsertColumns, "列挿入", ""},
    {cmd::InsertPage, "頁挿入", ""},
    {cmd::DeleteRows, "行削除", ""},
    {cmd::DeleteColumns, "列削除", ""},
    {cmd::DeletePage, "頁削除", ""},
    {cmd::Cut, "切り取り", "選択範囲の切り取り＆ｺﾋﾟ-"},
    {cmd::PasteFormulas, "貼り付け（式）", "式の貼り付け"},
    {cmd::PasteValuesOnly, "貼り付け（値）", ""},
    {cmd::PasteAttributes, "貼り付け（属性と式）", ""},
    {cmd::ClipboardCopyValues, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに値をｺﾋﾟｰ", ""},
    {cmd::ClipboardCopyFormulas, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに式をｺﾋﾟｰ", ""},
    {cmd::RuledLines, "罫線", ""},
    {cmd::PageTabSet, "ペ－ジタブの設定", "ﾍﾟ-ｼﾞにタブを貼り付けます"},
    {cmd::PageTabDelete, "ペ－ジタブの削除", "このﾍﾟ-ｼﾞﾀﾌﾞを削除します"},
    {cmd::Sort, "並べ替え...\tCtrl+Shift+L", "選択範囲の行または列を並べ替えます\n並べ替え"},
    {cmd::FillDown, "下へ(&D)\tCtrl+D", "選択範囲の先頭行を下の行へ複写します\n下へ"},
    {cmd::FillRight, "右へ(&R)\tCtrl+R", "選択範囲の左端列を右の列へ複写します\n右へ"},
    {cmd::FillSeries, "連続データ...\tCtrl+Shift+D", "選択範囲に連続した数値を入れます\n連続データ"},
    {cmd::FillPages, "ページへ...\tCtrl+Shift+E", "選択範囲を他のﾍﾟ-ｼﾞの同じ位置へ複写します\nﾍﾟ-ｼﾞへ"},
    {cmd::WindowNew, "新しいｳｨﾝﾄﾞｳを開く(&N)", "作業中のｳｨﾝﾄﾞｳを複写して表示\n新規ｳｨﾝﾄﾞｳ"},
    {cmd::WindowCascade, "重ねて表示(&C)", "ｳｨﾝﾄﾞｳを重ねて表示\n重ねて表示"},
    {cmd::WindowTile, "並べて表示(&T)", "ｳｨﾝﾄﾞｳを並べて表示\n並べて表示"},
    {cmd::WindowArrange, "ｱｲｺﾝの整列(&A)", "ｳｨﾝﾄﾞｳの下部にｱｲｺﾝを整列\nｱｲｺﾝの整列"},
    {cmd::AppAbout, "VELMOR のﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
    {cmd::Help, "HELP", "関数、演算子などの説明を表示します"},
    {cmd::FunctionHelp, "", "関数の説明を表示します"},
    {cmd::GoToPageOne, "", "ﾍﾟ-ｼ　1　に移動します"},
    {cmd::Magnifier, "", ""},
    {cmd::NextPane, "", "次のｳｨﾝﾄﾞｳに切り替える\n次のﾍﾟｲﾝ"},
    {cmd::PreviousPane, "", "前のｳｨﾝﾄﾞｳに切り替える\n前のﾍﾟｲﾝ"},
};

// Searches the table from the top and gives null for an id without a row, which includes the
// recent-file ids.
const CommandText* textOf(int id) {
    for (const CommandText& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// Returns the whole string, prompt and tip together. The recent-file ids have no table row, so
// their shared text is answered before the lookup; an unknown id gives an empty string.
QString statusString(int id) {
    if (id >= cmd::FileMruFirst && id <= cmd::FileMruLast) return QString::fromUtf8("指定のﾌｧｲﾙを開く");
    const CommandText* c = textOf(id);
    return c ? QString::fromUtf8(c->status) : QString();
}
}  // namespace

// The order matters: all actions must exist before the shortcuts are set, because actions_[id] on
// a missing id would insert a null pointer. An id in kCommandShortcuts therefore needs a table row
// or a place in the recent-file range.
CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {
    for (const CommandText& c : kCommands) add(c.id, QString::fromUtf8(c.text), QString::fromUtf8(c.status));
    // The range includes both ends. Only the first recent-file action starts with a text; the
    // others start empty.
    for (int id = cmd::FileMruFirst; id <= cmd::FileMruLast; ++id)
        add(id, id == cmd::FileMruFirst ? QString::fromUtf8("最近使ったﾌｧｲﾙ") : QString(), statusString(id));

    // setShortcuts replaces an action's whole list, so the keys are gathered per id first.
    // Otherwise the last of several keys for one command would be the only one left.
    std::map<int, QList<QKeySequence>> shortcuts;
    for (const CommandShortcut& s : kCommandShortcuts) shortcuts[s.id] << QKeySequence(s.key);
    for (const auto& [id, keys] : shortcuts) actions_[id]->setShortcuts(keys);
    actions_[cmd::ViewToolBar]->setCheckable(true);
    actions_[cmd::ViewStatusBar]->setCheckable(true);
    running = this;
    // With no route and no handler set yet, this disables every action.
    updateEnabled();
}

// Clears the pointer only if it still means this registry, so that destroying an older one does
// not disconnect a newer one.
CommandRegistry::~CommandRegistry() {
    if (running == this) running = nullptr;
}

CommandRegistry* CommandRegistry::instance() { return running; }

// Null has two meanings here: no registry is running, or the id is unknown. Callers that may run
// before the main window exists must expect it.
QAction* CommandRegistry::action(int id) { return running ? running->find(id) : nullptr; }

QAction* CommandRegistry::find(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Splits the status string at its first line break: "A\nB" gives the status tip A and the tool tip
// B. Without a break the whole string serves as both. The registry is the action's parent and so
// deletes it.
void CommandRegistry::add(int id, const QString& text, const QString& status) {
    auto* a = new QAction(text, this);
    int lineBreak = status.indexOf('\n');
    QString prompt = lineBreak < 0 ? status : status.left(lineBreak);
    QString tip = lineBreak < 0 ? prompt : status.mid(lineBreak + 1);
    a->setStatusTip(prompt);
    a->setToolTip(tip);
    a->setData(id);
    // Shortcuts act wherever the main window has the focus, whichever menu bar is shown.
    a->setShortcutContext(Qt::WindowShortcut);
    // A command that runs out of memory ends here, before the failure meets Qt's frames.
    connect(a, &QAction::triggered, this, [this, id] { runGuarded([&] { dispatch(id); }); });
    actions_[id] = a;
}

// Copies the tips once, then follows only the enabled state; a later change of the command's text
// or check mark does not reach the proxy. Each connection names one of the two actions as its
// context object, so deleting either ends the forwarding.
QAction* CommandRegistry::labelled(int id, const QString& text, QObject* parent) {
    QAction* command = find(id);
    if (!command) return nullptr;
    auto* a = new QAction(text, parent);
    a->setStatusTip(command->statusTip());
    a->setToolTip(command->toolTip());
    a->setData(id);
    a->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, a, [a, command] { a->setEnabled(command->isEnabled()); });
    connect(a, &QAction::triggered, command, [command] { command->trigger(); });
    return a;
}

// Compares against the shortcuts of disabled actions too, since those are the keys that still
// reach a widget. A modifier pressed alone, or a key Qt cannot name, belongs to no command.
bool CommandRegistry::ownsKey(const QKeyEvent* event) const {
    const int key = event->key();
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr: return false;
    default: break;
    }
    // The keypad flag is dropped because the shortcuts are compared with their modifiers; with it,
    // a key pressed on the keypad would not match the same key in a shortcut.
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(key)));
    for (const auto& entry : actions_)
        for (const QKeySequence& k : entry.second->shortcuts())
            if (k.matches(pressed) == QKeySequence::ExactMatch) return true;
    return false;
}

std::vector<int> CommandRegistry::ids() const {
    std::vector<int> result;
    for (const auto& entry : actions_) result.push_back(entry.first);
    return result;
}

// Replaces any earlier handler of the id, then refreshes all actions, so the command's menu item
// becomes usable at once.
void CommandRegistry::setHandler(int id, std::function<void()> handler) {
    handlers_[id] = std::move(handler);
    updateEnabled();
}

void CommandRegistry::clearHandler(int id) {
    handlers_.erase(id);
    updateEnabled();
}

// Asks the route afresh, so the answer can differ from the action's enabled state until
// updateEnabled runs again.
bool CommandRegistry::isHandled(int id) const {
    if (route_)
        for (CommandTarget* t : route_())
            if (t && t->handlesCommand(id)) return true;
    return handlers_.count(id) > 0;
}

// Does not look at the action's enabled state, so a direct call can run a command whose menu item
// is still shown disabled.
bool CommandRegistry::dispatch(int id) {
    if (route_) {
        for (CommandTarget* t : route_()) {
            if (t && t->handlesCommand(id)) {
                // The return follows at once, so no target in the list is touched after the
                // command has run, even if the command closed a window.
                t->onCommand(id);
                return true;
            }
        }
    }
    auto it = handlers_.find(id);
    if (it == handlers_.end()) return false;
    // The handler may replace itself; run a copy.
    auto handler = it->second;
    handler();
    return true;
}

// Fetches the route once for all actions instead of once per id. Setting the state of an action
// makes it emit changed when the state differs, which is how the proxies made by labelled()
// follow.
void CommandRegistry::updateEnabled() {
    std::vector<CommandTarget*> targets;
    if (route_) targets = route_();
    for (auto& [id, a] : actions_) {
        bool handled = handlers_.count(id) > 0;
        for (CommandTarget* t : targets)
            if (!handled && t && t->handlesCommand(id)) handled = true;
        a->setEnabled(handled);
    }
}

// Reads the table directly, so it works without a running registry.
QString CommandRegistry::prompt(int id) {
    QString s = statusString(id);
    int lineBreak = s.indexOf('\n');
    return lineBreak < 0 ? s : s.left(lineBreak);
}
