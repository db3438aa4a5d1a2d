// Reading and writing delimited text (TAB or comma separated fields, pages marked by a line),
// with the number a field holds found as a person would read it.
#include "files/delimited_text.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>

#include "model/cell_book.h"
#include "files/file_texts.h"
#include "model/host.h"
#include "files/native_file.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "files/text_pieces.h"

namespace {

const std::string_view kPageMarker = "###page###";
// A text that begins a line with the marker's bytes is exported behind an apostrophe, so that it
// is read back as the same text and not as a page marker.
const std::string_view kExportedMarkerText = "'###page###";
const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool endsField(std::string_view line, size_t p, char separator) {
    if (p >= line.size()) return true;
    char c = line[p];
    return c == separator || c == '\r' || c == '\n' || c == '\0';
}

// The field from start as text, at most kMaxFieldBytes bytes without splitting a double-byte
// character; the bytes after the limit are dropped, so the cursor goes on to the field's end.
std::string copyField(std::string_view line, size_t start, size_t& cursor, char separator, bool apostrophe, bool* cut) {
    size_t end = start;
    while (!endsField(line, end, separator)) ++end;
    size_t take = end - start;
    if (take > kMaxFieldBytes) {
        if (cut) *cut = true;
        size_t i = start;
        while (i < start + kMaxFieldBytes) {
            size_t step = isLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < end ? 2 : 1;
            if (i + step > start + kMaxFieldBytes) break;
            i += step;
        }
        take = i - start;
    }
    cursor = end;
    std::string text;
    text.reserve(take + 1);
    if (apostrophe) text.push_back('\'');
    text.append(line.substr(start, take));
    return text;
}

}  // namespace

std::string droppedDataMessage(const DroppedData& d) {
    std::string text = file_texts::droppedBeyondTable();
    auto add = [&](const std::string& what, long long count) {
        if (count != 0) text += "\n" + what + std::to_string(count);
    };
    add(file_texts::droppedRows(), d.rows);
    add(file_texts::droppedFields(), d.fields);
    add(file_texts::droppedByFieldLimit(), d.limited);
    add(file_texts::cutFields(), d.cut);
    return text;
}

namespace {

// One field fed byte by byte: the text parseField makes of the whole field, kept in bounded
// memory however long the field is (its first kMaxFieldBytes + 1 bytes, the number found so far
// and where the rules stand).
class FieldScan {
public:
    FieldScan(char separator, char thousands) : thousands_(thousands == separator ? '\0' : thousands) {}

    void start() {
        head_.clear();
        number_.clear();
        length_ = 0;
        phase_ = kScan;
        numberCut_ = false;
    }
    void feed(char c) {
        if (head_.size() <= kMaxFieldBytes) head_.push_back(c);
        ++length_;
        switch (phase_) {
        case kScan:
            if (isDigit(c)) {
                phase_ = kNumber;
                addToNumber(c);
            } else if (c == '+' || c == '-') {
                if (number_.size() < kMaxFieldBytes) number_.push_back(c);
                phase_ = kAfterSign;
            }
            break;
        case kAfterSign:
            if (isDigit(c)) {
                phase_ = kNumber;
                addToNumber(c);
            } else {
                phase_ = c == '\\' || c == '$' ? kScan : kText;
            }
            break;
        case kNumber:
            if (isDigit(c) || c == '.')
                addToNumber(c);
            else if (thousands_ == 0 || c != thousands_)
                phase_ = kTail;
            break;
        case kTail:
            if (isDigit(c)) phase_ = kTextWithApostrophe;
            break;
        case kText:
        case kTextWithApostrophe: break;
        }
    }
    bool empty() const { return length_ == 0; }
    // The field's text at its end; cut says whether bytes were dropped at the limit.
    std::string finish(bool& cut) {
        cut = false;
        if (std::string_view(head_).substr(0, kExportedMarkerText.size()) == kExportedMarkerText)
            return text(false, cut);
        switch (phase_) {
        case kNumber:
        case kTail: cut = numberCut_; return number_;
        case kTextWithApostrophe: return text(true, cut);
        default: return text(false, cut);
        }
    }

private:
    enum Phase { kScan, kAfterSign, kNumber, kTail, kText, kTextWithApostrophe };
    void addToNumber(char c) {
        if (number_.size() < kMaxFieldBytes)
            number_.push_back(c);
        else
            numberCut_ = true;
    }
    // As copyField: at most kMaxFieldBytes bytes, a double-byte character kept whole.
    std::string text(bool apostrophe, bool& cut) const {
        size_t take = static_cast<size_t>(std::min<uint64_t>(length_, kMaxFieldBytes + 1));
        if (length_ > kMaxFieldBytes) {
            cut = true;
            size_t i = 0;
            while (i < kMaxFieldBytes) {
                size_t step = isLeadByte(static_cast<unsigned char>(head_[i])) && i + 1 < length_ ? 2 : 1;
                if (i + step > kMaxFieldBytes) break;
                i += step;
            }
            take = i;
        }
        std::string result;
        result.reserve(take + 1);
        if (apostrophe) result.push_back('\'');
        result.append(head_, 0, take);
        return result;
    }

