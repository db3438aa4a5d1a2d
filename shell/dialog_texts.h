#pragma once
// The texts of the settings, sheet name and function help dialogs.
#include <string>

// The texts of the settings, sheet name and function help dialogs, as code page 932 bytes.
namespace dialog_texts {
const std::string& notAnInteger();      // "整数を入力してください。"
const std::string& outOfRange();        // "%1 から %2 までの整数を入力してください。"
const std::string& sheetNameMissing();  // "シ－ト名を設定して下さい"
const std::string& helpPrompt();        // "左のキ－ワ－ドをクリックして下さい"
const std::string& csvTitle();          // the CSV save dialog: "CSVで保存"
const std::string& csvPage();           // ... "保存するペ－ジ"
const std::string& csvValues();         // ... "保存する内容"
const std::string& csvShownTexts();     // ... "表示されている文字（書式付き）"
const std::string& csvPlainValues();    // ... "値だけ（書式なし）"
// A recovery copy restored as a new book, its file having changed since the copy.
const std::string& recoveredAsNewBook();

// The range message with its bounds filled in.
std::string outOfRange(int low, int high);
}  // namespace dialog_texts
