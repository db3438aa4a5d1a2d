// The texts of exchanging books with other programs, made in code page 932.
#include "files/exchange_texts.h"

#include <vector>

#include "model/text_encoding.h"

namespace exchange_texts {
// Supplies the Japanese messages for reading and writing other programs' books, as code page 932
// bytes. Fixed messages have an accessor each, while lossKind looks its text up by number and
// unstorableCharacter builds one for each call. Literals go through sjis before they are joined to
// text from the caller, so a finished message is in one encoding.
VELMOR_SJIS_TEXT(notABook, "表計算のファイルとして読めません\n壊れているか、対応していない形式です")
VELMOR_SJIS_TEXT(tooLarge,
                 "ファイルの中身が大きすぎるため読み込めません\n(展開後の大きさか部品の数が上限を超えています)")
VELMOR_SJIS_TEXT(doctypeRefused, "文書型宣言 (DOCTYPE) を含む XML は読み込めません")
VELMOR_SJIS_TEXT(valuesDiffer, "ファイルに保存されていた値と計算結果が異なるセルがあります")
VELMOR_SJIS_TEXT(moreCells, "ほかにもあります")
VELMOR_SJIS_TEXT(zipLibraryMissing,
                 "ZIP 形式を扱うライブラリ (libzip) を読み込めないため、このファイルは読み込めません")
VELMOR_SJIS_TEXT(replaceCharactersReplaced,
                 "このブックはファイルの文字の一部を〓にして読み込んでいます\n元のファイルを今の内容で置き換えますか")
VELMOR_SJIS_TEXT(lossesHead, "このファイルには VELMOR の表に持てないものがあり、次のように読み込みました (種類: 数)")

const std::string& lossKind(int kind) {
    // The position is the kind: 0 is the first name, 3 the array formulas. Inserting or reordering
    // names shifts the numbers callers pass. The third name starts with "of these", so it only
    // makes sense right after the second.
    static const char* const kNames[] = {
        "数式 (同じ意味の関数がないため値だけを読み込みました)",
        "数式 (保存された値がないため数式の文字列をセルに入れました)",
        "うち入れ子が深すぎて VELMOR の数式にできない数式",
        "配列数式 (値だけを読み込みました)",
        "名前の定義 (読み込みませんでした)",
        "真偽値 (TRUE を 1、FALSE を 0 にしました)",
        "エラー値 (同じ種類のエラーがないため文字列にしました)",
        "日付・時刻 (シリアル値の数値にしました。表示形式はなくなりました)",
        "扱えない数値 (無限大など。値を読み込みませんでした)",
        "長すぎる文字列 (1024 バイトで切り詰めました)",
        "文字列の中の改行・タブ (空白にしました)",
        "Shift-JIS にない文字 (〓 にしました)",
        "メモ (保存し直すと残りますが、表には表示されません)",
        "セルの結合 (結合しないセルにしました)",
        "非表示のシート (表示されるページにしました)",
        "太字・斜体 (なくなりました)",
        "文字ごとの書式 (なくなりました)",
        "パーセント・日付・分数・負数の赤などの表示形式 (なくなりました)",
        "ハイパーリンク (なくなりました)",
        "入力規則 (なくなりました)",
        "条件付き書式 (なくなりました)",
        "ウィンドウ枠の固定 (なくなりました)",
    };
    // Converted once, on the first call; the vector never changes afterwards, so references handed
    // out stay valid.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const char* name : kNames) t.push_back(sjis(name));
        return t;
    }();
    // Gives an out-of-range kind, such as -1 or 22, an empty string that outlives the call, since
    // the function returns a reference.
    static const std::string none;
    return kind >= 0 && static_cast<size_t>(kind) < texts.size() ? texts[static_cast<size_t>(kind)] : none;
}

// codePoint is already in its U+XXXX form and goes into the message as it is. sheet and cell are
// appended unconverted, so they must be code page 932 already; passing them through sjis too would
// convert them twice.
std::string unstorableCharacter(const std::string& codePoint, const std::string& sheet, const std::string& cell) {
    EncodeError named;
    named.character = codePoint;
    return sjis(cannotStoreMessage(named) + "\n") + sjis("シート「") + sheet + sjis("」のセル ") + cell;
}
}  // namespace exchange_texts
