// Any bytes as an .xlsx book: refused or read within the table, never a crash; what was read
// writes and reads back.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/document.h"
#include "files/book_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BookDocument doc;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<CachedValue> cached;
    readForeignBook(doc, in, ForeignFormat::kXlsx, &cached);
    std::ostringstream out;
    if (!writeForeignBook(doc, out, ForeignFormat::kXlsx)) std::abort();
    BookDocument back;
    std::istringstream again(out.str());
    if (readForeignBook(back, again, ForeignFormat::kXlsx) == ForeignReadResult::kRefused) std::abort();
    return 0;
}
