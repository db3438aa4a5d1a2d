// ZipReader and ZipWriter on libzip, with the bounds on entries and expanded sizes.
#include "files/zip_archive.h"

#include <dlfcn.h>
#include <zip.h>

#include "model/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <list>
#include <mutex>
#include <ostream>

namespace {

// libzip is loaded with the first archive, not with the program: it brings libcrypto and libbz2
// along, a megabyte and a half of memory for every run that never reads or writes a workbook of
// another program. It is loaded by the name the build linked against (VELMOR_LIBZIP_SONAME),
// from the system's library path, as the program's own libraries are.
struct LibZip {
    decltype(&::zip_close) close = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_error_fini) error_fini = nullptr;
    decltype(&::zip_error_init) error_init = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_file_add) file_add = nullptr;
    decltype(&::zip_fopen_index) fopen_index = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_name_locate) name_locate = nullptr;
    decltype(&::zip_open_from_source) open_from_source = nullptr;
    decltype(&::zip_set_file_compression) set_file_compression = nullptr;
    decltype(&::zip_source_buffer) source_buffer = nullptr;
    decltype(&::zip_source_buffer_create) source_buffer_create = nullptr;
    decltype(&::zip_source_close) source_close = nullptr;
    decltype(&::zip_source_free) source_free = nullptr;
    decltype(&::zip_source_function_create) source_function_create = nullptr;
    decltype(&::zip_source_keep) source_keep = nullptr;
    decltype(&::zip_source_open) source_open = nullptr;
    decltype(&::zip_source_read) source_read = nullptr;
    decltype(&::zip_stat_index) stat_index = nullptr;
    decltype(&::zip_stat_init) stat_init = nullptr;
    // Optional (libzip 1.4 and later): a part of several buffers, without joining them.
    decltype(&::zip_source_buffer_fragment) source_buffer_fragment = nullptr;
};

const LibZip* libzip() {
    static LibZip lib;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen(VELMOR_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto take = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            return function != nullptr;
        };
        bool ok = true;
        ok = take(lib.close, "zip_close") && ok;
        ok = take(lib.discard, "zip_discard") && ok;
        ok = take(lib.error_fini, "zip_error_fini") && ok;
        ok = take(lib.error_init, "zip_error_init") && ok;
        ok = take(lib.fclose, "zip_fclose") && ok;
        ok = take(lib.file_add, "zip_file_add") && ok;
        ok = take(lib.fopen_index, "zip_fopen_index") && ok;
        ok = take(lib.fread, "zip_fread") && ok;
        ok = take(lib.get_num_entries, "zip_get_num_entries") && ok;
        ok = take(lib.name_locate, "zip_name_locate") && ok;
        ok = take(lib.open_from_source, "zip_open_from_source") && ok;
        ok = take(lib.set_file_compression, "zip_set_file_compression") && ok;
        ok = take(lib.source_buffer, "zip_source_buffer") && ok;
        ok = take(lib.source_buffer_create, "zip_source_buffer_create") && ok;
        ok = take(lib.source_close, "zip_source_close") && ok;
        ok = take(lib.source_free, "zip_source_free") && ok;
        ok = take(lib.source_function_create, "zip_source_function_create") && ok;
        ok = take(lib.source_keep, "zip_source_keep") && ok;
        ok = take(lib.source_open, "zip_source_open") && ok;
        ok = take(lib.source_read, "zip_source_read") && ok;
        ok = take(lib.stat_index, "zip_stat_index") && ok;
        ok = take(lib.stat_init, "zip_stat_init") && ok;
        take(lib.source_buffer_fragment, "zip_source_buffer_fragment");
        loaded = ok;  // the library stays loaded for the program's life
    });
    return loaded ? &lib : nullptr;
}

}  // namespace

uint64_t ZipReader::maxExpandedBytes(const TableSize& table) {
    const uint64_t cells = static_cast<uint64_t>(std::max(table.columns, 0)) *
                           static_cast<uint64_t>(std::max(table.rows, 0)) *
                           static_cast<uint64_t>(std::max(table.pages, 0));
    return std::max(kMinExpandedBytes, std::min(cells, uint64_t{1} << 40) * kBytesPerCell);
}

bool ZipReader::plausibleExpansion(uint64_t expanded, uint64_t packed) {
    return expanded <= kRatioFloorBytes || expanded / kMaxRatio <= packed;
}

