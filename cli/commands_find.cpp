// The commands that find and replace texts in the cells, and the sum of a range.
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/session.h"
#include "editing/find_replace.h"
#include "editing/selection_sum.h"
#include "editing/texts.h"
#include "formula/address_text.h"
#include "model/settings.h"

namespace cli {
namespace {

// The words of a find or replace line: a word in double quotes may hold blanks (a doubled quote
// stands for one), and the escapes of unescapeText apply to the texts.
std::vector<std::string> quotedWords(std::string_view text) {
    // A quote is special only at the start of a word: ab"c d" gives the two words ab"c and d". The
    // result no longer tells whether a word was quoted, so a quoted "--case" behind the texts
    // still counts as an option.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string word;
        if (text[i] == '"') {
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') {
                    // Blanks are copied like any other character here, which is the purpose of the
                    // quotes.
                    word += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    // The pair gives one quote, and the extra step skips its second half, so "say
                    // ""hi""" becomes say "hi".
                    word += '"';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed) throw CommandError("a quoted text has no closing quote");
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
        }
        // An empty pair of quotes is kept as an empty word; replace needs it to remove a text by
        // giving "" as NEW.
        words.push_back(std::move(word));
    }
    return words;
}

// texts[0] is the text to find, also copied into options.text; for replace, texts[1] is the new
// text.
struct SearchLine {
    std::vector<std::string> texts;  // in the book's code page
    CellRange range;
    FindOptions options;
};

// texts words first, then the scope (RANGE, page [N] or book; book when left out) and the options.
SearchLine readSearchLine(Session& session, const CommandArgs& args, size_t texts, bool displays) {
    const std::vector<std::string> words = quotedWords(args.rest(0));
    // The name is that of the command now running, so it is registered and the lookup finds it.
    const std::string usage = findCommand(args.name())->usage;
    if (words.size() < texts) throw CommandError(args.name() + ": missing text (usage: " + usage + ")");
    SearchLine line;
    // The texts are taken by position before options are looked at, so "find --case" searches for
    // the text --case.
    for (size_t i = 0; i < texts; ++i) line.texts.push_back(session.bookText(unescapeText(words[i])));
    CellRange selection;
    FindScope scope = FindScope::kBook;
    bool scopeGiven = false;
    for (size_t i = texts; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--case") {
            line.options.matchCase = true;
        } else if (w == "--whole") {
            // The displays parameter is false for replace, so there --display falls through to the
            // unknown option error.
            line.options.wholeCell = true;
        } else if (w == "--display" && displays) {
            line.options.displays = true;
        } else if (w.starts_with("--")) {
            throw CommandError(args.name() + ": unknown option " + w + " (usage: " + usage + ")");
        } else if (scopeGiven) {
            throw CommandError(args.name() + ": one range, page or book only, not also \"" + w + "\"");
        } else {
            scopeGiven = true;
            if (w == "book") {
                scope = FindScope::kBook;
            } else if (w == "page") {
                scope = FindScope::kPage;
                int page = 1;
                // The word after page is consumed as its number unless it is an option: "page 2
                // --case" means page 2, "page --case" means page 1. Any other word there has to
                // parse as a page number.
                if (i + 1 < words.size() && !words[i + 1].starts_with("--"))
                    page = parseIntegerArgument(words[++i], 1, tableSize().pages, "the page");
                // A single cell is enough to carry the page; scopeRange makes the box to search
                // from it and the scope.
                selection = CellRange(CellAddress{1, 1, page}, CellAddress{1, 1, page});
            } else {
                const CellRange r = parseRangeArgument(w);
                scope = FindScope::kSelection;
                selection = r;
            }
        }
    }
    line.options.text = line.texts[0];
    // Only the text to find has to be non-empty; an empty replacement is allowed.
    if (line.options.text.empty()) throw CommandError(args.name() + ": the text to find is empty");
    const CellRange box = scopeRange(scope, selection);
    line.range = {box.first, box.last};
    return line;
}

std::string addressText(const CellAddress& a) { return formatCellAddress(a, 0, 1); }

void runFind(Session& session, const CommandArgs& args) {
    const SearchLine line = readSearchLine(session, args, 1, true);
    // Shown texts are those of the finished calculation.
    session.waitUntilIdle();
    for (const CellAddress& a : findAll(session.book(), line.range, line.options)) session.printUtf8(addressText(a));
}

void runReplace(Session& session, const CommandArgs& args) {
    const SearchLine line = readSearchLine(session, args, 2, false);
    // There is no wait for the calculation as in runFind, because replace works on the inputs and
    // cannot be asked to search shown texts.
    const ReplaceResult r = replaceAll(session.document(), line.range, line.options, line.texts[1]);
    session.printUtf8(std::to_string(r.replaced));
    for (const CellAddress& a : r.refused) session.printUtf8("refused " + addressText(a));
}

void runSum(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    const CellRange r = parseRangeArgument(args.word(0));
    // The sum is taken from calculated values, so they have to be finished first.
    session.waitUntilIdle();
    session.print(summaryText(summarize(session.book(), r)));
}

// The usage strings are not only for --help: readSearchLine quotes those of find and replace in
// its error messages.
const CommandRegistration registrations[] = {
    {"find", "find TEXT [RANGE|page [N]|book] [--display] [--case] [--whole]",
     "Prints the addresses of the cells whose input (formulas as written; with --display the text\n"
     "the cell shows) holds TEXT, one a line in page, row, column order: in RANGE (on each of its\n"
     "pages), on page N (1 when left out) or in the whole book (the default). --case tells capitals\n"
     "from small letters, --whole wants the whole text of the cell. A TEXT with blanks is written in\n"
     "double quotes (\"\" for a quote); escapes apply.",
     runFind},
    {"replace", "replace OLD NEW [RANGE|page [N]|book] [--case] [--whole]",
     "Replaces OLD by NEW in the inputs of the cells, in one undo step; the scope and options as for\n"
     "find. Prints the number of cells replaced, then \"refused ADDR\" for each cell left as it was\n"
     "because its new formula would not compile (or would be longer than a cell holds).",
     runReplace},
    {"sum", "sum RANGE",
     "Prints the sum, the average and the count of the numbers in RANGE (every page of it), as the\n"
     "status bar shows them for a selection.",
     runSum},
};

}  // namespace
}  // namespace cli
