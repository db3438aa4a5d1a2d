#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class CellBook;
class ProgressSink;

// Delimited text: rows of fields, pages marked by lines "###page###" and the page number.

constexpr int kMaxFieldsPerLine = 100;
constexpr size_t kMaxFieldBytes = 1024;

// Turns the field that starts at cursor into the text to store: the number found in it
// (currency signs, units, quotes and thousands separators dropped), or the field itself as text
// (with a leading apostrophe when more digits follow its number), at most kMaxFieldBytes bytes
// plus that apostrophe. Leaves cursor on the byte that ends the field: the separator, CR, LF,
// NUL or the end of line. thousandsSeparator 0 means none.
std::string parseField(std::string_view line, size_t& cursor, char separator, char thousandsSeparator);

// Splits one line (it ends at CR, LF, NUL or its end) into at most kMaxFieldsPerLine fields
// with parseField; fields beyond those are dropped. An empty line gives one empty field.
std::vector<std::string> parseLine(std::string_view line, char separator, char thousandsSeparator);

// Writes every cell's input, TAB between columns, CR LF between rows, page marker lines before
// each page; no line break after the last cell. Returns false when the stream failed.
bool exportText(const CellBook& book, std::ostream& out);

enum class ImportResult {
    kComplete,      // the end of the text or of the table's rows
    kOutsideTable,  // stopped at a page marker beyond the table size; what came before stays
    kReadError,     // the stream failed; what came before stays
};

// Reads delimited text into a freshly constructed, empty book, setting only the cells' inputs.
// separator is TAB or comma; with TAB a comma inside a number is a thousands separator.
ImportResult importText(CellBook& book, std::istream& in, char separator, ProgressSink* progress = nullptr);
