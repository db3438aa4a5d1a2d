// The function and operator help's keywords, signatures and descriptions.
#include "shell/function_help_table.h"

#include "model/text_encoding.h"

namespace {

// Holds the help texts and ties them into one constant table, which helpTable() hands to the help
// dialog. Each text is named once here and again in kHelpTable, where its name serves as a
// function that returns the string, so the dialog gets a text by calling the entry's member. The
// three members of an entry have the same type, so the compiler accepts a signature and a
// description in swapped places; keep the order keyword, signature, description. The order of the
// rows in kHelpTable, not of the texts or their numbers, decides what the list shows. A new topic
// needs its three texts and a row there.
VELMOR_SJIS_TEXT(keyword1, "範囲の指定")
VELMOR_SJIS_TEXT(signature1, "範囲の指定")
VELMOR_SJIS_TEXT(description1,
                 "マウス左ボタンはシートのスライドに使います\r\n範囲の指定はマウス左ボタンを押しながら右ボタンを押して"
                 "移動するか\r\nキ－ボ－ドの「シフト＋カーソルキー」を使います")
VELMOR_SJIS_TEXT(keyword2, "扱える数値範囲")
VELMOR_SJIS_TEXT(signature2, "1.7E-308 ～ 1.7E+308 ")
VELMOR_SJIS_TEXT(description2, "精度は10桁（？）くらいです")
VELMOR_SJIS_TEXT(keyword3, "演算子")
VELMOR_SJIS_TEXT(signature3, "＝優先順位の高い順＝")
VELMOR_SJIS_TEXT(
    description3,
    "①\t( )\t\t:括弧\r\n②\t0x\t\t:16進表現\r\n③\t** , ^\t\t:累乗,累乗\r\n③\t& , |\t\t:BitAND "
    "BitOR\r\n④\t!\t\t:否定\r\n⑤\t* , / , %\t\t:乗,除,剰余\r\n⑥\t+ , -\t\t:加,減\r\n⑦\t= , > , "
    "<\t\t:一致、大なり、小なり\r\n⑦\t<> , >= , "
    "<=\t:不一致、以上、以下\r\n⑦\t~=\t\t:"
    "左辺の文字列中に右辺の文字列（キ－ワ－ド）\r\n\t\t\tが含まれていれば真（1）\r\n⑧\t&& , ||\t\t:論理積、論理和")
VELMOR_SJIS_TEXT(keyword4, "セル書式")
VELMOR_SJIS_TEXT(signature4, "セル番地、ページを含むセル番地の指定")
VELMOR_SJIS_TEXT(description4,
                 "/セル番地/\r\n特定のページを指定する場合はセル番地先頭に置き、!で区切ります\r\n例： 5!B30    "
                 ":5ﾍﾟｰｼﾞ,B列,30行\r\nペ－ジ省略時は、その式が書きこまれているカレントページを指します\r\n\r\n/"
                 "絶対番地/\r\n式の複写や "
                 "Sum**()内の式中の範囲以外のセル番地は自動的にオフセットが\r\n加えられますが、各ﾍﾟｰｼﾞ、行、列を$"
                 "で修飾すれば固定されます\r\n例： $5!B$30\r\n　　 式を複写した場合、列（B)だけが変更される\r\n例： "
                 "SumIf(A1:B30,$C1=1)\r\n　　 範囲A1:B30のデータを列Cの同じ行の値が1の場合にのみ合計に加える")
VELMOR_SJIS_TEXT(keyword5, "Abs()")
VELMOR_SJIS_TEXT(signature5, "Abs(式)")
VELMOR_SJIS_TEXT(description5, "絶対値を返します")
VELMOR_SJIS_TEXT(keyword6, "Asin()")
VELMOR_SJIS_TEXT(signature6, "三角関数")
VELMOR_SJIS_TEXT(
    description6,
    "逆正弦（アークサイン）をラジアンで返します\r\n式の値は -1 ～ 1 です\r\n例：Asin(0.5)*180/3.14159 30（度）")
VELMOR_SJIS_TEXT(keyword7, "Acos()")
VELMOR_SJIS_TEXT(signature7, "三角関数")
VELMOR_SJIS_TEXT(
    description7,
    "逆余弦（アークコサイン）をラジアンで返します\r\n式の値は -1 ～ 1 です\r\n例：Acos(0.5)*180/3.14159 60（度）")
VELMOR_SJIS_TEXT(keyword8, "Atan()")
VELMOR_SJIS_TEXT(signature8, "三角関数")
VELMOR_SJIS_TEXT(description8, "逆正接（アークタンジェント）をラジアンで返します\r\n例：Atan(1)*180/3.14159 45（度）")
VELMOR_SJIS_TEXT(keyword9, "Avg()")
VELMOR_SJIS_TEXT(signature9, "Avg(範囲)")
VELMOR_SJIS_TEXT(description9, "平均を返します")
VELMOR_SJIS_TEXT(keyword10, "AvgIf()")
VELMOR_SJIS_TEXT(signature10, "AvgIf(範囲、条件式)")
VELMOR_SJIS_TEXT(description10, "条件式が成立したデ－タの平均を返します")
VELMOR_SJIS_TEXT(keyword11, "AvgIfCal()")
VELMOR_SJIS_TEXT(signature11, "AvgIfCal(範囲、条件式、実行式)")
VELMOR_SJIS_TEXT(description11, "条件式が成立したデ－タの実行式の平均を返します")
VELMOR_SJIS_TEXT(keyword12, "Cos()")
VELMOR_SJIS_TEXT(signature12, "三角関数")
VELMOR_SJIS_TEXT(
    description12,
    "余弦（コサイン）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Cos(A1*3.14159/180) 角度A1（度）の余弦")
VELMOR_SJIS_TEXT(keyword13, "Count()")
VELMOR_SJIS_TEXT(signature13, "Count(範囲)")
VELMOR_SJIS_TEXT(description13, "空でないデ－タの数を返します")
VELMOR_SJIS_TEXT(keyword14, "CountIf()")
VELMOR_SJIS_TEXT(signature14, "CountIf(範囲、条件式)")
VELMOR_SJIS_TEXT(
    description14,
    "条件式が成立する空でないデ－タの数を返します\r\n例：CountIf(A1:B10,A1>=10) 範囲A1:B10のデ－タが10以上の数")
VELMOR_SJIS_TEXT(keyword15, "If()")
VELMOR_SJIS_TEXT(signature15, "If(条件式、式1、式2)")
VELMOR_SJIS_TEXT(description15, "条件式の値が0以外の時、式1の値を返します\r\n条件式の値が0の時、式2の値を返します")
VELMOR_SJIS_TEXT(keyword16, "Int()")
VELMOR_SJIS_TEXT(signature16, "Int(式)")
VELMOR_SJIS_TEXT(description16, "小数点以下を切り捨てます")
VELMOR_SJIS_TEXT(keyword17, "KbKai()")
VELMOR_SJIS_TEXT(signature17, "KbKai(約定値段、株数)")
VELMOR_SJIS_TEXT(description17, "株式を買う場合の、手数料と税金を加えた支払い金額")
VELMOR_SJIS_TEXT(keyword18, "KbUri()")
VELMOR_SJIS_TEXT(signature18, "KbUri(約定値段、株数)")
VELMOR_SJIS_TEXT(description18, "株式を（源泉分離で）売る場合の、手数料と税金を引いた金額")
VELMOR_SJIS_TEXT(keyword19, "KbHaba()")
VELMOR_SJIS_TEXT(signature19, "KbHaba(約定値段、株数)")
VELMOR_SJIS_TEXT(description19, "株式の売買で　利益が出る最低の値幅")
VELMOR_SJIS_TEXT(keyword20, "Left$()")
VELMOR_SJIS_TEXT(signature20, "Left$(\"文字列\"（セル番地）、文字数)")
VELMOR_SJIS_TEXT(description20, "指定する文字列の左部分")
VELMOR_SJIS_TEXT(keyword21, "Mid$()")
VELMOR_SJIS_TEXT(signature21, "Mid$(\"文字列\"（セル番地）、開始位置、文字数)")
VELMOR_SJIS_TEXT(description21, "指定する文字列の開始位置からの部分文字列")
VELMOR_SJIS_TEXT(keyword22, "PickUp()")
VELMOR_SJIS_TEXT(signature22, "PickUp(範囲,条件式,実行式)")
VELMOR_SJIS_TEXT(description22,
                 "条件に合うデ－タに対応した実行式の評価を返します\r\n条件式,"
                 "実行式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例：PickUp(A1:A10,A1>=10,B1) "
                 "範囲A1:A10の10以上である行の列Bのデ－タ")
VELMOR_SJIS_TEXT(keyword23, "Round()")
VELMOR_SJIS_TEXT(signature23, "Round(式)")
VELMOR_SJIS_TEXT(description23, "四捨五入します")
VELMOR_SJIS_TEXT(keyword24, "Right$()")
VELMOR_SJIS_TEXT(signature24, "Right$(\"文字列\"（セル番地）、文字数)")
VELMOR_SJIS_TEXT(description24, "指定する文字列の右部分")
VELMOR_SJIS_TEXT(keyword25, "Sin()")
VELMOR_SJIS_TEXT(signature25, "三角関数")
VELMOR_SJIS_TEXT(
    description25,
    "正弦（サイン）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Sin(A1*3.14159/180) 角度A1（度）の正弦")
VELMOR_SJIS_TEXT(keyword26, "Sum()")
VELMOR_SJIS_TEXT(signature26, "Sum(範囲)")
VELMOR_SJIS_TEXT(description26, "範囲の合計")
VELMOR_SJIS_TEXT(keyword27, "SumIf()")
VELMOR_SJIS_TEXT(signature27, "SumIf(範囲、条件式)")
VELMOR_SJIS_TEXT(description27,
                 "条件付合計\r\n条件式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例　SumIf(A1:B10,"
                 "A1>=10) ：範囲A1:B10の10以上である数の合計")
VELMOR_SJIS_TEXT(keyword28, "SumIfCal()")
VELMOR_SJIS_TEXT(signature28, "SumIfCal(範囲、条件式、,実行式)")
VELMOR_SJIS_TEXT(description28,
                 "条件,実行式付合計合計\r\n条件式,"
                 "実行式のセル番地には、範囲左上を基点としたオフセットが加えられます\r\n例：SumIfCal(A1:B10,A1>=10,A1^"
                 "2) 範囲A1:B10の10以上である数の2乗の合計")
VELMOR_SJIS_TEXT(keyword29, "Tan()")
VELMOR_SJIS_TEXT(signature29, "三角関数")
VELMOR_SJIS_TEXT(description29,
                 "正接（タンジェント）を返します\r\n式の値は角度をラジアンで指定します\r\n例：Tan(A1*3.14159/180) "
                 "角度A1（度）の正接")

const HelpEntry kHelpTable[] = {
    {keyword1, signature1, description1},    {keyword2, signature2, description2},
    {keyword3, signature3, description3},    {keyword4, signature4, description4},
    {keyword5, signature5, description5},    {keyword6, signature6, description6},
    {keyword7, signature7, description7},    {keyword8, signature8, description8},
    {keyword9, signature9, description9},    {keyword10, signature10, description10},
    {keyword11, signature11, description11}, {keyword12, signature12, description12},
    {keyword13, signature13, description13}, {keyword14, signature14, description14},
    {keyword15, signature15, description15}, {keyword16, signature16, description16},
    {keyword17, signature17, description17}, {keyword18, signature18, description18},
    {keyword19, signature19, description19}, {keyword20, signature20, description20},
    {keyword21, signature21, description21}, {keyword22, signature22, description22},
    {keyword23, signature23, description23}, {keyword24, signature24, description24},
    {keyword25, signature25, description25}, {keyword26, signature26, description26},
    {keyword27, signature27, description27}, {keyword28, signature28, description28},
    {keyword29, signature29, description29},
};
}  // namespace

// The span refers to the static array without copying it, so it stays valid for the whole run, and
// its size follows the number of rows: 29 now, indexes 0 to 28. The dialog uses a list row
// directly as an index here: row 2 gives keyword3, the operators, and row 28 gives Tan(). That
// match holds because the dialog fills its list from the first entry on and stops, rather than
// skips, at an empty keyword or after kMaxEntries (200) entries. An entry with an empty keyword
// would therefore hide itself and all rows after it.
std::span<const HelpEntry> helpTable() { return kHelpTable; }
