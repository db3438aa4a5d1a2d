// Recovery copies: the snapshot of a book, the folder and lock of a run, the copies written
// through a temporary file, and the search for the copies of runs that ended abnormally.
#include "files/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "files/document.h"
#include "files/native_file.h"

namespace {
const char* const kLockName = "lock";
const char* const kCopyEnding = ".vlb";
const char* const kInfoEnding = ".info";

// Works like mkdir -p. The search starts past the first character, so a leading slash yields no
// empty name: "/a/b" makes "/a", then "/a/b". A folder already there is passed over.
bool makeFolders(const std::string& path) {
    std::string done;
    size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        done = path.substr(0, at);
        if (done.empty()) continue;
        if (mkdir(done.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what a plain file of that name gives, so the end of the path is checked to be
    // a directory.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names are gathered before the folder is closed, so callers can delete entries while they
// walk the list. A folder that cannot be opened gives an empty list, the same as an empty one.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

bool endsWith(const std::string& s, const std::string& end) {
    // The length test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Writes bytes to path through a temporary file beside it, renamed into place when complete.
bool writeWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Flushed before the test, since a full disk may show only when the buffered bytes are
        // written. The inner block closes the stream before the rename.
        out.flush();
        if (!out) {
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// A run's folder holds a lock that its process keeps while it runs. Taking it tells a run that
// ended: the system lets go of a lock with its process, however the process ended.
bool runEnded(const std::string& runFolder) {
    const std::string lock = runFolder + "/" + kLockName;
    // A new descriptor is needed, as flock ties the lock to the opening of the file: one held
    // through another descriptor, even in this process, refuses this one.
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    // A folder without a lock file counts as ended. Other failures, such as missing permission,
    // count as still running, so that folder is left alone.
    if (fd < 0) return errno == ENOENT;
    // LOCK_NB makes this a question rather than a wait for the other run to end. A lock obtained
    // here is let go again by the close below.
    const bool ended = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return ended;
}

// Goes one level deep: a subfolder would resist unlink, and rmdir would then leave the run's
// folder standing.
void removeRunFolder(const std::string& runFolder) {
    const std::string inFolder = runFolder + "/";
    for (const std::string& name : entriesOf(runFolder)) unlink((inFolder + name).c_str());
    rmdir(runFolder.c_str());
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
}  // namespace

RecoveryForm recoveryFormOf(const BookDocument& document) {
    return RecoveryForm{document.writeKind, document.writeEncoding, document.csvOptions};
}

// The read kind is set from the write kind as well, as the form keeps only the one.
void applyRecoveryForm(BookDocument& document, const RecoveryForm& form) {
    document.writeKind = form.writeKind;
    document.readKind = form.writeKind;
    document.writeEncoding = form.writeEncoding;
    document.csvOptions = form.csv;
}

namespace {
// The form as the fourth line of a copy's information: "form" and five numbers.
std::string formLine(const RecoveryForm& f) {
    std::ostringstream line;
    line << "form " << static_cast<int>(f.writeKind) << ' ' << static_cast<int>(f.writeEncoding) << ' ' << f.csv.page
         << ' ' << (f.csv.displayTexts ? 1 : 0) << ' ' << static_cast<int>(f.csv.encoding);
    return line.str();
}

// A line that is not one (a copy of an older run, or damaged) leaves the defaults.
RecoveryForm readFormLine(const std::string& text) {
    RecoveryForm f;
    std::istringstream line(text);
    std::string word;
    int kind = 0, encoding = 0, page = 0, display = 1, csvEncoding = 0;
    // All five numbers must be there: a line cut short after the third gives the defaults, not a
    // form half filled.
    if (!(line >> word >> kind >> encoding >> page >> display >> csvEncoding) || word != "form") return f;
    const auto inRange = [](int v, int low, int high) { return v >= low && v <= high; };
    const int lastEncoding = static_cast<int>(TextEncoding::kUtf8WithMark);
    // Checked before the casts, so no number outside the enums becomes a value of them. kCsv and
    // kUtf8WithMark serve as the upper ends; an enumerator added after them would be refused here.
    // One bad number drops the whole line: a page of -1 discards valid encodings too.
    if (!inRange(kind, 0, static_cast<int>(TextFileKind::kCsv)) || !inRange(encoding, 0, lastEncoding) ||
        !inRange(csvEncoding, 0, lastEncoding) || page < 0)
        return f;
    f.writeKind = static_cast<TextFileKind>(kind);
    f.writeEncoding = static_cast<TextEncoding>(encoding);
    f.csv.page = page;
    f.csv.displayTexts = display != 0;
    f.csv.encoding = static_cast<TextEncoding>(csvEncoding);
    return f;
}
}  // namespace

BookSnapshot::BookSnapshot(BookDocument& document) : form_(recoveryFormOf(document)) {
    CellBook& from = document.book;
    // Both locks last to the end of the constructor: the first keeps the source still while its
    // cells are walked, the second is what getCell asks for to make cells in the copy.
    CellBook::EditLock lock(from);
    CellBook::EditLock held(book_);
    book_.fonts = from.fonts;
    view_.zoom = document.view.zoom;
    view_.savedCursor = document.view.savedCursor;
    sizes_.mutableEntries() = document.sizes.entries();
    tabs_ = document.tabs;
    // The copied book points at tables inside this same object, so writing it does not go back to
    // the document. A copied or moved snapshot would point into the old one, hence the deleted
    // copy operations.
    book_.sizeTable = &sizes_;
    book_.pageTabs = &tabs_;
    book_.viewState = &view_;
    // Only what the file holds: a formula is written as its input, so no code is copied.
    for (const Cell* c : from.cells) {
        Cell* to = book_.getCell(c->address, held);
        to->input = c->input;
        to->setStyle(c->style());
    }
}

bool BookSnapshot::write(std::ostream& out) { return writeNative(book_, out); }

std::string defaultRecoveryFolder() {
    std::string data;
    // A relative path is passed over as if the variable were unset. With HOME as "/home/u" the
    // data folder is "/home/u/.local/share"; /tmp is used only when neither variable serves.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        data = x;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::string(home) + "/.local/share";
    else
        data = "/tmp";
    return data + "/Korvane/VELMOR/recovery";
}

RecoveryRun::RecoveryRun(std::string root) : root_(std::move(root)) {}

RecoveryRun::~RecoveryRun() { close(); }

// The caller holds mutex_. folder_ is set last, after the lock is taken, so a non-empty folder_
// means that lockFile_ is open and locked. A failure leaves it empty, and the next call tries
// again.
bool RecoveryRun::ensureFolder() {
    if (!folder_.empty()) return true;
    if (!makeFolders(root_)) return false;
    // For example "run-4711-1700000000". The time sets apart runs that were given the same process
    // number; leftBehind looks for the "run-" prefix.
    const std::string folder = root_ + "/run-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // O_CLOEXEC keeps the descriptor out of programs started from here; one that inherited it
    // could hold the lock after this run has ended.
    const int fd = open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    lockFile_ = fd;
    folder_ = folder;
    return true;
}

std::string RecoveryRun::folder() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureFolder();
    return folder_;
}

// A book keeps its ticket over many snapshots until remove or close drops it. Numbers are not used
// again: key 7 may get 1, and after a remove it gets 2, so a write still carrying 1 no longer
// matches.
uint64_t RecoveryRun::ticket(int key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tickets_.find(key);
    if (it == tickets_.end()) it = tickets_.emplace(key, nextTicket_++).first;
    return it->second;
}

bool RecoveryRun::write(int key, uint64_t ticket, BookSnapshot& snapshot, const std::string& originalPath,
                        const std::string& title) {
    std::string base;
    {
        // The mutex is held only to learn the folder, then again to put the copy in place. Writing
        // out the book happens between the two, so remove and hasCopy need not wait for it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ensureFolder()) return false;
        base = folder_ + "/" + std::to_string(key);
    }
    std::ostringstream book;
    if (!snapshot.write(book)) return false;
    std::ostringstream info;
    // leftBehind reads these lines back by position: path, title, time, form. A book never saved
    // has an empty first line, which still has to be there.
    info << originalPath << '\n'
         << title << '\n'
         << static_cast<long long>(std::time(nullptr)) << '\n'
         << formLine(snapshot.form()) << '\n';
    // Written whole beside their places; put in place only while the ticket is the book's.
    const std::string copyPart = base + kCopyEnding + ".new";
    if (!writeWhole(copyPart, book.str())) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tickets_.find(key);
    // remove or close may have run during the writing. The check and the rename stay under one
    // lock, so neither can slip in between them.
    if (it == tickets_.end() || it->second != ticket || folder_.empty()) {
        unlink(copyPart.c_str());
        return false;
    }
    // The copy goes in before its information, because leftBehind finds copies by their .info
    // files: a first copy is listed only once the book itself is in place.
    if (rename(copyPart.c_str(), (base + kCopyEnding).c_str()) != 0 || !writeWhole(base + kInfoEnding, info.str())) {
        unlink(copyPart.c_str());
        return false;
    }
    copies_[key] = true;
    return true;
}

void RecoveryRun::remove(int key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy being written for the old ticket is thrown away when it is done.
    tickets_.erase(key);
    copies_.erase(key);
    if (folder_.empty()) return;
    const std::string base = folder_ + "/" + std::to_string(key);
    // The information goes first: if the run dies between the two calls, what remains is a copy
    // that is not listed, not an entry without its book.
    unlink((base + kInfoEnding).c_str());
    unlink((base + kCopyEnding).c_str());
}

bool RecoveryRun::hasCopy(int key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return copies_.count(key) != 0;
}

// May be called again, as the destructor does after an explicit call: an empty folder_ ends it
// early. Dropping the tickets makes a write in progress throw its copy away.
void RecoveryRun::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    tickets_.clear();
    copies_.clear();
    if (folder_.empty()) return;
    removeRunFolder(folder_);
    ::close(lockFile_);
    lockFile_ = -1;
    folder_.clear();
}

std::vector<RecoveryCopy> RecoveryRun::leftBehind() const {
    std::string own;
    {
        // Only the name is taken under the lock; the search through the other folders runs without
        // it, so writes go on meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        own = folder_;
    }
    std::vector<RecoveryCopy> found;
    for (const std::string& name : entriesOf(root_)) {
        const std::string run = root_ + "/" + name;
        if (run == own || name.rfind("run-", 0) != 0 || !runEnded(run)) continue;
        bool any = false;
        for (const std::string& entry : entriesOf(run)) {
            if (!endsWith(entry, kInfoEnding)) continue;
            // "3.info" gives the base "3", and so the copy "3.vlb".
            const std::string base = run + "/" + entry.substr(0, entry.size() - std::string(kInfoEnding).size());
            std::ifstream in(base + kInfoEnding, std::ios::binary);
            RecoveryCopy copy;
            std::string written;
            // These three lines are required; the form after them is optional and keeps its
            // defaults when absent.
            if (!std::getline(in, copy.originalPath) || !std::getline(in, copy.title) || !std::getline(in, written))
                continue;
            copy.file = base + kCopyEnding;
            // A text that is no number gives 0, which sorts the copy to the end.
            copy.written = std::atoll(written.c_str());
            if (std::string form; std::getline(in, form)) copy.form = readFormLine(form);
            struct stat st {};
            if (stat(copy.file.c_str(), &st) != 0) continue;
            found.push_back(std::move(copy));
            any = true;
        }
        if (!any) removeRunFolder(run);
    }
    std::sort(found.begin(), found.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
    return found;
}

void RecoveryRun::discard(const RecoveryCopy& copy) {
    // Guards the cutting of the ending below, and keeps a path that is not a recovery copy from
    // being deleted.
    if (!endsWith(copy.file, kCopyEnding)) return;
    const std::string base = copy.file.substr(0, copy.file.size() - std::string(kCopyEnding).size());
    unlink((base + kInfoEnding).c_str());
    unlink(copy.file.c_str());
    const std::string run = folderOf(copy.file);
    bool others = false;
    for (const std::string& entry : entriesOf(run)) others = others || endsWith(entry, kInfoEnding);
    // The lock is asked again, so the folder of a run still going stays even when its last copy is
    // gone.
    if (!others && runEnded(run)) removeRunFolder(run);
}
