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
// Finding and replacing.
const std::string& searchWrappedToStart();  // "最後まで検索しました。先頭から続けます"
const std::string& searchWrappedToEnd();    // "先頭まで検索しました。末尾から続けます"
const std::string& searchNotFound();        // "検索する文字列が見つかりません"
const std::string& cellsReplaced();         // "個のセルを置換しました" (after the count)
const std::string& replacementsRefused();  // "次のセルは置換すると式が正しくないため、そのままにしました"
// The selection's sum in the status bar.
const std::string& selectionSum();      // "合計"
const std::string& selectionAverage();  // "平均"
const std::string& selectionCount();    // "データの個数"
}  // namespace texts
