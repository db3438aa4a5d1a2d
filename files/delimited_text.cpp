// Reading and writing delimited text (TAB or comma separated fields, pages marked by a line),
// with the number a field holds found as a person would read it.
#include "files/delimited_text.h"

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

namespace {

const std::string_view kPageMarker = "###page###";
// A text that begins a line with the marker's bytes is exported behind an apostrophe, so that it
// is read back as the same text and not as a page marker.
const std::string_view kExportedMarkerText = "'###page###";
const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// 1 + the characters of UTF-8 text before offset.
size_t characterColumn(std::string_view utf8, size_t offset) {
    size_t column = 1;
    for (size_t i = 0; i < offset && i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++column;
    return column;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool endsField(std::string_view line, size_t p, char separator) {
    if (p >= line.size()) return true;
    char c = line[p];
    return c == separator || c == '\r' || c == '\n' || c == '\0';
}

// The field from start as text, at most kMaxFieldBytes bytes without splitting a double-byte
// character; the bytes after the limit are dropped, so the cursor goes on to the field's end.
std::string copyField(std::string_view line, size_t start, size_t& cursor, char separator, bool apostrophe,
                      bool* cut) {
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

std::string droppedMessage(const DroppedData& d) {
    std::string text = file_texts::droppedBeyondTable();
    auto add = [&](const std::string& what, long long count) {
        if (count != 0) text += "\n" + what + std::to_string(count);
    };
    add(file_texts::droppedRows(), d.rows);
    add(file_texts::droppedFields(), d.fields);
    add(file_texts::cutFields(), d.cut);
    return text;
}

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
            if (number.size() < kMaxFieldBytes) number.push_back(c);
            else if (cut) *cut = true;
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
                    if (cursor > start) ++dropped->fields;
                }
            }
            break;
        }
        ++cursor;
    }
    return fields;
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
    if (encoding == TextEncoding::kUtf8WithMark) out.write(kByteOrderMark.data(), kByteOrderMark.size());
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
    // Recognising the encoding reads the text twice; a stream that cannot seek is held in memory.
    std::istringstream held;
    std::istream* source = &input;
    if (encoding == TextEncoding::kAuto && input.tellg() == std::istream::pos_type(-1)) {
        std::ostringstream all;
        all << input.rdbuf();
        held.str(all.str());
        source = &held;
    }
    std::istream& in = *source;
    const bool utf8 = encoding == TextEncoding::kUtf8 || encoding == TextEncoding::kUtf8WithMark ||
                      (encoding == TextEncoding::kAuto && looksLikeUtf8(in));
    {
        ReadProgress tracker(progress, length);
        LineReader reader(in);
        std::string line;
        int page = 1, row = 1;
        int64_t lineNumber = 0;
        uint64_t lineStart = 0;  // where the line begins in the text
        while (reader.next(line)) {
            const uint64_t thisLine = lineStart;
            lineStart = reader.position();
            tracker.lineRead(reader.position());
            ++lineNumber;
            if (utf8) {
                uint64_t skipped = 0;
                if (lineNumber == 1 && line.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
                    line.erase(0, kByteOrderMark.size());
                    skipped = kByteOrderMark.size();
                }
                EncodeError error;
                std::optional<std::string> converted = utf8ToSjis(line, &error);
                if (!converted && error.malformed) {
                    userInterface().showMessage(file_texts::malformedUtf8(static_cast<unsigned char>(line[error.offset]),
                                                                          lineNumber, thisLine + skipped + error.offset));
                    result = ImportResult::kUnstorable;
                    break;
                }
                if (!converted) {
                    userInterface().showMessage(
                        file_texts::unstorableCharacter(error, lineNumber, characterColumn(line, error.offset)));
                    result = ImportResult::kUnstorable;
                    break;
                }
                line = std::move(*converted);
            }
            if (line.compare(0, kPageMarker.size(), kPageMarker) == 0) {
                int number = leadingInt(std::string_view(line).substr(kPageMarker.size()));
                if (number < 1 || number > table.pages) {
                    userInterface().showMessage(file_texts::outsideTableSize());
                    result = ImportResult::kOutsideTable;
                    break;
                }
                page = number;
                row = 1;
                continue;
            }
            // Rows past the last one are left out up to the next page's marker: the export of a
            // book whose page is used to its last row goes on with the next page.
            if (row > table.rows) {
                if (!line.empty()) ++dropped.rows;
                continue;
            }
            if (line.empty()) {
                ++row;
                continue;
            }
            std::vector<std::string> fields = parseLine(line, separator, thousands, &dropped);
            for (size_t k = 0; k < fields.size(); ++k) {
                if (static_cast<int>(k) + 1 <= table.columns)
                    book.getCell(CellAddress{static_cast<int>(k) + 1, row, page}, true)->input = std::move(fields[k]);
                else if (!fields[k].empty())
                    ++dropped.fields;
            }
            ++row;
        }
        if (result == ImportResult::kComplete && reader.failed()) result = ImportResult::kReadError;
    }
    if (result == ImportResult::kComplete && dropped.any()) userInterface().showMessage(droppedMessage(dropped));
    return result;
}
