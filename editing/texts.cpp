// The editing commands' texts, made in code page 932.
#include "editing/texts.h"

#include "model/text_encoding.h"

namespace texts {
VELMOR_SJIS_TEXT(pasting, "貼付け中....")
VELMOR_SJIS_TEXT(rowsPushedOut, "はみ出る行を削除します")
VELMOR_SJIS_TEXT(columnsPushedOut, "はみ出る列を削除します")
VELMOR_SJIS_TEXT(pagesPushedOut, "はみ出る頁を削除します")
VELMOR_SJIS_TEXT(deleteRowsQuestion, "行を削除します")
VELMOR_SJIS_TEXT(deleteColumnsQuestion, "列を削除します")
VELMOR_SJIS_TEXT(deletePagesQuestion, "頁を削除します")
VELMOR_SJIS_TEXT(clipboardTooLong, "メモリサイズを超える行はコピーされませんでした")
}  // namespace texts
