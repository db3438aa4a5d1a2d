#pragma once
// The text of a second start's request to the running program: the books' paths, one a line,
// ended by an empty line (alone, the empty line asks only for the window). Plain C++, so that
// the fuzz targets take it without Qt.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace open_request {

// The most a request may hold, its ending empty line included.
constexpr size_t kMaxRequestBytes = 64 * 1024;

// The requests that carry the paths (UTF-8) in order, each at most kMaxRequestBytes; for no
// paths the one request that asks only for the window. A path that is empty, holds a line break
// or does not fit a request is no path of a book and is left out.
std::vector<std::string> requestsFor(const std::vector<std::string>& paths);

// A request read in pieces as they arrive; it holds at most kMaxRequestBytes.
class RequestReader {
public:
    enum State { kIncomplete, kComplete, kTooLong };
    // Takes the next piece. Once complete (at the first empty line) or too long it takes
    // nothing more; a request too long lets its bytes go.
    State add(std::string_view piece);
    State state() const { return state_; }
    // How much more may come before the request is too long.
    size_t room() const { return state_ == kIncomplete ? kMaxRequestBytes - bytes_.size() : 0; }
    // The paths of a complete request, in order.
    std::vector<std::string> paths() const;

private:
    std::string bytes_;
    State state_ = kIncomplete;
};

}  // namespace open_request
