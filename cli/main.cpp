// velmor-cli: the engine without a window. Runs scripts of commands, converts and prints books.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "editing/memory_guard.h"
#include "model/cell_book.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "cli/command.h"
#include "cli/session.h"
#include "cli/user_settings.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What the command line asks for, filled by parseInvocation. Values that depend on the table size,
// such as csvPage and the PAGE operand, stay text here and are checked in main once startUp has
// set that size.
struct Invocation {
    enum Mode { kScript, kConvert, kCat } mode = kScript;
    std::vector<std::string> operands;
    int pages = 0, rows = 0, columns = 0;  // 0: not given
    char separator = '\t';
    TextEncoding readEncoding = TextEncoding::kAuto;
    TextEncoding writeEncoding = TextEncoding::kShiftJis;
    bool writeEncodingGiven = false;
    bool csv = false;       // delimited text is CSV, read and written as other programs do
    std::string csvPage;    // the page a CSV write takes; empty for the page the book shows
    bool csvPlain = false;  // plain values instead of the texts the cells show
    bool userSettings = false;
    bool help = false;
    bool quiet = false;
    bool version = false;
};

// Not derived from std::exception, so the handlers around scripts and books do not take it; main
// catches it and exits with kExitUsage.
struct UsageError {
    std::string message;
};

void printCommandHelp(const cli::CommandInfo& c);

void printHelp() {
    // The help text is itself the format string of printf, so a percent sign added to it must be
    // doubled.
    std::printf(
        "Usage: velmor-cli [OPTIONS] [SCRIPT]\n"
        "  or:  velmor-cli convert [OPTIONS] INPUT OUTPUT\n"
        "  or:  velmor-cli cat [OPTIONS] FILE [PAGE]\n"
        "\n"
        "The VELMOR spreadsheet engine without a window.\n"
        "\n"
        "  velmor-cli [SCRIPT]      runs the commands of SCRIPT, or of standard input without one\n"
        "  convert INPUT OUTPUT     reads INPUT, calculates it and writes OUTPUT\n"
        "  cat FILE [PAGE]          reads FILE, calculates it and prints the display texts of PAGE\n"
        "                           (default 1) as the dump command does\n"
        "\n"
        "Files are read and written by their names: a name ending in vlb (.vlb) is a VELMOR book, .xlsx and\n"
        ".ods are the books of other spreadsheets (each page a sheet; formulas without an equivalent\n"
        "are written as their values, with the formula in a comment of the cell; after reading, the\n"
        "cells whose results differ from the values in the file are listed on standard error); any\n"
        "other name is delimited text (read with the separator of --separator and the --encoding,\n"
        "written TAB-separated in the --write-encoding), or CSV with --csv.\n"
        "\n"
        "Options:\n"
        "  --pages N            pages of every book, 3 to 100000 (default 10)\n"
        "  --rows N             rows of every page, 10 to 100000 (default 3000)\n"
        "  --cols N             columns of every page, 2 to 100000 (default 26)\n"
        "  --separator tab|comma  field separator for reading delimited text (default tab)\n"
        "  --encoding auto|sjis|utf8  how delimited text is read: auto (default) takes text with a\n"
        "                       UTF-8 byte-order mark, or valid UTF-8 with characters beyond ASCII,\n"
        "                       as UTF-8 and anything else as Shift-JIS\n"
        "  --write-encoding sjis|utf8|utf8-bom  how delimited text is written (default sjis, with\n"
        "                       --csv utf8; utf8-bom starts the file with the byte-order mark)\n"
        "  --csv                delimited text is CSV as other spreadsheets write it: read with\n"
        "                       quoted fields (commas, doubled quotes and line breaks inside), a field\n"
        "                       a number only when all of it is one, every other field the text it is\n"
        "                       (a line break or TAB becomes a space, which the message counts); written\n"
        "                       as the comma-separated values of one page, quoted where needed\n"
        "  --csv-page N         the page CSV is written of (default: the page the book shows, its\n"
        "                       cursor's page in a .vlb book, else 1)\n"
        "  --csv-values shown|plain  CSV of the texts the cells show (default) or of their plain\n"
        "                       values (numbers in full precision, without their formats)\n"
        "  --user-settings      start from the settings and table size the desktop program saved\n"
        "                       for this user (~/.config/Korvane/VELMOR.conf); --pages, --rows and\n"
        "                       --cols still win\n"
        "  --quiet              shows no progress on standard error\n"
        "  --help [COMMAND]     prints this text, or the usage of one script command\n"
        "  --version            prints the version\n"
        "\n"
        "Scripts: one command per line; blank lines and lines beginning with # are skipped. Text is\n"
        "UTF-8; a character that Shift-JIS (code page 932) cannot hold is refused. ADDR is a cell\n"
        "address as formulas write it (B3, 2!B3; page 1 unless given); RANGE is ADDR or ADDR:ADDR\n"
        "(2!A1:C5). Where a command says so, \\t, \\n, \\r and \\\\ stand for TAB, LF, CR and a\n"
        "backslash. A new book has the page tabs 1, 2 and 3 and the font MS PGothic 12 point, as a new\n"
        "book in a window has.\n"
        "\n"
        "Commands:\n");
    // The command list comes from the registered commands, so a new command appears in the help
    // without a change here.
    for (const cli::CommandInfo* c : cli::allCommands()) printCommandHelp(*c);
    std::printf(
        "\n"
        "\n"
        "Exit status:\n"
        "  0   every command ran, or the book was converted or printed\n"
        "  1   a command of the script is malformed or fails (the message on standard error names the\n"
        "      script line), or convert or cat cannot read or write the book\n"
        "  2   a bad invocation\n"
        "\n"
        "Progress: reading, calculating and writing that take longer than a second show what they do\n"
        "on standard error when it is a terminal, unless --quiet is given.\n"
        "\n"
        "Examples:\n"
        "  velmor-cli convert report.xlsx report.vlb\n"
        "      reads an .xlsx book, calculates it and writes it as a VELMOR book\n"
        "  velmor-cli cat report.vlb 2\n"
        "      prints the display texts of page 2 of the book\n"
        "  printf 'put A1 1\\nput A2 =A1*2\\nget A2\\n' | velmor-cli\n"
        "      runs a script from standard input, which prints 2\n");
}