    const char thousands_;
    std::string head_;
    std::string number_;
    uint64_t length_ = 0;
    Phase phase_ = kScan;
    bool numberCut_ = false;
};

// The lines of delimited text fed in pieces of any size, each line put into the book as it
// comes: the fields inside the table are stored, the rest only counted, so that no line is ever
// held whole.
class TabLineReader {
public:
    TabLineReader(CellBook& book, const TableSize& table, char separator, char thousands, DroppedData& dropped)
        : book_(book), table_(table), separator_(separator), dropped_(dropped), scan_(separator, thousands),
          stored_(std::min(kMaxFieldsPerLine, table.columns)) {
        startLine();
    }

    // Takes the bytes of piece from i up to the end of a line or of the piece; returns where it
    // stopped. lineEnded tells whether a line's terminator was met.
    size_t take(std::string_view piece, size_t i) {
        lineEnded_ = false;
        if (afterCr_) {
            afterCr_ = false;
            if (piece[i] == '\n') ++i;
        }
        while (i < piece.size()) {
            const char c = piece[i++];
            if (c == '\n' || c == '\r') {
                afterCr_ = c == '\r';
                lineEnded_ = true;
                return i;
            }
            any_ = true;
            if (restIgnored_) continue;
            if (c == '\0') {
                // A NUL ends what the line says, as it ends a line of a book file.
                restIgnored_ = true;
                continue;
            }
            ++lineBytes_;
            byte(c);
        }
        return i;
    }
    bool lineEnded() const { return lineEnded_; }

    // At a line's terminator: puts the line's last field in, or follows its page marker.
    ImportResult endLine() {
        ImportResult result = ImportResult::kComplete;
        if (mode_ == kUndecided) decide();
        if (mode_ == kMarker) {
            int number = leadingInt(std::string_view(marker_).substr(kPageMarker.size()));
            if (number < 1 || number > table_.pages) {
                userInterface().showMessage(file_texts::outsideTableSize());
                result = ImportResult::kOutsideTable;
            } else {
                page_ = number;
                row_ = 1;
            }
        } else if (mode_ == kBeyondLastRow) {
            // Rows past the last one are left out up to the next page's marker: the export of a
            // book whose page is used to its last row goes on with the next page.
            if (lineBytes_ > 0) ++dropped_.rows;
        } else if (lineBytes_ == 0) {
            ++row_;
        } else {
            endField();
            ++row_;
        }
        startLine();
        return result;
    }
    // At the end of the text: a last line without a terminator.
    ImportResult endText() { return any_ ? endLine() : ImportResult::kComplete; }

private:
    enum Mode { kUndecided, kMarker, kBeyondLastRow, kFields };

