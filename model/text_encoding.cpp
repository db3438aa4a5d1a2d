// Conversions between UTF-8 and code page 932 on iconv, one pair of converters per thread.
#include "model/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converters {
    iconv_t toSjis;
    iconv_t toUtf8;
    Converters() {
        toSjis = iconv_open("CP932", "UTF-8");
        toUtf8 = iconv_open("UTF-8", "CP932");
        if (toSjis == (iconv_t)-1 || toUtf8 == (iconv_t)-1) {
            // No CP932 module: nothing in the engine can work.
            std::abort();
        }
    }
    ~Converters() {
        iconv_close(toSjis);
        iconv_close(toUtf8);
    }
};

// Built on a thread's first call and closed when that thread ends, so the reference must stay
// within the calling thread.
Converters& converters() {
    thread_local Converters c;
    return c;
}

// Judges by the high bits of the lead byte alone and checks no continuation bytes. A byte that
// starts no sequence counts as 1.
size_t utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 1;
}

}  // namespace

size_t malformedUtf8At(std::string_view utf8) {
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return i;  // a continuation byte without a lead, C0, C1 (overlong) or F5 to FF
        }
        // Tested before any continuation byte is read: a sequence cut off by the end is reported
        // at its lead byte, and nothing past the view is touched.
        if (i + length > n) return i;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            // Only the first continuation byte has narrowed bounds. For E0 80 80 the lower bound
            // is A0, so the 80 fails and the offset of the E0 is returned.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::optional<std::string> utf8ToSjis(std::string_view utf8, EncodeError* error) {
    // The converter's own view of broken input is not to be trusted: it has named a character
    // that the bytes only began.
    if (size_t bad = malformedUtf8At(utf8); bad != std::string_view::npos) {
        if (error) {
            error->offset = bad;
            error->character.clear();
            error->malformed = true;
        }
        return std::nullopt;
    }
    iconv_t cd = converters().toSjis;
    // The descriptor is reused from call to call, so the state an earlier, perhaps failed,
    // conversion left is reset first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(utf8.size() + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // resize may move the buffer, so the output pointer is rebuilt from the count of
                // bytes written. The input pointer has already advanced past what was converted,
                // and the loop goes on from there.
                size_t used = o - out.data();
                out.resize(out.size() * 2);
                o = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            if (error) {
                // iconv stops with the input pointer at the character it could not convert, so the
                // distance from the start is its offset.
                error->offset = static_cast<size_t>(in - utf8.data());
                error->character = std::string(utf8.substr(error->offset, utf8Length(static_cast<unsigned char>(*in))));
            }
            return std::nullopt;
        }
        // iconv accepts characters it maps irreversibly (r > 0) with a substitute; refuse those.
        if (r > 0) {
            // The return value counts the substituted characters but does not say where they are,
            // so the character stays empty and cannotStoreMessage() falls back to its general
            // text.
            if (error) {
                error->offset = 0;
                error->character.clear();
            }
            return std::nullopt;
        }
    }
    out.resize(o - out.data());
    return out;
}

std::string sjisToUtf8(std::string_view sjis) {
    iconv_t cd = converters().toUtf8;
    std::string out;
    // Two-byte characters that become three UTF-8 bytes fit in this. Half-width katakana grow from
    // one byte to three and may make the string reallocate.
    out.reserve(sjis.size() * 3 / 2 + 4);
    size_t i = 0;
    char buf[8];
    while (i < sjis.size()) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        // A trail byte can also lie in this range, but it is consumed together with its lead byte
        // below and does not arrive here.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A lead byte at the very end is passed alone; iconv finds it incomplete, and it becomes
        // U+FFFD.
        size_t len = (isLeadByte(c) && i + 1 < sjis.size()) ? 2 : 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(sjis.data() + i);
        size_t inLeft = len;
        char* o = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            // Only one byte is dropped, even after a bad pair: 81 20 gives U+FFFD and then a
            // space.
            out += "\xEF\xBF\xBD";
            ++i;  // resynchronise on the next byte
            continue;
        }
        out.append(buf, o - buf);
        i += len;
    }
    return out;
}

// Ends the process when the text does not convert, so it is for the program's literals and not for
// text from a user or a file.
std::string sjis(std::string_view utf8Literal) {
    auto r = utf8ToSjis(utf8Literal);
    if (!r) std::abort();
    return *r;
}

std::string cannotStoreMessage(const EncodeError& e) {
    // Tested first, because a malformed input also leaves the character empty.
    if (e.malformed)
        return "UTF-8 として正しくないバイトがあります (先頭から " + std::to_string(e.offset) + " バイトの位置)";
    if (e.character.empty()) return "この文字は保存できません (Shift-JIS にない文字です)";
    return "文字「" + e.character + "」は保存できません (Shift-JIS にない文字です)";
}

std::string codePointName(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    const unsigned char lead = static_cast<unsigned char>(utf8[0]);
    const size_t length = utf8Length(lead);
    if (length > utf8.size()) return std::string();
    // The shift leaves the payload bits of the lead byte: for length 3 the mask is 0F. E3 81 82
    // gives 3, then C1, then 3042, written as U+3042.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

// Runs the same rules as malformedUtf8At(), but keeps the expected count and bounds in fields, so
// a character may continue in the next piece. Once broken_ is set, later pieces are ignored.
void Utf8Check::feed(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (broken_) return;
        if (pending_ > 0) {
            if (c < low_ || c > high_) {
                broken_ = true;
                return;
            }
            // The narrowed bounds apply to the first continuation byte only; without this they
            // would also reject valid later bytes.
            low_ = 0x80;
            high_ = 0xBF;
            --pending_;
            continue;
        }
        if (c < 0x80) continue;
        beyondAscii_ = true;
        if (c >= 0xC2 && c <= 0xDF) {
            pending_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pending_ = 2;
            if (c == 0xE0) low_ = 0xA0;   // overlong
            if (c == 0xED) high_ = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            pending_ = 3;
            if (c == 0xF0) low_ = 0x90;   // overlong
            if (c == 0xF4) high_ = 0x8F;  // beyond U+10FFFF
        } else {
            broken_ = true;
        }
    }
}