// One command's usage and summary, as the list of commands shows them.
void printCommandHelp(const cli::CommandInfo& c) {
    std::printf("  %s\n", c.usage.c_str());
    const std::string& summary = c.summary;
    size_t start = 0;
    // Prints each line of the summary with its own indent. For "a\nb" the ends are 1 and 3, and
    // start goes from 0 to 2 to 4, which is past the size and ends the loop. The <= lets an empty
    // summary still print one blank line.
    while (start <= summary.size()) {
        size_t end = summary.find('\n', start);
        if (end == std::string::npos) end = summary.size();
        std::printf("      %s\n", summary.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Turns the CommandError of the shared integer parser into a UsageError. main catches nothing else
// while it reads the options, so a CommandError let through would end the program instead of
// giving exit status 2.
int parseSize(const char* option, const std::string& value, int minimum, int maximum) {
    try {
        return cli::parseIntegerArgument(value, minimum, maximum, option);
    } catch (const cli::CommandError& e) { throw UsageError{e.what()}; }
}

// The values of the options that take one of a few names.
char separatorNamed(const std::string& s) {
    if (s == "tab") return '\t';
    if (s == "comma") return ',';
    throw UsageError{"--separator is tab or comma, not \"" + s + "\""};
}

TextEncoding readEncodingNamed(const std::string& s) {
    if (s == "auto") return TextEncoding::kAuto;
    if (s == "sjis") return TextEncoding::kShiftJis;
    if (s == "utf8") return TextEncoding::kUtf8;
    throw UsageError{"--encoding is auto, sjis or utf8, not \"" + s + "\""};
}

TextEncoding writeEncodingNamed(const std::string& s) {
    if (s == "sjis") return TextEncoding::kShiftJis;
    if (s == "utf8") return TextEncoding::kUtf8;
    if (s == "utf8-bom") return TextEncoding::kUtf8WithMark;
    throw UsageError{"--write-encoding is sjis, utf8 or utf8-bom, not \"" + s + "\""};
}

bool csvPlainNamed(const std::string& s) {
    if (s == "shown") return false;
    if (s == "plain") return true;
    throw UsageError{"--csv-values is shown or plain, not \"" + s + "\""};
}

// Goes through the arguments once, left to right. Operands are collected as they come, options may
// stand before, between or after them, and a repeated option overwrites its earlier value. Checks
// that need the whole line, such as the number of operands, wait until the loop is done.
Invocation parseInvocation(int argc, char** argv) {
    Invocation inv;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Everything after "--" is an operand, as is any argument that does not begin with two
        // dashes; single-dash words are sorted out below.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // convert and cat count as modes just in the place of the first operand and before
            // "--". So "-- convert" runs a script file called convert, and the second word of "cat
            // cat" is the file to print.
            if (inv.operands.empty() && inv.mode == Invocation::kScript && !optionsEnded) {
                if (arg == "convert") {
                    inv.mode = Invocation::kConvert;
                    continue;
                }
                if (arg == "cat") {
                    inv.mode = Invocation::kCat;
                    continue;
                }
            }
            // A lone "-" passes as an operand, which main takes for standard input; "-x" is
            // refused rather than taken for a file name.
            if (arg.size() > 1 && arg[0] == '-' && !optionsEnded) throw UsageError{"unknown option " + arg};
            inv.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Splits at the first equals sign, so a value may hold further ones: "--name=a=b" gives
        // the value "a=b".
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // Gives the part after the equals sign, or else the next argument, whatever it looks like.
        // In the second case it moves i on, so an option must call it once at most, or it would
        // swallow the argument that follows.
        auto takeValue = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= argc) throw UsageError{name + " needs a value"};
            return argv[++i];
        };
        // Refuses forms such as "--csv=yes", whose value would otherwise be dropped without a
        // word.
        auto noValue = [&]() {
            if (hasValue) throw UsageError{name + " takes no value"};
        };
        if (name == "--pages")
            inv.pages = parseSize("--pages", takeValue(), 3, 100000);
        else if (name == "--rows")
            inv.rows = parseSize("--rows", takeValue(), 10, 100000);
        else if (name == "--cols")
            inv.columns = parseSize("--cols", takeValue(), 2, 100000);
        else if (name == "--separator")
            inv.separator = separatorNamed(takeValue());
        else if (name == "--encoding")
            inv.readEncoding = readEncodingNamed(takeValue());
        else if (name == "--write-encoding") {
            inv.writeEncoding = writeEncodingNamed(takeValue());
            // Remembered apart from the value, so that an explicit "--write-encoding sjis" differs
            // from the default and --csv does not replace it, whichever of the two comes first.
            inv.writeEncodingGiven = true;
        } else if (name == "--csv") {
            noValue();
            inv.csv = true;
        } else if (name == "--csv-page")
            inv.csvPage = takeValue();
        else if (name == "--csv-values")
            inv.csvPlain = csvPlainNamed(takeValue());
        else if (name == "--user-settings") {
            noValue();
            inv.userSettings = true;
        } else if (name == "--quiet") {
            noValue();
            inv.quiet = true;
        } else if (name == "--help") {
            noValue();
            inv.help = true;
        } else if (name == "--version") {
            noValue();
            inv.version = true;
        } else
            throw UsageError{"unknown option " + name};
    }
    // Help and version skip the operand checks below, since the operand of --help is a command
    // name. "--help convert" sets the mode and leaves no operand, so main prints the whole help
    // for it.
    if (inv.help || inv.version) return inv;
    // Has to wait for the end of the loop, because --csv and --write-encoding may come in either
    // order.
    if (!inv.writeEncodingGiven && inv.csv) inv.writeEncoding = TextEncoding::kUtf8;
    size_t count = inv.operands.size();
    // A script is optional: with no operand main reads standard input.
    if (inv.mode == Invocation::kScript && count > 1) throw UsageError{"more than one script given"};
    if (inv.mode == Invocation::kConvert && count != 2) throw UsageError{"convert needs INPUT and OUTPUT"};
    if (inv.mode == Invocation::kCat && (count < 1 || count > 2)) throw UsageError{"cat needs FILE and at most a PAGE"};
    return inv;
}

