// ZipReader and ZipWriter on libzip, with the bounds on entries and expanded sizes.
#include "exchange/zip_archive.h"

#include <zip.h>

#include <list>
#include <ostream>

// The buffer source is made with a free flag of 0, so libzip reads straight from the caller's
// bytes and does not take them over. They must stay valid for as long as the reader lives.
ZipReader::ZipReader(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        // A successful open hands the source to the archive, and zip_discard in the destructor
        // releases both. After a failed open it is still ours to free.
        if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!archive_) {
        status_ = Status::kNotZip;
        return;
    }
    // The archive stays open here, so has() still answers, while read() returns this status before
    // touching an entry.
    if (zip_get_num_entries(archive_, 0) > kMaxEntries) status_ = Status::kTooManyEntries;
}

ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

bool ZipReader::has(const std::string& name) const {
    return archive_ && zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

ZipReader::Status ZipReader::read(const std::string& name, const std::function<bool(std::string_view)>& sink) {
    if (status_ != Status::kOk) return status_;
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0) return Status::kMissing;
    zip_stat_t info;
    zip_stat_init(&info);
    // The sizes the archive states are checked first; the bytes read are counted anyway, as a
    // forged entry may state less than it holds.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) &&
        info.size > kMaxExpandedBytes - expanded_)
        return Status::kTooLarge;
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) return Status::kDamaged;
    Status result = Status::kOk;
    char buffer[1 << 16];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            result = Status::kDamaged;
            break;
        }
        if (n == 0) break;
        // The count is a member, so the bound covers the reads of one reader together. An entry
        // read twice counts twice.
        expanded_ += static_cast<uint64_t>(n);
        if (expanded_ > kMaxExpandedBytes) {
            result = Status::kTooLarge;
            break;
        }
        // A sink that returns false ends the read early with kOk, since stopping was its own wish.
        // readAll therefore needs its tooLarge flag to tell its limit from a normal end.
        if (!sink(std::string_view(buffer, static_cast<size_t>(n)))) break;
    }
    // An error that shows at closing turns a good result into kDamaged, while an earlier failure
    // keeps its more exact status.
    if (zip_fclose(file) != 0 && result == Status::kOk) result = Status::kDamaged;
    return result;
}

// After a failure, out may hold the pieces that arrived before it. The caller must go by the
// status and not by the text.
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
    bool failed = false;
};

ZipWriter::ZipWriter() : state_(std::make_unique<State>()) {
    zip_error_t error;
    zip_error_init(&error);
    state_->source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state_->source) {
        state_->archive = zip_open_from_source(state_->source, ZIP_TRUNCATE, &error);
        // The archive consumes one reference to the source when it is closed or discarded. This
        // second one keeps the buffer alive so that finish() can read the written bytes back.
        if (state_->archive) zip_source_keep(state_->source);
    }
    zip_error_fini(&error);
    if (!state_->archive) state_->failed = true;
}

ZipWriter::~ZipWriter() {
    if (state_->archive) zip_discard(state_->archive);
    if (state_->source) zip_source_free(state_->source);
}

bool ZipWriter::add(const std::string& name, std::string content, bool store) {
    if (state_->failed) return false;
    // A list leaves its elements in place as it grows, so the data pointers given to libzip for
    // earlier entries stay valid. A vector could move short strings and break them.
    state_->contents.push_back(std::move(content));
    const std::string& data = state_->contents.back();
    zip_source_t* s = zip_source_buffer(state_->archive, data.data(), data.size(), 0);
    zip_int64_t index = s ? zip_file_add(state_->archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // zip_file_add takes the source over only when it succeeds.
        if (s) zip_source_free(s);
        state_->failed = true;
        return false;
    }
    // The fastest deflate: the parts are XML, which packs well at any level.
    zip_set_file_compression(state_->archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    return true;
}

bool ZipWriter::finish(std::ostream& out) {
    if (state_->failed) return false;
    if (zip_close(state_->archive) != 0) {
        state_->failed = true;
        return false;
    }
    // zip_close has freed the archive, and the null keeps the destructor from discarding it again.
    // After a failed close the pointer stays, and the destructor discards it.
    state_->archive = nullptr;
    zip_source_t* s = state_->source;
    if (zip_source_open(s) != 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_source_read(s, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.write(buffer, static_cast<std::streamsize>(n));
    }
    zip_source_close(s);
    // Flushed before the state is tested, so that an error in writing buffered bytes still counts.
    out.flush();
    return ok && static_cast<bool>(out);
}
