// Making and reading the requests of a second start.
#include "shell/open_request_text.h"

namespace open_request {

std::vector<std::string> requestsFor(const std::vector<std::string>& paths) {
    std::vector<std::string> requests;
    std::string current;
    for (const std::string& p : paths) {
        // The path, its line break and the request's ending empty line must fit.
        if (p.empty() || p.find('\n') != std::string::npos || p.size() + 2 > kMaxRequestBytes) continue;
        if (!current.empty() && current.size() + p.size() + 2 > kMaxRequestBytes) {
            requests.push_back(current + '\n');
            current.clear();
        }
        current += p;
        current += '\n';
    }
    if (!current.empty() || requests.empty()) requests.push_back(current + '\n');
    return requests;
}

RequestReader::State RequestReader::add(std::string_view piece) {
    if (state_ != kIncomplete) return state_;
    // Where the ending empty line is: at the very start, or after a line break.
    size_t searchFrom = bytes_.empty() ? 0 : bytes_.size() - 1;
    // Only what fits can still hold the end; anything after it would make the request too long.
    bytes_.append(piece.substr(0, room()));
    if (!bytes_.empty() && bytes_.front() == '\n') {
        bytes_.resize(1);
        return state_ = kComplete;
    }
    const size_t end = bytes_.find("\n\n", searchFrom);
    if (end != std::string::npos) {
        bytes_.resize(end + 2);
        return state_ = kComplete;
    }
    if (bytes_.size() >= kMaxRequestBytes) {
        std::string().swap(bytes_);
        return state_ = kTooLong;
    }
    return state_;
}

std::vector<std::string> RequestReader::paths() const {
    std::vector<std::string> out;
    if (state_ != kComplete) return out;
    size_t begin = 0;
    while (begin < bytes_.size()) {
        size_t end = bytes_.find('\n', begin);
        if (end == std::string::npos) end = bytes_.size();
        if (end > begin) out.emplace_back(bytes_, begin, end - begin);
        begin = end + 1;
    }
    return out;
}

}  // namespace open_request