// The settings as the program has them after its start-up: a first start's, or the user's saved
// ones; then the table size of the options.
void startUp(const Invocation& inv) {
    // The order sets the precedence: start-up values first, saved ones over them, and the options
    // last, so that what the command line gives wins.
    Settings s = Settings::afterStartup();
    if (inv.userSettings) {
        cli::IniSettingsStore store(cli::IniSettingsStore::userSettingsPath());
        loadSettings(store, s);
    }
    // 0 can stand for "not given" because the smallest values the parser lets through are 3 pages,
    // 10 rows and 2 columns.
    if (inv.pages) s.pages = inv.pages;
    if (inv.rows) s.rows = inv.rows;
    if (inv.columns) s.columns = inv.columns;
    settings() = s;
    // The table size has to be in place before main checks page numbers against tableSize() and
    // before a Session is made. TableSize takes the columns first, then rows and pages.
    setTableSize(TableSize{s.columns, s.rows, s.pages});
}

// True for an empty line too, where the search finds nothing.
bool isBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Runs one command per line until the input ends or a command fails; the first failure stops the
// script, so later lines do not run on a book in an unexpected state. An empty scriptName means
// standard input, and messages then give the line number alone.
int runScript(cli::Session& session, std::FILE* in, const std::string& scriptName) {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    int lineNumber = 0;
    int status = kExitOk;
    // getline allocates the buffer, enlarges it as needed and reuses it for the next line. It
    // returns -1 at the end of the input and on a read error alike, which is why ferror is asked
    // after the loop.
    while ((length = getline(&buffer, &capacity, in)) >= 0) {
        ++lineNumber;
        std::string line(buffer, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // Scripts with CR LF line ends work as well: the LF goes first, then the CR before it. The
        // last line may have neither.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        // The blank test must come first: on a blank line start is npos, and line[start] would lie
        // outside the string.
        if (isBlankLine(line) || line[start] == '#') continue;
        size_t nameEnd = line.find_first_of(" \t", start);
        std::string name = line.substr(start, nameEnd == std::string::npos ? std::string::npos : nameEnd - start);
        // Drops the one blank after the name and passes on the rest as it stands. "put A1 1" has
        // nameEnd 3, so the name is "put" and the rest "A1 1".
        std::string afterName = nameEnd == std::string::npos ? std::string() : line.substr(nameEnd + 1);
        // Where a command that runs out of memory ends: the book as it was before it.
        EditCheckpoint checkpoint;
        // The checkpoint is made anew for each command and outside the try block, so that the
        // handler can still reach it.
        try {
            const cli::CommandInfo* command = cli::findCommand(name);
            if (!command) throw cli::CommandError("unknown command \"" + name + "\"");
            command->run(session, cli::CommandArgs(name, afterName));
            session.flush();
        } catch (const std::bad_alloc& failure) {
            // The report may run out of memory itself. An exception leaving this handler would not
            // reach the handlers beside it, and the rollback and the message would be skipped.
            try {
                reportMemoryFailure(failure);
            } catch (const std::bad_alloc&) {}
            checkpoint.rollBack();
            session.flush();
            // The temporary string behind c_str() lives until the end of the whole call, so the
            // pointer stays valid while fprintf uses it.
            std::fprintf(stderr, "velmor-cli: %sline %d: out of memory\n",
                         scriptName.empty() ? "" : (scriptName + ", ").c_str(), lineNumber);
            status = kExitFailed;
            // Leaves the loop rather than the function, so that the buffer is still freed.
            break;
        } catch (const std::exception& e) {
            // Flushed before the message, so that the output of the commands so far comes ahead of
            // it. There is no rollback here, unlike after a memory failure. std::bad_alloc is a
            // std::exception too, so its handler must stay the first.
            session.flush();
            std::fprintf(stderr, "velmor-cli: %sline %d: %s\n", scriptName.empty() ? "" : (scriptName + ", ").c_str(),
                         lineNumber, e.what());
            status = kExitFailed;
            break;
        }
    }
    // Asked just after a run without a failed command, so one failure gives one message.
    if (status == kExitOk && std::ferror(in)) {
        std::fprintf(stderr, "velmor-cli: cannot read the script after line %d: %s\n", lineNumber,
                     std::strerror(errno));
        status = kExitFailed;
    }
    // The buffer comes from malloc inside getline, hence free; it may still be null, which free
    // accepts.
    std::free(buffer);
    return status;
}

// Carries out convert and cat: both open the first operand and wait for the calculation, then
// either save the book or print a page. Failures end in a message without a line number and
// kExitFailed, and each way out flushes the session before leaving the book.
int runFileCommand(const Invocation& inv, const CsvWriteOptions& csv) {
    cli::Session session(stdout, stderr, inv.separator, inv.quiet);
    // Encodings and CSV options go in before openBook, as they govern how the file is read.
    session.setTextEncodings(inv.readEncoding, inv.writeEncoding);
    session.setCsv(inv.csv, csv);
    try {
        session.openBook(inv.operands[0]);
        // Saving or printing sooner could catch formulas that are still being calculated.
        session.waitUntilIdle();
        if (inv.mode == Invocation::kConvert) {
            session.saveBook(inv.operands[1]);
        } else {
            std::string page = inv.operands.size() > 1 ? inv.operands[1] : "1";
            // cat shares the code of the script command dump, found by its registered name, so its
            // output stays the same as that of "dump PAGE" in a script. Renaming that command
            // needs a change here.
            cli::findCommand("dump")->run(session, cli::CommandArgs("dump", page));
        }
    } catch (const std::bad_alloc& failure) {
        try {
            reportMemoryFailure(failure);
        } catch (const std::bad_alloc&) {}
        session.flush();
        std::fprintf(stderr, "velmor-cli: out of memory\n");
        session.leaveBookAtExit();
        return kExitFailed;
    } catch (const std::exception& e) {
        session.flush();
        std::fprintf(stderr, "velmor-cli: %s\n", e.what());
        session.leaveBookAtExit();
        return kExitFailed;
    }
    session.flush();
    session.leaveBookAtExit();
    return kExitOk;
}

}  // namespace

