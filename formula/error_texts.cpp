// The texts a cell shows for the error codes of its formula.
#include <array>

#include "model/text_encoding.h"
#include "formula/evaluator.h"

const std::string& errorText(int code) {
    static const std::array<std::string, 10> texts = {
        sjis("ｴﾗ-"),       sjis("ｴﾗ-文字"), sjis("ｴﾗ-型"),       sjis("ｴﾗ-0除算"),  sjis("ｴﾗ-構文"),
        sjis("ｴﾗ-関数名"), sjis("ｴﾗ-循環"), sjis("ｴﾗ-異型演算"), sjis("ｴﾗ-範囲名"), sjis("ｴﾗ-数範囲"),
    };
    static const std::string none;
    if (code >= 0) return none;
    if (code < kErrorNumberRange) return texts[0];
    return texts[static_cast<size_t>(-code - 1)];
}
