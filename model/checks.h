#pragma once
// Checks of what the engine packs into bits and words (tagged list words, the walk's marks, the
// store's order), which no type can hold it to. They are compiled into debug and sanitizer builds
// (VELMOR_CHECKS, set by the build) and cost nothing in a release build.
#include <cstdio>
#include <cstdlib>

#if VELMOR_CHECKS
#define VELMOR_CHECK(condition) ((condition) ? static_cast<void>(0) : velmorCheckFailed(#condition, __FILE__, __LINE__))
#else
#define VELMOR_CHECK(condition) static_cast<void>(0)
#endif

// A broken invariant: the data can no longer be trusted, so the process stops where it is seen.
[[noreturn]] inline void velmorCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}