ZipReader::ZipReader(std::string_view bytes) : archiveBytes_(bytes.size()) {
    const LibZip* z = libzip();
    if (!z) {
        status_ = Status::kNoLibrary;
        return;
    }
    zip_error_t error;
    z->error_init(&error);
    zip_source_t* source = z->source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
        archive_ = z->open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive_) z->source_free(source);
    }
    z->error_fini(&error);
    if (!archive_) {
        status_ = Status::kNotZip;
        return;
    }
    if (z->get_num_entries(archive_, 0) > kMaxEntries) status_ = Status::kTooManyEntries;
}

// An archive is only ever open with the library loaded.
ZipReader::~ZipReader() {
    if (archive_) libzip()->discard(archive_);
}

bool ZipReader::has(const std::string& name) const {
    return archive_ && libzip()->name_locate(archive_, name.c_str(), 0) >= 0;
}

uint64_t ZipReader::statedBytes() const {
    if (status_ != Status::kOk) return 0;
    const LibZip* z = libzip();
    const zip_int64_t entries = z->get_num_entries(archive_, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t info;
        z->stat_init(&info);
        if (z->stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE))
            total += std::min<uint64_t>(info.size, maxExpandedBytes(tableSize()));
    }
    return total;
}

ZipReader::Status ZipReader::read(const std::string& name, const std::function<bool(std::string_view)>& sink) {
    if (status_ != Status::kOk) return status_;
    const LibZip* z = libzip();
    zip_int64_t index = z->name_locate(archive_, name.c_str(), 0);
    if (index < 0) return Status::kMissing;
    zip_stat_t info;
    z->stat_init(&info);
    // The sizes the archive states are checked first; the bytes read are counted anyway, as a
    // forged entry may state less than it holds.
    const uint64_t limit = maxExpandedBytes(tableSize());
    const bool stated = z->stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &info) == 0;
    if (stated && (info.valid & ZIP_STAT_SIZE) && info.size > limit - std::min(limit, expanded_))
        return Status::kTooLarge;
    // No part holds more packed bytes than the archive has, whatever its entry states.
    uint64_t packed = archiveBytes_;
    if (stated && (info.valid & ZIP_STAT_COMP_SIZE)) packed = std::min<uint64_t>(packed, info.comp_size);
    uint64_t expandedHere = 0;
    zip_file_t* file = z->fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) return Status::kDamaged;
    Status result = Status::kOk;
    char buffer[1 << 16];
    for (;;) {
        zip_int64_t n = z->fread(file, buffer, sizeof buffer);
        if (n < 0) {
            result = Status::kDamaged;
            break;
        }
        if (n == 0) break;
        expanded_ += static_cast<uint64_t>(n);
        expandedHere += static_cast<uint64_t>(n);
        if (expanded_ > limit || !plausibleExpansion(expandedHere, packed)) {
            result = Status::kTooLarge;
            break;
        }
        if (!sink(std::string_view(buffer, static_cast<size_t>(n)))) break;
    }
    if (z->fclose(file) != 0 && result == Status::kOk) result = Status::kDamaged;
    return result;
}

ZipReader::Status ZipReader::readAll(const std::string& name, std::string& out, size_t limit) {
    out.clear();
    bool tooLarge = false;
    Status s = read(name, [&](std::string_view piece) {
        if (out.size() + piece.size() > limit) {
            tooLarge = true;
            return false;
        }
        out.append(piece);
        return true;
    });
    return tooLarge ? Status::kTooLarge : s;
}

namespace {

// The error a source callback gives libzip when asked (ZIP_SOURCE_ERROR: the libzip code and the
// system's).
zip_int64_t sourceError(void* data, zip_uint64_t length, int zipError, int systemError) {
    if (length < 2 * sizeof(int)) return -1;
    int* codes = static_cast<int*>(data);
    codes[0] = zipError;
    codes[1] = systemError;
    return 2 * sizeof(int);
}

// A part made piece by piece while libzip reads it. Before it is made its length is stated as
// at most what the 32-bit sizes hold (libzip lays out the part's header by it), or as what it
// turned out to be in an earlier writing; once made, as what it was, which libzip takes for the
// header it writes again.
struct StreamedPart {
    ZipWriter::PartMaker make;
    uint64_t statedSize = 0;
    ZipWriter::PartPiece piece;
    std::string buffer;
    size_t offset = 0;
    bool more = false;
    bool complete = false;
    uint64_t produced = 0;
    int zipError = 0;
    std::exception_ptr failure;

