// The sort and fill commands: sort a range by keys, fill down, right, with a series or onto pages.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "model/settings.h"
#include "cli/command.h"
#include "cli/session.h"
#include "editing/fill.h"
#include "editing/sort.h"

namespace cli {
namespace {

// A key: a column letter (a row number with --columns), then + (ascending, the default) or -.
SortKey parseKey(const std::string& word, bool columns) {
    // Two commas in a row, or one at the end of the list, give an empty word. It must be refused
    // before back(), which is undefined on an empty string.
    if (word.empty()) throw CommandError("an empty sort key");
    SortKey key;
    std::string line = word;
    const char sign = line.back();
    // Just the last character is taken as a sign: "B-" gives a descending key on "B", while "B"
    // stays whole and leaves the key's order at its default.
    if (sign == '+' || sign == '-') {
        key.descending = sign == '-';
        line.pop_back();
    }
    key.line = columns ? parseIntegerArgument(line, 1, tableSize().rows, "the key row") : parseColumnArgument(line);
    return key;
}

void runSort(Session& session, const CommandArgs& args) {
    args.expectCount(2, 4);
    SortSpec spec;
    // The flags are read before the keys, because --columns decides whether parseKey takes a key
    // for a row number or a column letter.
    for (size_t i = 2; i < args.count(); ++i) {
        const std::string& flag = args.word(i);
        if (flag == "--heading")
            spec.heading = true;
        else if (flag == "--columns")
            spec.columns = true;
        else
            throw CommandError("sort takes --heading and --columns, not \"" + flag + "\"");
    }
    const CellRange range = parseRangeArgument(args.word(0));
    const std::string& keys = args.word(1);
    // Splits at the commas. In "B-,A+" the first comma is at 2, so the first key is "B-" and the
    // next search starts at 3; it finds none, and substr cuts the oversized length npos - 3 down
    // to the end of the string.
    for (size_t start = 0;;) {
        const size_t comma = keys.find(',', start);
        spec.keys.push_back(parseKey(keys.substr(start, comma - start), spec.columns));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (spec.keys.size() > size_t(SortSpec::kMaxKeys))
        throw CommandError("sort takes at most " + std::to_string(SortSpec::kMaxKeys) + " keys");
    // Whether a key lies within the range is settled by sortCells; any outcome other than kBadKeys
    // counts as success here.
    if (sortCells(session.document(), range, spec) == SortOutcome::kBadKeys)
        throw CommandError(std::string("a key ") + (spec.columns ? "row" : "column") + " lies outside " + args.word(0));
}

void runFillAlong(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    // Both commands register this function and are told apart by name alone, so the text here must
    // match the entry in registrations.
    const bool down = args.name() == "fill-down";
    if (!(down ? fillDown : fillRight)(session.document(), parseRangeArgument(args.word(0))))
        throw CommandError(args.name() + " needs a range of two " + (down ? "rows" : "columns") + " or more");
}

double parseNumber(const std::string& word, const char* what) {
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // An empty word needs its own test, since strtod then leaves end on the terminating zero, just
    // as after a full match. "12x" stops at the x, "1e999" sets ERANGE, and "inf" and "nan" parse
    // without an error and are caught by isfinite.
    if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw CommandError(std::string(what) + " must be a number, not \"" + word + "\"");
    return v;
}

void runFillSeries(Session& session, const CommandArgs& args) {
    args.expectCount(1, 3);
    // An argument that is not given stays empty rather than 0, so that a missing step or stop
    // differs from a zero one.
    std::optional<double> step, stop;
    if (args.has(1)) step = parseNumber(args.word(1), "the step");
    if (args.has(2)) stop = parseNumber(args.word(2), "the stop value");
    // The series starts from the values of the first cells: formulas among them must be done.
    session.waitUntilIdle();
    fillSeries(session.document(), parseRangeArgument(args.word(0)), step, stop);
}

void runFillPages(Session& session, const CommandArgs& args) {
    args.expectCount(3, 3);
    const CellRange range = parseRangeArgument(args.word(0));
    const int pages = tableSize().pages;
    const int first = parseIntegerArgument(args.word(1), 1, pages, "the first page");
    const int last = parseIntegerArgument(args.word(2), 1, pages, "the last page");
    if (!fillPages(session.document(), range, first, last))
        throw CommandError("fill-pages: the pages " + args.word(1) + " to " + args.word(2) +
                           " hold no page but the range's own");
}

const CommandRegistration registrations[] = {
    {"sort", "sort RANGE KEY[,KEY...] [--heading] [--columns]",
     "Sorts the rows of RANGE (each page's part) by up to three keys: a column letter with + for\n"
     "ascending or - for descending (B-,A+). Numbers before texts, texts by their bytes, empty cells\n"
     "last; equal keys keep their order. Each row moves with its looks, and moved formulas read\n"
     "what they read. --heading keeps the first row; --columns sorts the columns by rows (3+).",
     runSort},
    {"fill-down", "fill-down RANGE",
     "Copies the first row of RANGE through its other rows, as a paste of it would, with its looks.", runFillAlong},
    {"fill-right", "fill-right RANGE", "Copies the first column of RANGE through its other columns.", runFillAlong},
    {"fill-series", "fill-series RANGE [STEP [STOP]]",
     "Fills each column of RANGE (the row, for one row) with numbers from its first cell, stepping by\n"
     "STEP or by the difference of the first two cells; cells past STOP are left as they are.",
     runFillSeries},
    {"fill-pages", "fill-pages RANGE FIRST LAST",
     "Copies RANGE (its first page) to the same place on the pages FIRST..LAST; references to other\n"
     "pages move with the page, as a paste onto that page moves them.",
     runFillPages},
};

}  // namespace
}  // namespace cli
