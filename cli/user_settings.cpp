// Reading the desktop program's saved settings from its INI file without Qt.
#include "cli/user_settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "model/text_encoding.h"

namespace cli {

namespace {
// Strips a carriage return at the end only, so lines of a file with CRLF ends give the same values
// as lines ended by LF alone.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Picks the UTF-8 length by range: one byte below 0x80, two below 0x800, else three. Three are
// enough because the caller reads at most four hex digits, so code never passes 0xFFFF.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // For 0x3042 the three bytes are E3 81 82.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A value as Qt writes it: optionally in double quotes, with backslash escapes (\xHHHH is one
// UTF-16 unit; surrogate pairs are not needed for what the program stores).
std::string unquoted(const std::string& raw) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Quotes are dropped and only switch the state, which decides whether a later ';' is text
        // or starts a comment.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[++i];
            switch (n) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                unsigned code = 0;
                size_t digits = 0;
                // Stops at the fourth digit or the first character that is no hex digit, leaving i
                // on the last digit taken, so the loop's own step goes on behind it. The check
                // also keeps std::stoi from throwing.
                while (digits < 4 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
                    code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, raw[++i]), nullptr, 16));
                    ++digits;
                }
                appendUtf8(out, code);
                break;
            }
            // Covers \" and \\: the character is kept as text, and an escaped quote does not
            // switch the quoted state.
            default: out += n;
            }
        } else if (c == ';' && !quoted) {
            break;  // a comment
        } else {
            out += c;
        }
    }
    return trimmed(out);
}
}  // namespace

std::string IniSettingsStore::userSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of $HOME/.config.
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Korvane/VELMOR.conf";
}

IniSettingsStore::IniSettingsStore(const std::string& path) {
    std::ifstream in(path);
    if (!in) return;
    // Set once the file opens, even if no entry is found in it.
    loaded_ = true;
    // Keys that stand before the first section header are filed under this name.
    std::string section = "General";
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = t.substr(1, t.size() - 2);
            continue;
        }
        // Only the first '=' separates, so a value may hold more of them.
        size_t equals = t.find('=');
        if (equals == std::string::npos) continue;
        // A key repeated in its section takes the last value.
        values_[section + "/" + trimmed(t.substr(0, equals))] = unquoted(t.substr(equals + 1));
    }
}

int IniSettingsStore::getInt(const std::string& section, const std::string& key, int defaultValue) {
    auto it = values_.find(section + "/" + key);
    if (it == values_.end()) return defaultValue;
    // strtol sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(it->second.c_str(), &end, 10);
    // The whole value must be a number: "12px" gives the default. An empty one needs its own test,
    // as strtol then leaves end at the terminator.
    if (it->second.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

std::string IniSettingsStore::getString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
    auto it = values_.find(section + "/" + key);
    if (it == values_.end()) return defaultValue;
    // The map holds UTF-8 while callers get Shift-JIS; text that does not convert gives the
    // default as a whole, not in part.
    std::optional<std::string> text = utf8ToSjis(it->second);
    return text ? *text : defaultValue;
}

// Returns the stored bytes without conversion, so a name that Shift-JIS cannot hold survives.
std::string IniSettingsStore::getPath(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
    auto it = values_.find(section + "/" + key);
    return it == values_.end() ? defaultValue : it->second;
}

// Changes only the map in memory, as the other setters do.
void IniSettingsStore::setPath(const std::string& section, const std::string& key, const std::string& value) {
    values_[section + "/" + key] = value;
}

void IniSettingsStore::setInt(const std::string& section, const std::string& key, int value) {
    values_[section + "/" + key] = std::to_string(value);
}

// Converts the opposite way to getString, keeping every value in the map UTF-8.
void IniSettingsStore::setString(const std::string& section, const std::string& key, const std::string& value) {
    values_[section + "/" + key] = sjisToUtf8(value);
}

}  // namespace cli
