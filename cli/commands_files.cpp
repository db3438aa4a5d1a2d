// The commands that read and write books.
#include "cli/command.h"
#include "cli/session.h"

namespace cli {
namespace {

// A file name is the rest of the line, blanks inside included, as the file system takes it (UTF-8).
std::string fileArgument(const CommandArgs& args) {
    // Blanks and TABs around the name are cut off and those inside it are kept: "  my book.vlb "
    // gives "my book.vlb". A name can therefore not begin or end with a blank.
    std::string_view name = args.rest(0);
    size_t first = name.find_first_not_of(" \t");
    // A line of blanks has no words, so word(0) throws the usual error for a missing argument. The
    // substr below is then never reached with first at npos; once first is found, last exists too.
    if (first == std::string_view::npos) (void)args.word(0);
    size_t last = name.find_last_not_of(" \t");
    return std::string(name.substr(first, last - first + 1));
}

void runOpen(Session& session, const CommandArgs& args) { session.openBook(fileArgument(args)); }

void runSave(Session& session, const CommandArgs& args) { session.saveBook(fileArgument(args)); }

// Both commands take the whole rest of the line as the name, so neither can be given further
// arguments after it.
const CommandRegistration registrations[] = {
    {"open", "open FILE",
     "Reads FILE into a new book (a .vlb, .xlsx or .ods book, or delimited text read with the\n"
     "--separator and --encoding, or as CSV with --csv) and calculates it. The reader's messages go to standard error. "
     "A\n"
     "file that is not a book, that ends before its END line or holds data beyond the table size\n"
     "fails and the book stays as it was; delimited text beyond the table is left out with a\n"
     "message saying how much.",
     runOpen},
    {"save", "save FILE",
     "Writes the book to FILE: a .vlb (any name ending in vlb), .xlsx or .ods book, or TAB-separated\n"
     "text for any other name, with --csv the CSV of one page as --csv-page and --csv-values say (a\n"
     "name without any dot gets .vlb; a name ending in / fails). The file is replaced only once it is\n"
     "written completely.",
     runSave},
};

}  // namespace
}  // namespace cli
