// BookDocument: a book with its sizes, tabs, path and modified flag, opened from and saved to a
// file (saved through a temporary file that replaces the old one only when all was written).
#include "files/document.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <mutex>
#include <ostream>
#include <random>
#include <streambuf>

#include "files/delimited_text.h"
#include "files/exchange_texts.h"
#include "files/file_texts.h"
#include "model/cell_book.h"
#include "model/host.h"
#include "files/native_file.h"
#include "book/cell_input.h"
#include "model/texts.h"
#include "model/text_encoding.h"

namespace {

std::mutex registryMutex;
std::vector<BookDocument*>& registry() {
    static std::vector<BookDocument*> documents;
    return documents;
}
int untitledCount = 0;

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string& name) {
    return name.find('.') == std::string::npos ? name + ".vlb" : name;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save replaces: the end of the chain of symbolic links at path, so that every link
// stays. A link to a name that does not exist yet names the file to create. 0 or an errno.
int resolveLinks(const std::string& path, std::string& target) {
    target = path;
    // As many links as the system itself follows in one path before it gives up with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        char buffer[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (n < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;
        if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
        std::string next(buffer, static_cast<size_t>(n));
        target = next[0] == '/' ? next : folderOf(target).append("/").append(next);
    }
    return ELOOP;
}

