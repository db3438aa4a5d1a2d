// The registry of velmor-cli's script commands, the order of their help, and the reading of
// their arguments.
#include "cli/command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "formula/address_text.h"

namespace cli {

namespace {
// A static inside a function is built at its first use, so commands can register during static
// initialisation, whatever the order of the source files.
std::vector<std::unique_ptr<CommandInfo>>& registry() {
    static std::vector<std::unique_ptr<CommandInfo>> commands;
    return commands;
}

// The order of --help; commands registered under other names follow, by name.
const char* const kHelpOrder[] = {
    "put",         "fill",        "get",         "show",        "recalc",       "open",
    "save",        "set",         "setting",     "copy",        "cut",          "paste",
    "insert-rows", "delete-rows", "insert-cols", "delete-cols", "insert-pages", "delete-pages",
    "clip-copy",   "clip-paste",  "dump",        "echo",
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, const char* summary,
                                         CommandFunction run) {
    // Held by unique_ptr so that the pointers findCommand hands out stay valid when the vector
    // grows.
    registry().push_back(std::make_unique<CommandInfo>(CommandInfo{name, usage, summary, run}));
}

// Names must match exactly, case included; of two commands with one name the first registered is
// found.
const CommandInfo* findCommand(std::string_view name) {
    for (const auto& c : registry())
        if (c->name == name) return c.get();
    return nullptr;
}

std::vector<const CommandInfo*> allCommands() {
    std::vector<const CommandInfo*> ordered;
    for (const char* name : kHelpOrder)
        if (const CommandInfo* c = findCommand(name)) ordered.push_back(c);
    std::vector<const CommandInfo*> others;
    for (const auto& c : registry())
        if (std::find(ordered.begin(), ordered.end(), c.get()) == ordered.end()) others.push_back(c.get());
    std::sort(others.begin(), others.end(),
              [](const CommandInfo* a, const CommandInfo* b) { return a->name < b->name; });
    ordered.insert(ordered.end(), others.begin(), others.end());
    return ordered;
}

// Splits at spaces and tabs, with no quoting, and remembers where each word began so that rest can
// return the text behind it unchanged: "  A1  hello" gives starts 2 and 6.
CommandArgs::CommandArgs(std::string_view name, std::string_view afterName) : name_(name), text_(afterName) {
    size_t i = 0;
    while (i < text_.size()) {
        while (i < text_.size() && isBlank(text_[i])) ++i;
        if (i >= text_.size()) break;
        size_t start = i;
        while (i < text_.size() && !isBlank(text_[i])) ++i;
        starts_.push_back(start);
        words_.push_back(text_.substr(start, i - start));
    }
}

const std::string& CommandArgs::word(size_t i) const {
    if (i >= words_.size())
        throw CommandError(name_ + ": missing argument " + std::to_string(i + 1) +
                           " (usage: " + (findCommand(name_) ? findCommand(name_)->usage : name_) + ")");
    return words_[i];
}

// Returns the text after the first i words with its own blanks kept. For "A1  hi" rest(1) finds
// the word's end at 2, skips one blank and returns " hi", the second blank belonging to the text.
// An i beyond the number of words gives an empty text.
std::string_view CommandArgs::rest(size_t i) const {
    std::string_view all(text_);
    if (i == 0) return all;
    if (i > words_.size()) return {};
    size_t end = starts_[i - 1] + words_[i - 1].size();
    if (end < all.size()) ++end;  // the single blank after the word
    return all.substr(end);
}

void CommandArgs::expectCount(size_t minimum, size_t maximum) const {
    if (words_.size() >= minimum && words_.size() <= maximum) return;
    const CommandInfo* info = findCommand(name_);
    std::string usage = info ? info->usage : name_;
    // The index is one past the last word, so word throws its missing-argument message; with one
    // word and a minimum of 2 it names argument 2.
    if (words_.size() < minimum) (void)word(words_.size());
    throw CommandError(name_ + ": too many arguments (usage: " + usage + ")");
}

CellAddress parseAddressArgument(const std::string& word) {
    std::string text = word;
    size_t cursor = 0;
    CellAddress address;
    // The cursor must reach the end, or a word that only starts with an address would pass.
    if (!parseCellAddress(text, cursor, 1, address) || cursor != text.size())
        throw CommandError("\"" + word + "\" is not a cell address inside the table");
    return address;
}

CellRange parseRangeArgument(const std::string& word) {
    if (word.find(':') == std::string::npos) {
        CellAddress single = parseAddressArgument(word);
        return CellRange(single, single);
    }
    std::string text = word;
    size_t cursor = 0;
    CellAddress a, b;
    if (!parseRange(text, cursor, 1, a, b) || cursor != text.size())
        throw CommandError("\"" + word + "\" is not a range inside the table");
    return CellRange(a, b);
}

int parseColumnArgument(const std::string& word) {
    // A row number is added so that parseCellAddress can read the column, "C" as "C1". The letters
    // test is needed because "A1" would become "A11" and pass as an address.
    bool letters = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    std::string text = word + "1";
    size_t cursor = 0;
    CellAddress address;
    if (!letters || !parseCellAddress(text, cursor, 1, address) || cursor != text.size())
        throw CommandError("\"" + word + "\" is not a column of the table");
    return address.column;
}

int parseIntegerArgument(const std::string& word, int minimum, int maximum, const char* what) {
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, 10);
    // An empty word needs its own test, since strtol then stops at the terminator as if all had
    // been read. errno is cleared beforehand because strtol does not reset it on success, and the
    // limits are checked on the long before it is narrowed to int.
    if (word.empty() || *end != '\0' || errno == ERANGE || value < minimum || value > maximum)
        throw CommandError(std::string(what) + " must be a whole number from " + std::to_string(minimum) + " to " +
                           std::to_string(maximum) + ", not \"" + word + "\"");
    return static_cast<int>(value);
}

// Works in one pass, so two backslashes and a t give a backslash and a t, not a tab. An unknown
// escape or a backslash at the end stays as written.
std::string unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[i + 1];
            char replacement = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n == '\\' ? '\\' : 0;
            if (replacement) {
                out += replacement;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Shows tab, LF and CR as two characters each, so a text with line breaks stays on one line.
std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace cli
