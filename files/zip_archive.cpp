// ZipReader and ZipWriter on libzip, with the bounds on entries and expanded sizes.
#include "files/zip_archive.h"

#include <dlfcn.h>
#include <zip.h>

#include "model/settings.h"

#include <algorithm>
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

struct ZipWriter::State {
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    std::list<std::string> contents;  // libzip reads the buffers when the archive is closed
    std::list<std::vector<std::string>> pieces;
    std::list<std::vector<zip_buffer_fragment_t>> fragments;
    bool failed = false;
};

ZipWriter::ZipWriter() : state_(std::make_unique<State>()) {
    const LibZip* z = libzip();
    if (!z) {
        state_->failed = true;
        return;
    }
    zip_error_t error;
    z->error_init(&error);
    state_->source = z->source_buffer_create(nullptr, 0, 0, &error);
    if (state_->source) {
        state_->archive = z->open_from_source(state_->source, ZIP_TRUNCATE, &error);
        if (state_->archive) z->source_keep(state_->source);
    }
    z->error_fini(&error);
    if (!state_->archive) state_->failed = true;
}

ZipWriter::~ZipWriter() {
    const LibZip* z = libzip();
    if (!z) return;  // nothing was made
    if (state_->archive) z->discard(state_->archive);
    if (state_->source) z->source_free(state_->source);
}

bool ZipWriter::add(const std::string& name, std::string content, bool store) {
    if (state_->failed) return false;
    const LibZip* z = libzip();
    state_->contents.push_back(std::move(content));
    const std::string& data = state_->contents.back();
    return addSource(name, z->source_buffer(state_->archive, data.data(), data.size(), 0), store);
}

bool ZipWriter::add(const std::string& name, std::vector<std::string> pieces, bool store) {
    if (state_->failed) return false;
    const LibZip* z = libzip();
    if (!z->source_buffer_fragment) {
        std::string joined;
        size_t size = 0;
        for (const std::string& p : pieces) size += p.size();
        joined.reserve(size);
        for (std::string& p : pieces) {
            joined += p;
            std::string().swap(p);
        }
        return add(name, std::move(joined), store);
    }
    state_->pieces.push_back(std::move(pieces));
    std::vector<zip_buffer_fragment_t>& fragments = state_->fragments.emplace_back();
    for (std::string& p : state_->pieces.back())
        if (!p.empty()) fragments.push_back({reinterpret_cast<zip_uint8_t*>(p.data()), p.size()});
    return addSource(name, z->source_buffer_fragment(state_->archive, fragments.data(), fragments.size(), 0), store);
}

bool ZipWriter::addSource(const std::string& name, zip_source_t* s, bool store) {
    const LibZip* z = libzip();
    zip_int64_t index = s ? z->file_add(state_->archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (s) z->source_free(s);
        state_->failed = true;
        return false;
    }
    // The fastest deflate: the parts are XML, which packs well at any level.
    z->set_file_compression(state_->archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                            1);
    return true;
}

bool ZipWriter::finish(std::ostream& out) {
    if (state_->failed) return false;
    const LibZip* z = libzip();
    if (z->close(state_->archive) != 0) {
        state_->failed = true;
        return false;
    }
    state_->archive = nullptr;
    zip_source_t* s = state_->source;
    if (z->source_open(s) != 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        zip_int64_t n = z->source_read(s, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.write(buffer, static_cast<std::streamsize>(n));
    }
    z->source_close(s);
    out.flush();
    return ok && static_cast<bool>(out);
}
