// A number's display text after its cell's number format, parsed here rather than trusted to
// printf.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/cell_book.h"
#include "model/settings.h"

namespace {

// One printf conversion found in a number format. Formats come from users and files, so they are
// parsed here rather than handed to printf: only a single conversion of a floating, whole-number
// or hexadecimal kind is ever formatted, with bounded width and precision; anything else is
// literal text.
struct Conversion {
    size_t begin = std::string::npos;  // offset of '%'
    size_t end = 0;                    // one past the conversion character
    std::string spec;                  // the conversion rewritten safely, e.g. "%-08.2f"
    char type = 0;
};

constexpr int kMaxWidth = 64;
constexpr int kMaxPrecision = 40;

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Reads the conversion starting at format[i] == '%'; returns false when it is not one we format.
bool readConversion(std::string_view format, size_t i, Conversion& out) {
    size_t j = i + 1;
    std::string flags;
    while (j < format.size() && isFlag(format[j])) {
        if (flags.find(format[j]) == std::string::npos) flags += format[j];
        ++j;
    }
    int width = -1;
    if (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            if (width <= kMaxWidth) width = width * 10 + (format[j] - '0');
            ++j;
        }
        if (width > kMaxWidth) width = kMaxWidth;
    }
    int precision = -1;
    if (j < format.size() && format[j] == '.') {
        ++j;
        precision = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            if (precision <= kMaxPrecision) precision = precision * 10 + (format[j] - '0');
            ++j;
        }
        if (precision > kMaxPrecision) precision = kMaxPrecision;
    }
    // A length modifier is harmless: the value's type is ours to choose.
    while (j < format.size() && (format[j] == 'l' || format[j] == 'L' || format[j] == 'h')) ++j;
    if (j >= format.size()) return false;
    char type = format[j];
    // strchr would find a NUL byte of the format as the end of its own list.
    if (type == '\0' || std::strchr("feEgGxXdi", type) == nullptr) return false;
    if (type == 'd' || type == 'i') flags.erase(std::remove(flags.begin(), flags.end(), '#'), flags.end());
    out.begin = i;
    out.end = j + 1;
    out.type = type;
    out.spec = "%" + flags;
    if (width >= 0) out.spec += std::to_string(width);
    if (precision >= 0) {
        out.spec += '.';
        out.spec += std::to_string(precision);
    }
    if (type == 'x' || type == 'X' || type == 'd' || type == 'i') out.spec += "l";
    out.spec += type;
    return true;
}

// Literal text of a format with "%%" folded to '%'.
void appendLiteral(std::string& out, std::string_view format, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        out += format[i];
        if (format[i] == '%' && i + 1 < to && format[i + 1] == '%') ++i;
    }
}

// printf with a format of our own making (one conversion, bounded size).
template <typename T>
std::string printOne(const std::string& spec, T value) {
    char buf[512];
    if constexpr (std::is_floating_point_v<T>) {
        // The default format, printed for every recalculated cell: to_chars writes the same
        // digits as printf, several times faster.
        if (spec == "%f" && std::isfinite(value)) {
            auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
            if (r.ec == std::errc()) return std::string(buf, r.ptr);
        }
    }
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// The value printed with the printf part of a format; "Over" for a hexadecimal or whole number
// out of its 32-bit range.
std::string printValue(std::string_view format, double value, bool& hexadecimal) {
    // Nearly every number of a book is printed with the same format: read it once per thread.
    thread_local std::string lastFormat;
    thread_local Conversion lastConversion;
    thread_local bool known = false;
    if (!known || format != lastFormat) {
        Conversion found;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') continue;
            if (i + 1 < format.size() && format[i + 1] == '%') {
                ++i;
                continue;
            }
            if (readConversion(format, i, found)) break;
        }
        lastFormat.assign(format);
        lastConversion = std::move(found);
        known = true;
    }
    const Conversion& conv = lastConversion;
    hexadecimal = conv.type == 'x' || conv.type == 'X';
    const bool whole = conv.type == 'd' || conv.type == 'i';
    if (hexadecimal && (value > 4294967295.0 || value < 1.0 || std::isnan(value))) return "Over";
    if (whole && !(value > -2147483649.0 && value < 2147483648.0)) return "Over";
    // Not-a-number shows one text whatever its sign bit.
    if (std::isnan(value)) value = std::fabs(value);
    std::string out;
    if (conv.begin == std::string::npos) {
        appendLiteral(out, format, 0, format.size());
        return out;
    }
    appendLiteral(out, format, 0, conv.begin);
    if (hexadecimal)
        out += printOne(conv.spec, static_cast<unsigned long>(static_cast<uint32_t>(value)));
    else if (whole)
        out += printOne(conv.spec, static_cast<long>(static_cast<int32_t>(value)));  // toward zero
    else
        out += printOne(conv.spec, value);
    appendLiteral(out, format, conv.end, format.size());
    return out;
}

}  // namespace

