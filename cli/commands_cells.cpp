// The commands that enter, inspect and format cells, and the settings.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "cli/command.h"
#include "cli/session.h"
#include "editing/cell_entry.h"
#include "editing/undo_history.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace cli {
namespace {

// The codes of setCellText that come with an error position.
bool isCompileError(int code) {
    // For every other code the position means nothing, so runPut prints the code alone. The usage
    // text of put lists these codes by number and has to change together with this line.
    return code == kErrorGeneral || code == kErrorSyntax || code == kErrorFunctionName || code == kErrorRangeName;
}

// There is no expectCount because the text is the rest of the line, with any number of words or
// none. In "put B3  x" the first blank after B3 is the separator and the second belongs to the
// text, so " x" is entered.
void runPut(Session& session, const CommandArgs& args) {
    CellAddress address = parseAddressArgument(args.word(0));
    std::string text = session.bookText(args.rest(1));
    int errorPosition = 0;
    const int result = enterCellText(session.document(), address, text, errorPosition);
    std::string line = std::to_string(result);
    if (isCompileError(result)) {
        line += ' ';
        line += std::to_string(errorPosition);
    }
    session.printUtf8(line);
}

void runFill(Session& session, const CommandArgs& args) {
    CellRange range = parseRangeArgument(args.word(0));
    std::string text = session.bookText(args.rest(1));
    int errorPosition = 0;
    const int result = fillCells(session.document(), text, errorPosition, range, 0);
    session.printUtf8(std::to_string(result));
}

// get and show: one cell as the recalculation left it.
void runInspect(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    CellAddress address = parseAddressArgument(args.word(0));
    session.waitUntilIdle();
    CellBook& book = session.book();
    CellBook::EditLock lock(book);
    const Cell* cell = book.getCell(address, false);
    // get and show are both registered with this function and told apart by name alone; any name
    // but get yields the long form.
    if (args.name() == "get") {
        session.print(shownText(book, *cell));
        return;
    }
    // Seventeen significant digits let any double be read back unchanged; 0.1 comes out as
    // 0.10000000000000001. The longest such text has about 24 characters, so 64 bytes are ample.
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", cell->value);
    session.print(std::to_string(cell->kind) + "\t" + value + "\t" + std::to_string(cell->cycleMark) + "\t" +
                  shownText(book, *cell) + "\t" + cell->input.str());
}

void runRecalc(Session& session, const CommandArgs& args) {
    args.expectCount(0, 0);
    // A recalculation still running is allowed to finish first, so this pass starts from settled
    // values.
    session.waitUntilIdle();
    reevaluateAll(session.book());
}

// Values of the display attributes, as the dialogs offer them.
int parseAlignment(const std::string& word) {
    // -1 stands for the settings' alignment. That makes sense for a cell but not for the setting
    // itself, so runSetting has to refuse it after calling this.
    if (word == "left") return 0;
    if (word == "right") return 1;
    if (word == "centre" || word == "center") return 2;
    if (word == "default") return -1;
    return parseIntegerArgument(word, -1, 2, "the alignment");
}

int parseThousands(const std::string& word) {
    if (word == "on") return 1;
    if (word == "off") return 0;
    if (word == "default") return -1;
    return parseIntegerArgument(word, -1, 1, "the digit grouping");
}

// A colour as 0x00BBGGRR, in decimal or with 0x; -1 or "default" is the settings' colour.
int32_t parseColour(const std::string& word) {
    // This has to come first, as the test below refuses every sign.
    if (word == "default" || word == "-1") return -1;
    // Without 0x the number is decimal even with leading zeros: 010 is ten, not octal eight. Red
    // is the lowest byte, so 0x0000FF and 255 are the same full red.
    int base = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? 16 : 10;
    const char* digits = word.c_str() + (base == 16 ? 2 : 0);
    char* end = nullptr;
    long long value = std::strtoll(digits, &end, base);
    // strtoll alone would read an empty word as 0 and stop quietly at the first foreign character,
    // as in 12zz. A number too large for it comes back as the largest long long and fails the
    // upper bound.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *end != '\0' || value < 0 || value > 0xFFFFFF)
        throw CommandError("a colour is -1 or 0x00BBGGRR from 0 to 0xFFFFFF, not \"" + word + "\"");
    return static_cast<int32_t>(value);
}

// The arguments are parsed completely before a cell is touched, so a bad attribute or value leaves
// the book as it was.
void runSet(Session& session, const CommandArgs& args) {
    CellRange range = parseRangeArgument(args.word(0));
    const std::string& attribute = args.word(1);
    (void)args.word(2);
    std::string format;
    int32_t number = 0;
    if (attribute == "format") {
        // The format may contain blanks, so it is the rest of the line, while the other attributes
        // take exactly one word. "%.2f" is stored as "%.2f" and a TAB; a TEXT with \t already
        // holds its TAB here and is left alone.
        format = session.bookText(unescapeText(args.rest(2)));
        // A format is stored as printf part, TAB, suffix; without the TAB the printf part would be
        // empty and every number would show as nothing, so a text without one has no suffix.
        if (format.find('\t') == std::string::npos) format += '\t';
    } else {
        args.expectCount(3, 3);
        const std::string& value = args.word(2);
        if (attribute == "thousands")
            number = parseThousands(value);
        else if (attribute == "align")
            number = parseAlignment(value);
        else if (attribute == "color" || attribute == "bgcolor")
            number = parseColour(value);
        else
            throw CommandError("set: unknown attribute \"" + attribute +
                               "\" (format, thousands, align, color, bgcolor)");
    }
    CellBook& book = session.book();
    {
        CellBook::EditLock lock(book);
        // Declared after the lock, the record is destroyed before it, so it begins and ends with
        // the lock held. Its box is cut to the first page to match the loops below: 1!A1:2!B3
        // changes, and records, A1:B3 of page 1 only.
        UndoRecord record(session.document(),
                          CellRange(range.first, {range.last.column, range.last.row, range.first.page}));
        // Column by column, as the cell format dialog applies a selection.
        for (int column = range.first.column; column <= range.last.column; ++column) {
            for (int row = range.first.row; row <= range.last.row; ++row) {
                Cell* cell = book.getCell(column, row, range.first.page, true);
                // For thousands and align the number lies between -1 and 2, so the casts to int8_t
                // lose nothing; colours need the wider type.
                if (attribute == "format")
                    cell->setFormat(format);
                else if (attribute == "thousands")
                    cell->setThousandsMode(static_cast<int8_t>(number));
                else if (attribute == "align")
                    cell->setAlignment(static_cast<int8_t>(number));
                else if (attribute == "color")
                    cell->setTextColor(number);
                else
                    cell->setBackColor(number);
            }
        }
    }
    session.document().setModified();
}

int parseSwitch(const std::string& word, const std::string& name) {
    if (word == "on") return 1;
    if (word == "off") return 0;
    return parseIntegerArgument(word, 0, 1, name.c_str());
}

void runSetting(Session& session, const CommandArgs& args) {
    const std::string& name = args.word(0);
    (void)args.word(1);
    // This is a reference, so the assignments below change the settings themselves. Nothing here
    // makes an undo record or marks the document modified.
    Settings& s = settings();
    if (name == "numberFormat") {
        s.numberFormat = session.bookText(args.rest(1));
        return;
    }
    args.expectCount(2, 2);
    const std::string& value = args.word(1);
    if (name == "digitGrouping")
        s.digitGrouping = parseSwitch(value, name);
    else if (name == "autoColumnWidth")
        s.autoColumnWidth = parseSwitch(value, name);
    else if (name == "autoRowHeight")
        s.autoRowHeight = parseSwitch(value, name);
    else if (name == "alignment") {
        int alignment = parseAlignment(value);
        if (alignment < 0) throw CommandError("setting: the alignment is left, right or centre (0, 1, 2)");
        s.alignment = alignment;
    } else if (name == "zoom") {
        int zoom = parseIntegerArgument(value, 75, 130, "the zoom");
        // The range check alone would let 90 through, but only these three steps are accepted.
        if (zoom != 75 && zoom != 100 && zoom != 130) throw CommandError("setting: the zoom is 75, 100 or 130");
        s.zoom = zoom;
    } else {
        throw CommandError("setting: unknown setting \"" + name +
                           "\" (digitGrouping, numberFormat, alignment, autoColumnWidth, autoRowHeight, zoom)");
    }
}

void runDump(Session& session, const CommandArgs& args) {
    args.expectCount(0, 1);
    int page = args.has(0) ? parseIntegerArgument(args.word(0), 1, tableSize().pages, "the page") : 1;
    session.waitUntilIdle();
    CellBook& book = session.book();
    CellBook::EditLock lock(book);
    // Cells made only by a reference from a formula, or holding attributes only, show nothing and
    // do not widen the dump.
    int lastRow = 0, lastColumn = 0;
    // This relies on the cells being ordered by page first: the walk starts at the page's lowest
    // address and can stop at the first cell of another page.
    for (auto it = book.cells.lowerBound({1, 1, page}); it != book.cells.end(); ++it) {
        const Cell* cell = *it;
        if (cell->address.page != page) break;
        if (cell->input.empty() && shownText(book, *cell).empty()) continue;
        lastRow = std::max<int>(lastRow, cell->address.row);
        lastColumn = std::max<int>(lastColumn, cell->address.column);
    }
    // With content in A1 and C2 only, lastRow is 2 and lastColumn 3, so two lines with two TABs
    // each are printed. A page without content leaves both at 0 and prints nothing.
    for (int row = 1; row <= lastRow; ++row) {
        std::string line;
        for (int column = 1; column <= lastColumn; ++column) {
            if (column > 1) line += '\t';
            line += shownText(book, *book.getCell(column, row, page, false));
        }
        session.print(line);
    }
}

void runEcho(Session& session, const CommandArgs& args) { session.printUtf8(args.rest(0)); }

// Nothing else refers to the functions above; constructing these elements at program start is what
// makes them reachable by name. A new command needs its function and an entry here.
const CommandRegistration registrations[] = {
    {"put", "put ADDR TEXT",
     "Enters TEXT (everything after the blank behind ADDR, verbatim, possibly empty) as typing does.\n"
     "Prints the result code; after a compile error (-1, -5, -6, -9) also the error position.",
     runPut},
    {"fill", "fill RANGE TEXT", "Enters TEXT into every cell of RANGE (on its first page). Prints the result code.",
     runFill},
    {"get", "get ADDR", "Prints the display text of the cell, once recalculation is done.", runInspect},
    {"show", "show ADDR",
     "Prints kind, value (%.17g), cycle mark, display text and input of the cell, separated by TABs.", runInspect},
    {"recalc", "recalc", "Evaluates every cell once, in address order.", runRecalc},
    {"set", "set RANGE ATTR VALUE",
     "Sets a display attribute of every cell of RANGE (on its first page): format TEXT (escapes\n"
     "apply; \\t separates the printf format from the suffix, a TEXT without it has no suffix),\n"
     "thousands -1|0|1 (settings, never, always), align -1|0|1|2 (settings, left, right, centre),\n"
     "color or bgcolor -1 (settings) or 0xBBGGRR. Numbers are formatted again.",
     runSet},
    {"setting", "setting NAME VALUE",
     "Sets a general setting: digitGrouping 0|1, numberFormat TEXT, alignment 0|1|2,\n"
     "autoColumnWidth 0|1, autoRowHeight 0|1, zoom 75|100|130. Cells shown already keep their text\n"
     "until they are calculated again (recalc).",
     runSetting},
    {"dump", "dump [PAGE]",
     "Prints the display texts of PAGE (default 1), one line per row up to the last used row, the\n"
     "columns up to the last used column separated by TABs.",
     runDump},
    {"echo", "echo TEXT", "Prints TEXT.", runEcho},
};

}  // namespace
}  // namespace cli
