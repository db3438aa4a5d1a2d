#include "book/file_texts.h"

#include "book/text_encoding.h"

namespace file_texts {
const std::string& notNativeFile() {
    static const std::string t = sjis("VELMORのデ－タファイルではありません");
    return t;
}
const std::string& outsideTableSize() {
    static const std::string t = sjis("表サイズの範囲を超える値が含まれています\n読み込みを中断しました\nメニュ-から　設定＞初期設定　を選び表サイズを変更して下さい");
    return t;
}
const std::string& askSeparator() {
    static const std::string t = sjis("デ－タをタブ区切りで読みこみます\n「いいえ」を選んだ場合は , で区切ります");
    return t;
}
const std::string& sameTitleOpen() {
    static const std::string t = sjis("保存出来ませんでした\n\n同じ名前のｼ-ﾄが開いています\n　　　どちらかを別名で保存して下さい");
    return t;
}
const std::string& saveAsText() {
    static const std::string t = sjis("タブ区切りのテキストで保存します");
    return t;
}
const std::string& cannotOpen() {
    static const std::string t = sjis("ファイルを開けませんでした");
    return t;
}
const std::string& cannotSave() {
    static const std::string t = sjis("ファイルに保存出来ませんでした\n元のファイルはそのまま残っています");
    return t;
}
}  // namespace file_texts