namespace {

// groupDigits on a byte range: written from the end backwards into out, which has room for
// n + n / 3 + 1 bytes; returns where the text starts in out.
char* groupInto(const char* text, size_t n, char* outEnd) {
    const char* point = static_cast<const char*>(std::memchr(text, '.', n));
    const size_t pointAt = point ? static_cast<size_t>(point - text) : n;
    char* at = outEnd;
    int counter = 0;
    for (size_t k = n; k-- > 0;) {
        const char c = text[k];
        const bool digit = c >= '0' && c <= '9';
        if (!digit || k >= pointAt) {
            counter = 0;
        } else if (counter == 3) {
            *--at = ',';
            counter = 1;
        } else {
            ++counter;
        }
        *--at = c;
    }
    return at;
}

bool groupsDigits(const Cell& cell) {
    return cell.thousandsMode() == 1 || (cell.thousandsMode() == -1 && settings().digitGrouping != 0);
}

}  // namespace

bool CellBook::isNumberFormat(std::string_view printfPart) {
    int conversions = 0;
    for (size_t i = 0; i < printfPart.size(); ++i) {
        if (printfPart[i] != '%') continue;
        if (i + 1 < printfPart.size() && printfPart[i + 1] == '%') {
            ++i;
            continue;
        }
        Conversion found;
        if (!readConversion(printfPart, i, found)) return false;
        ++conversions;
        i = found.end - 1;
    }
    return conversions == 1;
}

size_t CellBook::conversionStart(std::string_view printfPart) {
    for (size_t i = 0; i < printfPart.size(); ++i) {
        if (printfPart[i] != '%') continue;
        if (i + 1 < printfPart.size() && printfPart[i + 1] == '%') {
            ++i;
            continue;
        }
        return i;
    }
    return std::string_view::npos;
}

std::string CellBook::formatNumber(const Cell& cell) const {
    std::string_view printfPart;
    std::string_view suffix;
    const std::string& own = cell.format().str();
    if (own.empty()) {
        printfPart = settings().numberFormat;
    } else {
        size_t tab = own.find('\t');
        if (tab != std::string::npos) {
            printfPart = std::string_view(own).substr(0, tab);
            suffix = std::string_view(own).substr(tab + 1);
        }
    }
    // A negated empty cell is -0.0, which is no number a user wrote: show it as 0.
    double value = cell.value == 0.0 ? 0.0 : cell.value;
    // The default format, shown for nearly every number of a book: the same steps as below on
    // bytes of the stack, without a string for each of them.
    if (printfPart == "%f" && std::isfinite(value)) {
        char digits[400];  // the longest "%f" of a double has 309 digits before the point
        std::to_chars_result r;
        // A whole number prints as its digits and a fraction of zeros, which the trimming drops.
        const bool whole = std::fabs(value) < 1e15 && value == std::trunc(value);
        if (whole)
            r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value));
        else
            r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
        if (r.ec == std::errc()) {
            size_t n = static_cast<size_t>(r.ptr - digits);
            if (!whole) {
                while (n > 2 && digits[n - 1] == '0') --n;
                if (n > 0 && digits[n - 1] == '.') --n;
            }
            std::string text;
            if (groupsDigits(cell)) {
                char grouped[sizeof digits + sizeof digits / 3 + 1];
                char* end = grouped + sizeof grouped;
                const char* start = groupInto(digits, n, end);
                text.reserve(static_cast<size_t>(end - start) + suffix.size());
                text.assign(start, static_cast<size_t>(end - start));
            } else {
                text.reserve(n + suffix.size());
                text.assign(digits, n);
            }
            text.append(suffix);
            return text;
        }
    }
    bool hexadecimal = false;
    std::string text = printValue(printfPart, value, hexadecimal);
    if (!hexadecimal && printfPart.find('.') == std::string_view::npos) {
        // Drop the fraction's trailing zeros ("%f": 3.140000 -> 3.14, 5.000000 -> 5). Only zeros
        // after a decimal point go: an integer such as "%g" of 100 keeps its zeros.
        size_t point = text.rfind('.');
        bool fraction =
            point != std::string::npos && text.find_first_not_of("0123456789", point + 1) == std::string::npos;
        if (fraction) {
            while (text.size() > 2 && text.back() == '0') text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
        }
    }
    // Hexadecimal digits are never grouped: 0x1,000 reads as no number at all.
    if (!hexadecimal && groupsDigits(cell)) text = groupDigits(text);
    text.append(suffix);
    return text;
}

std::string CellBook::groupDigits(const std::string& text) {
    std::string out(text.size() + text.size() / 3 + 1, '\0');
    char* end = out.data() + out.size();
    const char* start = groupInto(text.data(), text.size(), end);
    return std::string(start, static_cast<size_t>(end - start));
}
