#pragma once
// The texts of reading, writing and saving books.
#include <cstdint>
#include <string>

struct EncodeError;

// The texts of reading, writing and saving books, as code page 932 bytes.
namespace file_texts {
const std::string& notNativeFile();            // the header check of a book file failed
const std::string& outsideTableSize();         // an address or page beyond the table size
const std::string& askSeparator();             // TAB (Yes) or comma (No) for a delimited file
const std::string& sameTitleOpen();            // another open book has the same name
const std::string& saveAsText();               // saving under a name without ".vlb"
const std::string& cannotOpen();               // the file could not be opened or read
const std::string& cannotSave();               // the file could not be written
const std::string& originalKept();             // ... and the file it would have replaced is as it was
const std::string& cutShortPrefix();           // before the file's name: it ends before its "END" line
const std::string& cutShortSuffix();           // after the file's name
const std::string& replacePartlyRead();        // the first save over a file that was not read whole
const std::string& replaceFormulasAsValues();  // the first save over another program's book
                                               // whose formulas were partly read as values
const std::string& notRegularFile();           // a folder, a device or a pipe was given to open
const std::string& replaceChangedFile();       // the book's file was changed by someone else since
const std::string& replaceLinkedFile();        // the file has other names (hard links)
const std::string& ownerNotKept();             // the new file cannot have the old one's owner and group
const std::string& attributesNotKept();        // ... nor its access control lists and attributes
const std::string& droppedBeyondTable();       // delimited text beyond the table was not read
const std::string& droppedRows();              // ... this many rows, each followed by a count
const std::string& droppedFields();            // ... this many fields beyond the last column
const std::string& droppedByFieldLimit();      // ... this many fields after the 100 a line may have
const std::string& cutFields();                // ... this many fields cut at their byte limit
const std::string& breaksReplaced();           // CSV fields whose line breaks or TABs became spaces
const std::string& saveAsCsv();                // saving CSV: one page of values, no formulas
// The system's reason for a failed save, as the message says it; empty when it has no text of its own.
std::string errorReason(int error);
// A character of UTF-8 text that code page 932 cannot hold, with its line and column (1-based,
// in characters).
std::string unstorableCharacter(const EncodeError& error, int64_t line, size_t column);
// Bytes of a UTF-8 text file that are not UTF-8: the byte there, its line (1-based) and its
// offset from the start of the file (0-based).
std::string malformedUtf8(unsigned char byte, int64_t line, uint64_t offset);
}  // namespace file_texts
