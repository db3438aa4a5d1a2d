// The native book file: reading it line by line into a book and writing a book into it. A large
// file is split into its lines and records, and a large book formatted, on every core; the
// records are applied, and the texts handed on, in the file's order on the calling thread.
#include "files/native_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "model/cell_book.h"
#include "files/file_texts.h"
#include "model/font_table.h"
#include "model/host.h"
#include "model/page_tab_list.h"
#include "model/piece_workers.h"
#include "model/settings.h"
#include "model/size_table.h"
#include "model/view_state.h"

// ---------------------------------------------------------------------------------------------
// Lines

bool LineReader::fill() {
    if (end_) return false;
    start_ = 0;
    length_ = 0;
    in_.read(buffer_, sizeof buffer_);
    length_ = static_cast<size_t>(in_.gcount());
    if (length_ == 0) {
        end_ = true;
        if (in_.bad()) failed_ = true;
        return false;
    }
    return true;
}

bool LineReader::next(std::string& line) {
    line.clear();
    bool any = false;  // a line exists once a byte or a terminator was seen
    bool cutAtNul = false;
    lineEnded_ = false;
    for (;;) {
        if (start_ >= length_ && !fill()) return any;
        any = true;
        const char* begin = buffer_ + start_;
        const char* stop = begin;
        const char* limit = buffer_ + length_;
        while (stop < limit && *stop != '\n' && *stop != '\r') ++stop;
        if (!cutAtNul) {
            size_t n = static_cast<size_t>(stop - begin);
            if (const void* nul = std::memchr(begin, '\0', n)) {
                n = static_cast<size_t>(static_cast<const char*>(nul) - begin);
                cutAtNul = true;
            }
            size_t room = kMaxLine - std::min(kMaxLine, line.size());
            line.append(begin, std::min(n, room));
        }
        consumed_ += static_cast<uint64_t>(stop - begin);
        start_ += static_cast<size_t>(stop - begin);
        if (stop == limit) continue;
        char terminator = *stop;
        ++start_;
        ++consumed_;
        if (terminator == '\r') {
            if (start_ >= length_) fill();
            if (start_ < length_ && buffer_[start_] == '\n') {
                ++start_;
                ++consumed_;
            }
        }
        lineEnded_ = true;
        return true;
    }
}

namespace {

// The first NUL, LF or CR from p on, or limit: sixteen bytes at a time, as a book file is millions
// of short lines.
const char* lineByte(const char* p, const char* limit) {
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128();
    for (; limit - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, nul));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < limit && *p != '\n' && *p != '\r' && *p != '\0') ++p;
    return p;
}

}  // namespace

bool LineReader::next(std::string_view& line) {
    if (start_ < length_) {
        const char* begin = buffer_ + start_;
        const char* limit = buffer_ + length_;
        const char* nul = nullptr;
        const char* stop = lineByte(begin, limit);
        while (stop < limit && *stop == '\0') {
            if (!nul) nul = stop;
            stop = lineByte(stop + 1, limit);
        }
        // A CR as the buffer's last byte may still be followed by its LF: that, and a line that
        // runs on past the buffer, take the general way.
        if (stop < limit && (*stop == '\n' || stop + 1 < limit)) {
            line = std::string_view(begin, static_cast<size_t>((nul ? nul : stop) - begin));
            size_t used = static_cast<size_t>(stop - begin) + 1;
            if (*stop == '\r' && stop[1] == '\n') ++used;
            start_ += used;
            consumed_ += used;
            lineEnded_ = true;
            return true;
        }
    }
    const bool any = next(spill_);
    line = spill_;
    return any;
}

int leadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

namespace {
int scaled(uint64_t v) { return static_cast<int>(std::min<uint64_t>(v, INT_MAX)); }
}  // namespace

ReadProgress::ReadProgress(ProgressSink* sink, uint64_t length)
    : sink_(sink), length_(length), step_(length / 10), threshold_(length / 10) {
    if (sink_) sink_->setRange(0, scaled(length_));
}

ReadProgress::~ReadProgress() {
    if (sink_) sink_->finish();
}

void ReadProgress::lineRead(uint64_t position) {
    if (!sink_) return;
    const bool step = position > threshold_;
    if (step) {
        threshold_ += step_;
        if (position > 0 && position < length_) sink_->setValue(scaled(position));
    }
    if ((step || ++lines_ % kCancelLines == 0) && sink_->cancelRequested()) cancelled_ = true;
}

