// Any bytes as what a second start sends the running program, in pieces of any sizes: the
// request never holds more than its limit, ends at its first empty line, and the requests a start
// makes for any list of paths carry exactly those paths.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/open_request_text.h"

using open_request::RequestReader;

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the sizes of the pieces the rest arrives in.
    const size_t pieceSize = 1 + data[0] * 61;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    RequestReader reader;
    size_t fed = 0;
    while (fed < bytes.size()) {
        const std::string_view piece = bytes.substr(fed, pieceSize);
        const RequestReader::State before = reader.state();
        const RequestReader::State after = reader.add(piece);
        if (before != RequestReader::kIncomplete) check(after == before);
        fed += piece.size();
    }
    const size_t end = bytes.empty() ? std::string_view::npos : bytes.front() == '\n' ? 0 : bytes.find("\n\n");
    if (reader.state() == RequestReader::kComplete) {
        check(end != std::string_view::npos && end + 2 <= open_request::kMaxRequestBytes + 1);
        std::vector<std::string> expected;
        const std::string_view request = bytes.substr(0, end);
        size_t begin = 0;
        while (begin < request.size()) {
            size_t line = request.find('\n', begin);
            if (line == std::string_view::npos) line = request.size();
            if (line > begin) expected.emplace_back(request.substr(begin, line - begin));
            begin = line + 1;
        }
        check(reader.paths() == expected);
    } else {
        check(reader.paths().empty());
        if (reader.state() == RequestReader::kTooLong)
            check(bytes.size() >= open_request::kMaxRequestBytes);
        else
            check(end == std::string_view::npos && bytes.size() < open_request::kMaxRequestBytes);
    }

    // The same bytes as a list of paths, one a line: the requests for them carry them all.
    std::vector<std::string> paths;
    size_t begin = 0;
    while (begin <= bytes.size()) {
        size_t line = bytes.find('\n', begin);
        if (line == std::string_view::npos) line = bytes.size();
        paths.emplace_back(bytes.substr(begin, line - begin));
        begin = line + 1;
    }
    std::vector<std::string> carried;
    for (const std::string& request : open_request::requestsFor(paths)) {
        check(request.size() <= open_request::kMaxRequestBytes);
        RequestReader back;
        check(back.add(request) == RequestReader::kComplete);
        for (std::string& p : back.paths()) carried.push_back(std::move(p));
    }
    std::vector<std::string> kept;
    for (const std::string& p : paths)
        if (!p.empty() && p.size() + 2 <= open_request::kMaxRequestBytes) kept.push_back(p);
    check(carried == kept);
    return 0;
}