// A file's name for a message: the file system's bytes (UTF-8) in the book's code page.
std::string displayName(const std::string& path) {
    if (std::optional<std::string> converted = utf8ToSjis(path)) return *converted;
    std::string ascii;
    for (unsigned char c : path) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return ascii;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::atomic<bool> unnamedTemporaries{true};

std::string temporaryPrefix(const std::string& name) { return temporaryFilePrefix(name); }

bool isTemporaryOf(std::string_view entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (char c : entry.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::string suffix(6, 'a');
    for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// Whether the open file is a temporary file that a save of the target named name made: it
// carries the attribute naming the target, or, on a file system without attributes, it begins
// as a book does.
bool provenTemporary(int fd, const std::string& name) {
    char value[NAME_MAX + 1];
    ssize_t n = ::fgetxattr(fd, kTemporaryFileAttribute, value, sizeof value);
    if (n >= 0) return std::string_view(value, static_cast<size_t>(n)) == name;
    if (errno != ENOTSUP) return false;
    static constexpr std::string_view kHeader = "- VELMOR SaveVersion ";
    char head[kHeader.size()];
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::string_view(head, sizeof head) == kHeader;
}

// A save holds an exclusive lock on its temporary file from its creation until it has been
// renamed into place, and the system drops the lock when the process ends, however it ends.
// So a temporary file of this target that can be locked belongs to no running save: it is
// removed when its name carries the mark of a save, it proves to be one, it is a plain file of
// this user with no other name, and the name still leads to the very file that was locked.
// Anything else (a user's own ".report.vlb.backup", a file of another user, a link, a file
// system without such locks) stays.
void removeDeadTemporaries(const std::string& folder, const std::string& name) {
    const std::string prefix = temporaryPrefix(name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(dir))
        if (isTemporaryOf(e->d_name, prefix)) candidates.push_back(e->d_name);
    const int dirFd = ::dirfd(dir);
    for (const std::string& candidate : candidates) {
        int fd = ::openat(dirFd, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && provenTemporary(fd, name) &&
            ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dirFd, candidate.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The temporary file of one save: unnamed until it is complete where the file system allows it.
struct Temporary {
    int fd = -1;
    std::string name;  // empty while unnamed
};

bool sameFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives a temporary file of a save of the target named name the attribute that proves it one.
// A file system without attributes leaves it unproven (a book's header proves it there).
void markTemporary(int fd, const std::string& name) {
    ::fsetxattr(fd, kTemporaryFileAttribute, name.data(), name.size(), 0);
}

// Gives the new file the owner and group of the old one where they differ. 0 or an errno.
int keepOwner(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return errno;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return 0;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ? 0 : errno;
}

// Copies the access control lists and extended attributes of the file at from onto fd. Those
// the system keeps for itself (security labels, trusted attributes) are copied where the
// process may, and left to the system otherwise. 0 or an errno.
int keepAttributes(const std::string& from, int fd) {
    std::string names;
    for (;;) {
        ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno;
        if (size == 0) return 0;
        names.resize(static_cast<size_t>(size));
        size = ::listxattr(from.c_str(), names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<size_t>(size));
            break;
        }
        if (errno != ERANGE) return errno;
    }
    for (size_t at = 0; at < names.size();) {
        const std::string attribute = names.c_str() + at;
        at += attribute.size() + 1;
        if (attribute.empty() || attribute == kTemporaryFileAttribute) continue;
        const bool ours = attribute.rfind("user.", 0) == 0 || attribute.rfind("system.posix_acl_", 0) == 0;
        std::string value;
        ssize_t size;
        for (;;) {
            size = ::getxattr(from.c_str(), attribute.c_str(), nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<size_t>(size));
            size = ::getxattr(from.c_str(), attribute.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            if (ours) return errno;
            continue;
        }
        value.resize(static_cast<size_t>(size));
        if (::fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) != 0 && ours) return errno;
    }
    return 0;
}

// A new named temporary file beside the target, locked. 0 or an errno.
int createNamed(const std::string& folder, const std::string& name, Temporary& t) {
    const std::string prefix = temporaryPrefix(name);
    const std::string stem = folder + "/" + prefix;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = stem + randomSuffix();
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // Until the lock is taken another save's clean-up could take the file for dead; then
        // the name no longer leads to it, and another name is tried.
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!sameFile(fd, candidate)) {
            ::close(fd);
            continue;
        }
        markTemporary(fd, name);
        t.fd = fd;
        t.name = candidate;
        return 0;
    }
    return EEXIST;
}

int createTemporary(const std::string& folder, const std::string& name, Temporary& t) {
#ifdef O_TMPFILE
    // An unnamed file is given its name through /proc; without it only a privileged process could.
    if (unnamedTemporaries && ::access("/proc/self/fd", F_OK) == 0) {
        int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            markTemporary(fd, name);
            t.fd = fd;
            return 0;
        }
        // File systems (and kernels) without unnamed files say so with one of these.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
#endif
    return createNamed(folder, name, t);
}

// Gives the finished unnamed file a temporary name beside the target. 0 or an errno.
int nameTemporary(const std::string& folder, const std::string& prefix, Temporary& t) {
    const std::string self = "/proc/self/fd/" + std::to_string(t.fd);
    const std::string stem = folder + "/" + prefix;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = stem + randomSuffix();
        int r = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = ::linkat(t.fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            t.name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// An output stream's buffer onto a file descriptor that remembers the first error of a write.
// A block at least as large as the buffer goes to the descriptor without being copied. Every
// few megabytes written are handed to the disk at once, so that the closing fsync waits only
// for the last of them instead of the whole file. It can go back to a position written before
// (the archive writer writes a part's header again once the part is written).
class FileOutput : public std::streambuf {
public:
    explicit FileOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!drain()) return 0;
        if (n >= static_cast<std::streamsize>(sizeof buffer_)) return writeAll(s, static_cast<size_t>(n)) ? n : 0;
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    int sync() override { return drain() ? 0 : -1; }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override {
        const off_type here = static_cast<off_type>(position_ + static_cast<uint64_t>(pptr() - pbase()));
        if (direction == std::ios_base::cur && offset == 0) return pos_type(here);
        const off_type base = direction == std::ios_base::beg   ? 0
                              : direction == std::ios_base::cur ? here
                                                                : static_cast<off_type>(std::max<uint64_t>(end_, here));
        return seekpos(pos_type(base + offset), mode);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        const off_type wanted = off_type(position);
        if (!(mode & std::ios_base::out) || wanted < 0 || !drain()) return pos_type(off_type(-1));
        if (::lseek(fd_, static_cast<off_t>(wanted), SEEK_SET) < 0) return pos_type(off_type(-1));
        position_ = static_cast<uint64_t>(wanted);
        return position;
    }

private:
    bool drain() {
        bool ok = writeAll(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(buffer_, buffer_ + sizeof buffer_);
        return ok;
    }
    bool writeAll(const char* p, size_t n) {
        const char* end = p + n;
        while (p < end && error_ == 0) {
            ssize_t written = ::write(fd_, p, static_cast<size_t>(end - p));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                error_ = written < 0 ? errno : EIO;
            else
                p += written;
        }
        position_ += n;
        end_ = std::max(end_, position_);
#ifdef SYNC_FILE_RANGE_WRITE
        // Only a start of the writing back; the fsync at the end is what makes the file safe.
        if (error_ == 0 && end_ - handedOn_ >= kHandOnEvery) {
            ::sync_file_range(fd_, static_cast<off_t>(handedOn_), static_cast<off_t>(end_ - handedOn_),
                              SYNC_FILE_RANGE_WRITE);
            handedOn_ = end_;
        }
#endif
        return error_ == 0;
    }
    static constexpr uint64_t kHandOnEvery = uint64_t{4} << 20;
    int fd_;
    int error_ = 0;
    uint64_t position_ = 0;  // of the buffer's start in the file
    uint64_t end_ = 0;       // the end of what was written
    uint64_t handedOn_ = 0;
    char buffer_[1 << 16];
};

// A stream's buffer over a file opened for reading that gives no more than the file held when it
// was opened: a file that grows while it is read (a log, a file another program is writing)
// still has an end. A read error fails the stream as one of a file stream does.
class BoundedFileInput : public std::streambuf {
public:
    BoundedFileInput(int fd, uint64_t limit) : fd_(fd), limit_(limit) {}
    ~BoundedFileInput() override { ::close(fd_); }
    BoundedFileInput(const BoundedFileInput&) = delete;
    BoundedFileInput& operator=(const BoundedFileInput&) = delete;

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (position_ >= limit_) return traits_type::eof();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer_, limit_ - position_));
        ssize_t n;
        do n = ::read(fd_, buffer_, want);
        while (n < 0 && errno == EINTR);
        if (n < 0) throw std::ios_base::failure("read error");
        if (n == 0) return traits_type::eof();
        position_ += static_cast<uint64_t>(n);
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
        const off_type here = static_cast<off_type>(position_) - (egptr() - gptr());
        const off_type base = direction == std::ios_base::beg   ? 0
                              : direction == std::ios_base::cur ? here
                                                                : static_cast<off_type>(limit_);
        const off_type wanted = base + offset;
        if (wanted < 0 || wanted > static_cast<off_type>(limit_)) return pos_type(off_type(-1));
        if (wanted == here) return pos_type(wanted);
        if (::lseek(fd_, static_cast<off_t>(wanted), SEEK_SET) < 0) return pos_type(off_type(-1));
        position_ = static_cast<uint64_t>(wanted);
        setg(buffer_, buffer_, buffer_);
        return pos_type(wanted);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    int fd_;
    uint64_t limit_;
    uint64_t position_ = 0;
    char buffer_[1 << 16];
};

bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

void setUnnamedTemporaryFiles(bool enabled) { unnamedTemporaries = enabled; }

// A mark no one names a file of their own with, so that the clean-up before a save never takes
// a user's ".report.vlb.backup" for a leftover.
std::string temporaryFilePrefix(const std::string& name) { return "." + name + "~velmor-save."; }
const char kTemporaryFileAttribute[] = "user.velmor.temporary-of";

static FileIdentity identityOf(const struct stat& s) {
    FileIdentity id;
    id.known = true;
    id.device = static_cast<uint64_t>(s.st_dev);
    id.inode = static_cast<uint64_t>(s.st_ino);
    id.size = static_cast<int64_t>(s.st_size);
    id.modifiedSeconds = static_cast<int64_t>(s.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<int64_t>(s.st_mtim.tv_nsec);
    return id;
}

FileIdentity fileIdentityAt(const std::string& path) {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0) return {};
    return identityOf(s);
}

bool replaceFileContents(const std::string& path, const std::function<bool(std::ostream&)>& writeContents,
                         SaveFailure* failure, FileIdentity* written) {
    SaveFailure outcome;
    Temporary temporary;
    auto fail = [&](int error, SaveFailure::Cause cause = SaveFailure::kSystem) {
        if (temporary.fd >= 0) {
            if (!temporary.name.empty()) ::unlink(temporary.name.c_str());
            ::close(temporary.fd);
        }
        outcome.error = error != 0 ? error : EIO;
        outcome.cause = cause;
        if (failure) *failure = outcome;
        return false;
    };
    std::string target;
    if (int error = resolveLinks(path, target)) return fail(error);
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(fileName(target));
    struct stat existing;
    mode_t mode = 0666;
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
        outcome.hadOriginal = true;
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    removeDeadTemporaries(folder, fileName(target));
    if (int error = createTemporary(folder, fileName(target), temporary)) return fail(error);
    // The owner and group first: a change of owner clears the set-user and set-group bits.
    if (outcome.hadOriginal)
        if (int error = keepOwner(temporary.fd, existing)) return fail(error, SaveFailure::kOwnerNotKept);
    if (::fchmod(temporary.fd, mode) != 0) return fail(errno);
    if (outcome.hadOriginal)
        if (int error = keepAttributes(target, temporary.fd)) return fail(error, SaveFailure::kAttributesNotKept);
    {
        FileOutput buffer(temporary.fd);
        std::ostream out(&buffer);
        bool contentsWritten;
        try {
            contentsWritten = writeContents(out);
        } catch (const std::bad_alloc&) { return fail(ENOMEM); }
        out.flush();
        if (buffer.error() != 0) return fail(buffer.error());
        if (!contentsWritten || !out) return fail(EIO);
    }
    if (::fsync(temporary.fd) != 0) return fail(errno);
    if (temporary.name.empty())
        if (int error = nameTemporary(folder, prefix, temporary)) return fail(error);
    struct stat done;
    if (written && ::fstat(temporary.fd, &done) == 0) *written = identityOf(done);
    if (::rename(temporary.name.c_str(), target.c_str()) != 0) return fail(errno);
    // Only a temporary file carries the mark; a kill before this leaves it on the book, harmless.
    ::fremovexattr(temporary.fd, kTemporaryFileAttribute);
    ::close(temporary.fd);
    syncFolder(folder);
    return true;
}

std::string saveFailureMessage(const SaveFailure& failure) {
    std::string reason = file_texts::errorReason(failure.error);
    if (reason.empty()) reason = std::strerror(failure.error);
    if (failure.cause == SaveFailure::kOwnerNotKept) reason = file_texts::ownerNotKept() + "\n" + reason;
    if (failure.cause == SaveFailure::kAttributesNotKept) reason = file_texts::attributesNotKept() + "\n" + reason;
    std::string message = file_texts::cannotSave() + "\n" + reason;
    if (failure.hadOriginal) message += "\n" + file_texts::originalKept();
    return message;
}

BookDocument::BookDocument() {
    book.sizeTable = &sizes;
    book.pageTabs = &tabs;
    book.viewState = &view;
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

bool fileNameEndsWith(const std::string& name, std::string_view tail) {
    if (name.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = name[name.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

// The last three characters alone, as books have always been opened: a name that opens as a
// book is saved as one, or a save would turn the book into text.
bool BookDocument::namesNativeBook(const std::string& name) { return fileNameEndsWith(name, "vlb"); }

bool BookDocument::asksSeparator(const std::string& filePath, TextFileKind kind) {
    struct stat status;
    return kind != TextFileKind::kCsv && !namesNativeBook(filePath) &&
           foreignFormatOf(filePath) == ForeignFormat::kNone && ::stat(filePath.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) && ::access(filePath.c_str(), R_OK) == 0;
}

namespace {
// The encoding a text file is read in (kAuto decided on its bytes) and the one a save writes it
// back in: a file that is UTF-8 stays so, with its byte-order mark when it had one.
struct TextEncodings {
    TextEncoding read;
    TextEncoding write;
};

TextEncodings textEncodingsOf(std::istream& in, TextEncoding asked) {
    if (asked == TextEncoding::kShiftJis) return {asked, asked};
    const std::istream::pos_type start = in.tellg();
    char head[3] = {};
    in.read(head, sizeof head);
    const bool mark = in.gcount() == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF";
    in.clear();
    in.seekg(start);
    const bool utf8 = asked != TextEncoding::kAuto || mark || (in && looksLikeUtf8(in));
    const TextEncoding read = asked != TextEncoding::kAuto ? asked
                              : utf8                       ? TextEncoding::kUtf8
                                                           : TextEncoding::kShiftJis;
    if (mark) return {read, TextEncoding::kUtf8WithMark};
    return {read, utf8 ? TextEncoding::kUtf8 : TextEncoding::kShiftJis};
}

// Only a regular file has an end: a pipe, a device such as /dev/zero or a folder is refused
// before it is opened (opening some devices does something), and checked again once open. The
// descriptor, blocking, with status filled in; -1 after the message saying why not.
int openRegularFile(const std::string& filePath, struct stat& status) {
    if (::stat(filePath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        userInterface().showMessage(file_texts::cannotOpen() + "\n" + file_texts::notRegularFile());
        return -1;
    }
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        userInterface().showMessage(file_texts::cannotOpen());
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        userInterface().showMessage(file_texts::cannotOpen() + "\n" + file_texts::notRegularFile());
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads the file into the document's book by the format its name (and, for text, readKind)
// chooses; std::bad_alloc goes to the caller.
OpenResult readByFormat(BookDocument& document, const std::string& filePath, std::istream& in,
                        const OpenOptions& options, OpenReport& report) {
    CellBook& book = document.book;
    ProgressSink* const progress = options.progress;
    FontMeasure* const fonts = options.fonts;
    OpenResult result = OpenResult::kComplete;
    if (BookDocument::namesNativeBook(filePath)) {
        switch (readNative(book, in, progress, fonts)) {
        case NativeReadResult::kComplete: break;
        case NativeReadResult::kCutShort: result = OpenResult::kCutShort; break;
        case NativeReadResult::kNotNative: result = OpenResult::kRefused; break;
        case NativeReadResult::kOutsideTable: result = OpenResult::kStopped; break;
        case NativeReadResult::kReadError: result = OpenResult::kUnreadable; break;
        case NativeReadResult::kCancelled: result = OpenResult::kCancelled; break;
        }
    } else if (ForeignFormat format = foreignFormatOf(filePath); format != ForeignFormat::kNone) {
        // The reader said why it refused the file or stopped.
        switch (readForeignBook(document, in, format, &document.fileValues, fonts, progress)) {
        case ForeignReadResult::kComplete: break;
        case ForeignReadResult::kCancelled: result = OpenResult::kCancelled; break;
        case ForeignReadResult::kOutsideTable: result = OpenResult::kStopped; break;
        case ForeignReadResult::kRefused: result = OpenResult::kRefused; break;
        }
        if (in.bad()) result = OpenResult::kUnreadable;
    } else {
        ImportResult imported;
        const TextEncodings encodings = textEncodingsOf(in, document.readEncoding);
        report.textEncoding = encodings.write;
        if (document.readKind == TextFileKind::kCsv) {
            imported = importCsv(book, in, progress, encodings.read);
            // Written back as it was read: the values of page 1, whatever page is shown then.
            document.writeKind = TextFileKind::kCsv;
            document.csvOptions.page = 1;
        } else {
            char separator = options.separator;
            if (separator == 0) separator = userInterface().askYesNo(file_texts::askSeparator()) ? '\t' : ',';
            imported = importText(book, in, separator, progress, encodings.read);
        }
        switch (imported) {
        case ImportResult::kComplete: break;
        case ImportResult::kOutsideTable: result = OpenResult::kStopped; break;
        case ImportResult::kReadError: result = OpenResult::kUnreadable; break;
        // The reader named the character that cannot be stored; the file is refused.
        case ImportResult::kUnstorable: result = OpenResult::kRefused; break;
        case ImportResult::kCancelled: result = OpenResult::kCancelled; break;
        }
    }
    return result;
}

OpenReport unreadable() {
    OpenReport report;
    report.result = OpenResult::kUnreadable;
    return report;
}
}  // namespace

OpenReport BookDocument::open(const std::string& filePath, const OpenOptions& options) {
    ProgressSink* const progress = options.progress;
    FontMeasure* const fonts = options.fonts;
    OpenReport report;
    struct stat status;
    const int fd = openRegularFile(filePath, status);
    if (fd < 0) return unreadable();
    BoundedFileInput buffer(fd, static_cast<uint64_t>(status.st_size));
    std::istream in(&buffer);
    OpenResult result;
    try {
        result = readByFormat(*this, filePath, in, options, report);
    } catch (const std::bad_alloc& failure) {
        // The book read so far goes with this document, which the caller does not keep.
        reportMemoryFailure(failure);
        return unreadable();
    }
    report.result = result;
    report.formulasReadAsValues = formulasReadAsValues;
    report.charactersReplaced = charactersReplaced;
    if (result == OpenResult::kCancelled) return report;
    if (result == OpenResult::kUnreadable) {
        userInterface().showMessage(file_texts::cannotOpen());
        return report;
    }
    if (result == OpenResult::kCutShort)
        userInterface().showMessage(file_texts::cutShortPrefix() + displayName(filePath) +
                                    file_texts::cutShortSuffix());
    if (result == OpenResult::kCutShort || result == OpenResult::kStopped) {
        partlyReadFile_ = filePath;
        replaceQuestion_ = &file_texts::replacePartlyRead();
    } else if (formulasReadAsValues > 0) {
        // Writing the book back would put values where the file has the other program's formulas.
        partlyReadFile_ = filePath;
        replaceQuestion_ = &file_texts::replaceFormulasAsValues();
    } else if (charactersReplaced > 0) {
        // ... or geta marks where it has the characters themselves.
        partlyReadFile_ = filePath;
        replaceQuestion_ = &exchange_texts::replaceCharactersReplaced();
    }
    if (result == OpenResult::kRefused) return report;
    // Cells read from a file hold their texts only: each is compiled and evaluated again.
    try {
        if (options.entering) options.entering();
        reenterEveryCell(book, progress);
        if (tabs.count() == 0) tabs.addDefaultTabs();
        if (fonts) book.fonts.registerFont(*fonts, 12, texts::defaultFontFace(), 0);
    } catch (const std::bad_alloc& failure) {
        // As a failed read: the caller does not keep this document.
        reportMemoryFailure(failure);
        return unreadable();
    }
    fileIdentity_ = identityOf(status);
    identityPath_ = filePath;
    path = filePath;
    title = fileName(filePath);
    modified_ = false;
    ++savedGeneration_;
    return report;
}

bool BookDocument::write(std::ostream& out, const std::string& name, ProgressSink* progress) const {
    if (ForeignFormat format = foreignFormatOf(name); format != ForeignFormat::kNone)
        return writeForeignBook(*this, out, format);
    if (namesNativeBook(name)) return writeNative(book, out, progress);
    if (writeKind == TextFileKind::kCsv) {
        CsvWriteOptions options = csvOptions;
        options.encoding = writeEncoding;
        return exportCsv(book, out, options);
    }
    return exportText(book, out, writeEncoding);
}

bool BookDocument::save(const std::string& filePath, ProgressSink* progress) {
    std::string target = filePath;
    std::string name = fileName(target);
    if (name.find('.') == std::string::npos) target += ".vlb";
    const std::string ownKey = withExtension(title);
    int matches = 0;
    for (BookDocument* d : openDocuments()) {
        if (withExtension(d->title) != ownKey) continue;
        if (++matches == 2) {
            userInterface().showMessage(file_texts::sameTitleOpen());
            d->setModified(true);
            return false;
        }
    }
    if (!namesNativeBook(target) && foreignFormatOf(target) == ForeignFormat::kNone &&
        !userInterface().askOkCancel(writeKind == TextFileKind::kCsv ? file_texts::saveAsCsv()
                                                                     : file_texts::saveAsText()))
        return false;
    // What the reading left out of a file (cut off, beyond the table, formulas kept only as
    // values) may still be recovered from it; the book read from it is not put in its place
    // without a question.
    if (!partlyReadFile_.empty() && sameExistingFile(target, partlyReadFile_) &&
        !userInterface().askOkCancel(*replaceQuestion_))
        return false;
    // Another program (or another VELMOR) wrote this book's file after it was read or saved
    // here: what it wrote is not replaced without a question.
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && fileIdentity_.known && !path.empty() && identityPath_ == path &&
        (target == path || sameExistingFile(target, path)) && !(identityOf(existing) == fileIdentity_) &&
        !userInterface().askOkCancel(file_texts::replaceChangedFile()))
        return false;
    // The new file takes the place of one name only; the others go on naming the old content.
    if (exists && S_ISREG(existing.st_mode) && existing.st_nlink > 1 &&
        !userInterface().askOkCancel(file_texts::replaceLinkedFile()))
        return false;
    lastSaveFailure_ = SaveFailure{};
    FileIdentity written;
    bool ok = replaceFileContents(
        target, [&](std::ostream& out) { return write(out, target, progress); }, &lastSaveFailure_, &written);
    if (!ok) {
        userInterface().showMessage(saveFailureMessage(lastSaveFailure_));
        return false;
    }
    partlyReadFile_.clear();
    fileIdentity_ = written;
    identityPath_ = target;
    path = target;
    title = fileName(target);
    modified_ = false;
    ++savedGeneration_;
    return true;
}
