// The function and operator help: the keyword list in its order, every entry's signature and
// description as shown, the first text, and choosing with the mouse and the keys.
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "grid/command_ids.h"
#include "shell/function_help_dialog.h"
#include "shell/function_help_table.h"
#include "dialog_support.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// The texts are kept as UTF-8 source literals. A test converts them to the form it compares with:
// sjis() for the bytes of the help table, u8() for the text a widget returns. Line breaks are
// written out as CR LF because the table is compared byte for byte.
struct Entry {
    const char* keyword;
    const char* signature;
    const char* description;
};

// The help in its order, every function described.
const Entry kHelp[] = {
    {"範囲の指定", "範囲の指定",
     "マウス左ボタンはシートのスライドに使います\r\n範囲の指定はマウス左ボタンを押しながら右ボタンを押して移動するか\r"
     "\nキ－ボ－ドの「シフト＋カーソルキー」を使います"},
    {"扱える数値範囲", "1.7E-308 ～ 1.7E+308 ", "精度は10桁（？）くらいです"},
    {"演算子", "＝優先順位の高い順＝",
     "①\t( )\t\t:括弧\r\n②\t0x\t\t:16進表現\r\n③\t** , ^\t\t:累乗,累乗\r\n③\t& , |\t\t:BitAND "
     "BitOR\r\n④\t!\t\t:否定\r\n⑤\t* , / , %\t\t:乗,除,剰余\r\n⑥\t+ , -\t\t:加,減\r\n⑦\t= , > , "
     "<\t\t:一致、大なり、小なり\r\n⑦\t<> , >= , "
     "<=\t:不一致、以上、以下\r\n⑦\t~=\t\t:"
     "左辺の文字列中に右辺の文字列（キ－ワ－ド）\r\n\t\t\tが含まれていれば真（1）\r\n⑧\t&& , ||\t\t:論理積、論理和"},
    {"セル書式", "セル番地、ページを含むセル番地の指定",
     "/セル番地/\r\n特定のページを指定する場合はセル番地先頭に置き、!で区切ります\r\n例： 5!B30    "
     ":5ﾍﾟｰｼﾞ,B列,30行\r\nペ－ジ省略時は、その式が書きこまれているカレントページを指します\r\n\r\n/絶対番地/"
     "\r\n式の複写や "
     "Sum**()内の式中の範囲以外のセル番地は自動的にオフセットが\r\n加えられますが、各ﾍﾟｰｼﾞ、行、列を$"
     "で修飾すれば固定されます\r\n例： $5!B$30\r\n　　 式を複写した場合、列（B)だけが変更される\r\n例： "
     "SumIf(A1:B30,$C1=1)\r\n　　 範囲A1:B30のデータを列Cの同じ行の値が1の場合にのみ合計に加える"},
    {"Abs()", "Abs(式)", "絶対値を返します"},
    {"Asin()", "三角関数",
     "逆正弦（アークサイン）をラジアンで返します\r\n式の値は -1 ～ 1 です\r\n例：Asin(0.5)*180/3.14159 30（度）"},
    {"Acos()", "三角関数",
     "逆余弦（アークコサイン）をラジアンで返します\r\n式の値は -1 ～ 1 です\r\n例：Acos(0.5)*180/3.14159 60（度）"},
    {"Atan()", "三角関数", "逆正接（アークタンジェント）をラジアンで返します\r\n例：Atan(1)*180/3.14159 45（度）"},
    {"Avg()", "Avg(範囲)", "平均を返します"},
    {"AvgIf()", "AvgIf(範囲、条件式)", "条件式が成立したデ－タの平均を返します"},
    {"AvgIfCal()", "AvgIfCal(範囲、条件式、実行式)", "条件式が成立したデ－タの実行式の平均を返します"},
    {"Cos()", "三角関数",
     "余弦（コサイン）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Cos(A1*3.14159/180) 角度A1（度）の余弦"},
    {"Count()", "Count(範囲)", "空でないデ－タの数を返します"},
    {"CountIf()", "CountIf(範囲、条件式)",
     "条件式が成立する空でないデ－タの数を返します\r\n例：CountIf(A1:B10,A1>=10) 範囲A1:B10のデ－タが10以上の数"},
    {"If()", "If(条件式、式1、式2)",
     "条件式の値が0以外の時、式1の値を返します\r\n条件式の値が0の時、式2の値を返します"},
    {"Int()", "Int(式)", "小数点以下を切り捨てます"},
    {"KbKai()", "KbKai(約定値段、株数)", "株式を買う場合の、手数料と税金を加えた支払い金額"},
    {"KbUri()", "KbUri(約定値段、株数)", "株式を（源泉分離で）売る場合の、手数料と税金を引いた金額"},
    {"KbHaba()", "KbHaba(約定値段、株数)", "株式の売買で　利益が出る最低の値幅"},
    {"Left$()", "Left$(\"文字列\"（セル番地）、文字数)", "指定する文字列の左部分"},
    {"Mid$()", "Mid$(\"文字列\"（セル番地）、開始位置、文字数)", "指定する文字列の開始位置からの部分文字列"},
    {"PickUp()", "PickUp(範囲,条件式,実行式)",
     "条件に合うデ－タに対応した実行式の評価を返します\r\n条件式,"
     "実行式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例：PickUp(A1:A10,A1>=10,B1) "
     "範囲A1:A10の10以上である行の列Bのデ－タ"},
    {"Round()", "Round(式)", "四捨五入します"},
    {"Right$()", "Right$(\"文字列\"（セル番地）、文字数)", "指定する文字列の右部分"},
    {"Sin()", "三角関数",
     "正弦（サイン）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Sin(A1*3.14159/180) 角度A1（度）の正弦"},
    {"Sum()", "Sum(範囲)", "範囲の合計"},
    {"SumIf()", "SumIf(範囲、条件式)",
     "条件付合計\r\n条件式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例　SumIf(A1:B10,A1>=10) "
     "：範囲A1:B10の10以上である数の合計"},
    {"SumIfCal()", "SumIfCal(範囲、条件式、,実行式)",
     "条件,実行式付合計合計\r\n条件式,"
     "実行式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例：SumIfCal(A1:B10,A1>=10,A1^2) "
     "範囲A1:B10の10以上である数の2乗の合計"},
    {"Tan()", "三角関数",
     "正接（タンジェント）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Tan(A1*3.14159/180) "
     "角度A1（度）の正接"},
};

