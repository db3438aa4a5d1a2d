/*
 * Holds fixed texts of the program as code page 932 bytes. Each is converted from UTF-8 on its
 * first call and kept, so later calls return a reference to the same string.
 */
#include "book/texts.h"

#include "book/text_encoding.h"

namespace texts {
const std::string& defaultFontFace() {
    static const std::string t = sjis("ＭＳ Ｐゴシック");
    return t;
}
const std::string& memoryFull() {
    static const std::string t = sjis("メモリ不足です、終了して下さい");
    return t;
}
const std::string& memoryFullExit() {
    static const std::string t = sjis("メモリ不足です");
    return t;
}
const std::string& recalculating() {
    static const std::string t = sjis("再計算中....");
    return t;
}
const std::string& ready() {
    static const std::string t = sjis("ﾚﾃﾞｨ");
    return t;
}
}  // namespace texts
