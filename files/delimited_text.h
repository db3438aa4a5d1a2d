#pragma once
// Delimited text files: reading fields into the cells of a book and writing a book as text.
#include <cstddef>
#include <iosfwd>
#include <sstream>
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
// cut, when given, is set to whether bytes of the field were dropped at that limit.
std::string parseField(std::string_view line, size_t& cursor, char separator, char thousandsSeparator,
                       bool* cut = nullptr);

// What the limits of reading delimited text left out.
struct DroppedData {
    long long rows = 0;     // lines with data after the last row of the table
    long long fields = 0;   // fields with data beyond the last column
    long long limited = 0;  // fields with data after the kMaxFieldsPerLine-th, inside the table
    long long cut = 0;      // fields cut at kMaxFieldBytes
    bool any() const { return rows != 0 || fields != 0 || limited != 0 || cut != 0; }
};

// The message of what the limits left out: a heading and a line per cause with its count.
std::string droppedDataMessage(const DroppedData& dropped);

// Splits one line (it ends at CR, LF, NUL or its end) into at most kMaxFieldsPerLine fields
// with parseField; fields beyond those are dropped (and counted in dropped->limited when given).
// An empty line gives one empty field.
std::vector<std::string> parseLine(std::string_view line, char separator, char thousandsSeparator,
                                   DroppedData* dropped = nullptr);

// How the bytes of a text file stand for characters. Reading: kAuto recognises UTF-8 (a byte-order
// mark, or well-formed UTF-8 with characters beyond ASCII) and takes anything else as Shift-JIS;
// kUtf8WithMark reads as kUtf8. Writing: kAuto writes Shift-JIS; kUtf8WithMark starts the file
// with the byte-order mark.
enum class TextEncoding { kAuto, kShiftJis, kUtf8, kUtf8WithMark };

// The two kinds of text file: the delimited text of this file (VELMOR's own rules, every page),
// or CSV as other programs write it (files/csv_text.h).
enum class TextFileKind { kDelimited, kCsv };

// Whether the text from the stream's position reads as UTF-8 under kAuto. The stream is left
// where it was; it must be able to seek.
bool looksLikeUtf8(std::istream& in);
// The stream a reader takes its text from: in itself, or, when recognising the encoding reads
// the text twice and in cannot seek, its bytes held in memory in held. utf8 is set to whether the
// text is UTF-8: as encoding says, or under kAuto as the text looks.
std::istream& textSource(std::istream& in, TextEncoding encoding, std::istringstream& held, bool& utf8);

// Writes every cell's input, TAB between columns, CR LF between rows, page marker lines before
// each page; no line break after the last cell. Returns false when the stream failed.
bool exportText(const CellBook& book, std::ostream& out, TextEncoding encoding = TextEncoding::kShiftJis);

enum class ImportResult {
    kComplete,      // the end of the text or of the table's rows
    kOutsideTable,  // stopped at a page marker beyond the table size; what came before stays
    kReadError,     // the stream failed; what came before stays
    kUnstorable,    // UTF-8 text with a character code page 932 cannot hold, or bytes that are
                    // not UTF-8: the message named its line and column (its offset in the
                    // text); what came before stays
    kCancelled,     // the user stopped the read (ProgressSink::cancelRequested)
};

// Reads delimited text into a freshly constructed, empty book, setting only the cells' inputs.
// separator is TAB or comma; with TAB a comma inside a number is a thousands separator. What
// lies beyond the table or the limits of a line is left out, and one message says how much, by
// cause. A line of any length is read field by field in bounded memory, each field as parseField
// reads it; UTF-8 text is converted to the book's code page on the way.
ImportResult importText(CellBook& book, std::istream& in, char separator, ProgressSink* progress = nullptr,
                        TextEncoding encoding = TextEncoding::kAuto);