// The description box shows CR LF as its own line break.
QString shown(const char* description) {
    // A QPlainTextEdit returns its line breaks as a single LF, so without this replacement every
    // description of more than one line would fail to match. TABs are left as they are and must
    // come back from the box unchanged.
    QString text = u8(description);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
}  // namespace

class FunctionHelpTest : public ShellTest {
protected:
    // Only the dialog tests use this fixture. The FunctionHelpTable tests read the table directly
    // and run without a started application.
    void SetUp() override {
        ShellTest::SetUp();
        start();
    }
};

// The comparison is made on Shift JIS bytes, not on decoded text, so two different byte sequences
// that would look alike on screen still count as a difference.
TEST(FunctionHelpTable, EveryEntryByteForByte) {
    const auto table = helpTable();
    // The sizes must agree before the loop, since the table's index is also used on kHelp; a
    // longer table would read past its end.
    ASSERT_EQ(table.size(), std::size(kHelp));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kHelp[i].keyword);
        EXPECT_EQ(table[i].keyword(), sjis(kHelp[i].keyword));
        EXPECT_EQ(table[i].signature(), sjis(kHelp[i].signature));
        EXPECT_EQ(table[i].description(), sjis(kHelp[i].description));
    }
}

// The opening texts are checked before a row is chosen, because choosing one replaces both the
// signature and the description.
TEST_F(FunctionHelpTest, TheListInTableOrderAndEveryEntryChosenByKeys) {
    ASSERT_TRUE(inDialog<CFunctionHelpDialog>(cmd::Help, [](CFunctionHelpDialog& d) {
        QListWidget* list = d.keywords();
        // A fatal assertion leaves only this lambda, not the test. It still keeps the loops below
        // from indexing kHelp with a row it does not have.
        ASSERT_EQ(list->count(), static_cast<int>(std::size(kHelp)));
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->text(), u8(kHelp[i].keyword)) << i;
        EXPECT_EQ(d.description()->toPlainText(), u8("左のキ－ワ－ドをクリックして下さい"));
        EXPECT_EQ(d.signature()->text(), "");
        list->setFocus();
        // The first row is set directly and each later one is reached with one press of Down, so
        // at i = 3 three presses have been sent and row 3 must be current.
        list->setCurrentRow(0);
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(kHelp[i].keyword);
            if (i > 0) QTest::keyClick(list, Qt::Key_Down);
            // Fatal, because once the selection is off by a row every later comparison would fail
            // as well and hide the cause.
            ASSERT_EQ(list->currentRow(), i);
            EXPECT_EQ(d.signature()->text(), u8(kHelp[i].signature));
            EXPECT_EQ(d.description()->toPlainText(), shown(kHelp[i].description));
        }
    }));
}

