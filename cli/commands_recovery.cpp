// The commands of recovery copies: writing the book's copy as the window does every few minutes,
// and finding, restoring and discarding the copies of runs that ended abnormally.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/session.h"
#include "files/recovery.h"

namespace cli {
namespace {

// This run's copies; a normal end of the tool (whatever its exit status) removes them, a killed
// one leaves them for the next run.
RecoveryRun& run() {
    static RecoveryRun r;
    return r;
}
// The tool has one book at a time.
constexpr int kBookKey = 1;

std::string localTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

const RecoveryCopy& chosen(const std::vector<RecoveryCopy>& copies, const CommandArgs& args) {
    if (copies.empty()) throw CommandError(args.name() + ": no run left a recovery copy");
    return copies[size_t(parseIntegerArgument(args.word(0), 1, int(copies.size()), "the copy")) - 1];
}

void runRecoveryCopy(Session& session, const CommandArgs& args) {
    args.expectCount(0, 0);
    BookDocument& doc = session.document();
    BookSnapshot snapshot(doc);
    if (!run().write(kBookKey, run().ticket(kBookKey), snapshot, doc.path, doc.title))
        throw CommandError("cannot write the recovery copy into " + defaultRecoveryFolder());
}

void runRecoverable(Session& session, const CommandArgs& args) {
    args.expectCount(0, 0);
    run().folder();  // this run's own folder is never among them
    int n = 0;
    for (const RecoveryCopy& c : run().leftBehind())
        session.printUtf8(std::to_string(++n) + "\t" + localTime(c.written) + "\t" + c.title + "\t" + c.originalPath);
}

void runRecover(Session& session, const CommandArgs& args) {
    args.expectCount(1, 1);
    run().folder();
    const std::vector<RecoveryCopy> copies = run().leftBehind();
    const RecoveryCopy copy = chosen(copies, args);
    if (args.name() == "discard") {
        RecoveryRun::discard(copy);
        return;
    }
    session.openBook(copy.file);
    // The copy is the book as it was: unsaved, under its own name, its file untouched until saved.
    BookDocument& doc = session.document();
    doc.path = copy.originalPath;
    doc.title = copy.title;
    doc.setModified(true);
    RecoveryRun::discard(copy);
}

const CommandRegistration registrations[] = {
    {"recovery-copy", "recovery-copy",
     "Writes the book's recovery copy now, as the window does every few minutes. A normal end of\n"
     "the run removes it; after a crash or a kill the next run finds it (recoverable).",
     runRecoveryCopy},
    {"recoverable", "recoverable",
     "Prints the recovery copies that runs which ended abnormally left behind, newest first: number,\n"
     "time, title and the book's file, TAB-separated.",
     runRecoverable},
    {"recover", "recover N",
     "Opens copy N (of recoverable) as the book: modified, under its own name and file, which stays\n"
     "as it was until the book is saved. The copy goes.",
     runRecover},
    {"discard", "discard N", "Removes copy N (of recoverable).", runRecover},
};

}  // namespace
}  // namespace cli
