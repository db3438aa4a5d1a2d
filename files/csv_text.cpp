// CSV of values: reading what other spreadsheets write, and writing one page as they read it.
#include "files/csv_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>

#include "files/file_texts.h"
#include "files/native_file.h"
#include "model/view_state.h"
#include "files/text_pieces.h"
#include "formula/evaluator.h"
#include "model/cell_book.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"

namespace {

const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number a whole field is, as a cell input the compiler reads as that number; empty when the
// field is not one number.
std::string numberInput(std::string_view f) {
    size_t i = 0;
    std::string input;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) input.push_back(f[i++]);
    const size_t integerStart = i;
    while (i < f.size() && isDigit(f[i])) ++i;
    size_t integerDigits = i - integerStart;
    bool grouped = false;
    // Digits grouped in threes ("1,234,567"), as a number shown with separators is written.
    if (i < f.size() && f[i] == ',' && integerDigits >= 1 && integerDigits <= 3) {
        size_t j = i;
        while (j + 3 < f.size() + 0 && f[j] == ',' && isDigit(f[j + 1]) && isDigit(f[j + 2]) && isDigit(f[j + 3]) &&
               (j + 4 == f.size() || !isDigit(f[j + 4])))
            j += 4;
        if (j == i) return {};
        grouped = true;
        for (size_t k = integerStart; k < j; ++k)
            if (f[k] != ',') input.push_back(f[k]);
        i = j;
        if (i < f.size() && f[i] == ',') return {};
    } else {
        input.append(f.substr(integerStart, integerDigits));
    }
    size_t fractionDigits = 0;
    if (i < f.size() && f[i] == '.') {
        ++i;
        const size_t fractionStart = i;
        while (i < f.size() && isDigit(f[i])) ++i;
        fractionDigits = i - fractionStart;
        if (integerDigits == 0 && !grouped) input.push_back('0');  // ".5": the compiler wants a digit first
        input.push_back('.');
        input.append(f.substr(fractionStart, fractionDigits));
    }
    if (integerDigits == 0 && fractionDigits == 0) return {};
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        const size_t exponentStart = i++;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
        const size_t digitsStart = i;
        while (i < f.size() && isDigit(f[i])) ++i;
        if (i == digitsStart) return {};
        input.append(f.substr(exponentStart, i - exponentStart));
    }
    if (i != f.size()) return {};
    // A number beyond what a cell holds stays the text it is.
    double value = 0.0;
    const size_t unsignedStart = input[0] == '+' || input[0] == '-' ? 1 : 0;
    auto r = std::from_chars(input.data() + unsignedStart, input.data() + input.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) return {};
    return input;
}

// At most kMaxFieldBytes bytes of a field, a double-byte character kept whole.
size_t keptBytes(std::string_view field) {
    if (field.size() <= kMaxFieldBytes) return field.size();
    size_t i = 0;
    while (i < kMaxFieldBytes) {
        size_t step = isLeadByte(static_cast<unsigned char>(field[i])) && i + 1 < field.size() ? 2 : 1;
        if (i + step > kMaxFieldBytes) break;
        i += step;
    }
    return i;
}

// The records of CSV fed in pieces of any size, each field put into the book as it ends.
class CsvRecordReader {
public:
    CsvRecordReader(CellBook& book, const TableSize& table, DroppedData& dropped, long long& replaced)
        : book_(book), table_(table), dropped_(dropped), replaced_(replaced) {}

