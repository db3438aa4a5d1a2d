// The dialogs' texts, made in code page 932.
#include "shell/dialog_texts.h"

#include "model/text_encoding.h"

namespace dialog_texts {
// Defines the functions the header declares for the dialogs' texts, each giving a string in code
// page 932, and fills the bounds into the range message.
VELMOR_SJIS_TEXT(notAnInteger, "整数を入力してください。")
VELMOR_SJIS_TEXT(outOfRange, "%1 から %2 までの整数を入力してください。")
VELMOR_SJIS_TEXT(sheetNameMissing, "シ－ト名を設定して下さい")
VELMOR_SJIS_TEXT(helpPrompt, "左のキ－ワ－ドをクリックして下さい")
VELMOR_SJIS_TEXT(csvTitle, "CSVで保存")
VELMOR_SJIS_TEXT(csvPage, "保存するペ－ジ")
VELMOR_SJIS_TEXT(csvValues, "保存する内容")
VELMOR_SJIS_TEXT(csvShownTexts, "表示されている文字（書式付き）")
VELMOR_SJIS_TEXT(csvPlainValues, "値だけ（書式なし）")
VELMOR_SJIS_TEXT(notANumber, "数値を入力して下さい")
VELMOR_SJIS_TEXT(formatTooLong, "書式が長すぎます")
VELMOR_SJIS_TEXT(ownerNotAnswering, "起動中のVELMORが応答しません\n応答を待っています")
VELMOR_SJIS_TEXT(lastBookNotReopened,
                 "前回の起動ではこのファイルを開き終わらなかったため、今回は開きませんでした。ファイルメニューから開く"
                 "ことができます。")
VELMOR_SJIS_TEXT(
    recoveredAsNewBook,
    "コピーを取った後でファイルが変更されているため、ファイルを上書きしないよう新しいブックとして復元しました。")

std::string outOfRange(int low, int high) {
    // '%' and the digits are single bytes that no double-byte character contains.
    std::string text = outOfRange();
    // Works on a copy, so the shared message keeps its markers. Both markers must be present, as
    // replace throws when find fails. The digits put in for %1 contain no '%', so the second
    // search still finds the real %2.
    text.replace(text.find("%1"), 2, std::to_string(low));
    text.replace(text.find("%2"), 2, std::to_string(high));
    return text;
}

VELMOR_SJIS_TEXT(formatRefused, "書式には %f %.2f %d %x のような数値の変換を一つだけ置いて下さい")
}  // namespace dialog_texts
