#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Texts inside the engine are code page 932 (Shift-JIS) bytes; these helpers are the only
// conversions to and from Unicode.

// The lead byte of a double-byte character.
inline bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

struct EncodeError {
    size_t offset = 0;        // byte offset in the UTF-8 input of the character that failed
    std::string character;    // that character, as UTF-8
};

// UTF-8 to code page 932. A character that code page 932 cannot hold fails the conversion.
std::optional<std::string> utf8ToSjis(std::string_view utf8, EncodeError* error = nullptr);

// Code page 932 to UTF-8. Bytes that are not valid code page 932 (a cut double-byte character)
// become U+FFFD.
std::string sjisToUtf8(std::string_view sjis);

// The program's own texts, written in UTF-8 in the sources; they always convert.
std::string sjis(std::string_view utf8Literal);

// Defines `const std::string& name()` returning the code page 932 bytes of a UTF-8 literal,
// converted once: how each subsystem keeps its own texts in one place.
#define VELMOR_SJIS_TEXT(name, utf8)                  \
    const std::string& name() {                      \
        static const std::string text = sjis(utf8); \
        return text;                                 \
    }

// The message of a text that cannot be stored, for the front ends (UTF-8).
std::string cannotStoreMessage(const EncodeError& e);
