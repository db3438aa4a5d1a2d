#pragma once
// The texts of exchanging books with other programs.
#include <string>

// The texts of exchanging books with other programs, as code page 932 bytes.
namespace exchange_texts {
const std::string& notABook();                   // not a zip, damaged, or the parts of a book are missing
const std::string& tooLarge();                   // more entries or expanded bytes than a book may have
const std::string& doctypeRefused();             // XML with a document type declaration (entities)
const std::string& valuesDiffer();               // heads the list of cells whose results differ
const std::string& moreCells();                  // ends a list that was cut short
const std::string& zipLibraryMissing();          // libzip could not be loaded
const std::string& replaceCharactersReplaced();  // the first save over a book with geta marks
const std::string& lossesHead();                 // heads the report of what a read left out or changed
// The name of a kind of ReadLosses.
const std::string& lossKind(int kind);
// A character code page 932 cannot hold (named as U+XXXX), in a sheet's cell.
std::string unstorableCharacter(const std::string& codePoint, const std::string& sheet, const std::string& cell);
}  // namespace exchange_texts
