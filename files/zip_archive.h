#pragma once
// The zip container of .xlsx and .ods books, on libzip (loaded when first needed). Reading is bounded: the number of
// entries, the expanded size of each part and of all parts together, so that a small file that
// expands without end (a zip bomb) is refused instead of filling the memory.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;
typedef struct zip zip_t;

struct TableSize;

class ZipReader {
public:
    static constexpr int64_t kMaxEntries = 10000;
    // All parts together expand to no more than a book of the table could need: 512 bytes a cell
    // (books written by any program take less than 200), and never less than 512 MiB.
    static constexpr uint64_t kMinExpandedBytes = uint64_t{512} << 20;
    static constexpr uint64_t kBytesPerCell = 512;
    static uint64_t maxExpandedBytes(const TableSize& table);
    // A part that expands beyond 64 MiB at more than 100 times its packed size is a bomb: the XML
    // of real books packs 5 to 40 times, and deflate at most about 1,000 times.
    static constexpr uint64_t kRatioFloorBytes = uint64_t{64} << 20;
    static constexpr uint64_t kMaxRatio = 100;
    static bool plausibleExpansion(uint64_t expanded, uint64_t packed);

    // kNoLibrary: libzip could not be loaded (see zip_archive.cpp), so no archive can be read.
    enum class Status { kOk, kNotZip, kTooManyEntries, kTooLarge, kDamaged, kMissing, kNoLibrary };

    // The archive in memory (the caller keeps the bytes alive).
    explicit ZipReader(std::string_view bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    Status status() const { return status_; }
    bool has(const std::string& name) const;

    // Hands the expanded bytes of an entry to sink piece by piece; sink returns false to stop.
    // kTooLarge once the expanded bytes of everything read pass maxExpandedBytes, or those of
    // the part are no plausible expansion of its packed bytes.
    Status read(const std::string& name, const std::function<bool(std::string_view)>& sink);
    // The expanded bytes the archive's entries state together (0 when it cannot be read): the
    // length of a read of its parts, for its progress.
    uint64_t statedBytes() const;
    // A small entry whole (at most limit bytes, else kTooLarge).
    Status readAll(const std::string& name, std::string& out, size_t limit = size_t{16} << 20);

private:
    zip_t* archive_ = nullptr;
    Status status_ = Status::kOk;
    uint64_t expanded_ = 0;
    uint64_t archiveBytes_ = 0;
};

// Builds an archive and writes it to a stream. The parts are deflated while the archive is
// written: into the stream itself when it can go back to a position (libzip writes each part's
// header again once its sizes are known), else into memory first. A large part can be made piece
// by piece as the archive asks for it, so that its XML is never whole in memory.
class ZipWriter {
public:
    // Appends the next piece of a part to out; false once the part is complete (out holds its
    // last piece, or nothing).
    using PartPiece = std::function<bool(std::string& out)>;
    // Starts a part from its beginning.
    using PartMaker = std::function<PartPiece()>;
    // The largest part the format's 32-bit sizes hold once deflated.
    static constexpr uint64_t kLargestPlainPart = 4293656963u;

    // largestPlainPart: where a part made piece by piece needs the 64-bit sizes (smaller only
    // to try that case).
    explicit ZipWriter(uint64_t largestPlainPart = kLargestPlainPart);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry; stored uncompressed when store is true (the "mimetype" of .ods).
    bool add(const std::string& name, std::string content, bool store = false);
    // The same of a content in pieces, kept as they are: a large part is never joined in memory.
    bool add(const std::string& name, std::vector<std::string> pieces, bool store = false);
    // A part made while the archive is written, in the order the entries were added. Its header
    // is laid out before its length is known, for the 32-bit sizes: a part that turns out larger
    // has the archive written once more, the part's header with the 64-bit sizes; make must then
    // give the same bytes again.
    bool add(const std::string& name, PartMaker make);
    // Writes the archive; false when anything failed. A std::bad_alloc of a part's maker is
    // thrown on from here, once the archive is given up.
    bool finish(std::ostream& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};
