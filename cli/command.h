#pragma once
// The script commands of velmor-cli. A command is one function registered by name; any source
// file of the tool can add commands with a static CommandRegistration:
//
//     namespace {
//     void runEcho(cli::Session& session, const cli::CommandArgs& args) { session.printUtf8(args.rest(0)); }
//     const cli::CommandRegistration echo{"echo", "echo TEXT", "prints TEXT", runEcho};
//     }
//
// A command reports a malformed line or a failure by throwing CommandError; the script runner
// adds the line number and stops with exit status 1.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_address.h"
#include "model/cell_range.h"

namespace cli {

class Session;
class CommandArgs;

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};

using CommandFunction = void (*)(Session& session, const CommandArgs& args);

struct CommandInfo {
    std::string name;
    std::string usage;    // e.g. "put ADDR TEXT"
    std::string summary;  // one or more lines for --help
    CommandFunction run = nullptr;
};

// Registers a command when the program starts; names must be unique.
struct CommandRegistration {
    CommandRegistration(const char* name, const char* usage, const char* summary, CommandFunction run);
};

const CommandInfo* findCommand(std::string_view name);
// Every registered command, in the order --help lists them.
std::vector<const CommandInfo*> allCommands();

// A box of cells, corners ordered: the model's.
using CellRange = ::CellRange;

// The words of one script line after the command name. Texts are UTF-8 as written; use
// Session::bookText to turn a text into the book's code page.
class CommandArgs {
public:
    CommandArgs(std::string_view name, std::string_view afterName);

    const std::string& name() const { return name_; }
    size_t count() const { return words_.size(); }
    const std::string& word(size_t i) const;  // throws CommandError naming the missing argument
    bool has(size_t i) const { return i < words_.size(); }
    // Everything after word i-1 and the single blank that follows it, verbatim; rest(0) is the
    // whole text after the command name's blank. Empty when the line ends earlier.
    std::string_view rest(size_t i) const;

    // Fails unless the line has between minimum and maximum words.
    void expectCount(size_t minimum, size_t maximum) const;

private:
    std::string name_;
    std::string text_;
    std::vector<std::string> words_;
    std::vector<size_t> starts_;  // where each word begins in text_
};

// Argument parsers; each throws CommandError with a message naming what was expected.
// An address as formulas write it (B3, 2!B3, $B$3); page 1 unless given.
CellAddress parseAddressArgument(const std::string& word);
// ADDR or ADDR:ADDR (2!A1:C5; the second corner defaults to the first corner's page).
CellRange parseRangeArgument(const std::string& word);
// Column letters (A, AB) as a column number.
int parseColumnArgument(const std::string& word);
// A decimal integer within [minimum, maximum]; what names the value in the message.
int parseIntegerArgument(const std::string& word, int minimum, int maximum, const char* what);

// The escapes \t, \n, \r and \\ of a UTF-8 text (before it is turned into the book's code page,
// where a backslash byte can be the second half of a character); any other backslash stays.
std::string unescapeText(std::string_view text);
// TAB, LF and CR written as \t, \n and \r. A backslash stays as it is: in the book's code page it
// is also the yen sign, which would otherwise come out doubled.
std::string escapeText(std::string_view text);

}  // namespace cli
