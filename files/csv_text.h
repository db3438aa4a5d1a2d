#pragma once
// CSV as other spreadsheets write and read it (RFC 4180): one page of values, fields separated by
// commas, quoted where they hold a comma, a quote or a line break, a quote inside a quoted field
// doubled.
#include <iosfwd>
#include <string>
#include <string_view>

#include "files/delimited_text.h"

class CellBook;
class ProgressSink;

// The input a field of CSV becomes: a number when the whole field is one (a sign, digits with
// a decimal point, an exponent, digits grouped by commas in threes), otherwise the text exactly
// as written, behind an apostrophe where a cell would otherwise take it for a number or a
// formula. Empty for an empty field.
std::string csvFieldInput(std::string_view sjisField);

// Reads CSV into page 1 of a freshly constructed, empty book, record by record: quoted fields
// may hold commas, doubled quotes and line breaks. A cell holds no line break or TAB: each becomes
// a space, and the message says in how many fields. What lies beyond the table, and the bytes of a
// field after kMaxFieldBytes, are left out, and one message says how much. UTF-8 text is
// converted to the book's code page; encoding chooses as for importText.
ImportResult importCsv(CellBook& book, std::istream& in, ProgressSink* progress = nullptr,
                       TextEncoding encoding = TextEncoding::kAuto);

// What CSV is written of a book.
struct CsvWriteOptions {
    int page = 0;                                 // the page written; 0 for the page the book shows (its cursor's)
    bool displayTexts = true;                     // the texts the cells show, or their plain values
    TextEncoding encoding = TextEncoding::kUtf8;  // kUtf8WithMark starts with the byte-order
                                                  // mark; kShiftJis and kAuto write code page 932
};

// The page CsvWriteOptions::page names for this book.
int csvPage(const CellBook& book, const CsvWriteOptions& options);

// Writes one page as CSV of values: every row from 1 to the last used one, each with the columns
// from 1 to the page's last used column, CR LF after each row; a formula gives its result,
// an error its text. A plain value is a number in the fewest digits that read back as the same
// number. An empty page gives an empty file (only the mark when asked for). Returns false when
// the stream failed.
bool exportCsv(const CellBook& book, std::ostream& out, const CsvWriteOptions& options = {});