uint64_t remainingLength(std::istream& in) {
    std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) {
        in.clear();
        return 0;
    }
    in.seekg(0, std::ios::end);
    std::istream::pos_type end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here) return 0;
    return static_cast<uint64_t>(end - here);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

const char kHeader[] = "- VELMOR SaveVersion ";
const char kVersion[] = "370";
// A cell's alignment and digit grouping: "Ich" for ichi (position), as the setting "MojiIchi".
constexpr char kPlacementTag[] = "Ich";

// The length of a text field as written: up to the first line break or NUL (see Writer::field).
size_t fieldLength(std::string_view s) {
    size_t cut = 0;
    for (; cut < s.size(); ++cut) {
        const unsigned char c = static_cast<unsigned char>(s[cut]);
        if (c <= '\r' && (c == '\r' || c == '\n' || c == '\0')) break;
    }
    return cut;
}

// Formats records straight into one large block, handed to the stream a block at a time: a
// book's cells are a few short records each, and going through the stream, or a std::string,
// for every field cost more than the formatting itself.
class Writer {
public:
    explicit Writer(std::ostream& out) : out_(out), begin_(new char[kCapacity]), end_(begin_.get()) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& text(std::string_view s) {
        if (s.size() > room()) {
            flush();
            if (s.size() >= kCapacity) {
                out_.write(s.data(), static_cast<std::streamsize>(s.size()));
                return *this;
            }
        }
        std::memcpy(end_, s.data(), s.size());
        end_ += s.size();
        return *this;
    }
    // A text field: it runs to the end of its line, so a line break or NUL would end it early
    // on reading (and could even start a record of its own); it is written up to the first.
    Writer& field(std::string_view s) { return text(s.substr(0, fieldLength(s))); }
    Writer& number(int64_t v) {
        if (room() < kNumberRoom) flush();
        end_ = std::to_chars(end_, end_ + kNumberRoom, v).ptr;
        return *this;
    }
    // A record of at most kRecordRoom bytes written straight at the returned place, finished by
    // commit with the place after its last byte.
    char* record() {
        if (room() < kRecordRoom) flush();
        return end_;
    }
    void commit(char* end) { end_ = end; }
    static constexpr size_t kRecordRoom = 256;
    Writer& tab() { return character('\t'); }
    Writer& tabNumber(int64_t v) { return tab().number(v); }
    void endLine() { character('\n'); }
    void flush() {
        if (end_ != begin_.get()) out_.write(begin_.get(), end_ - begin_.get());
        end_ = begin_.get();
    }

private:
    // Small enough to come from the heap's free room rather than from fresh pages (under the
    // allocator's 128 KB for a mapping of its own), at the moment a book's memory is at its
    // height; large enough that what it hands on is more than the file's 64 KB buffer, which
    // then passes it on without copying it.
    static constexpr size_t kCapacity = size_t{96} << 10;
    static constexpr size_t kNumberRoom = 24;  // the digits and sign of any 64-bit number
    size_t room() const { return kCapacity - static_cast<size_t>(end_ - begin_.get()); }
    Writer& character(char c) {
        if (room() == 0) flush();
        *end_++ = c;
        return *this;
    }
    std::ostream& out_;
    std::unique_ptr<char[]> begin_;
    char* end_;
};

char* putNumber(char* p, int32_t v) {
    *p++ = '\t';
    return std::to_chars(p, p + 11, v).ptr;
}

// A record's tag, the bytes without the terminator of the literal.
char* putTag(char* p, std::string_view tag) {
    std::memcpy(p, tag.data(), tag.size());
    return p + tag.size();
}

