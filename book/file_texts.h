#pragma once
#include <cstdint>
#include <string>

struct EncodeError;

// The texts of reading, writing and saving books, as code page 932 bytes.
namespace file_texts {
const std::string& notNativeFile();     // the header check of a book file failed
const std::string& outsideTableSize();  // an address or page beyond the table size
const std::string& askSeparator();      // TAB (Yes) or comma (No) for a delimited file
const std::string& sameTitleOpen();     // another open book has the same name
const std::string& saveAsText();        // saving under a name without ".vlb"
const std::string& cannotOpen();        // the file could not be opened or read
const std::string& cannotSave();        // the file could not be written; the old one is kept
// A character of UTF-8 text that code page 932 cannot hold, with its line and column (1-based,
// in characters).
std::string unstorableCharacter(const EncodeError& error, int64_t line, size_t column);
}  // namespace file_texts