    void take(std::string_view piece) {
        for (char c : piece) {
            if (afterCr_) {
                afterCr_ = false;
                if (c == '\n') continue;  // the LF of a CR LF
            }
            switch (state_) {
            case kFieldStart:
                if (c == '"') {
                    state_ = kQuoted;
                    break;
                }
                state_ = kUnquoted;
                [[fallthrough]];
            case kUnquoted:
                if (c == ',')
                    endField();
                else if (c == '\r' || c == '\n')
                    endRecord(c);
                else
                    add(c);
                break;
            case kQuoted:
                if (c == '"')
                    state_ = kQuoteInQuoted;
                else if (c == '\r' || c == '\n')
                    lineBreakInField(c);
                else
                    add(c);
                break;
            case kQuoteInQuoted:
                if (c == '"') {
                    add('"');
                    state_ = kQuoted;
                } else if (c == ',') {
                    endField();
                } else if (c == '\r' || c == '\n') {
                    endRecord(c);
                } else {
                    // Text after the closing quote belongs to the field, as the peers read it.
                    add(c);
                    state_ = kUnquoted;
                }
                break;
            }
        }
    }
    // At the end of the text: a last record without a line break (an open quote ends here too).
    void endText() {
        if (state_ != kFieldStart || field_ > 0) endRecord('\n');
    }

private:
    enum State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };

    void add(char c) {
        if (c == '\t' || c == '\0') {
            c = ' ';
            changed_ = true;
        }
        ++length_;
        if (text_.size() <= kMaxFieldBytes) text_.push_back(c);
    }
    // One space for each line break (CR LF is one), since a cell holds a single line.
    void lineBreakInField(char c) {
        if (c == '\n' && breakCr_) {
            breakCr_ = false;
            return;
        }
        breakCr_ = c == '\r';
        changed_ = true;
        ++length_;
        if (text_.size() <= kMaxFieldBytes) text_.push_back(' ');
    }
    void endField() {
        if (length_ > 0) {
            recordHasData_ = true;
            if (row_ > table_.rows) {
                // counted with the record
            } else if (field_ + 1 > table_.columns) {
                ++dropped_.fields;
            } else {
                if (length_ > kMaxFieldBytes) ++dropped_.cut;
                if (changed_) ++replaced_;
                const std::string_view text(
                    text_.data(), keptBytes(std::string_view(text_.data(), std::min<size_t>(text_.size(), length_))));
                book_.getCell(CellAddress{field_ + 1, row_, 1}, true)->input =
                    length_ > kMaxFieldBytes ? inputOfCutText(text) : csvFieldInput(text);
            }
        }
        ++field_;
        text_.clear();
        length_ = 0;
        changed_ = false;
        breakCr_ = false;
        state_ = kFieldStart;
    }
    void endRecord(char terminator) {
        endField();
        if (row_ > table_.rows && recordHasData_) ++dropped_.rows;
        ++row_;
        field_ = 0;
        recordHasData_ = false;
        afterCr_ = terminator == '\r';
    }
    // A cut text is never a number.
    static std::string inputOfCutText(std::string_view text) {
        std::string input;
        if (!text.empty() && std::string_view("+-=0123456789'").find(text[0]) != std::string_view::npos)
            input.push_back('\'');
        input.append(text);
        return input;
    }

    CellBook& book_;
    const TableSize& table_;
    DroppedData& dropped_;
    long long& replaced_;
    State state_ = kFieldStart;
    std::string text_;  // the field's first kMaxFieldBytes + 1 bytes
    uint64_t length_ = 0;
    bool changed_ = false;  // a line break or TAB became a space
    bool breakCr_ = false;  // the last byte was a CR inside quotes
    bool afterCr_ = false;  // the last record ended with a CR
    int field_ = 0;
    int row_ = 1;
    bool recordHasData_ = false;
};

// A field written for the peers: quoted when it holds a separator, a quote, a line break or blanks
// at its ends, or when it is a text that would read as a number.
void appendField(std::string& out, std::string_view text, bool isText) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
                       (isText && !numberInput(text).empty());
    if (!quote) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

bool hasValue(const CellBook& book, const Cell& cell) {
    if (cell.kind < 0 || (cell.kind & kKindNumber)) return true;
    return (cell.kind & kKindString) && !book.cellText(cell).empty();
}

// The shortest text that reads back as the same number.
std::string plainNumber(double value) {
    if (value == 0.0) return "0";
    char digits[64];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, r.ptr);
}

}  // namespace