void writeCell(Writer& w, const Cell& c) {
    // The records every cell has, its address and a short input, in one piece.
    char* const start = w.record();
    const CellAddress address = c.address;
    char* p = putNumber(putNumber(putNumber(putTag(start, "\nAdr"), address.column), address.row), address.page);
    *p++ = '\n';
    if (!c.input.empty()) {
        const CellInput::Bytes bytes = c.input.bytes();
        const std::string_view input = bytes;
        const size_t n = fieldLength(input);
        if (n + 5 <= Writer::kRecordRoom - static_cast<size_t>(p - start)) {
            char* const field = putTag(p, "Sik\t");
            std::memcpy(field, input.data(), n);
            field[n] = '\n';
            w.commit(field + n + 1);
        } else {
            w.commit(p);
            w.text("Sik\t").text(input.substr(0, n));
            w.endLine();
        }
    } else {
        w.commit(p);
    }
    // Most cells have the plain style: one look at the record instead of one for each attribute.
    const CellStyle& style = c.style();
    if (&style == &CellStyle::plain()) return;
    if (style.fontIndex != 0) {
        w.text("Fln").tabNumber(style.fontIndex);
        w.endLine();
    }
    if (style.textColor != -1) {
        w.text("Col").tabNumber(style.textColor);
        w.endLine();
    }
    if (style.backColor != -1) {
        w.text("BCl").tabNumber(style.backColor);
        w.endLine();
    }
    if (!style.format.empty()) {
        w.text("Vfm\t").field(style.format.str());
        w.endLine();
    }
    const uint32_t lineBits = style.lineBits;
    const int topWidth = static_cast<int>(lineBits & 15), leftWidth = static_cast<int>((lineBits >> 4) & 15);
    if (topWidth != 0 || leftWidth != 0) {
        w.text("Kei").tabNumber(leftWidth).tabNumber(topWidth);
        w.tabNumber(static_cast<int32_t>(style.leftLineColor)).tabNumber(static_cast<int32_t>(style.topLineColor));
        w.tabNumber((lineBits >> 12) & 15).tabNumber((lineBits >> 8) & 15);
        w.endLine();
    }
    // Alignment and digit grouping have a record of their own, last, under a tag that readers
    // of the books written before it skip: such a reader opens the book as it always did.
    if (style.alignment != -1 || style.thousandsMode != -1) {
        w.text(kPlacementTag).tabNumber(style.alignment).tabNumber(style.thousandsMode);
        w.endLine();
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

// The fields of one record line: each is the text after the next TAB, searched onward.
class Fields {
public:
    explicit Fields(std::string_view line) : line_(line), cursor_(0) {}
    int number() {
        if (!advance()) return 0;
        // The writer's numbers are mostly a few plain digits: those without the general rule.
        const char* p = line_.data() + cursor_;
        const char* end = line_.data() + line_.size();
        const char* q = p;
        int v = 0;
        while (q < end && q - p < 9 && static_cast<unsigned>(*q - '0') < 10) v = v * 10 + (*q++ - '0');
        if (q != p && (q == end || static_cast<unsigned>(*q - '0') >= 10)) return v;
        return leadingInt(std::string_view(p, static_cast<size_t>(end - p)));
    }
    std::string_view text() {
        if (!advance()) return {};
        return line_.substr(cursor_);
    }
    double decimal() {
        if (!advance()) return 0.0;
        std::string_view t = line_.substr(cursor_);
        size_t i = 0;
        while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        double v = 0.0;
        std::from_chars(t.data() + i, t.data() + t.size(), v, std::chars_format::general);
        return negative ? -v : v;
    }

private:
    bool advance() {
        // Fields are short: a plain loop beats a memchr call.
        size_t i = cursor_;
        while (i < line_.size() && line_[i] != '\t') ++i;
        if (i == line_.size()) {
            cursor_ = i;
            return false;
        }
        cursor_ = i + 1;
        return true;
    }
    std::string_view line_;
    size_t cursor_;
};

// Sizes beyond this are not a column or a row anyone could draw; such records are skipped.
constexpr int kMaxStoredSize = 32767;
// Font sizes are kept within what a font can be made at.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 999;
// Zooms outside this range cannot be drawn; a file asking for one gets the settings' zoom.
constexpr int kMinZoom = 25;
constexpr int kMaxZoom = 400;

int clampInto(int v, int low, int high) { return std::clamp(v, low, std::max(low, high)); }

// A record's tag, its first three bytes, as one number to switch on.
constexpr uint32_t tagOf(const char* t) {
    return static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(t[1])) << 8 | static_cast<unsigned char>(t[2]);
}

// The fonts of the book by style, size and face, so a file of many fonts is read in linear time.
class FontIndex {
public:
    explicit FontIndex(const FontTable& fonts) {
        for (int i = 0; i < fonts.count(); ++i) keys_.insert(key(fonts[i].size, fonts[i].style, fonts[i].face));
    }
    // Registers the font of a "Fls" record unless the book has it; false when the table is full
    // (the memory message has been shown).
    bool add(FontTable& fonts, Fields& f, FontMeasure* measure) {
        FontTable::Entry e;
        e.size = clampInto(f.number(), kMinFontSize, kMaxFontSize);
        e.letterHeight = f.number();
        e.style = f.number();
        e.face = std::string(f.text());
        std::string k = key(e.size, e.style, e.face);
        if (keys_.count(k)) return true;
        if (fonts.count() >= FontTable::kMaxEntries) return fonts.appendEntry(e) >= 0;
        if (measure) e.letterHeight = measure->letterHeight(e.face, e.size * 10, e.style);
        if (fonts.appendEntry(e) < 0) return false;
        keys_.insert(std::move(k));
        return true;
    }

private:
    static std::string key(int size, int style, const std::string& face) {
        return std::to_string(size) + '\t' + std::to_string(style) + '\t' + face;
    }
    std::unordered_set<std::string> keys_;
};

void readTab(PageTabList& tabs, Fields& f) {
    const TableSize& t = tableSize();
    int column = f.number(), row = f.number(), page = f.number();
    int firstColumn = f.number(), firstRow = f.number();
    std::string name(f.text());
    if (page < 1 || page > t.pages) return;
    PageTabList::Found found = tabs.findTab(page);
    if (found.exists) return;
    CellAddress cursor{clampInto(column, 1, t.columns), clampInto(row, 1, t.rows), page};
    tabs.insertTab(found.position, cursor, clampInto(firstColumn, 1, t.columns), clampInto(firstRow, 1, t.rows), name);
}

// Cells naming a font the file did not provide fall back to the default font.
void dropUnknownFonts(CellBook& book) {
    int count = book.fonts.count();
    for (Cell* c : book.cells)
        if (c->fontIndex() < 0 || (c->fontIndex() > 0 && c->fontIndex() >= count)) c->setFontIndex(0);
}

// Appends what is written to a string.
class StringBuffer : public std::streambuf {
public:
    explicit StringBuffer(std::string& text) : text_(text) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string& text_;
};

// A run of cells in store order, formatted by a worker into text of its own, which the writing
// thread hands on in order. The text and its writer keep their room from one use to the next.
// Each on cache lines of its own: a worker fills one while others fill the pieces beside it.
struct alignas(64) WrittenPiece {
    std::vector<const Cell*> input;
    std::string text;
    StringBuffer buffer{text};
    std::ostream stream{&buffer};
    Writer writer{stream};
};

void formatPiece(WrittenPiece& piece) {
    piece.text.clear();
    for (const Cell* c : piece.input) writeCell(piece.writer, *c);
    piece.writer.flush();
}

// The cells of a large book are formatted on every core: the text of each cell depends on the
// cell alone, so the pieces put together in order are the text one writer would make.
int32_t parallelWriteThreshold = 50000;

void writeCells(const CellBook& book, Writer& w, std::ostream& out, ProgressSink* progress) {
    const unsigned cores = usableCores();
    if (book.cells.size() <= parallelWriteThreshold || (cores < 2 && parallelWriteThreshold != 0)) {
        int32_t index = 0;
        for (const Cell* c : book.cells) {
            if (progress && index % 1000 == 0) progress->setValue(index);
            writeCell(w, *c);
            ++index;
        }
        return;
    }
    w.flush();
    constexpr size_t kPieceCells = 4096;
    const unsigned workers = std::clamp(cores, 2u, 16u) - 1;
    PieceWorkers<WrittenPiece> pool(workers, size_t{4} * (workers + 1), formatPiece);
    CellStore::Iterator it = book.cells.begin();
    uint64_t handed = 0, taken = 0;
    int32_t index = 0;
    for (;;) {
        for (; handed - taken < pool.capacity() && it != book.cells.end(); ++handed) {
            WrittenPiece& piece = pool.toFill(handed);
            piece.input.clear();
            for (; it != book.cells.end() && piece.input.size() < kPieceCells; ++it) piece.input.push_back(*it);
            pool.hand(handed);
        }
        if (taken == handed) break;
        const WrittenPiece& piece = pool.take(taken++);
        // Told at every thousand cells, as the writing one by one tells it.
        const int32_t next = index + static_cast<int32_t>(piece.input.size());
        if (progress)
            for (int32_t at = (index + 999) / 1000 * 1000; at < next; at += 1000) progress->setValue(at);
        index = next;
        out.write(piece.text.data(), static_cast<std::streamsize>(piece.text.size()));
    }
}

}  // namespace