    void startLine() {
        mode_ = kUndecided;
        head_.clear();
        marker_.clear();
        lineBytes_ = 0;
        any_ = false;
        restIgnored_ = false;
        field_ = 0;
        fieldHasData_ = false;
        scan_.start();
    }
    // Whether the line is a page marker is known from its first bytes.
    void decide() {
        if (head_.size() >= kPageMarker.size() &&
            std::string_view(head_).substr(0, kPageMarker.size()) == kPageMarker) {
            mode_ = kMarker;
            marker_ = head_;
            return;
        }
        mode_ = row_ > table_.rows ? kBeyondLastRow : kFields;
        if (mode_ == kFields)
            for (char c : head_) fieldByte(c);
    }
    void byte(char c) {
        switch (mode_) {
        case kUndecided:
            head_.push_back(c);
            if (head_.size() == kPageMarker.size()) decide();
            break;
        case kMarker:
            // The page number comes at once; a marker line goes on no further than a book line may.
            if (marker_.size() < LineReader::kMaxLine) marker_.push_back(c);
            break;
        case kBeyondLastRow: break;
        case kFields: fieldByte(c); break;
        }
    }
    void fieldByte(char c) {
        if (c == separator_) {
            endField();
            ++field_;
            fieldHasData_ = false;
            scan_.start();
        } else if (field_ < stored_) {
            scan_.feed(c);
        } else {
            fieldHasData_ = true;
        }
    }
    void endField() {
        if (field_ < stored_) {
            bool cut = false;
            std::string text = scan_.finish(cut);
            if (cut) ++dropped_.cut;
            book_.getCell(CellAddress{field_ + 1, row_, page_}, true)->input = std::move(text);
        } else if (fieldHasData_) {
            // Beyond the last column a field is lost whatever the line; inside the table only
            // the limit of a line leaves it out.
            if (field_ >= table_.columns)
                ++dropped_.fields;
            else
                ++dropped_.limited;
        }
    }

    CellBook& book_;
    const TableSize& table_;
    const char separator_;
    DroppedData& dropped_;
    FieldScan scan_;
    const int stored_;  // the fields of a line that are stored
    int page_ = 1, row_ = 1;
    Mode mode_ = kUndecided;
    std::string head_;    // the first bytes of a line, until they tell whether it is a page marker
    std::string marker_;  // a page marker line
    uint64_t lineBytes_ = 0;
    bool any_ = false;  // the line has a byte (a NUL included)
    bool restIgnored_ = false;
    bool afterCr_ = false;
    bool lineEnded_ = false;
    int field_ = 0;
    bool fieldHasData_ = false;
};

}  // namespace

std::string parseField(std::string_view line, size_t& cursor, char separator, char thousandsSeparator, bool* cut) {
    if (cut) *cut = false;
    if (thousandsSeparator == separator) thousandsSeparator = 0;
    const size_t start = cursor;
    // How the export writes a text that would read as a page marker: the text, as it stands.
    if (line.substr(start, 1 + kPageMarker.size()) == kExportedMarkerText)
        return copyField(line, start, cursor, separator, false, cut);
    size_t p = start;
    std::string number;
    for (;;) {
        if (endsField(line, p, separator)) return copyField(line, start, cursor, separator, false, cut);
        char c = line[p];
        if (isDigit(c)) break;
        if (c == '+' || c == '-') {
            if (number.size() < kMaxFieldBytes) number.push_back(c);
            ++p;
            if (p < line.size() && isDigit(line[p])) break;
            if (p < line.size() && (line[p] == '\\' || line[p] == '$')) {
                ++p;
                continue;
            }
            return copyField(line, start, cursor, separator, false, cut);
        }
        ++p;
    }
    for (; p < line.size(); ++p) {
        char c = line[p];
        if (isDigit(c) || c == '.') {
            if (number.size() < kMaxFieldBytes)
                number.push_back(c);
            else if (cut)
                *cut = true;
        } else if (thousandsSeparator == 0 || c != thousandsSeparator) {
            break;
        }
    }
    for (; !endsField(line, p, separator); ++p)
        if (isDigit(line[p])) return copyField(line, start, cursor, separator, true, cut);
    cursor = p;
    return number;
}

std::vector<std::string> parseLine(std::string_view line, char separator, char thousandsSeparator,
                                   DroppedData* dropped) {
    std::vector<std::string> fields;
    size_t cursor = 0;
    for (;;) {
        bool cut = false;
        fields.push_back(parseField(line, cursor, separator, thousandsSeparator, &cut));
        if (cut && dropped) ++dropped->cut;
        if (cursor >= line.size() || line[cursor] != separator) break;
        if (static_cast<int>(fields.size()) >= kMaxFieldsPerLine) {
            if (dropped) {
                // The fields after the last one kept, as far as the line goes; empty ones held nothing.
                while (cursor < line.size() && line[cursor] == separator) {
                    size_t start = ++cursor;
                    while (!endsField(line, cursor, separator)) ++cursor;
                    if (cursor > start) ++dropped->limited;
                }
            }
            break;
        }
        ++cursor;
    }
    return fields;
}

