// The texts of exchanging books with other programs, made in code page 932.
#include "files/exchange_texts.h"

#include "model/text_encoding.h"

namespace exchange_texts {
VELMOR_SJIS_TEXT(notABook, "表計算のファイルとして読めません\n壊れているか、対応していない形式です")
VELMOR_SJIS_TEXT(tooLarge, "ファイルの中身が大きすぎるため読み込めません\n(展開後の大きさか部品の数が上限を超えています)")
VELMOR_SJIS_TEXT(doctypeRefused, "文書型宣言 (DOCTYPE) を含む XML は読み込めません")
VELMOR_SJIS_TEXT(valuesDiffer, "ファイルに保存されていた値と計算結果が異なるセルがあります")
VELMOR_SJIS_TEXT(moreCells, "ほかにもあります")
VELMOR_SJIS_TEXT(zipLibraryMissing, "ZIP 形式を扱うライブラリ (libzip) を読み込めないため、このファイルは読み込めません")

std::string unstorableCharacter(const std::string& codePoint, const std::string& sheet, const std::string& cell) {
    EncodeError named;
    named.character = codePoint;
    return sjis(cannotStoreMessage(named) + "\n") + sjis("シート「") + sheet + sjis("」のセル ") + cell;
}
}  // namespace exchange_texts