int32_t setParallelWriteThreshold(int32_t cells) {
    const int32_t was = parallelWriteThreshold;
    parallelWriteThreshold = cells;
    return was;
}

bool writeNative(const CellBook& book, std::ostream& out, ProgressSink* progress) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    const int32_t cellCount = book.cellCount();
    if (progress && cellCount > 0) progress->setRange(0, cellCount);
    {
        Writer w(out);
        w.text(kHeader).tab().text(kVersion).text(" -");
        w.endLine();
        if (const PageTabList* tabs = book.pageTabs) {
            for (int i = 0; i < tabs->count(); ++i) {
                const PageTabList::Tab& t = *tabs->tabAt(i);
                w.text("Tab").tabNumber(t.cursor.column).tabNumber(t.cursor.row).tabNumber(t.cursor.page);
                w.tabNumber(t.firstColumn).tabNumber(t.firstRow).tab().field(t.name);
                w.endLine();
            }
        }
        for (int i = 0; i < book.fonts.count(); ++i) {
            const FontTable::Entry& e = book.fonts[i];
            w.text("Fls").tabNumber(e.size).tabNumber(e.letterHeight).tabNumber(e.style).tab().field(e.face);
            w.endLine();
        }
        if (const SizeTable* sizes = book.sizeTable) {
            for (const SizeTable::Entry& e : sizes->entries()) {
                if (e.column == -1) {
                    if (e.size == 24) continue;
                    w.text("Yw_").tabNumber(e.row).tabNumber(e.page).tabNumber(e.size);
                } else if (e.row == -1) {
                    // The row-number column of a new book is 50 wide, so 80 is not its default.
                    if (e.size == 80 && !(e.column == 0 && e.page == 0)) continue;
                    w.text("Xw_").tabNumber(e.column).tabNumber(e.page).tabNumber(e.size);
                } else {
                    continue;
                }
                w.endLine();
            }
        }
        w.text("Gmn");
        const ViewState standard;
        const ViewState& view = book.viewState ? *book.viewState : standard;
        const ViewPosition& at = view.savedCursor;
        for (int v : {at.column, at.row, at.page, at.firstColumn, at.firstRow}) w.tabNumber(v);
        w.endLine();
        writeCells(book, w, out, progress);
        w.text("Zom").tabNumber(view.zoom);
        w.endLine();
        w.text("END");
        w.endLine();
    }
    out.flush();
    if (progress && cellCount > 0) progress->finish();
    return static_cast<bool>(out);
}

