#include "editing/texts.h"

#include "book/text_encoding.h"

namespace texts {
#define VELMOR_TEXT(name, utf8)               \
    const std::string& name() {               \
        static const std::string t = sjis(utf8); \
        return t;                             \
    }
VELMOR_TEXT(pasting, "貼付け中....")
VELMOR_TEXT(rowsPushedOut, "はみ出る行を削除します")
VELMOR_TEXT(columnsPushedOut, "はみ出る列を削除します")
VELMOR_TEXT(pagesPushedOut, "はみ出る頁を削除します")
VELMOR_TEXT(deleteRowsQuestion, "行を削除します")
VELMOR_TEXT(deleteColumnsQuestion, "列を削除します")
VELMOR_TEXT(deletePagesQuestion, "頁を削除します")
VELMOR_TEXT(clipboardTooLong, "メモリサイズを超える行はコピーされませんでした")
#undef VELMOR_TEXT
}  // namespace texts
