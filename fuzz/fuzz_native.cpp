// Any bytes as a book file: the reader must stop cleanly, and what it read must write and read
// back to the very same file.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/document.h"
#include "files/native_file.h"

namespace {
std::string written(const BookDocument& doc) {
    std::ostringstream out;
    if (!writeNative(doc.book, out)) std::abort();
    return out.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BookDocument doc;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    NativeReadResult r = readNative(doc.book, in);
    if (r == NativeReadResult::kReadError) std::abort();
    for (const Cell* c : doc.book.cells)
        if (c->fontIndex() < 0 || (c->fontIndex() > 0 && c->fontIndex() >= doc.book.fonts.count())) std::abort();
    const std::string first = written(doc);
    BookDocument again;
    std::istringstream in2(first);
    if (readNative(again.book, in2) != NativeReadResult::kComplete) std::abort();
    if (written(again) != first) std::abort();
    return 0;
}