namespace {

// The records of the book as a whole (view position, zoom, page tabs, sizes): whether tag is one.
bool readBookRecord(CellBook& book, uint32_t tag, Fields& f) {
    const TableSize& table = tableSize();
    switch (tag) {
    case tagOf("Gmn"): {
        int column = f.number(), row = f.number(), page = f.number();
        int firstColumn = f.number(), firstRow = f.number();
        if (book.viewState) {
            book.viewState->savedCursor = {clampInto(column, 1, table.columns), clampInto(row, 1, table.rows),
                                           clampInto(page, 1, table.pages), clampInto(firstColumn, 1, table.columns),
                                           clampInto(firstRow, 1, table.rows)};
        }
        break;
    }
    case tagOf("Zom"): {
        int zoom = f.number();
        if (zoom < kMinZoom || zoom > kMaxZoom) zoom = settings().zoom;
        book.setZoom(zoom);
        if (book.viewState) book.viewState->headerFontIndex = -1;
        break;
    }
    case tagOf("Tab"):
        if (book.pageTabs) readTab(*book.pageTabs, f);
        break;
    case tagOf("Yw_"): {
        // Row 0 and page 0 are the headers; nothing beyond the table can be shown.
        int row = f.number(), page = f.number(), height = f.number();
        if (book.sizeTable && row >= 0 && row <= table.rows && page >= 0 && page <= table.pages && height >= 0 &&
            height <= kMaxStoredSize)
            book.sizeTable->setRowHeight(row, page, height);
        break;
    }
    case tagOf("Xw_"): {
        int column = f.number(), page = f.number(), width = f.number();
        if (book.sizeTable && column >= 0 && column <= table.columns && page >= 0 && page <= table.pages &&
            width >= 0 && width <= kMaxStoredSize)
            book.sizeTable->setColumnWidth(column, page, width);
        break;
    }
    default: return false;
    }
    return true;
}

// The records of the cell last addressed. fontsNamed: set where a record gives the cell a font.
void readCellRecord(Cell& current, uint32_t tag, Fields& f, bool& fontsNamed) {
    switch (tag) {
    case tagOf("Val"): current.value = f.decimal(); break;
    case tagOf("At_"): current.setKind(f.number()); break;
    case tagOf("Sik"): current.input = f.text(); break;
    case tagOf("Str"):
        // The shown text of a file's writer: this book makes its own when it shows one.
        break;
    case tagOf("Fln"):
        current.setFontIndex(f.number());
        fontsNamed = true;
        break;
    case tagOf("Vfm"): current.setFormat(std::string(f.text())); break;
    case tagOf("Col"): current.setTextColor(f.number()); break;
    case tagOf("BCl"): current.setBackColor(f.number()); break;
    case tagOf("Kei"): {
        uint32_t leftWidth = f.number() & 15, topWidth = f.number() & 15;
        uint32_t leftColor = static_cast<uint32_t>(f.number());
        uint32_t topColor = static_cast<uint32_t>(f.number());
        uint32_t leftStyle = f.number() & 15, topStyle = f.number() & 15;
        current.setLineBits(topWidth | leftWidth << 4 | topStyle << 8 | leftStyle << 12);
        current.setLeftLineColor(leftColor & 0xFFFFFF);
        current.setTopLineColor(topColor & 0xFFFFFF);
        break;
    }
    case tagOf(kPlacementTag): {
        // A choice no cell can hold is the settings' own.
        const int alignment = f.number(), thousands = f.number();
        current.setAlignment(static_cast<int8_t>(alignment >= 0 && alignment <= 2 ? alignment : -1));
        current.setThousandsMode(static_cast<int8_t>(thousands >= 0 && thousands <= 1 ? thousands : -1));
        break;
    }
    default: break;
    }
}

}  // namespace

