// A text file in pieces of bounded size, converted to the book's code page on the way.
#include "files/text_pieces.h"

#include <istream>

#include "files/file_texts.h"
#include "model/text_encoding.h"

namespace {
const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes a UTF-8 character takes by its first byte; 1 for a byte no character starts with,
// which the conversion then refuses.
size_t sequenceLength(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

// Where the last whole character of UTF-8 bytes ends: an unfinished one at the end is left for
// the next piece.
size_t wholeCharacters(std::string_view s) {
    const size_t n = s.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead lies further back
        return sequenceLength(c) > back ? n - back : n;
    }
    return n;
}
}  // namespace

BookTextPieces::BookTextPieces(std::istream& in, bool utf8) : in_(in), utf8_(utf8) {}

void BookTextPieces::countLines(std::string_view utf8) {
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            if (!afterCr_) ++line_;
            column_ = 1;
        } else if (c == '\r') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
        afterCr_ = c == '\r';
    }
}

void BookTextPieces::convert(bool atEnd) {
    const size_t whole = atEnd ? raw_.size() : wholeCharacters(raw_);
    const std::string_view text(raw_.data(), whole);
    EncodeError error;
    std::optional<std::string> sjisText = utf8ToSjis(text, &error);
    if (!sjisText) {
        // What comes before the character is still handed out, then the reading stops.
        const std::string_view before = text.substr(0, error.offset);
        countLines(before);
        // raw_ ends where the stream has been read to.
        if (error.malformed)
            refusal_ = file_texts::malformedUtf8(static_cast<unsigned char>(text[error.offset]), line_,
                                                 consumed_ - raw_.size() + error.offset);
        else
            refusal_ = file_texts::unstorableCharacter(error, line_, column_);
        std::optional<std::string> rest = utf8ToSjis(before);
        converted_ = rest ? std::move(*rest) : std::string();
        raw_.clear();
        return;
    }
    countLines(text);
    converted_ = std::move(*sjisText);
    raw_.erase(0, whole);
}

bool BookTextPieces::next(std::string_view& piece) {
    while (!failed_ && unstorable_.empty()) {
        if (!refusal_.empty()) {
            unstorable_ = std::move(refusal_);
            return false;
        }
        if (ended_) {
            // An unfinished character at the very end is converted as it is, and refused.
            if (raw_.empty()) return false;
            convert(true);
            if (converted_.empty()) continue;
            piece = converted_;
            return true;
        }
        in_.read(buffer_, sizeof buffer_);
        const size_t got = static_cast<size_t>(in_.gcount());
        consumed_ += got;
        if (got < sizeof buffer_) {
            ended_ = true;
            if (in_.bad()) failed_ = true;
        }
        std::string_view bytes(buffer_, got);
        if (first_ && utf8_) {
            // The mark may reach over the end of a short first read only when the text is shorter.
            if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
        }
        first_ = false;
        if (bytes.empty()) continue;
        if (!utf8_) {
            piece = bytes;
            return true;
        }
        raw_.append(bytes);
        convert(false);
        if (converted_.empty()) continue;
        piece = converted_;
        return true;
    }
    return false;
}
