// The commands of the cell format and ruled-line dialogs: fonts, ruled-line patterns on a range,
// and a cell's display attributes read back.
#include <cstdio>
#include <sstream>

#include "model/cell_book.h"
#include "files/document.h"
#include "cli/command.h"
#include "cli/session.h"
#include "editing/cell_format.h"

namespace cli {
namespace {

// Edge group words, separated by commas; each switches groups on.
RuledLinePattern parseEdges(const std::string& word) {
    // Edges are only ever switched on, so words combine in any order and may overlap:
    // "outline,horizontal" gives the four outer edges and the inner horizontal lines.
    RuledLinePattern p;
    std::stringstream words(word);
    std::string edge;
    bool any = false;
    // A trailing comma is accepted because getline yields no further element after it, while an
    // empty element, as in "top,,left", is reported as an unknown edge.
    while (std::getline(words, edge, ',')) {
        any = true;
        if (edge == "top")
            p.top = true;
        else if (edge == "bottom")
            p.bottom = true;
        else if (edge == "left")
            p.left = true;
        else if (edge == "right")
            p.right = true;
        else if (edge == "horizontal")
            p.innerHorizontal = true;
        else if (edge == "vertical")
            p.innerVertical = true;
        else if (edge == "inner")
            p.innerHorizontal = p.innerVertical = true;
        else if (edge == "outline")
            p.top = p.bottom = p.left = p.right = true;
        else if (edge == "all")
            p.top = p.bottom = p.left = p.right = p.innerHorizontal = p.innerVertical = true;
        else
            throw CommandError("lines: unknown edge \"" + edge +
                               "\" (top, bottom, left, right, horizontal, vertical, inner, outline, all)");
    }
    // This is reached only with an empty word, for which the loop never runs.
    if (!any) throw CommandError("lines: no edge given");
    return p;
}

int parseStyle(const std::string& word) {
    // The position in this list is the style number, so dashdot is 3. The order must not change,
    // and a further name also needs the loop bound and the upper limit 5 adjusted.
    static const char* const names[] = {"solid", "dashed", "dotted", "dashdot", "dashdotdot", "double"};
    for (int i = 0; i < 6; ++i)
        if (word == names[i]) return i;
    return parseIntegerArgument(word, 0, 5, "the line style");
}

// Reads decimal or 0x numbers by the same rules as parseColour of the cell commands, but a ruled
// line has no settings' colour to fall back on, so -1 and "default" are refused.
uint32_t parseLineColour(const std::string& word) {
    int base = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? 16 : 10;
    const char* digits = word.c_str() + (base == 16 ? 2 : 0);
    char* end = nullptr;
    long long value = std::strtoll(digits, &end, base);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *end != '\0' || value < 0 || value > 0xFFFFFF)
        throw CommandError("a line colour is 0x00BBGGRR from 0 to 0xFFFFFF, not \"" + word + "\"");
    return static_cast<uint32_t>(value);
}

void runLines(Session& session, const CommandArgs& args) {
    args.expectCount(3, 6);
    const CellRange range = parseRangeArgument(args.word(0));
    const std::string& mode = args.word(1);
    if (mode != "draw" && mode != "erase") throw CommandError("lines: the mode is draw or erase, not \"" + mode + "\"");
    // The remaining arguments are optional but positional: a style can only follow a width, and a
    // colour only a style. Those left out keep the values a new RuledLinePattern starts with.
    RuledLinePattern p = parseEdges(args.word(2));
    if (args.has(3)) p.width = parseIntegerArgument(args.word(3), 0, 15, "the line width");
    if (args.has(4)) p.style = parseStyle(args.word(4));
    if (args.has(5)) p.colour = parseLineColour(args.word(5));
    // All arguments have been checked by now, so a malformed line neither waits nor changes the
    // book.
    session.waitUntilIdle();
    applyRuledLines(session.document(), range, p, mode == "draw");
}

void runFont(Session& session, const CommandArgs& args) {
    const CellRange range = parseRangeArgument(args.word(0));
    const int size = parseIntegerArgument(args.word(1), 1, 999, "the font size");
    // The face is the rest of the line because its name may contain blanks; for the same reason
    // the words are not counted.
    const std::string face = session.bookText(args.rest(2));
    session.waitUntilIdle();
    if (!applyFont(session.document(), range, size, face, session.fontMeasure()))
        throw CommandError("font: the book's font table is full");
}

// Uppercase digits without padding: 255 gives 0xFF and 0 gives 0x0. The longest result,
// 0xFFFFFFFF, needs 11 bytes with its terminator.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

void runAttributes(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    const CellAddress address = parseAddressArgument(args.word(0));
    session.waitUntilIdle();
    CellBook& book = session.book();
    CellBook::EditLock lock(book);
    // findCell gives null for a cell the book does not hold, which is how "absent" is told from a
    // cell whose attributes are all defaults.
    const Cell* cell = book.findCell(address);
    if (!cell) {
        session.printUtf8("absent");
        return;
    }
    // A font index without a table entry is reported as size 0 with an empty face.
    const FontTable::Entry* font = book.fonts.entry(cell->fontIndex());
    // TABs separate the fields, so the format is escaped: its own TAB between printf part and
    // suffix prints as \t. The text and background colours are decimal, -1 meaning the settings'
    // colour, and can be given back to set as they are; the line fields are hexadecimal.
    std::string line = "font " + std::to_string(font ? font->size : 0) + " " + (font ? font->face : std::string()) +
                       "\tcolor " + std::to_string(cell->textColor()) + "\tbgcolor " +
                       std::to_string(cell->backColor()) + "\talign " + std::to_string(cell->alignment()) +
                       "\tthousands " + std::to_string(cell->thousandsMode()) + "\tformat " +
                       escapeText(cell->format().str()) + "\tlines " + hex(cell->lineBits()) + " " +
                       hex(cell->topLineColor()) + " " + hex(cell->leftLineColor());
    // Face and format are in the book's code page, hence print and not printUtf8.
    session.print(line);
}

const CommandRegistration registrations[] = {
    {"lines", "lines RANGE draw|erase EDGES [WIDTH [STYLE [COLOUR]]]",
     "Draws or erases ruled lines on RANGE (its first page) as the ruled-lines dialog does. EDGES\n"
     "is a comma list of top, bottom, left, right, horizontal, vertical (the inner lines), inner,\n"
     "outline, all. WIDTH 0-15 pixels (1), STYLE solid|dashed|dotted|dashdot|dashdotdot|double or\n"
     "0-5 (solid), COLOUR 0xBBGGRR (0, black). The bottom edge is the top line of the row below,\n"
     "the right edge the left line of the column to the right; drawing creates those cells.",
     runLines},
    {"font", "font RANGE SIZE [FACE]",
     "Gives every cell of RANGE (its first page) the font of SIZE points and FACE (the settings'\n"
     "face when empty).",
     runFont},
    {"attrs", "attrs ADDR",
     "Prints the display attributes of the cell, or \"absent\": font size and face, color,\n"
     "bgcolor, align, thousands, format (escaped), lines (lineBits, top and left line colours).",
     runAttributes},
};

}  // namespace
}  // namespace cli
