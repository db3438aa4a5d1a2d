#pragma once
// The book subsystem's own texts.
#include <string>

// The book subsystem's own texts, as code page 932 bytes.
namespace texts {
const std::string& defaultFontFace();  // "ＭＳ Ｐゴシック"
const std::string& memoryFull();       // "メモリ不足です、終了して下さい"
const std::string& memoryFullExit();   // "メモリ不足です"
const std::string& recalculating();    // "再計算中...."
const std::string& ready();            // "ﾚﾃﾞｨ", shown by whoever clears the last busy bit
}  // namespace texts