// Goes in two stages: everything up to startUp and the page checks can end in a usage error with
// status 2 before any book or script is opened; after that a file command or a script runs and
// gives the status.
int main(int argc, char** argv) {
    Invocation inv;
    CsvWriteOptions csvOptions;
    try {
        inv = parseInvocation(argc, argv);
        if (inv.help) {
            if (inv.operands.empty()) {
                printHelp();
                return kExitOk;
            }
            // Looks the command up if there is exactly one operand; an unknown name and a second
            // operand both end in the same message, which quotes the first operand.
            const cli::CommandInfo* command = inv.operands.size() == 1 ? cli::findCommand(inv.operands[0]) : nullptr;
            if (!command) throw UsageError{"--help takes at most one script command, not \"" + inv.operands[0] + "\""};
            printCommandHelp(*command);
            return kExitOk;
        }
        if (inv.version) {
            std::printf("velmor-cli %s\n", VELMOR_VERSION);
            return kExitOk;
        }
        startUp(inv);
        // The number itself is not kept: this check makes a bad PAGE a usage error before the book
        // is read, and runFileCommand passes the text on to dump.
        if (inv.mode == Invocation::kCat && inv.operands.size() > 1)
            parseSize("PAGE", inv.operands[1], 1, tableSize().pages);
        // Must follow startUp, whose table size is the upper bound. Without --csv-page the page
        // keeps the default of CsvWriteOptions.
        if (!inv.csvPage.empty()) csvOptions.page = parseSize("--csv-page", inv.csvPage, 1, tableSize().pages);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmor-cli: %s\nTry 'velmor-cli --help'.\n", e.message.c_str());
        return kExitUsage;
    }
    csvOptions.displayTexts = !inv.csvPlain;

    if (inv.mode != Invocation::kScript) return runFileCommand(inv, csvOptions);

    std::FILE* in = stdin;
    std::string scriptName;
    // No operand and "-" both leave in at stdin and the name empty.
    if (!inv.operands.empty() && inv.operands[0] != "-") {
        scriptName = inv.operands[0];
        struct stat info;
        // Folders are looked for first because fopen can open one for reading on Linux, and the
        // error would come up only at the first read.
        bool folder = ::stat(scriptName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        in = folder ? nullptr : std::fopen(scriptName.c_str(), "r");
        if (!in) {
            std::fprintf(stderr, "velmor-cli: cannot read the script %s: %s\n", scriptName.c_str(),
                         folder ? "it is a folder" : std::strerror(errno));
            // A script that cannot be opened counts as a bad invocation; one that fails while it
            // is read gives kExitFailed from runScript.
            return kExitUsage;
        }
    }
    int status;
    {
        // The inner block ends the session before the script file is closed and the program
        // returns its status.
        cli::Session session(stdout, stderr, inv.separator, inv.quiet);
        session.setTextEncodings(inv.readEncoding, inv.writeEncoding);
        session.setCsv(inv.csv, csvOptions);
        status = runScript(session, in, scriptName);
        session.leaveBookAtExit();
    }
    if (in != stdin) std::fclose(in);
    return status;
}