TEST_F(FunctionHelpTest, AClickShowsTheEntryAndATrigonometricOneIsDescribed) {
    ASSERT_TRUE(inDialog<CFunctionHelpDialog>(cmd::FunctionHelp, [](CFunctionHelpDialog& d) {
        QListWidget* list = d.keywords();
        // Finds the row by its whole text and clicks its centre. The row is scrolled into view
        // first, as visualItemRect() is in viewport coordinates and a row outside the visible part
        // could not be hit. The click goes to the viewport because that is the widget which
        // receives an item view's mouse events.
        auto click = [&](const char* keyword) {
            QList<QListWidgetItem*> found = list->findItems(u8(keyword), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->scrollToItem(found[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(found[0]).center());
        };
        click("Sum()");
        EXPECT_EQ(d.signature()->text(), u8("Sum(範囲)"));
        EXPECT_EQ(d.description()->toPlainText(), u8("範囲の合計"));
        click("Sin()");
        // All six trigonometric entries share this signature, so it cannot show that the right one
        // was chosen; the start of the description does.
        EXPECT_EQ(d.signature()->text(), u8("三角関数"));
        EXPECT_TRUE(d.description()->toPlainText().startsWith(u8("正弦（サイン）を返します\n")));
        // The description keeps its TAB layout.
        click("演算子");
        EXPECT_TRUE(d.description()->toPlainText().startsWith(u8("①\t( )\t\t:括弧\n②")));
    }));
}

// Walks the program's own table and not the expected copy above, so an empty description is caught
// even if both were changed together.
TEST(FunctionHelpTable, EveryFunctionIsDescribedInFull) {
    for (const HelpEntry& e : helpTable()) {
        SCOPED_TRACE(sjisToUtf8(e.keyword()));
        EXPECT_FALSE(e.description().empty());
        const std::string keyword = sjisToUtf8(e.keyword());
        // A function's signature names it as its keyword does ("Left$()" reads "Left$(...").
        if (keyword.size() > 2 && keyword.compare(keyword.size() - 2, 2, "()") == 0 &&
            e.signature() != sjis("三角関数")) {
            // The keyword loses its closing bracket and must then begin the signature: "Abs()"
            // becomes "Abs(", which stands at position 0 of "Abs(式)". Searching backwards from
            // position 0 can match only there, so 0 means a prefix. Entries without "()" such as
            // 演算子 are passed over, and so are the trigonometric ones, whose signature is a
            // heading.
            EXPECT_EQ(sjisToUtf8(e.signature()).rfind(keyword.substr(0, keyword.size() - 1), 0), 0u)
                << sjisToUtf8(e.signature());
        }
    }
}

TEST_F(FunctionHelpTest, EveryKeywordIsVisibleWhole) {
    ASSERT_TRUE(inDialog<CFunctionHelpDialog>(cmd::Help, [](CFunctionHelpDialog& d) {
        QListWidget* list = d.keywords();
        // The viewport's width leaves out the frame and a vertical scroll bar, so this is the room
        // a keyword really has.
        const int room = list->viewport()->width();
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(list->item(i)->text().toStdString());
            const QRect item = list->visualItemRect(list->item(i));
            // The text is measured itself as well as its item's rectangle, since a list can
            // shorten a text with an ellipsis to fit its rectangle.
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()), room);
            EXPECT_LE(item.right(), room);
        }
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // A hidden bar alone would not prove that the keywords fit, because a list can scroll with
        // its bar switched off; a maximum of 0 means there is nothing to scroll to.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        // Nothing else is covered by the wider list.
        EXPECT_GE(d.signature()->x(), list->geometry().right());
        // x() and geometry() are relative to a widget's parent, so these comparisons hold as long
        // as the list and both text fields have the same parent.
        EXPECT_GE(d.description()->x(), list->geometry().right());
        EXPECT_LE(d.description()->geometry().right(), d.width());
        // Saves a picture of the dialog into the directory named by this variable; without it the
        // test writes no picture.
        if (qEnvironmentVariableIsSet("VELMOR_SHOTS"))
            d.grab().save(qEnvironmentVariable("VELMOR_SHOTS") + "/help.png");
    }));
}