namespace {

// A book file larger than this is split into its lines and their records on every core.
uint64_t parallelReadThreshold = uint64_t{4} << 20;

// Bytes in memory, as a stream.
class MemoryInput : public std::streambuf {
public:
    MemoryInput(const char* data, size_t size) {
        char* begin = const_cast<char*>(data);  // only read through the get area
        setg(begin, begin, begin + size);
    }
};

// The bytes of prefix, then the rest of a stream.
class PrefixedInput : public std::streambuf {
public:
    PrefixedInput(std::string prefix, std::istream& rest) : prefix_(std::move(prefix)), rest_(rest) {
        char* begin = prefix_.data();
        setg(begin, begin, begin + prefix_.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        rest_.read(buffer_, sizeof buffer_);
        const std::streamsize n = rest_.gcount();
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string prefix_;
    std::istream& rest_;
    char buffer_[1 << 16];
};

// One line of a block of the file, as the reader takes it: the records every cell has (its
// address and its input) taken apart already, any other kept as it is.
struct ReadLine {
    enum Kind : uint8_t { kShort, kEnd, kAddress, kInput, kOther };
    Kind kind = kShort;
    uint64_t position = 0;  // the bytes of the block consumed after the line
    int column = 0, row = 0, page = 0;
    CellInput input;
    uint32_t text = 0, length = 0;  // a kOther line, in the block's texts
};

// Whole lines of the file, from a line's start to a line feed, and what the reader makes of them.
// Each on cache lines of its own: a worker fills one while others fill the pieces beside it.
struct alignas(64) ReadPiece {
    std::string input;
    std::vector<ReadLine> lines;
    size_t count = 0;  // lines in use
    std::string texts;
};

void parsePiece(ReadPiece& piece) {
    MemoryInput memory(piece.input.data(), piece.input.size());
    std::istream in(&memory);
    LineReader reader(in);
    piece.count = 0;
    piece.texts.clear();
    std::string_view line;
    while (reader.next(line)) {
        if (piece.count == piece.lines.size()) piece.lines.emplace_back();
        ReadLine& l = piece.lines[piece.count++];
        l.position = reader.position();
        if (line == "END") {
            l.kind = ReadLine::kEnd;
        } else if (line.size() < 3) {
            l.kind = ReadLine::kShort;
        } else {
            Fields f(line);
            const uint32_t tag = tagOf(line.data());
            if (tag == tagOf("Adr")) {
                l.kind = ReadLine::kAddress;
                l.column = f.number();
                l.row = f.number();
                l.page = f.number();
            } else if (tag == tagOf("Sik")) {
                l.kind = ReadLine::kInput;
                l.input = f.text();
            } else {
                l.kind = ReadLine::kOther;
                l.text = static_cast<uint32_t>(piece.texts.size());
                l.length = static_cast<uint32_t>(line.size());
                piece.texts.append(line);
            }
        }
    }
}

// The records of a file applied to a book in the file's order, from a line reader or from blocks
// taken apart on workers.
class RecordReader {
public:
    RecordReader(CellBook& book, const CellBook::EditLock& lock, ProgressSink* progress, uint64_t length,
                 FontMeasure* fonts)
        : book_(book), lock_(lock), tracker_(progress, length), table_(tableSize()), fontIndex_(book.fonts),
          fonts_(fonts), fontsNamed_(!book.cells.empty()) {}

    // The lines of r, the file's bytes before base read already.
    void readLines(LineReader& r, uint64_t base) {
        std::string_view line;
        while (r.next(line)) {
            if (!lineRead(base + r.position())) break;
            if (line == "END") {
                endRecord_ = true;
                break;
            }
            // Every line the writer makes ends with a line break: a last line without one was
            // cut in the middle, and its numbers or text could be only the first part of them.
            if (!r.lineEnded()) break;
            if (line.size() < 3) continue;
            if (tagOf(line.data()) == tagOf("Adr")) {
                Fields f(line);
                const int column = f.number(), row = f.number(), page = f.number();
                if (!address(column, row, page)) break;
            } else {
                record(line);
            }
        }
        failed_ |= r.failed();
    }

    // The lines after the one reader read (the header), in blocks of whole lines split and taken
    // apart on workers and applied here in the file's order; the bytes after the last line feed,
    // and a line longer than a block can carry, are read line by line.
    void readBlocks(std::istream& in, const LineReader& reader, unsigned workers) {
        constexpr size_t kBlock = size_t{128} << 10;
        constexpr size_t kLongestCarried = LineReader::kMaxLine + (size_t{1} << 16);
        std::string carry(reader.unread());
        uint64_t consumed = reader.position();
        bool streamEnded = false;
        {
            PieceWorkers<ReadPiece> pool(workers, size_t{2} * (workers + 1), parsePiece);
            std::vector<uint64_t> starts(pool.capacity());  // the file's bytes before each block
            uint64_t handed = 0, taken = 0;
            for (;;) {
                while (!streamEnded && handed - taken < pool.capacity()) {
                    ReadPiece& piece = pool.toFill(handed);
                    piece.input.swap(carry);
                    const size_t have = piece.input.size();
                    piece.input.resize(have + kBlock);
                    in.read(piece.input.data() + have, static_cast<std::streamsize>(kBlock));
                    const size_t got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
                    piece.input.resize(have + got);
                    if (got < kBlock) streamEnded = true;
                    const size_t lastFeed = piece.input.rfind('\n');
                    const size_t whole = lastFeed == std::string::npos ? 0 : lastFeed + 1;
                    carry.assign(piece.input, whole);
                    piece.input.resize(whole);
                    if (carry.size() > kLongestCarried) streamEnded = true;  // left to the line reader
                    if (whole == 0) continue;
                    starts[handed % starts.size()] = consumed;
                    consumed += whole;
                    pool.hand(handed++);
                }
                if (taken == handed) break;
                const uint64_t start = starts[taken % starts.size()];
                if (!apply(pool.take(taken++), start)) return;
            }
        }
        failed_ |= in.bad();
        PrefixedInput rest(std::move(carry), in);
        std::istream tail(&rest);
        LineReader tailReader(tail);
        readLines(tailReader, consumed);
    }

    NativeReadResult result() const {
        if (result_ == NativeReadResult::kComplete && failed_) return NativeReadResult::kReadError;
        if (result_ == NativeReadResult::kComplete && !endRecord_) return NativeReadResult::kCutShort;
        return result_;
    }
    bool fontsNamed() const { return fontsNamed_; }

private:
    // A line read up to position; false where the user cancelled the read.
    bool lineRead(uint64_t position) {
        tracker_.lineRead(position);
        if (!tracker_.cancelled()) return true;
        result_ = NativeReadResult::kCancelled;
        return false;
    }
    // An address record; false where the reading stops at it.
    bool address(int column, int row, int page) {
        if (column < 0 || column > table_.columns || row < 0 || row > table_.rows || page < 1 || page > table_.pages) {
            userInterface().showMessage(file_texts::outsideTableSize());
            result_ = NativeReadResult::kOutsideTable;
            return false;
        }
        // Column 0 and row 0 are the grid's headings, which no formula can name: such a cell and
        // the records that follow it are skipped.
        current_ = column == 0 || row == 0 ? nullptr : book_.getCell(CellAddress{column, row, page}, lock_);
        return true;
    }
    // Any other record of at least three bytes.
    void record(std::string_view line) {
        Fields f(line);
        const uint32_t tag = tagOf(line.data());
        if (tag == tagOf("Fls")) {
            if (!fontsFull_) fontsFull_ = !fontIndex_.add(book_.fonts, f, fonts_);
            return;
        }
        // The records of the current cell are dropped where there is none.
        if (!readBookRecord(book_, tag, f) && current_) readCellRecord(*current_, tag, f, fontsNamed_);
    }
    // The lines of a block taken apart, the file's bytes before it start; false where the
    // reading ends among them.
    bool apply(ReadPiece& piece, uint64_t start) {
        for (size_t i = 0; i < piece.count; ++i) {
            ReadLine& l = piece.lines[i];
            if (!lineRead(start + l.position)) return false;
            switch (l.kind) {
            case ReadLine::kEnd: endRecord_ = true; return false;
            case ReadLine::kShort: break;
            case ReadLine::kAddress:
                if (!address(l.column, l.row, l.page)) return false;
                break;
            case ReadLine::kInput:
                if (current_) current_->input = std::move(l.input);
                break;
            case ReadLine::kOther: record(std::string_view(piece.texts.data() + l.text, l.length)); break;
            }
        }
        return true;
    }

    CellBook& book_;
    const CellBook::EditLock& lock_;
    ReadProgress tracker_;
    const TableSize& table_;
    FontIndex fontIndex_;
    FontMeasure* fonts_;
    Cell* current_ = nullptr;
    NativeReadResult result_ = NativeReadResult::kComplete;
    bool fontsFull_ = false;
    bool fontsNamed_;  // only a font record can give a cell a font the file may not provide
    bool endRecord_ = false;
    bool failed_ = false;
};

}  // namespace

uint64_t setParallelReadThreshold(uint64_t bytes) {
    const uint64_t was = parallelReadThreshold;
    parallelReadThreshold = bytes;
    return was;
}

NativeReadResult readNative(CellBook& book, std::istream& in, ProgressSink* progress, FontMeasure* fonts) {
    // One EditLock for every cell the file creates.
    CellBook::EditLock lock(book);
    uint64_t length = remainingLength(in);
    LineReader reader(in);
    std::string_view line;
    if (!reader.next(line) || line.compare(0, 10, std::string_view(kHeader, 10)) != 0 || line.size() < 10) {
        if (reader.failed()) return NativeReadResult::kReadError;
        userInterface().showMessage(file_texts::notNativeFile());
        return NativeReadResult::kNotNative;
    }
    NativeReadResult result;
    bool fontsNamed;
    {
        RecordReader records(book, lock, progress, length, fonts);
        const unsigned cores = usableCores();
        if (length <= parallelReadThreshold || (cores < 2 && parallelReadThreshold != 0) || reader.failed())
            records.readLines(reader, 0);
        else
            records.readBlocks(in, reader, std::clamp(cores, 2u, 16u) - 1);
        result = reader.failed() && records.result() == NativeReadResult::kComplete ? NativeReadResult::kReadError
                                                                                    : records.result();
        fontsNamed = records.fontsNamed();
    }
    if (fontsNamed) dropUnknownFonts(book);
    return result;
}
