// The tool when memory runs out: its own message and a failed status, not the library's exception.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "cli_runner.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMOR_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VELMOR_TEST_SANITIZED)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than any limit leaves
#else
constexpr bool kSanitized = false;
#endif

// Runs the tool on a script with at most limitBytes of address space.
CliResult runWithin(size_t limitBytes, const std::string& script, const std::vector<std::string>& options) {
    return runProgram(cliProgram(), options, script, "", {}, limitBytes);
}

TEST(CliMemory, AFillBeyondTheMemoryEndsWithTheProgramsOwnMessage) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under a sanitizer";
    // Every cell of 100000 rows reads others: far more than 400 MB hold.
    CliResult r = runWithin(size_t{400} << 20, "put A1 kept\nfill A1:Z100000 =B1+A2*3+SUM(A1:C3)\necho after\n",
                            {"--rows", "100000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velmor-cli: メモリ不足です、終了して下さい\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2: out of memory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("メモリ不足"), r.err.rfind("メモリ不足")) << "once: " << r.err;
    EXPECT_EQ(r.out.find("after"), std::string::npos);
}

}  // namespace