std::istream& textSource(std::istream& in, TextEncoding encoding, std::istringstream& held, bool& utf8) {
    std::istream* source = &in;
    if (encoding == TextEncoding::kAuto && in.tellg() == std::istream::pos_type(-1)) {
        std::ostringstream all;
        all << in.rdbuf();
        held.str(all.str());
        source = &held;
    }
    utf8 = encoding == TextEncoding::kUtf8 || encoding == TextEncoding::kUtf8WithMark ||
           (encoding == TextEncoding::kAuto && looksLikeUtf8(*source));
    return *source;
}

bool looksLikeUtf8(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    Utf8Check check;
    char chunk[1 << 16];
    bool first = true, mark = false;
    while (in && !check.broken()) {
        in.read(chunk, sizeof chunk);
        const std::string_view piece(chunk, static_cast<size_t>(in.gcount()));
        if (first && piece.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            mark = true;
            break;
        }
        first = false;
        check.feed(piece);
    }
    in.clear();
    in.seekg(start);
    return mark || (check.valid() && check.beyondAscii());
}

bool exportText(const CellBook& book, std::ostream& out, TextEncoding encoding) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    const bool utf8 = encoding == TextEncoding::kUtf8 || encoding == TextEncoding::kUtf8WithMark;
    std::string buffer;
    if (encoding == TextEncoding::kUtf8WithMark)
        out.write(kByteOrderMark.data(), static_cast<std::streamsize>(kByteOrderMark.size()));
    bool wrote = false;
    // The buffer always ends between characters: it is flushed after whole inputs and markers.
    auto flush = [&] {
        if (buffer.empty()) return;
        if (utf8) buffer = sjisToUtf8(buffer);
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        wrote = true;
        buffer.clear();
    };
    int page = 0, row = 1, column = 1;
    for (const Cell* c : book.cells) {
        const CellAddress& a = c->address;
        if (a.page > page) {
            if (wrote || !buffer.empty()) buffer += "\r\n";
            char digits[16];
            auto r = std::to_chars(digits, digits + sizeof digits, a.page);
            for (int i = page; i < a.page; ++i) {
                buffer += kPageMarker;
                buffer.append(digits, r.ptr);
                buffer += "\r\n";
                if (buffer.size() >= (1 << 18)) flush();
            }
            page = a.page;
            row = 1;
            column = 1;
        }
        if (a.row > row) {
            for (; row < a.row; ++row) {
                buffer += "\r\n";
                if (buffer.size() >= (1 << 18)) flush();
            }
            column = 1;
        }
        if (a.column > column) {
            buffer.append(static_cast<size_t>(a.column - column), '\t');
            column = a.column;
        }
        const CellInput::Bytes input = c->input.bytes();
        if (column == 1 && input.view().substr(0, kPageMarker.size()) == kPageMarker) buffer += '\'';
        buffer += input.view();
        if (buffer.size() >= (1 << 18)) flush();
    }
    flush();
    out.flush();
    return static_cast<bool>(out);
}

ImportResult importText(CellBook& book, std::istream& input, char separator, ProgressSink* progress,
                        TextEncoding encoding) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    const TableSize& table = tableSize();
    const char thousands = separator == '\t' ? ',' : 0;
    ImportResult result = ImportResult::kComplete;
    DroppedData dropped;
    const uint64_t length = remainingLength(input);
    std::istringstream held;
    bool utf8 = false;
    std::istream& in = textSource(input, encoding, held, utf8);
    {
        ReadProgress tracker(progress, length);
        BookTextPieces pieces(in, utf8);
        TabLineReader lines(book, table, separator, thousands, dropped);
        std::string_view piece;
        while (result == ImportResult::kComplete && pieces.next(piece)) {
            for (size_t i = 0; i < piece.size() && result == ImportResult::kComplete;) {
                i = lines.take(piece, i);
                if (lines.lineEnded()) {
                    result = lines.endLine();
                    tracker.lineRead(pieces.position());
                    if (result == ImportResult::kComplete && tracker.cancelled()) result = ImportResult::kCancelled;
                }
            }
        }
        if (result == ImportResult::kCancelled) {
            // Nothing is kept of a read the user stopped, nor said about it.
        } else if (!pieces.unstorable().empty()) {
            userInterface().showMessage(pieces.unstorable());
            result = ImportResult::kUnstorable;
        } else if (result == ImportResult::kComplete) {
            result = lines.endText();
        }
        if (result == ImportResult::kComplete && pieces.failed()) result = ImportResult::kReadError;
    }
    if (result == ImportResult::kComplete && dropped.any()) userInterface().showMessage(droppedDataMessage(dropped));
    return result;
}
