#pragma once
// Code page 932 inside the engine, and the only conversions to and from Unicode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Texts inside the engine are code page 932 (Shift-JIS) bytes; these helpers are the only
// conversions to and from Unicode.

// The lead byte of a double-byte character.
inline bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

struct EncodeError {
    size_t offset = 0;       // byte offset in the UTF-8 input of the character that failed
    std::string character;   // that character, as UTF-8; empty when malformed
    bool malformed = false;  // the bytes at offset are no UTF-8 character at all
};

// The byte offset of the first character that is not well-formed UTF-8 (a lead byte without
// its continuation bytes, a continuation byte without a lead, an overlong form, a surrogate,
// beyond U+10FFFF, cut off at the end), or npos.
size_t malformedUtf8At(std::string_view utf8);

// UTF-8 to code page 932. A character that code page 932 cannot hold fails the conversion, and so
// does malformed UTF-8 (error->malformed, with the offset where it starts).
std::optional<std::string> utf8ToSjis(std::string_view utf8, EncodeError* error = nullptr);

// Code page 932 to UTF-8. Bytes that are not valid code page 932 (a cut double-byte character)
// become U+FFFD.
std::string sjisToUtf8(std::string_view sjis);

// The program's own texts, written in UTF-8 in the sources; they always convert.
std::string sjis(std::string_view utf8Literal);

// Defines `const std::string& name()` returning the code page 932 bytes of a UTF-8 literal,
// converted once: how each subsystem keeps its own texts in one place.
#define VELMOR_SJIS_TEXT(name, utf8)                \
    const std::string& name() {                     \
        static const std::string text = sjis(utf8); \
        return text;                                \
    }

// The message of a text that cannot be stored, for the front ends (UTF-8).
std::string cannotStoreMessage(const EncodeError& e);

// "U+1F600" for the first character of a UTF-8 text; empty when it does not start with one.
std::string codePointName(std::string_view utf8);

// Checks bytes fed in pieces for being well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF); a character may be split between pieces.
class Utf8Check {
public:
    void feed(std::string_view bytes);
    // True when everything fed so far is UTF-8 and no character is left unfinished.
    bool valid() const { return !broken_ && pending_ == 0; }
    bool broken() const { return broken_; }
    // True when a character beyond ASCII was seen.
    bool beyondAscii() const { return beyondAscii_; }

private:
    int pending_ = 0;           // continuation bytes still expected
    unsigned char low_ = 0x80;  // bounds of the next continuation byte
    unsigned char high_ = 0xBF;
    bool broken_ = false;
    bool beyondAscii_ = false;
};
