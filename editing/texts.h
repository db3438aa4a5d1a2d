#pragma once
// The editing commands' own texts.
#include <string>

// The editing commands' own texts, as code page 932 bytes ("ﾚﾃﾞｨ" is the book's, in model/texts.h).
namespace texts {
const std::string& pasting();                // "貼付け中...."
const std::string& rowsPushedOut();          // "はみ出る行を削除します"
const std::string& columnsPushedOut();       // "はみ出る列を削除します"
const std::string& pagesPushedOut();         // "はみ出る頁を削除します"
const std::string& deleteRowsQuestion();     // "行を削除します"
const std::string& deleteColumnsQuestion();  // "列を削除します"
const std::string& deletePagesQuestion();    // "頁を削除します"
const std::string& clipboardTooLong();       // "メモリサイズを超える行はコピーされませんでした"
}  // namespace texts
