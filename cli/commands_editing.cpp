// The editing commands: the internal copy and paste, inserting and deleting rows, columns and
// pages, and the clipboard texts.
#include <string>

#include "model/settings.h"
#include "cli/command.h"
#include "cli/session.h"
#include "editing/bands.h"
#include "editing/clipboard_text.h"
#include "editing/copy_paste.h"
#include "editing/undo_history.h"

namespace cli {
namespace {

// Both corners are passed on with their pages; whether a command works on the first page only is
// decided by the editing function that receives the selection.
Selection selectionOf(Session& session, const CellRange& range) {
    return Selection(session.document(), range.first, range.last);
}

void runCopy(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    // The copy keeps the displayed values of the moment: a script copies what it has computed.
    session.waitUntilIdle();
    // copy and cut differ only in this flag, which is taken from the registered name, so renaming
    // the cut entry would turn it into a plain copy.
    copyCells(selectionOf(session, parseRangeArgument(args.word(0))), args.name() == "cut");
}

void runPaste(Session& session, const CommandArgs& args) {
    args.expectCount(1, 2);
    CellRange range = parseRangeArgument(args.word(0));
    // Formulas are the default, which is why the word "formulas" needs no assignment below and is
    // only kept from being reported as unknown.
    int form = kPasteFormulas;
    if (args.has(1)) {
        const std::string& word = args.word(1);
        if (word == "values")
            form = kPasteValues;
        else if (word == "attributes")
            form = kPasteAttributes;
        else if (word != "formulas")
            throw CommandError("the paste form is formulas, values or attributes, not \"" + word + "\"");
    }
    pasteCells(selectionOf(session, range), form);
}

// FIRST LAST [cancel] of the row, column and page commands, as the selection they stand for.
bool (*bandCommand(const std::string& name))(const Selection&, UserInterface*) {
    // Picks the editing function for a registered name. The last return takes every name not
    // listed, so a further command registered with runBand needs its own line here or it would
    // delete pages.
    if (name == "insert-rows") return insertRows;
    if (name == "delete-rows") return deleteRows;
    if (name == "insert-cols") return insertColumns;
    if (name == "delete-cols") return deleteColumns;
    if (name == "insert-pages") return insertPages;
    return deletePages;
}

void runBand(Session& session, const CommandArgs& args) {
    args.expectCount(2, 3);
    const std::string& name = args.name();
    // The axis is read from the command's name: "cols" means columns, "pages" means pages, and
    // anything else means rows. Names of new band commands have to keep to this pattern.
    const bool columns = name.find("cols") != std::string::npos;
    const bool pages = name.find("pages") != std::string::npos;
    int limit = columns ? tableSize().columns : pages ? tableSize().pages : tableSize().rows;
    const char* what = columns ? "the column" : pages ? "the page" : "the row";
    // Columns are given as letters and go through their own parser, so limit and what serve only
    // rows and pages.
    auto bound = [&](size_t i) {
        return columns ? parseColumnArgument(args.word(i)) : parseIntegerArgument(args.word(i), 1, limit, what);
    };
    int first = bound(0), last = bound(1);
    bool cancel = false;
    if (args.has(2)) {
        if (args.word(2) != "cancel")
            throw CommandError("the third word can only be cancel, not \"" + args.word(2) + "\"");
        cancel = true;
    }
    // Only the coordinate of the chosen axis is replaced; the others stay 1. "delete-rows 3 5"
    // gives a = {1, 3, 1} and b = {1, 5, 1}, and "delete-cols B D" gives {2, 1, 1} and {4, 1, 1}.
    // The selection merely names the band; the editing functions apply it to whole rows, columns
    // or pages.
    CellAddress a{1, 1, 1}, b{1, 1, 1};
    int& firstCoordinate = columns ? a.column : pages ? a.page : a.row;
    int& lastCoordinate = columns ? b.column : pages ? b.page : b.row;
    firstCoordinate = first;
    lastCoordinate = last;

    ConsoleInterface& ui = session.ui();
    // Questions left from earlier commands are discarded, so that the loop at the end prints only
    // those this command asked.
    ui.takeQuestions();
    ui.setAnswer(!cancel);
    bandCommand(name)(Selection(session.document(), a, b), &ui);
    // The answer belongs to this line alone. Without the reset, a cancel would also answer the
    // questions of later commands that use the same interface, such as clip-copy.
    ui.setAnswer(true);
    for (const std::string& question : ui.takeQuestions()) session.print(question);
}

void runClipCopy(Session& session, const CommandArgs& args) {
    args.expectCount(2, 2);
    CellRange range = parseRangeArgument(args.word(0));
    const std::string& kind = args.word(1);
    if (kind != "values" && kind != "formulas")
        throw CommandError("clip-copy copies values or formulas, not \"" + kind + "\"");
    session.waitUntilIdle();
    // Escaping turns the TABs and line ends of the clipboard text into visible \t, \n and \r, so a
    // range of several rows still prints as one line of output.
    session.print(escapeText(copyToClipboard(selectionOf(session, range), kind == "formulas", &session.ui())));
}

void runClipPaste(Session& session, const CommandArgs& args) {
    CellAddress cursor = parseAddressArgument(args.word(0));
    // The escapes have to be resolved before the conversion to the code page, and they supply the
    // cell and row separators: "clip-paste B2 1\t2\n3" enters 1 in B2, 2 in C2 and 3 in B3.
    std::string text = session.bookText(unescapeText(args.rest(1)));
    pasteFromClipboard(Selection(session.document(), cursor), text);
}

void runUndo(Session& session, const CommandArgs& args) {
    args.expectCount(0, 0);
    const bool undo = args.name() == "undo";
    // Having nothing to undo or redo counts as a failure, so it stops the script instead of
    // passing silently.
    if (!(undo ? undoChange(session.document()) : redoChange(session.document())))
        throw CommandError(undo ? "undo: there is no change to undo" : "redo: there is no undone change to redo");
}

// runCopy, runBand and runUndo serve several entries each and choose their action by the name
// given here, so a name cannot be changed without checking the function behind it.
const CommandRegistration registrations[] = {
    {"copy", "copy RANGE", "Copies the cells of RANGE (its first page) into the copy buffer.", runCopy},
    {"cut", "cut RANGE",
     "Copies the cells of RANGE into the copy buffer and empties them (their colours and ruled lines\n"
     "reset; fonts, alignment and formats kept).",
     runCopy},
    {"paste", "paste RANGE [formulas|values|attributes]",
     "Pastes the copy buffer into RANGE: formulas with their addresses moved (the default), the\n"
     "displayed values, or formulas with colours, font and ruled lines. A larger RANGE repeats the\n"
     "copied block; a single cell stands for the copied size.",
     runPaste},
    {"insert-rows", "insert-rows FIRST LAST [cancel]",
     "Inserts empty rows before FIRST, as many as FIRST..LAST, on every page; formulas follow the\n"
     "cells that move. The confirmation for rows pushed past the end is answered OK, or Cancel with\n"
     "cancel. Prints the confirmation when one was asked.",
     runBand},
    {"delete-rows", "delete-rows FIRST LAST [cancel]",
     "Deletes rows FIRST..LAST on every page, after the confirmation (OK, or Cancel with cancel).\n"
     "Prints the confirmation when one was asked.",
     runBand},
    {"insert-cols", "insert-cols FIRST LAST [cancel]", "As insert-rows, for the columns FIRST..LAST (letters).",
     runBand},
    {"delete-cols", "delete-cols FIRST LAST [cancel]", "As delete-rows, for the columns FIRST..LAST (letters).",
     runBand},
    {"insert-pages", "insert-pages FIRST LAST [cancel]",
     "Inserts empty pages before page FIRST, as many as FIRST..LAST; later pages, their tabs and the\n"
     "page parts of formulas move. As insert-rows for the confirmation.",
     runBand},
    {"delete-pages", "delete-pages FIRST LAST [cancel]", "As delete-rows, for the pages FIRST..LAST.", runBand},
    {"clip-copy", "clip-copy RANGE values|formulas",
     "Prints the clipboard text of RANGE: values or formulas, TAB between cells and LF between rows,\n"
     "written with \\t, \\n and \\r.",
     runClipCopy},
    {"clip-paste", "clip-paste ADDR TEXT",
     "Enters TEXT (escapes apply) as a pasted clipboard text, starting at ADDR: one row per line, one\n"
     "cell per TAB-separated field.",
     runClipPaste},
    {"undo", "undo",
     "Undoes the last change of the book that is not undone yet (cells, attributes, sizes, tabs,\n"
     "rows, columns, pages); the book is modified again unless it is back at its saved state.",
     runUndo},
    {"redo", "redo", "Makes the last undone change again.", runUndo},
};

}  // namespace
}  // namespace cli