    // Up to length bytes of the part; 0 at its end, -1 when its maker failed.
    zip_int64_t read(char* out, uint64_t length) {
        uint64_t given = 0;
        try {
            while (given < length) {
                if (offset == buffer.size()) {
                    if (!more) break;
                    buffer.clear();
                    offset = 0;
                    more = piece(buffer);
                    continue;
                }
                const size_t n = static_cast<size_t>(std::min<uint64_t>(length - given, buffer.size() - offset));
                std::memcpy(out + given, buffer.data() + offset, n);
                offset += n;
                given += n;
            }
        } catch (const std::bad_alloc&) {
            failure = std::current_exception();
            zipError = ZIP_ER_MEMORY;
            return -1;
        }
        produced += given;
        if (given == 0 && !more) complete = true;
        return static_cast<zip_int64_t>(given);
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        StreamedPart& part = *static_cast<StreamedPart*>(self);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_OPEN:
            try {
                part.piece = part.make();
            } catch (const std::bad_alloc&) {
                part.failure = std::current_exception();
                part.zipError = ZIP_ER_MEMORY;
                return -1;
            }
            part.buffer.clear();
            part.offset = 0;
            part.more = true;
            part.complete = false;
            part.produced = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return part.read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            part.piece = nullptr;
            std::string().swap(part.buffer);
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) return -1;
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            st->valid |= ZIP_STAT_SIZE;
            st->size = part.complete ? part.produced : part.statedSize;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return sourceError(data, length, part.zipError, 0);
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            part.zipError = ZIP_ER_OPNOTSUPP;
            return -1;
        }
    }
};

// The archive written into a stream that can go back to a position: libzip writes a part's
// header, the part, and then the header again with the part's sizes.
struct StreamTarget {
    std::ostream* out = nullptr;
    std::streamoff base = 0;  // where the archive starts in the stream
    uint64_t position = 0, end = 0;
    int zipError = 0, systemError = 0;

    zip_int64_t fail(int zip, int system) {
        zipError = zip;
        systemError = system;
        return -1;
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        StreamTarget& t = *static_cast<StreamTarget*>(self);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT: {
            // An empty file: the archive is made anew.
            if (length < sizeof(zip_stat_t)) return -1;
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            st->valid |= ZIP_STAT_SIZE;
            st->size = 0;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            t.position = t.end = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            t.out->write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
            if (!*t.out) return t.fail(ZIP_ER_WRITE, EIO);
            t.position += length;
            t.end = std::max(t.end, t.position);
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            if (length < sizeof(zip_source_args_seek_t)) return t.fail(ZIP_ER_INVAL, 0);
            const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
            const int64_t from = seek->whence == SEEK_SET   ? 0
                                 : seek->whence == SEEK_CUR ? static_cast<int64_t>(t.position)
                                 : seek->whence == SEEK_END ? static_cast<int64_t>(t.end)
                                                            : -1;
            const int64_t to = from + seek->offset;
            if (from < 0 || to < 0) return t.fail(ZIP_ER_INVAL, 0);
            if (!t.out->seekp(t.base + static_cast<std::streamoff>(to))) return t.fail(ZIP_ER_SEEK, EIO);
            t.position = static_cast<uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(t.position);
        case ZIP_SOURCE_COMMIT_WRITE:
            if (t.position != t.end && !t.out->seekp(t.base + static_cast<std::streamoff>(t.end)))
                return t.fail(ZIP_ER_SEEK, EIO);
            if (!t.out->flush()) return t.fail(ZIP_ER_WRITE, EIO);
            return 0;
        case ZIP_SOURCE_ERROR:
            return sourceError(data, length, t.zipError, t.systemError);
        default:
            return t.fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }
};

}  // namespace

struct ZipWriter::State {
    // The entries as added; the archive is made from them when it is written.
    struct Entry {
        std::string name;
        bool store = false;
        std::string content;
        std::vector<std::string> pieces;
        bool inPieces = false;
        std::unique_ptr<StreamedPart> streamed;
    };
    std::list<Entry> entries;  // libzip reads the buffers when the archive is closed
    std::list<std::vector<zip_buffer_fragment_t>> fragments;
    uint64_t largestPlainPart = kLargestPlainPart;
    bool failed = false;

    bool write(std::ostream& out);
    bool addAll(zip_t* archive);
    bool addSource(zip_t* archive, const std::string& name, zip_source_t* source, bool store);
    std::exception_ptr partFailure() const {
        for (const Entry& e : entries)
            if (e.streamed && e.streamed->failure) return e.streamed->failure;
        return nullptr;
    }
};

