#pragma once
// What the .xlsx and .ods readers and writers share: the sheets of a book, the values a file
// holds for its formulas, the texts of their messages.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_address.h"

class BookDocument;
class ProgressSink;
class Cell;
class CellInput;
class CellBook;
class FontMeasure;

enum class ForeignFormat { kNone, kXlsx, kOds };

// The format a file name chooses: ".xlsx" or ".ods" (any case), else kNone.
ForeignFormat foreignFormatOf(const std::string& name);

// The value a file holds for a formula cell, to compare with VELMOR's own result.
struct CachedValue {
    CellAddress address;
    bool isText = false;
    bool isError = false;  // an error value, its code ("#N/A") as the text
    double number = 0.0;
    std::string text;  // code page 932
};

enum class ForeignReadResult {
    kComplete,
    kOutsideTable,  // stopped at a sheet or cell beyond the table size; what came before stays
    kRefused,       // not a book, damaged, too large, a character the code page cannot hold:
                    // the message said why; what came before stays
    kCancelled,     // the user stopped the read (ProgressSink::cancelRequested); nothing said
};

// Reads an .xlsx or .ods book into a freshly constructed, empty document: the cells' inputs,
// the page tabs named by the sheets. A formula that has no VELMOR equivalent becomes its value;
// the values the file holds for the translated ones go to cached. Messages go through
// userInterface().
// The fonts the book gets are measured with fonts when given, else their letters are estimated.
// progress follows the expanded bytes of the parts read and is asked whether the user cancelled.
ForeignReadResult readForeignBook(BookDocument& doc, std::istream& in, ForeignFormat format,
                                  std::vector<CachedValue>* cached = nullptr, FontMeasure* fonts = nullptr,
                                  ProgressSink* progress = nullptr);

// Writes the (calculated) book as .xlsx or .ods: each page up to the last one used as a sheet,
// named by its tab or its number. A formula that has no equivalent is written as its value with
// the formula in a comment of the cell. Returns false when the stream failed.
bool writeForeignBook(const BookDocument& doc, std::ostream& out, ForeignFormat format);

// The cells whose calculated value differs from the value the file held, as lines "page!A1: file
// value / VELMOR value" (code page 932), in the order of cached. Empty when all agree.
std::vector<std::string> cellsDifferingFromFile(const CellBook& book, const std::vector<CachedValue>& cached);

// The message listing those cells (code page 932), at most a screenful of them.
std::string differingCellsMessage(const std::vector<std::string>& lines);

// ---- Shared by the two formats ----

// Sheet names of pages: the tab's name where it is a valid, unique sheet name, else the page's
// number. Index 0 is unused.
std::vector<std::string> sheetNames(const BookDocument& doc, int lastPage);

// The sheets a book is written as: every page the table has and any page a cell lies on (a book
// kept from a larger table), their names, and the last page worth writing (the last with an input
// or a tab or sizes of its own; the writer raises it for pages its formulas read and for
// attribute-only cells).
struct SheetLayout {
    int pages = 0;
    int lastPage = 1;
    std::vector<std::string> names;
    std::string nameOf(int page) const;
};
SheetLayout sheetLayout(const BookDocument& doc);

// The input of a VELMOR cell that holds a text, or a number, from another program.
std::string inputOfText(std::string_view sjisText);
std::string inputOfNumber(double value);

// The value a written cell shows in another program: its number, or its text.
struct CellValue {
    enum Kind { kEmpty, kNumber, kText } kind = kEmpty;
    double number = 0.0;
    std::string text;  // code page 932
    // An error result (kind kText, VELMOR's text), or a number no format holds (infinite, not a
    // number: kErrorOutOfRange): the error code; 0 for any other value.
    int error = 0;
};
// The code VELMOR reserves for numbers out of range, given to infinite results when written.
constexpr int kErrorOutOfRange = -10;
// The error value other spreadsheets have nearest to a VELMOR error code ("#DIV/0!").
std::string spreadsheetErrorOf(int kind);
// Whether a text is one of the error values of the formats.
bool isSpreadsheetError(std::string_view text);
// The VELMOR error an error value of the formats is (-4 for "#DIV/0!"), or 0 when none is the
// same; and an input that gives it ("=1/0").
int velmorErrorOf(std::string_view text);
std::string formulaOfError(int kind);
CellValue valueOf(const CellBook& book, const Cell& cell);

