// The book subsystem's texts, made in code page 932.
#include "model/texts.h"

#include "model/text_encoding.h"

namespace texts {
VELMOR_SJIS_TEXT(defaultFontFace, "ＭＳ Ｐゴシック")
VELMOR_SJIS_TEXT(memoryFull, "メモリ不足です、終了して下さい")
VELMOR_SJIS_TEXT(memoryFullExit, "メモリ不足です")
VELMOR_SJIS_TEXT(recalculating, "再計算中....")
VELMOR_SJIS_TEXT(ready, "ﾚﾃﾞｨ")
}  // namespace texts
