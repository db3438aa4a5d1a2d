#pragma once
// The texts of the settings, sheet name and function help dialogs.
#include <string>

// The texts of the settings, sheet name and function help dialogs, as code page 932 bytes.
namespace dialog_texts {
const std::string& notAnInteger();      // "整数を入力してください。"
const std::string& outOfRange();        // "%1 から %2 までの整数を入力してください。"
const std::string& sheetNameMissing();  // "シ－ト名を設定して下さい"
const std::string& helpPrompt();        // "左のキ－ワ－ドをクリックして下さい"
const std::string& notANumber();        // "数値を入力して下さい"

// The range message with its bounds filled in.
std::string outOfRange(int low, int high);
}  // namespace dialog_texts