std::string csvFieldInput(std::string_view field) {
    if (field.empty()) return {};
    std::string number = numberInput(field);
    if (!number.empty()) return number;
    std::string input;
    if (std::string_view("+-=0123456789'").find(field[0]) != std::string_view::npos) input.push_back('\'');
    input.append(field);
    return input;
}

ImportResult importCsv(CellBook& book, std::istream& input, ProgressSink* progress, TextEncoding encoding) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    const TableSize& table = tableSize();
    const uint64_t length = remainingLength(input);
    std::istringstream held;
    bool utf8 = false;
    std::istream& in = textSource(input, encoding, held, utf8);
    DroppedData dropped;
    long long replaced = 0;
    ImportResult result = ImportResult::kComplete;
    {
        ReadProgress tracker(progress, length);
        BookTextPieces pieces(in, utf8);
        CsvRecordReader records(book, table, dropped, replaced);
        std::string_view piece;
        while (pieces.next(piece)) {
            records.take(piece);
            tracker.lineRead(pieces.position());
        }
        if (!pieces.unstorable().empty()) {
            userInterface().showMessage(pieces.unstorable());
            return ImportResult::kUnstorable;
        }
        records.endText();
        if (pieces.failed()) result = ImportResult::kReadError;
    }
    if (result != ImportResult::kComplete) return result;
    std::string message;
    if (dropped.any()) message = droppedDataMessage(dropped);
    if (replaced > 0)
        message += (message.empty() ? "" : "\n") + file_texts::breaksReplaced() + std::to_string(replaced);
    if (!message.empty()) userInterface().showMessage(message);
    return result;
}

int csvPage(const CellBook& book, const CsvWriteOptions& options) {
    const int page = options.page > 0 ? options.page : book.viewState ? book.viewState->savedCursor.page : 1;
    return std::clamp(page, 1, std::max(1, tableSize().pages));
}

bool exportCsv(const CellBook& book, std::ostream& out, const CsvWriteOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    const int page = csvPage(book, options);
    const bool utf8 = options.encoding == TextEncoding::kUtf8 || options.encoding == TextEncoding::kUtf8WithMark;
    if (options.encoding == TextEncoding::kUtf8WithMark)
        out.write(kByteOrderMark.data(), static_cast<std::streamsize>(kByteOrderMark.size()));
    // The extent: cells that show something; attribute-only cells and cells only referred to
    // do not widen it.
    int lastRow = 0, lastColumn = 0;
    for (auto it = book.cells.lowerBound({1, 1, page}); it != book.cells.end(); ++it) {
        const Cell* cell = *it;
        if (cell->address.page != page) break;
        if (!hasValue(book, *cell)) continue;
        lastRow = std::max(lastRow, static_cast<int>(cell->address.row));
        lastColumn = std::max(lastColumn, static_cast<int>(cell->address.column));
    }
    std::string buffer;
    auto flush = [&] {
        const std::string bytes = utf8 ? sjisToUtf8(buffer) : buffer;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        buffer.clear();
    };
    auto it = book.cells.lowerBound({1, 1, page});
    for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            if (column > 1) buffer.push_back(',');
            while (it != book.cells.end() && (*it)->address.page == page &&
                   ((*it)->address.row < row || ((*it)->address.row == row && (*it)->address.column < column)))
                ++it;
            if (it == book.cells.end() || (*it)->address.page != page || (*it)->address.row != row ||
                (*it)->address.column != column)
                continue;
            const Cell& cell = **it;
            if (!hasValue(book, cell)) continue;
            if (cell.kind >= 0 && (cell.kind & kKindString)) {
                appendField(buffer, book.cellText(cell), true);
            } else if (cell.kind >= 0 && !options.displayTexts && std::isfinite(cell.value)) {
                appendField(buffer, plainNumber(cell.value), false);
            } else {
                appendField(buffer, shownText(book, cell), false);
            }
        }
        buffer += "\r\n";
        if (buffer.size() >= (1 << 18)) flush();
    }
    flush();
    out.flush();
    return static_cast<bool>(out);
}
