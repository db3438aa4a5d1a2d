#pragma once
// The bytes of a text file in pieces of bounded size, in the book's code page, so that a reader
// can take a line or a field of any length without holding it whole.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Reads a stream in pieces. UTF-8 text is converted to code page 932 on the way, a byte-order
// mark at its start dropped, and a piece never ends inside a character; other text comes as it is.
class BookTextPieces {
public:
    BookTextPieces(std::istream& in, bool utf8);
    BookTextPieces(const BookTextPieces&) = delete;
    BookTextPieces& operator=(const BookTextPieces&) = delete;

    // The next piece, never empty, good until the next call; false at the end of the text, at a
    // read error (failed) or at a character code page 932 cannot hold (unstorable).
    bool next(std::string_view& piece);
    // Bytes of the stream consumed so far.
    uint64_t position() const { return consumed_; }
    bool failed() const { return failed_; }
    // After a character code page 932 cannot hold: the message naming it with its line and
    // column (1-based, in characters) in the file; after bytes that are not UTF-8, the message
    // naming the byte, its line and its offset in the file; empty otherwise.
    const std::string& unstorable() const { return unstorable_; }

private:
    // Converts raw_ up to its last whole character into converted_; at a character that cannot
    // be held, only what comes before it, and the reading ends after that piece.
    void convert(bool atEnd);
    void countLines(std::string_view utf8);

    std::istream& in_;
    const bool utf8_;
    bool first_ = true;
    bool failed_ = false;
    bool ended_ = false;
    uint64_t consumed_ = 0;
    std::string raw_;        // UTF-8 bytes not yet converted: at most an unfinished character
    std::string converted_;  // the piece handed out
    // Where the converted text ends, for the message of a character that cannot be held.
    int64_t line_ = 1;
    size_t column_ = 1;
    bool afterCr_ = false;
    std::string refusal_;  // the message of a character met, given once its piece is taken
    std::string unstorable_;
    char buffer_[1 << 16];
};
