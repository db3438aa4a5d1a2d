#pragma once
// The native book file (.vlb): its line reader, reader and writer.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class CellBook;
class FontMeasure;
class ProgressSink;

// Reads the lines of a book file or of delimited text. A line ends at LF, CR LF or a lone CR;
// a NUL byte ends its text (the rest of that line is dropped). Lines are read whole up to
// kMaxLine bytes, so everything the writers produce comes back intact; the bytes of a longer
// line beyond the limit are dropped rather than read as another line.
class LineReader {
public:
    static constexpr size_t kMaxLine = size_t{1} << 20;

    explicit LineReader(std::istream& in) : in_(in) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its terminator; false at the end of the input.
    bool next(std::string& line);
    // The same, without a copy where the line lies whole in the buffer: the view stays good only
    // until the next call.
    bool next(std::string_view& line);
    // Bytes consumed so far.
    uint64_t position() const { return consumed_; }
    // The bytes read from the stream and not yet consumed, for whoever reads on without it.
    std::string_view unread() const { return std::string_view(buffer_ + start_, length_ - start_); }
    // True when the stream reported an error (not the end) while reading.
    bool failed() const { return failed_; }
    // False when the line last returned stopped at the end of the input without a terminator.
    bool lineEnded() const { return lineEnded_; }

private:
    bool fill();
    std::istream& in_;
    char buffer_[1 << 16];
    std::string spill_;  // a line that runs across the end of the buffer
    size_t start_ = 0;
    size_t length_ = 0;
    uint64_t consumed_ = 0;
    bool end_ = false;
    bool failed_ = false;
    bool lineEnded_ = false;
};

// The usual prefix rule for a decimal number: leading blanks, an optional sign, digits; no digits
// give 0. Values beyond 32 bits saturate.
int leadingInt(std::string_view text);

// The progress of reading a stream of a known length: the range is set at once, the value each
// time the position passes another tenth of the length; finish at destruction. At those times
// and every kCancelLines lines the sink is asked whether the user cancelled the read.
class ReadProgress {
public:
    static constexpr uint32_t kCancelLines = 1024;
    ReadProgress(ProgressSink* sink, uint64_t length);
    ~ReadProgress();
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;
    void lineRead(uint64_t position);
    // The user asked to stop: the reader drops what it read.
    bool cancelled() const { return cancelled_; }

private:
    ProgressSink* sink_;
    uint64_t length_;
    uint64_t step_;
    uint64_t threshold_;
    uint32_t lines_ = 0;
    bool cancelled_ = false;
};

// Bytes from the stream's position to its end; 0 for a stream that cannot seek.
uint64_t remainingLength(std::istream& in);

enum class NativeReadResult {
    kComplete,      // read up to the "END" line
    kCutShort,      // the file ends before its "END" line; every whole line before stays
    kNotNative,     // the header check failed; nothing was read
    kOutsideTable,  // stopped at an address beyond the table size; what came before stays
    kReadError,     // the stream failed; what came before stays
    kCancelled,     // the user stopped the read (ProgressSink::cancelRequested)
};

// Writes the book (its cells, fonts, zoom and saved view position, and the sizes and page tabs
// of its document when attached) in the native line format. Returns false when the stream
// failed.
bool writeNative(const CellBook& book, std::ostream& out, ProgressSink* progress = nullptr);
// The number of cells above which writeNative formats the cells on worker threads (when the
// process may run on more than one core); returns the one it replaces. Tests lower it to write
// small books both ways; 0 also takes the workers on one core.
int32_t setParallelWriteThreshold(int32_t cells);

// The length of a stream above which readNative splits the lines and takes their records apart on
// worker threads (when the process may run on more than one core); returns the one it replaces.
// Tests lower it to read small files both ways; 0 also takes the workers on one core.
uint64_t setParallelReadThreshold(uint64_t bytes);

// Reads a native file into a freshly constructed, empty book. Shows the message of a file that
// is not a book, or of an address beyond the table size, through userInterface(); a file that
// ends before its "END" line is only reported in the result (the caller names the file). Fonts are
// measured with fonts when given; otherwise the letter heights of the file are kept.
NativeReadResult readNative(CellBook& book, std::istream& in, ProgressSink* progress = nullptr,
                            FontMeasure* fonts = nullptr);
