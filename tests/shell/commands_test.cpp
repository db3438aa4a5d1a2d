// The command vocabulary: every command's texts, the two menu bars, the tool bar, the keys,
// and which commands are enabled with and without a book.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include "grid/plenx_view.h"
#include "grid/command_ids.h"
#include "shell/command_registry.h"
#include "shell/pictures.h"
#include "shell/plenx_doc.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// One row of the expected vocabulary. The strings are UTF-8 literals that go through u8() before
// they are compared with Qt's. An empty prompt demands an empty status tip, whereas an empty tip
// means the tool tip is not compared.
struct Expected {
    int id;
    const char* text;
    const char* prompt;
    const char* tip;
};

// Every command with its own menu text, its status-bar prompt and its tool tip.
const Expected kCommands[] = {
    {57600, "新規作成(&N)\tCtrl+N", "新規にﾌｧｲﾙを作成", "新規ﾌｧｲﾙ"},
    {57601, "開く(&O)...\tCtrl+O", "既存のﾌｧｲﾙを開く", "開く"},
    {57602, "閉じる(&C)", "作業中のﾌｧｲﾙを閉じる", "閉じる"},
    {57603, "上書き保存(&S)\tCtrl+S", "作業中のﾌｧｲﾙを上書きして保存", "保存"},
    {57604, "名前を付けて保存(&A)...", "作業中のﾌｧｲﾙを新しい名前で保存", "名前をつけて保存"},
    {57607, "印刷(&P)...\tCtrl+P", "作業中のﾍﾟ-ｼﾞ、又は選択範囲を印刷", "印刷"},
    {32841, "ﾍﾟ-ｼﾞ設定", "", ""},
    {57609, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", "印刷ｲﾒｰｼﾞを表示", "印刷ﾌﾟﾚﾋﾞｭｰ"},
    {57606, "ﾌﾟﾘﾝﾀの設定(&R)...", "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更", "印刷設定"},
    {57616, "最近使ったﾌｧｲﾙ", "指定のﾌｧｲﾙを開く", "指定のﾌｧｲﾙを開く"},
    {57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示", "終了"},
    {57643, "元に戻す(&U)\tCtrl+Z", "直前に行った動作を元に戻す", "元に戻す"},
    {57634, "ｺﾋﾟｰ(&C)\tCtrl+C", "選択範囲をｺﾋﾟｰして内部に保存", "ｺﾋﾟｰ"},
    {57635, "切り取り(&T)\tCtrl+X", "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", "切り取り"},
    {57637, "式貼り付け(&P)\tCtrl+V", "式を貼り付け", "貼り付け"},
    {32772, "値貼り付け", "値を貼り付け", "貼り付け"},
    {32834, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け", "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け", "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け"},
    {32870, "検索(&F)...\tCtrl+F", "ｾﾙの入力や表示から文字列を検索", "検索"},
    {32871, "置換(&E)...\tCtrl+H", "文字列を検索して置き換える", "置換"},
    {32872, "次を検索\tF3", "最後に検索した文字列の次のｾﾙへ移動", "次を検索"},
    {32873, "前を検索\tShift+F3", "最後に検索した文字列の前のｾﾙへ移動", "前を検索"},
    {59392, "ﾂｰﾙ ﾊﾞｰ(&T)", "ﾂｰﾙ ﾊﾞｰの 表示/非表示", "ﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示", "ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    {32782, "選択範囲", "選択範囲の色や書式の設定をします", "選択範囲の色や書式の設定をします"},
    {32781, "初期状態", "通常の書式等を設定します", "通常の書式等を設定します"},
    {32839, "再計算", "", ""},
    {32783, "行挿入", "", ""},
    {32784, "列挿入", "", ""},
    {32806, "頁挿入", "", ""},
    {32797, "行削除", "", ""},
    {32796, "列削除", "", ""},
    {32807, "頁削除", "", ""},
    {32789, "切り取り", "選択範囲の切り取り＆ｺﾋﾟ-", "選択範囲の切り取り＆ｺﾋﾟ-"},
    {32790, "貼り付け（式）", "式の貼り付け", "式の貼り付け"},
    {32793, "貼り付け（値）", "", ""},
    {32794, "貼り付け（属性と式）", "", ""},
    {32837, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに値をｺﾋﾟｰ", "", ""},
    {32838, "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに式をｺﾋﾟｰ", "", ""},
    {32833, "罫線", "", ""},
    {32829, "ペ－ジタブの設定", "ﾍﾟ-ｼﾞにタブを貼り付けます", "ﾍﾟ-ｼﾞにタブを貼り付けます"},
    {32832, "ペ－ジタブの削除", "このﾍﾟ-ｼﾞﾀﾌﾞを削除します", "このﾍﾟ-ｼﾞﾀﾌﾞを削除します"},
    {57648, "新しいｳｨﾝﾄﾞｳを開く(&N)", "作業中のｳｨﾝﾄﾞｳを複写して表示", "新規ｳｨﾝﾄﾞｳ"},
    {57650, "重ねて表示(&C)", "ｳｨﾝﾄﾞｳを重ねて表示", "重ねて表示"},
    {57651, "並べて表示(&T)", "ｳｨﾝﾄﾞｳを並べて表示", "並べて表示"},
    {57649, "ｱｲｺﾝの整列(&A)", "ｳｨﾝﾄﾞｳの下部にｱｲｺﾝを整列", "ｱｲｺﾝの整列"},
    {57664, "VELMOR のﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示", "ﾊﾞｰｼﾞｮﾝ情報"},
    {32808, "HELP", "関数、演算子などの説明を表示します", "関数、演算子などの説明を表示します"},
    {1012, "", "関数の説明を表示します", "関数の説明を表示します"},
    {1049, "", "ﾍﾟ-ｼ　1　に移動します", "ﾍﾟ-ｼ　1　に移動します"},
    {32828, "", "", ""},
    {57680, "", "次のｳｨﾝﾄﾞｳに切り替える", "次のﾍﾟｲﾝ"},
    {57681, "", "前のｳｨﾝﾄﾞｳに切り替える", "前のﾍﾟｲﾝ"},
};

// A menu as a list of lines: item texts, "-" for a separator, "name>" for a sub-menu followed by
// its items indented; hidden items (unused recent-file places) are left out.
QStringList dump(const QMenu* menu, const QString& indent = QString()) {
    // Walks the menu in display order and calls itself for each sub-menu with two more spaces of
    // indent. The fill sub-menu therefore comes out as "フィル>" followed by "  下へ(&D)\tCtrl+D", and
    // one flat list can check both nesting and order.
    QStringList lines;
    for (QAction* a : menu->actions()) {
        // This test comes before the sub-menu branch, so a hidden sub-menu drops out together with
        // its items.
        if (!a->isVisible()) continue;
        if (a->isSeparator()) {
            lines << indent + "-";
        } else if (a->menu()) {
            // The title is taken from the sub-menu itself, and the ">" keeps it distinct from an
            // ordinary item with the same text.
            lines << indent + a->menu()->title() + ">";
            lines << dump(a->menu(), indent + "  ");
        } else {
            lines << indent + a->text();
        }
    }
    return lines;
}

// Builds the expected side of a menu comparison. QStringList equality is exact, so a missing,
// extra or reordered entry fails, as does any difference in width of the kana or dashes.
QStringList lines(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* i : items) l << QString::fromUtf8(i);
    return l;
}

// Unlike dump(), this does not skip hidden entries, so a hidden top-level menu would still appear
// in the result.
QStringList menuBarTitles(CMainFrame& frame) {
    QStringList t;
    for (QAction* a : frame.menuBar()->actions()) t << a->text();
    return t;
}
}  // namespace

// Adds nothing to ShellTest; it gives these tests a suite name of their own.
class CommandsTest : public ShellTest {};

TEST_F(CommandsTest, EveryCommandHasItsTextsAndOneAction) {
    start();
    for (const Expected& e : kCommands) {
        // All rows share the same assertion lines, so the trace adds the command id to a failure
        // message.
        SCOPED_TRACE(e.id);
        QAction* a = CommandRegistry::action(e.id);
        // Fatal, because the next checks dereference the action. The first id without an action
        // ends the test and later rows are not looked at.
        ASSERT_NE(a, nullptr);
        // The text is compared whole, with the "&" mnemonic and the part after the tab. That part
        // is only displayed and binds no key; the real shortcuts are checked in Accelerators.
        EXPECT_EQ(a->text(), u8(e.text));
        EXPECT_EQ(a->statusTip(), u8(e.prompt));
        // Without a tool tip of its own a button shows its name.
        if (*e.tip) { EXPECT_EQ(a->toolTip(), u8(e.tip)); }
        // The id stored in data() is how the tool bar and float menu tests recognise an action,
        // whatever text it shows.
        EXPECT_EQ(a->data().toInt(), e.id);
    }
    // Both ends of the recent-file range are included. Here the actions merely have to exist;
    // their texts are not looked at.
    for (int id = cmd::FileMruFirst; id <= cmd::FileMruLast; ++id) EXPECT_NE(CommandRegistry::action(id), nullptr);
    // Looking up an unknown id must give null rather than create an action for it.
    EXPECT_EQ(CommandRegistry::action(12345), nullptr);
}

TEST_F(CommandsTest, MenuWithoutBook) {
    CMainFrame& frame = start();
    // start() leaves a book open, so it has to be closed to reach the bar used without one. That
    // bar has id 128; the one with a book has id 129.
    frame.closeDocument(*frame.activeDocument());
    ASSERT_EQ(frame.menuId(), 128);
    EXPECT_EQ(menuBarTitles(frame), lines({"ﾌｧｲﾙ(&F)", "表示(&V)", "ﾍﾙﾌﾟ(&H)", "設定"}));
    QList<QMenu*> m = frame.menus(128);
    // Fatal, because the menus are indexed up to m[3] below.
    ASSERT_EQ(m.size(), 4);
    // One recent-file line is expected although the range has an action per place: with no recent
    // files, the first place shows its default text and dump() leaves out the hidden ones.
    EXPECT_EQ(dump(m[0]), lines({"新規作成(&N)\tCtrl+N", "開く(&O)...\tCtrl+O", "-", "ﾌﾟﾘﾝﾀの設定(&R)...", "-",
                                 "最近使ったﾌｧｲﾙ", "-", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}));
    EXPECT_EQ(dump(m[1]), lines({"ﾂｰﾙ ﾊﾞｰ(&T)", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}));
    EXPECT_EQ(dump(m[2]), lines({"VELMOR のﾊﾞｰｼﾞｮﾝ情報(&A)...", "HELP"}));
    EXPECT_EQ(dump(m[3]), lines({"選択範囲", "初期状態", "再計算"}));
}

TEST_F(CommandsTest, MenuWithBook) {
    CMainFrame& frame = start();
    // No preparation is needed for this bar, since start() already opens a book.
    ASSERT_EQ(frame.menuId(), 129);
    EXPECT_EQ(menuBarTitles(frame),
              lines({"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "設定", "操作", "ｳｨﾝﾄﾞｳ(&W)", "ﾍﾙﾌﾟ(&H)"}));
    QList<QMenu*> m = frame.menus(129);
    ASSERT_EQ(m.size(), 7);
    EXPECT_EQ(dump(m[0]), lines({"新規作成(&N)\tCtrl+N", "開く(&O)...\tCtrl+O", "閉じる(&C)", "上書き保存(&S)\tCtrl+S",
                                 "名前を付けて保存(&A)...", "-", "印刷(&P)...\tCtrl+P", "ﾍﾟ-ｼﾞ設定", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)",
                                 "ﾌﾟﾘﾝﾀの設定(&R)...", "-", "最近使ったﾌｧｲﾙ", "-", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}));
    // The redo and fill items have no row in kCommands, so their menu texts are checked here. The
    // same goes for the sort item in the operations menu below.
    EXPECT_EQ(dump(m[1]),
              lines({"元に戻す(&U)\tCtrl+Z", "やり直し(&R)\tCtrl+Y", "-", "ｺﾋﾟｰ(&C)\tCtrl+C", "切り取り(&T)\tCtrl+X",
                     "式貼り付け(&P)\tCtrl+V", "値貼り付け", "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ貼付け", "-", "検索(&F)...\tCtrl+F",
                     "置換(&E)...\tCtrl+H", "次を検索\tF3", "前を検索\tShift+F3", "-", "フィル>", "  下へ(&D)\tCtrl+D",
                     "  右へ(&R)\tCtrl+R", "  連続データ...\tCtrl+Shift+D", "  ページへ...\tCtrl+Shift+E"}));
    EXPECT_EQ(dump(m[2]), lines({"ﾂｰﾙ ﾊﾞｰ(&T)", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}));
    EXPECT_EQ(dump(m[3]), lines({"選択範囲", "初期状態", "再計算"}));
    // Some entries here show another wording than their command's own action, for example "ｺﾋﾟ-"
    // where the edit menu has "ｺﾋﾟｰ(&C)\tCtrl+C". SecondMenuTextsRunTheSameCommand covers how such
    // an entry is tied to its command.
    EXPECT_EQ(dump(m[4]), lines({"挿入>",
                                 "  行挿入",
                                 "  列挿入",
                                 "  頁挿入",
                                 "削除>",
                                 "  行削除",
                                 "  列削除",
                                 "  頁削除",
                                 "  切り取り",
                                 "-",
                                 "切り取り",
                                 "ｺﾋﾟ-",
                                 "貼り付け（式）",
                                 "貼り付け（値）",
                                 "貼り付け（属性と式）",
                                 "-",
                                 "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼付け",
                                 "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに値をｺﾋﾟｰ",
                                 "ｸﾘｯﾌﾟﾎﾞ-ﾄﾞに式をｺﾋﾟｰ",
                                 "-",
                                 "罫線",
                                 "-",
                                 "並べ替え...\tCtrl+Shift+L",
                                 "-",
                                 "全体の設定",
                                 "選択範囲の設定",
                                 "ペ－ジタブの設定"}));
    // Only the first four lines are fixed. Whatever the window menu lists after them is left open,
    // hence the minimum size instead of an exact one.
    QStringList window = dump(m[5]);
    ASSERT_GE(window.size(), 4);
    EXPECT_EQ(window.mid(0, 4),
              lines({"新しいｳｨﾝﾄﾞｳを開く(&N)", "重ねて表示(&C)", "並べて表示(&T)", "ｱｲｺﾝの整列(&A)"}));
    EXPECT_EQ(dump(m[6]), lines({"VELMOR のﾊﾞｰｼﾞｮﾝ情報(&A)...", "HELP"}));
}

TEST_F(CommandsTest, SecondMenuTextsRunTheSameCommand) {
    CMainFrame& frame = start();
    int newBooks = 0;
    // Replaces the help command's handler with a counter, so newBooks counts runs of help and no
    // help is opened. The lambda refers to a local variable and must not be run after this test
    // returns.
    frame.commands().setHandler(cmd::Help, [&] { ++newBooks; });
    // Index 6 is the help menu in the bar with a book, and its second action is "HELP"; both
    // positions follow the order checked in MenuWithBook. A menu or item inserted before them
    // shifts these indexes.
    QMenu* help = frame.menus(129)[6];
    help->actions()[1]->trigger();
    EXPECT_EQ(newBooks, 1);
    // The operations menu's "ｺﾋﾟ-" follows the copy command's enabled state.
    QAction* copy = CommandRegistry::action(cmd::EditCopy);
    QAction* alias = nullptr;
    // The entry is searched by its exact text, because its data() holds the same id as the edit
    // menu's copy and could not tell the two apart.
    for (QAction* a : frame.menus(129)[4]->actions())
        if (a->text() == u8("ｺﾋﾟ-")) alias = a;
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->data().toInt(), cmd::EditCopy);
    // Both sides are read once, in the state start() leaves. A change of state afterwards is not
    // exercised.
    EXPECT_EQ(alias->isEnabled(), copy->isEnabled());
    EXPECT_EQ(alias->statusTip(), copy->statusTip());
}

TEST_F(CommandsTest, ToolBarInOrder) {
    CMainFrame& frame = start();
    std::vector<int> ids;
    // A separator is recorded as 0, so the order and the grouping are checked in one list. An
    // action without data would also give 0, because toInt() of an empty QVariant is 0.
    for (QAction* a : frame.toolBar()->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    EXPECT_EQ(ids,
              (std::vector<int>{57600, 57601, 57603, 0, 32789, 57634, 57637, 0, 57607, 0, 57664, 1012, 1049, 32828}));
    // Each button needs a picture of its own; the id is printed to show which one lacks it.
    for (QAction* a : frame.toolBar()->actions()) {
        if (!a->isSeparator()) { EXPECT_FALSE(a->icon().isNull()) << a->data().toInt(); }
    }
}

TEST_F(CommandsTest, Accelerators) {
    start();
    const std::pair<int, QKeySequence> keys[] = {
        {57600, QKeySequence(Qt::CTRL | Qt::Key_N)}, {57601, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {57607, QKeySequence(Qt::CTRL | Qt::Key_P)}, {57603, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {57680, QKeySequence(Qt::Key_F6)},           {57681, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {32839, QKeySequence(Qt::Key_F9)},
    };
    // shortcut() returns the first key of an action, so further keys on the same command would not
    // fail this check.
    for (const auto& [id, key] : keys) EXPECT_EQ(CommandRegistry::action(id)->shortcut(), key) << id;
    // The edit keys named in the menu texts are their commands' own keys.
    const std::pair<int, QKeySequence> editKeys[] = {
        {cmd::EditCopy, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {cmd::EditCut, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {cmd::EditPaste, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {cmd::EditUndo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
    };
    for (const auto& [id, key] : editKeys) EXPECT_EQ(CommandRegistry::action(id)->shortcut(), key) << id;
    // Redo has two keys, so the whole list is compared, order included. Ctrl+Y has to come first
    // to be the primary key, and it is also the one named in the menu text.
    EXPECT_EQ(
        CommandRegistry::action(cmd::EditRedo)->shortcuts(),
        (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
}

TEST_F(CommandsTest, CtrlNMakesANewBook) {
    CMainFrame& frame = start();
    // Counted after start(), which has already opened a book, so the test asks for one more and
    // not for a fixed number.
    size_t before = frame.documents().size();
    // The key is sent to the window instead of triggering the action, so the path from shortcut to
    // command is covered as well.
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame.documents().size(), before + 1);
}

TEST_F(CommandsTest, EnabledWithoutBook) {
    CMainFrame& frame = start();
    frame.closeDocument(*frame.activeDocument());
    // Brings the enabled flags up to date before they are read, so the result does not depend on
    // when the frame refreshes them by itself. Note the split between the two save commands: 57603
    // stays enabled without a book, 57604 does not.
    frame.refreshState();
    // The general settings and the help need no book.
    for (int id : {57600, 57601, 57603, 57606, 57665, 59392, 59393, 57664, 1049, 32781, 32808, 1012})
        EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    // The empty recent-file place, the book's and the view's commands have nobody to run them.
    for (int id : {57616, 57602, 57604, 57648, 57650, 57651, 57649, 32782, 32829, 32832,
                   32839, 57643, 57635, 32828, 57680, 57681, 32870, 32871, 32872, 32873})
        EXPECT_FALSE(CommandRegistry::action(id)->isEnabled()) << id;
}

TEST_F(CommandsTest, EnabledWithBook) {
    CMainFrame& frame = start();
    // Many ids disabled in EnabledWithoutBook must be enabled here, such as 57602, 57604, 32839
    // and 32870. The find-next and find-previous commands 32872 and 32873 are asserted only there,
    // so their state with a book is not fixed by this test.
    frame.refreshState();
    for (int id :
         {57600, 57601, 57602, 57603, 57604, 57648, 57650, 57651, 57649, 57664, 1049, 32781, 32808, 1012, 32829, 32832})
        EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    // Page insertion and deletion are accepted without doing anything; recalculation is the view's.
    for (int id : {32806, 32807, 32839}) EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    // The edit menu's cut is the view's cut, as its Ctrl+X and the tool bar's scissors are.
    for (int id : {57634, 57635, 57637, 32789}) EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    // The magnifier opens the find dialog, as the edit menu's find and replace do.
    for (int id : {32828, 32870, 32871}) EXPECT_TRUE(CommandRegistry::action(id)->isEnabled()) << id;
    // Commands that nothing carries out are shown disabled.
    for (int id : {57643, 57680, 57681}) EXPECT_FALSE(CommandRegistry::action(id)->isEnabled()) << id;
}

TEST_F(CommandsTest, WindowCommands) {
    CMainFrame& frame = start();
    CPlenxDoc* doc = frame.activeDocument();
    // Opens a second window on the same document, not a second book, which is why framesOf() is
    // asked about the original doc.
    CommandRegistry::action(cmd::WindowNew)->trigger();
    settle();
    ASSERT_EQ(frame.framesOf(*doc).size(), 2u);
    // Tiling and cascading are checked only for keeping both windows; their resulting positions
    // are not compared.
    CommandRegistry::action(cmd::WindowTile)->trigger();
    CommandRegistry::action(cmd::WindowCascade)->trigger();
    settle();
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 2);
    // Both windows of the book are numbered in their captions.
    QStringList captions;
    // Creation order makes the captions come out as ":1" then ":2", whichever window was activated
    // last. The "[*]" in the expected texts is Qt's placeholder for the modified mark, which
    // windowTitle() returns unreplaced.
    for (QMdiSubWindow* w : frame.mdiArea()->subWindowList(QMdiArea::CreationOrder)) captions << w->windowTitle();
    EXPECT_EQ(captions, (QStringList{doc->title() + ":1[*]", doc->title() + ":2[*]"}));
}

// A book's window comes up maximised; restored, it still shows a good part of its grid, and a
// second one does not cover the first one exactly.
TEST_F(CommandsTest, RestoredBookWindowsShowTheirGrid) {
    CMainFrame& frame = start();
    // The window is shown because the sizes and positions measured below depend on a real layout.
    frame.show();
    CommandRegistry::action(cmd::FileNew)->trigger();
    settle();
    // Two windows are expected: the book from start() and the one just made by FileNew.
    const QList<QMdiSubWindow*> subs = frame.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 2);
    // The viewport is the area the sub-windows can occupy, so the height limit below adapts to the
    // size of the main window.
    const QSize room = frame.mdiArea()->viewport()->size();
    EXPECT_TRUE(subs[1]->isMaximized());
    for (QMdiSubWindow* sub : subs) {
        // The windows are restored one after the other, and the layout settles before each is
        // measured.
        sub->showNormal();
        settle();
        auto* child = qobject_cast<CChildFrame*>(sub->widget());
        ASSERT_NE(child, nullptr);
        // The bound is two thirds of the available height, with that height capped at 400. A room
        // of 600 asks for at least 400 * 2 / 3 = 266 pixels in integer arithmetic, and a room of
        // 300 for 200.
        EXPECT_GE(sub->height(), std::min(room.height(), 400) * 2 / 3) << sub->windowTitle().toStdString();
        // The view is measured apart from its window, because frame and bars take their share: the
        // window may be tall enough while the grid is not. At least 240 pixels must remain.
        EXPECT_GE(child->view()->height(), 10 * 24) << sub->windowTitle().toStdString();
    }
    // Compared after the loop, when both windows are restored; a maximised window's position would
    // say nothing about the offset.
    EXPECT_NE(subs[0]->pos(), subs[1]->pos());
}

TEST_F(CommandsTest, ToolAndStatusBarToggle) {
    CMainFrame& frame = start();
    // isVisible() is false for any child of a hidden window. Without this call the check for a
    // hidden tool bar would prove nothing and the last check would fail.
    frame.show();
    QAction* tool = CommandRegistry::action(cmd::ViewToolBar);
    QAction* status = CommandRegistry::action(cmd::ViewStatusBar);
    EXPECT_TRUE(tool->isChecked());
    tool->trigger();
    EXPECT_FALSE(frame.toolBar()->isVisible());
    EXPECT_FALSE(tool->isChecked());
    // For the status bar only the check mark is followed. Both bars are switched back on before
    // the test ends.
    status->trigger();
    EXPECT_FALSE(status->isChecked());
    status->trigger();
    tool->trigger();
    EXPECT_TRUE(frame.toolBar()->isVisible());
}

TEST_F(CommandsTest, ProgramIconIsCompiledIn) {
    CMainFrame& frame = start();
    EXPECT_FALSE(frame.windowIcon().isNull());
    // A QIcon made from a file name is not null even if the file cannot be loaded. Asking for a
    // pixmap forces the picture to be read, so this shows that the image is really there.
    EXPECT_FALSE(frame.windowIcon().pixmap(48, 48).isNull());
}

TEST_F(CommandsTest, AboutBox) {
    start();
    QString title;
    bool hasPageButton = false;
    // The box is modal, so trigger() below does not return until it is closed. The timer is queued
    // beforehand and fires inside the box's own event loop; the captured locals are still alive
    // then.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // A fatal assertion leaves only this lambda, not the test. If no box is found, title stays
        // empty and the checks after trigger() fail too.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        // The button is looked up by object name among all descendants, and QWidget as the type
        // accepts any widget class.
        hasPageButton = box->findChild<QWidget*>(QStringLiteral("button1082")) != nullptr;
        // Ends the modal loop. Without it trigger() would never return and the test would hang.
        box->close();
    });
    CommandRegistry::action(cmd::AppAbout)->trigger();
    EXPECT_EQ(title, u8("VELMOR のﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_TRUE(hasPageButton);
}

TEST_F(CommandsTest, FloatMenuShowsTheCommandPrompts) {
    CMainFrame& frame = start();
    // The menu is created with a null argument and held by unique_ptr, so the test deletes it.
    std::unique_ptr<QMenu> menu(frame.activeView()->createFloatMenu(nullptr));
    QAction* copy = nullptr;
    // Matched by command id, so the float menu is free to word the item differently. The prompt
    // must still be the one listed for copy in kCommands.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == cmd::EditCopy) copy = a;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->statusTip(), u8("選択範囲をｺﾋﾟｰして内部に保存"));
}

TEST_F(CommandsTest, PromptShowsInTheStatusBarWhileACommandIsPointedAt) {
    CMainFrame& frame = start();
    // Sends the frame the same status tip event that pointing at a menu item does, without opening
    // a menu or moving the mouse.
    CommandRegistry::action(cmd::FileOpen)->showStatusText(&frame);
    EXPECT_EQ(frame.statusBar()->currentMessage(), u8("既存のﾌｧｲﾙを開く"));
    // Leaving the item gives the message pane back.
    QStatusTipEvent leave{QString()};
    // An empty status tip is what Qt sends when the pointer leaves an item; it must clear the
    // temporary message.
    QCoreApplication::sendEvent(&frame, &leave);
    EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
    // QStatusBar hides its ordinary widgets while a temporary message is up, so the pane has to be
    // visible again and not merely still hold its text.
    EXPECT_TRUE(frame.messagePane()->isVisible());
    EXPECT_EQ(frame.messagePane()->text(), u8("ﾚﾃﾞｨ"));
}

TEST_F(CommandsTest, CtrlASelectsThePageAndLettersWithoutACommandTypeNothing) {
    CMainFrame& frame = start();
    CPlenxView* view = frame.activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    settle();
    // Starts an entry that stays open, so a stray character from the next keys would show up in
    // entryText.
    QTest::keyClicks(view, "7");
    // None of these letters has a command with Ctrl. The view must swallow them: the entry may
    // neither grow nor be closed.
    for (Qt::Key letter : {Qt::Key_B, Qt::Key_J, Qt::Key_K, Qt::Key_T})
        QTest::keyClick(view, letter, Qt::ControlModifier);
    EXPECT_EQ(view->grid().entryText, "7");
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    settle();
    // The page's whole extent, columns A to Z and rows 1 to 3000, not just the part in use.
    EXPECT_EQ(frame.activeFrame()->formulaBar()->addressBox->text(), QStringLiteral("A1:Z3000"));
    // Selecting the page must not lose the open entry: the "7" has to be stored in A1. Addresses
    // are given as column, row, page.
    const Cell* typed = frame.activeDocument()->book().findCell(CellAddress{1, 1, 1});
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->input, "7");
}

TEST_F(CommandsTest, EveryKeyActsExactlyWhenItsCommandIsEnabled) {
    CMainFrame& frame = start();
    CPlenxView* view = frame.activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    settle();
    // The edit keys run the commands their menu items show enabled.
    QTest::keyClicks(view, "moved");
    QTest::keyClick(view, Qt::Key_Return);
    // Confirms that the command is enabled before its key is pressed, so a failure below points to
    // the key and not to the state.
    ASSERT_TRUE(CommandRegistry::action(cmd::EditCut)->isEnabled());
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    settle();
    const Cell* source = frame.activeDocument()->book().findCell(CellAddress{1, 1, 1});
    // Cutting empties the cell but keeps it in the store, so the lookup still succeeds and the
    // input is an empty string.
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->input, "");
    // The same address given twice selects a single cell, here B2.
    view->grid().setSelection(CellAddress{2, 2, 1}, CellAddress{2, 2, 1});
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame.activeDocument()->book().findCell(CellAddress{2, 2, 1})->input, "moved");

    // A command's key does nothing while the command is disabled, and runs it once enabled.
    QAction* unhandled = CommandRegistry::action(cmd::PreviousPane);
    // Saved because the action comes from the static registry and gets a trial key below; the
    // original keys are put back at the end.
    const QList<QKeySequence> keys = unhandled->shortcuts();
    unhandled->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // An open entry makes side effects visible: if the key typed something or closed the entry,
    // entryText would no longer be "5".
    QTest::keyClicks(view, "5");
    frame.refreshState();
    ASSERT_FALSE(unhandled->isEnabled());
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(view->grid().entryText, "5");
    int runs = 0;
    frame.commands().setHandler(cmd::PreviousPane, [&] { ++runs; });
    // No refreshState() comes between, so setting a handler has to enable the command at once.
    ASSERT_TRUE(unhandled->isEnabled());
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    // A command run by its key must also leave the entry in progress as it was.
    EXPECT_EQ(view->grid().entryText, "5");
    // The handler refers to the local runs, so it has to be removed before that variable goes out
    // of scope.
    frame.commands().clearHandler(cmd::PreviousPane);
    unhandled->setShortcuts(keys);
}

TEST_F(CommandsTest, AKeyWhoseEditRunsOutOfMemorySaysSoAndLeavesTheBooksAsTheyWere) {
    CMainFrame& frame = start();
    CPlenxDoc* other = frame.activeDocument();
    ASSERT_NE(other, nullptr);
    // Written straight into the store, with true asking getCell() to create the cell. This book is
    // the bystander that must come through the failed paste unchanged.
    other->document().book.getCell(CellAddress{1, 1, 1}, true)->input = std::string("other");
    frame.newDocument();
    settle();
    CPlenxView* view = frame.activeView();
    ASSERT_NE(view, nullptr);
    // Makes sure that the new book is the active one; otherwise the limit and the paste would hit
    // the bystander.
    ASSERT_NE(frame.activeDocument(), other);
    BookDocument& book = frame.activeDocument()->document();
    view->setFocus();
    QTest::keyClicks(view, "copied");
    QTest::keyClick(view, Qt::Key_Return);
    // Selects the source again explicitly, so the copy does not depend on where Return leaves the
    // selection.
    view->grid().setSelection(CellAddress{1, 1, 1}, CellAddress{1, 1, 1});
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    settle();
    // The store takes two more cells: the paste into five fails at the third.
    book.book.cells.setLimit(book.book.cellCount() + 2);
    view->grid().setSelection(CellAddress{2, 1, 1}, CellAddress{2, 5, 1});
    // Dropping earlier messages makes the comparison below exact: the failed paste must report
    // once and nothing else may be reported.
    ui.messages.clear();
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    settle();
    // Lifted before the checks, because the typing at the end needs room for a new cell.
    book.book.cells.setLimit(INT32_MAX);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"メモリ不足です、終了して下さい"});
    // Null is expected for all five cells, including the two that still fitted. The failed paste
    // has to be undone completely, not left half done or as empty cells.
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(book.book.findCell(CellAddress{2, row, 1}), nullptr) << row;
    EXPECT_EQ(book.book.findCell(CellAddress{1, 1, 1})->input, "copied");
    EXPECT_EQ(frame.documents().size(), 2u);
    EXPECT_EQ(other->document().book.findCell(CellAddress{1, 1, 1})->input, "other");
    // The window goes on taking keys.
    view->grid().setSelection(CellAddress{3, 1, 1}, CellAddress{3, 1, 1});
    QTest::keyClicks(view, "after");
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    ASSERT_NE(book.book.findCell(CellAddress{3, 1, 1}), nullptr);
    EXPECT_EQ(book.book.findCell(CellAddress{3, 1, 1})->input, "after");
    // Leaves neither book marked as modified, so unsaved changes play no part when the books are
    // closed.
    for (CPlenxDoc* d : frame.documents()) d->setModifiedFlag(false);
}
