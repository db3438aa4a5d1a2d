/*
 * Keeps the list of open documents and carries a book between memory and its file. open picks the
 * reader by the file name; save checks the open titles, confirms a text format, then has write
 * fill a temporary file through replaceFileContents. In both, path, title and savedGeneration_
 * change, and the modified flag is cleared, only after the reading or writing succeeded. The
 * constructor and destructor enter and remove a document in the registry under registryMutex.
 */
#include "book/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "book/delimited_text.h"
#include "book/file_texts.h"
#include "book/host.h"
#include "book/native_file.h"

namespace {

std::mutex registryMutex;
std::vector<BookDocument*>& registry() {
    static std::vector<BookDocument*> documents;
    return documents;
}
int untitledCount = 0;

// Only s is folded, and only for A to Z, so tail must be given in lower case: "A.VLB" matches
// ".vlb", but a tail of ".VLB" would match nothing.
bool endsWithNoCase(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes titles comparable: an unsaved "Book1" and an open "Book1.vlb" both give "Book1.vlb".
std::string withExtension(const std::string& name) {
    return name.find('.') == std::string::npos ? name + ".vlb" : name;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save replaces: through a symbolic link to what it points at, so the link stays.
std::string resolvedTarget(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return path;
    std::string target(buffer, static_cast<size_t>(n));
    // A relative link counts from the folder that holds the link: /a/b pointing at c/d gives
    // /a/c/d.
    if (target[0] != '/') target = folderOf(path) + "/" + target;
    return target;
}

bool syncPath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Writes through a temporary file beside the target, flushed to the disk before it is renamed
// over the target, so a failure at any point leaves the old file untouched.
}  // namespace

bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& writeContents) {
    const std::string target = resolvedTarget(path);
    const std::string folder = folderOf(target);
    // The folder is the target's own because rename cannot cross file systems. mkstemp writes the
    // unique letters over the X's in place.
    std::string temporary = folder + "/." + fileName(target) + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat existing;
    mode_t mode = 0666;
    // mkstemp creates the file for its owner alone, so the mode is set by hand: that of the file
    // being replaced, or for a new one 0666 less the umask, such as 0644 with a umask of 022.
    if (::stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = out && writeContents(out);
        out.close();
        // Closing writes out what is still buffered, so a full disk may show only here; the stream
        // is checked after it.
        ok = ok && !out.fail();
    }
    // The contents must be on the disk before the name moves to them, or a crash could leave the
    // target name on an incomplete file.
    ok = ok && syncPath(temporary, O_RDONLY);
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself last through a crash. The new file is already in
    // place, so the result does not change the answer.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

BookDocument::BookDocument() {
    book.sizeTable = &sizes;
    book.pageTabs = &tabs;
    book.setZoom(100);
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().push_back(this);
}

BookDocument::~BookDocument() {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

std::vector<BookDocument*> BookDocument::openDocuments() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return registry();
}

void BookDocument::newDocument() {
    path.clear();
    title = "Book" + std::to_string(++untitledCount);
    modified_ = false;
}

bool BookDocument::readsAsNative(const std::string& name) { return endsWithNoCase(name, "vlb"); }
bool BookDocument::writesAsNative(const std::string& name) { return endsWithNoCase(name, ".vlb"); }

bool BookDocument::open(const std::string& filePath, ProgressSink* progress, FontMeasure* fonts) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        userInterface().showMessage(file_texts::cannotOpen());
        return false;
    }
    bool readError = false;
    if (readsAsNative(filePath)) {
        readError = readNative(book, in, progress, fonts) == NativeReadResult::kReadError;
    } else {
        char separator = userInterface().askYesNo(file_texts::askSeparator()) ? '\t' : ',';
        readError = importText(book, in, separator, progress) == ImportResult::kReadError;
    }
    // Only a failed stream counts as an error here; a reader that stopped early for another reason
    // still leaves an opened document.
    if (readError) {
        userInterface().showMessage(file_texts::cannotOpen());
        return false;
    }
    path = filePath;
    title = fileName(filePath);
    modified_ = false;
    ++savedGeneration_;
    return true;
}

bool BookDocument::write(std::ostream& out, const std::string& name, ProgressSink* progress) const {
    return writesAsNative(name) ? writeNative(book, out, progress) : exportText(book, out);
}

bool BookDocument::save(const std::string& filePath, ProgressSink* progress) {
    std::string target = filePath;
    std::string name = fileName(target);
    if (name.find('.') == std::string::npos) target += ".vlb";
    const std::string ownKey = withExtension(title);
    // The list includes this document, so one match is itself and a second means that another
    // document shares its present title, the one it has before the save renames it.
    int matches = 0;
    for (BookDocument* d : openDocuments()) {
        if (withExtension(d->title) != ownKey) continue;
        if (++matches == 2) {
            userInterface().showMessage(file_texts::sameTitleOpen());
            d->setModified(true);
            return false;
        }
    }
    if (!writesAsNative(target) && !userInterface().askOkCancel(file_texts::saveAsText())) return false;
    bool ok = replaceFileContents(target, [&](std::ostream& out) { return write(out, target, progress); });
    if (!ok) {
        userInterface().showMessage(file_texts::cannotSave());
        return false;
    }
    path = target;
    title = fileName(target);
    modified_ = false;
    ++savedGeneration_;
    return true;
}
