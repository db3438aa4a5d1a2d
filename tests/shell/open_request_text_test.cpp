// The text of a second start's request: made in pieces that fit, read back in pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/open_request_text.h"

namespace {

using open_request::kMaxRequestBytes;
using open_request::RequestReader;

// Each piece starts where the last one ended, and substr shortens the final one. The piece size
// must be at least 1, or the loop would never move on. What add() returns is ignored, so bytes
// after a finished or refused request are still fed in.
std::vector<std::string> readInPieces(const std::string& bytes, size_t piece, RequestReader::State& state) {
    RequestReader reader;
    for (size_t at = 0; at < bytes.size(); at += piece) reader.add(std::string_view(bytes).substr(at, piece));
    state = reader.state();
    return reader.paths();
}

TEST(OpenRequestTextTest, RequestsReadInAnyPieces) {
    // Two bytes short of the limit leave exactly enough room for the newline that ends the path
    // and the one that ends the request.
    const std::string longest(kMaxRequestBytes - 2, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        RequestReader::State state;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"two books", "/a.vlb\n/b c.vlb\n\n", RequestReader::kComplete, {"/a.vlb", "/b c.vlb"}},
        {"only the window", "\n", RequestReader::kComplete, {}},
        {"what follows the end is left", "/a\n\n/b\n\n", RequestReader::kComplete, {"/a"}},
        {"not ended yet", "/a\n/b\n", RequestReader::kIncomplete, {}},
        {"the longest request", longest + "\n\n", RequestReader::kComplete, {longest}},
        {"one byte more than a request holds", longest + "a\n\n", RequestReader::kTooLong, {}},
    };
    for (const Case& c : cases) {
        // Single bytes part the two closing newlines between calls; the last size hands everything
        // over at once.
        for (size_t piece : {size_t(1), size_t(2), size_t(7), c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            RequestReader::State state;
            EXPECT_EQ(readInPieces(c.bytes, piece, state), c.paths);
            EXPECT_EQ(state, c.state);
        }
    }
}

TEST(OpenRequestTextTest, ManyPathsGoInSeveralRequestsThatFit) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) paths.push_back("/home/user/books/" + std::to_string(i) + "/sales.vlb");
    // Not paths of books: left out.
    paths.insert(paths.begin() + 10, "");
    paths.insert(paths.begin() + 20, "/two\nlines.vlb");
    // This path fills the limit by itself, so its newline no longer fits in any request.
    paths.insert(paths.begin() + 30, std::string(kMaxRequestBytes, 'x'));
    const std::vector<std::string> requests = open_request::requestsFor(paths);
    EXPECT_GT(requests.size(), 1u);
    std::vector<std::string> carried;
    for (const std::string& r : requests) {
        EXPECT_LE(r.size(), kMaxRequestBytes);
        RequestReader reader;
        EXPECT_EQ(reader.add(r), RequestReader::kComplete);
        for (const std::string& p : reader.paths()) carried.push_back(p);
    }
    // Removed from the back, so the earlier positions 20 and 10 still point at the inserted
    // entries.
    paths.erase(paths.begin() + 30);
    paths.erase(paths.begin() + 20);
    paths.erase(paths.begin() + 10);
    EXPECT_EQ(carried, paths);
    // No paths still make one request, the bare closing newline.
    EXPECT_EQ(open_request::requestsFor({}), std::vector<std::string>{"\n"});
}

}  // namespace
