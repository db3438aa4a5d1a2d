#pragma once
// The texts of the settings, sheet name and function help dialogs.
#include <string>

// The texts of the settings, sheet name and function help dialogs, as code page 932 bytes.
namespace dialog_texts {
const std::string& notAnInteger();      // "整数を入力してください。"
const std::string& outOfRange();        // "%1 から %2 までの整数を入力してください。"
const std::string& sheetNameMissing();  // "シ－ト名を設定して下さい"
const std::string& helpPrompt();        // "左のキ－ワ－ドをクリックして下さい"
// A standard number format longer than the settings keep (kMaxNumberFormatBytes).
const std::string& formatTooLong();  // "書式が長すぎます"
// A second start waiting for the running program to take its books (with a Cancel button).
const std::string& ownerNotAnswering();  // "起動中のVELMORが応答しません\n応答を待っています"

// The range message with its bounds filled in.
std::string outOfRange(int low, int high);
}  // namespace dialog_texts
