// The editing commands' texts, made in code page 932.
#include "editing/texts.h"

#include "model/text_encoding.h"

namespace texts {
// Each entry pairs a function declared in texts.h with its wording, and the macro supplies the
// definition that returns it as a const std::string&. The name must match its declaration there,
// or callers fail to link; cellsReplaced begins with a counter word because the number goes before
// it.
VELMOR_SJIS_TEXT(pasting, "貼付け中....")
VELMOR_SJIS_TEXT(rowsPushedOut, "はみ出る行を削除します")
VELMOR_SJIS_TEXT(columnsPushedOut, "はみ出る列を削除します")
VELMOR_SJIS_TEXT(pagesPushedOut, "はみ出る頁を削除します")
VELMOR_SJIS_TEXT(deleteRowsQuestion, "行を削除します")
VELMOR_SJIS_TEXT(deleteColumnsQuestion, "列を削除します")
VELMOR_SJIS_TEXT(deletePagesQuestion, "頁を削除します")
VELMOR_SJIS_TEXT(clipboardTooLong, "メモリサイズを超える行はコピーされませんでした")
VELMOR_SJIS_TEXT(searchWrappedToStart, "最後まで検索しました。先頭から続けます")
VELMOR_SJIS_TEXT(searchWrappedToEnd, "先頭まで検索しました。末尾から続けます")
VELMOR_SJIS_TEXT(searchNotFound, "検索する文字列が見つかりません")
VELMOR_SJIS_TEXT(cellsReplaced, "個のセルを置換しました")
VELMOR_SJIS_TEXT(replacementsRefused, "次のセルは置換すると式が正しくないため、そのままにしました")
VELMOR_SJIS_TEXT(selectionSum, "合計")
VELMOR_SJIS_TEXT(selectionAverage, "平均")
VELMOR_SJIS_TEXT(selectionCount, "データの個数")
}  // namespace texts