ZipWriter::ZipWriter(uint64_t largestPlainPart) : state_(std::make_unique<State>()) {
    state_->largestPlainPart = largestPlainPart;
    if (!libzip()) state_->failed = true;
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::add(const std::string& name, std::string content, bool store) {
    if (state_->failed) return false;
    State::Entry& e = state_->entries.emplace_back();
    e.name = name;
    e.store = store;
    e.content = std::move(content);
    return true;
}

bool ZipWriter::add(const std::string& name, std::vector<std::string> pieces, bool store) {
    if (state_->failed) return false;
    State::Entry& e = state_->entries.emplace_back();
    e.name = name;
    e.store = store;
    if (!libzip()->source_buffer_fragment) {
        size_t size = 0;
        for (const std::string& p : pieces) size += p.size();
        e.content.reserve(size);
        for (std::string& p : pieces) {
            e.content += p;
            std::string().swap(p);
        }
        return true;
    }
    e.pieces = std::move(pieces);
    e.inPieces = true;
    return true;
}

bool ZipWriter::add(const std::string& name, PartMaker make) {
    if (state_->failed) return false;
    State::Entry& e = state_->entries.emplace_back();
    e.name = name;
    e.streamed = std::make_unique<StreamedPart>();
    e.streamed->make = std::move(make);
    e.streamed->statedSize = std::min(state_->largestPlainPart, kLargestPlainPart);
    return true;
}

bool ZipWriter::State::addSource(zip_t* archive, const std::string& name, zip_source_t* s, bool store) {
    const LibZip* z = libzip();
    zip_int64_t index = s ? z->file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (s) z->source_free(s);
        return false;
    }
    // The fastest deflate: the parts are XML, which packs well at any level.
    z->set_file_compression(archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    return true;
}

bool ZipWriter::State::addAll(zip_t* archive) {
    const LibZip* z = libzip();
    for (Entry& e : entries) {
        zip_source_t* s = nullptr;
        if (e.streamed) {
            StreamedPart& part = *e.streamed;
            part.complete = false;
            zip_error_t error;
            z->error_init(&error);
            s = z->source_function_create(&StreamedPart::callback, &part, &error);
            z->error_fini(&error);
        } else if (e.inPieces) {
            std::vector<zip_buffer_fragment_t>& list = fragments.emplace_back();
            for (std::string& p : e.pieces)
                if (!p.empty()) list.push_back({reinterpret_cast<zip_uint8_t*>(p.data()), p.size()});
            s = z->source_buffer_fragment(archive, list.data(), list.size(), 0);
        } else {
            s = z->source_buffer(archive, e.content.data(), e.content.size(), 0);
        }
        if (!addSource(archive, e.name, s, e.store)) return false;
    }
    return true;
}

bool ZipWriter::finish(std::ostream& out) {
    if (state_->failed) return false;
    state_->failed = true;  // written once
    const std::streamoff start = static_cast<std::streamoff>(out.tellp());
    bool ok = state_->write(out);
    if (std::exception_ptr failure = state_->partFailure()) std::rethrow_exception(failure);
    // A part too large for the sizes its header was laid out with (libzip gives up on it): the
    // archive once more, from where it started, the part's header laid out by its length. An
    // archive that was written whole into a stream that cannot go back stays as it is.
    bool again = false;
    for (State::Entry& e : state_->entries)
        if (e.streamed && e.streamed->complete && e.streamed->produced > e.streamed->statedSize &&
            e.streamed->produced > state_->largestPlainPart) {
            e.streamed->statedSize = e.streamed->produced;
            again = true;
        }
    if (!again || (ok && start < 0)) return ok;
    if (start >= 0 && !out.seekp(start)) return false;
    ok = state_->write(out);
    if (std::exception_ptr failure = state_->partFailure()) std::rethrow_exception(failure);
    return ok;
}

bool ZipWriter::State::write(std::ostream& out) {
    const LibZip* z = libzip();
    zip_error_t error;
    z->error_init(&error);
    // Straight into the stream when it can go back to a position; into memory first otherwise.
    StreamTarget target;
    target.out = &out;
    target.base = static_cast<std::streamoff>(out.tellp());
    const bool direct = target.base >= 0;
    zip_source_t* source = direct ? z->source_function_create(&StreamTarget::callback, &target, &error)
                                  : z->source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = nullptr;
    if (source) {
        archive = z->open_from_source(source, ZIP_TRUNCATE, &error);
        if (archive)
            z->source_keep(source);
        else
            z->source_free(source);
    }
    z->error_fini(&error);
    if (!archive) return false;
    bool ok = addAll(archive) && z->close(archive) == 0;
    if (!ok) z->discard(archive);
    if (ok && !direct) {
        // The archive made in memory, copied into the stream.
        ok = z->source_open(source) == 0;
        char buffer[1 << 16];
        for (zip_int64_t n; ok && (n = z->source_read(source, buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                ok = false;
            else
                out.write(buffer, static_cast<std::streamsize>(n));
        }
        if (ok) z->source_close(source);
    }
    z->source_free(source);
    fragments.clear();
    out.flush();
    return ok && static_cast<bool>(out);
}
