/*
 * Supplies the messages for reading and saving books as code page 932 bytes, each fixed one
 * converted at its first use and then kept.
 */
#include "book/file_texts.h"

#include "book/text_encoding.h"

namespace file_texts {
VELMOR_SJIS_TEXT(notNativeFile, "VELMORのデ－タファイルではありません")
VELMOR_SJIS_TEXT(outsideTableSize, "表サイズの範囲を超える値が含まれています\n読み込みを中断しました\nメニュ-から　設定＞初期設定　を選び表サイズを変更して下さい")
VELMOR_SJIS_TEXT(askSeparator, "デ－タをタブ区切りで読みこみます\n「いいえ」を選んだ場合は , で区切ります")
VELMOR_SJIS_TEXT(sameTitleOpen, "保存出来ませんでした\n\n同じ名前のｼ-ﾄが開いています\n　　　どちらかを別名で保存して下さい")
VELMOR_SJIS_TEXT(saveAsText, "タブ区切りのテキストで保存します")
VELMOR_SJIS_TEXT(cannotOpen, "ファイルを開けませんでした")
VELMOR_SJIS_TEXT(cannotSave, "ファイルに保存出来ませんでした\n元のファイルはそのまま残っています")

std::string unstorableCharacter(const EncodeError& error, int64_t line, size_t column) {
    // The failing character goes in by the name codePointName gives it, because code page 932
    // could not hold the character itself in the message.
    EncodeError named = error;
    named.character = codePointName(error.character);
    return sjis(cannotStoreMessage(named) + "\n" + std::to_string(line) + " 行目 " + std::to_string(column) +
                " 文字目");
}
}  // namespace file_texts
