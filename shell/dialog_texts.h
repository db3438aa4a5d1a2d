#pragma once
// The texts of the settings, sheet name and function help dialogs.
#include <string>

// The texts of the settings, cell format, sheet name and function help dialogs, as code page 932
// bytes.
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
const std::string& notANumber();        // "数値を入力して下さい"
// A standard number format longer than the settings keep (kMaxNumberFormatBytes).
const std::string& formatTooLong();  // "書式が長すぎます"
// A second start waiting for the running program to take its books (with a Cancel button).
const std::string& ownerNotAnswering();  // "起動中のVELMORが応答しません\n応答を待っています"
// The last book left unread at the start because the start before never finished reading it.
const std::string& lastBookNotReopened();
// A recovery copy restored as a new book, its file having changed since the copy.
const std::string& recoveredAsNewBook();

// The range message with its bounds filled in.
std::string outOfRange(int low, int high);

// A number format that is not one number conversion (the cell format and settings dialogs):
// "書式には %f %.2f %d %x のような数値の変換を一つだけ置いて下さい"
const std::string& formatRefused();
}  // namespace dialog_texts