TEST_F(FunctionHelpTest, TypingIntoTheDescriptionTakesOnlyDigits) {
    ASSERT_TRUE(inDialog<CFunctionHelpDialog>(cmd::Help, [this](CFunctionHelpDialog& d) {
        QPlainTextEdit* box = d.description();
        box->setFocus();
        // The box opens with the prompt to click a keyword, which has to go before the typed text
        // can be compared exactly.
        box->clear();
        // Beeps are compared with the count so far. Of "a1b2" the two letters are refused with one
        // beep each and the digits 1 and 2 remain.
        int beeps = ui.beeps;
        QTest::keyClicks(box, QStringLiteral("a1b2"));
        EXPECT_EQ(box->toPlainText(), "12");
        EXPECT_EQ(ui.beeps, beeps + 2);
        // Enter goes into the box rather than closing the dialog.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(box->toPlainText(), "12\n");
    }));
}

TEST_F(FunctionHelpTest, OpensFromTheMenuAndTheToolBarWithOrWithoutABook) {
    CMainFrame& main = *app->mainFrame();
    // The button is found by its object name, so renaming "control1" would leave a null pointer
    // here. The empty title is checked on each of the openings that use this lambda.
    auto closeWithOk = [](CFunctionHelpDialog& d) {
        EXPECT_EQ(d.windowTitle(), "");
        d.findChild<QPushButton*>(QStringLiteral("control1"))->click();
        EXPECT_FALSE(d.isVisible());
    };
    EXPECT_TRUE(inDialog<CFunctionHelpDialog>(cmd::Help, closeWithOk));
    EXPECT_TRUE(inDialog<CFunctionHelpDialog>(cmd::FunctionHelp, closeWithOk));
    // The same two commands are run again after the active document is closed, to show that
    // neither depends on it.
    main.closeDocument(*main.activeDocument());
    main.refreshState();
    EXPECT_TRUE(inDialog<CFunctionHelpDialog>(cmd::Help, closeWithOk));
    EXPECT_TRUE(inDialog<CFunctionHelpDialog>(cmd::FunctionHelp, [](CFunctionHelpDialog& d) {
        // The last opening is closed with Escape instead of the button, so both ways out are
        // covered.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    }));
}