// A number as the formats write it: the shortest text that reads back the same.
std::string numberText(double value);
// A colour 0x00BBGGRR from "RRGGBB", "#RRGGBB" or "AARRGGBB"; -1 when it is none.
int32_t colourFromHex(std::string_view hex);
// "RRGGBB" of a colour 0x00BBGGRR.
std::string hexOfColour(int32_t colour);
// A cell's display format and digit grouping as the number format code of the other programs
// ("\"$\"#,##0.00\"円\""), or "" when the default serves or there is no equivalent (a fixed number
// of decimals has one, and so has an exponent of two digits or more, "%.2e" as "0.00e+00"). And
// back: false when the code has no VELMOR equivalent.
std::string spreadsheetNumberFormat(const std::string& format, int thousandsMode);
// The same as its parts (UTF-8 texts), and back to a format.
struct NumberLook {
    std::string prefix, suffix;
    int decimals = 0;
    bool grouping = false;
    char exponent = 0;  // 'e' or 'E' for a number with an exponent, 0 for fixed decimals
};
std::optional<NumberLook> numberLookOf(const std::string& format, int thousandsMode);
bool formatOfNumberLook(const NumberLook& look, std::string& format, int& thousandsMode);
bool velmorNumberFormat(std::string_view code, std::string& format, int& thousandsMode);
// A cell's font as other programs name it: face (UTF-8) and size in points.
struct FontLook {
    std::string face;
    int size = 0;
    bool operator==(const FontLook&) const = default;
};
// The book's default font (its entry 0, else the settings' face and size).
FontLook defaultFontOf(const CellBook& book);
// The font of a cell, or nothing when it is the book's default.
std::optional<FontLook> fontOf(const CellBook& book, const Cell& cell);

// One ruled line of a cell: width in pixels (0 = none), style code, colour 0x00BBGGRR.
struct RuledLine {
    int width = 0, style = 0;
    int32_t colour = 0;
    bool operator==(const RuledLine&) const = default;
};
RuledLine topLineOf(const Cell& cell);
RuledLine leftLineOf(const Cell& cell);
// The line as an .xlsx border style ("thin", "mediumDashed", ...), "" when there is none. And back
// from a style and its colour (-1 none given: black); width 0 for "none" and styles unknown.
std::string xlsxBorderStyle(const RuledLine& line);
RuledLine ruledLineOfXlsx(std::string_view style, int32_t colour);
// The line as an .ods border ("0.75pt dashed #RRGGBB"), "" when there is none. And back.
std::string odsBorder(const RuledLine& line);
RuledLine ruledLineOfOds(std::string_view border);

// The comment VELMOR writes for a formula kept as its value, and the formula (code page 932) of
// such a comment's UTF-8 text: nothing unless the comment carries VELMOR's mark.
std::string formulaComment(const std::string& sjisInput);
std::optional<std::string> formulaOfComment(std::string_view utf8Text);
// The note in such a comment: what comes before VELMOR's mark, or the whole text without one.
std::string noteOfComment(std::string_view utf8Text);

// An ISO 8601 date with an optional time ("2024-02-29", "2024-02-29T10:30:00.5") as the day count
// other spreadsheets use, days since 1899-12-30 with the time as the fraction; and a duration
// ("PT10H30M00S", "P1DT2H") in days. False when the text is not one.
bool serialOfIsoDate(std::string_view text, double& serial);
bool daysOfIsoDuration(std::string_view text, double& days);

// A decimal number that is the whole text (an optional "+" allowed).
bool parseNumberText(std::string_view text, double& value);
// An input VELMOR reads as a number or formula, and one that is a plain number ("12.5", "=3").
bool startsFormula(std::string_view input);
bool startsFormula(const CellInput& input);
bool isPlainNumber(std::string_view text);
