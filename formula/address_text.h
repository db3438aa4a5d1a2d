#pragma once
// Cell addresses and ranges as formulas write them: reading, writing, moving them in a formula's
// text, and the range records a formula keeps.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "model/cell_address.h"

class CellBook;
struct RangeReference;
class Cell;

// Cell addresses as formulas write them: [["$"] page "!"] ["$"] letters ["$"] row, e.g. "$5!B$30".
// Limits come from tableSize(); columns beyond ZZ (702) cannot be written.

// Reads one address at text[cursor]. Returns 0 and leaves cursor when there is none; otherwise
// the RefFlags (bit 0 set), moves cursor past it and upper-cases its column letters in text.
// Row and page numbers are read as decimal numbers and truncated ("A1.5" is A1, "A1e2" is A100);
// an address followed by "(" is none.
int parseCellAddress(std::string& text, size_t& cursor, int defaultPage, CellAddress& address);

// Reads address ":" address; the second corner's default page is the first corner's page. The
// corners as written. Moves cursor only on success.
bool parseRange(std::string& text, size_t& cursor, int defaultPage, CellAddress& first, CellAddress& second,
                int* firstFlags = nullptr, int* secondFlags = nullptr);

// The text of an address as formulas write it: the page part only when the page is not
// currentPage. Empty when it lies outside the table or beyond column ZZ.
std::string formatCellAddress(const CellAddress& address, int flags, int currentPage);
// The same, appended to out; false (nothing appended) when it cannot be written.
bool appendCellAddress(std::string& out, const CellAddress& address, int flags, int currentPage);
// "A".."ZZ" for 1..702; empty outside.
std::string columnLetters(int column);
bool appendColumnLetters(std::string& out, int column);

// A copy of a formula text with every address part that is not fixed moved by the offsets;
// with a threshold only the parts at or beyond its coordinates move. Addresses are read with
// parsePage as their default page and written for targetPage. String literals, number literals
// and plug-in names are copied as they are. An address that would leave the table is written
// as "#REF!", so the formula fails to compile rather than reading other cells.
//
// With a threshold, followsCells (when given) turns false if any address does not go where the
// cells of a band change go: a part fixed at or beyond the threshold while its cells move, a part
// in the band that a negative offset deletes (threshold+offset up to the threshold), or an address
// written as "#REF!". While it stays true, every address names the same cell after the change.
std::string shiftFormulaText(std::string_view text, int dColumn, int dRow, int dPage, int parsePage, int targetPage,
                             const CellAddress* threshold = nullptr, bool* followsCells = nullptr);
// The same into out (its room kept), for a caller that shifts many texts one after the other.
void shiftFormulaTextInto(std::string& out, std::string_view text, int dColumn, int dRow, int dPage, int parsePage,
                          int targetPage, const CellAddress* threshold = nullptr, bool* followsCells = nullptr);

// A copy of a formula text in which move may change each reference, in place: a single address
// (second null) or the two corners of a range, each read with its page (a range's second corner
// on its first corner's page unless it names its own). move changes columns and rows, never
// pages, and returns whether it changed anything; the written text of what it leaves is kept
// byte for byte. For edits that put cells in another order (a sort), which no offset describes.
std::string moveFormulaReferences(std::string_view text, int parsePage,
                                  const std::function<bool(CellAddress& first, CellAddress* second)>& move);

// Registers a range read by cell's formula in book.rangeRefs: nothing when a record of the cell
// already contains it; otherwise it widens the first record of the cell that it strictly
// encloses in columns and rows (covering its pages), or is appended.
void addRangeReference(CellBook& book, Cell& cell, const RangeReference& range);
