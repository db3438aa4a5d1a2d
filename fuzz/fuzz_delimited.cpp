// Any bytes as delimited text, with either separator, and as one clipboard line: fields stay
// within their limits and the import of the export keeps every cell where it was.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/delimited_text.h"
#include "files/document.h"
#include "model/settings.h"

// A table small enough that short inputs reach its last row and column, and wider than the
// hundred fields a line can give.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setTableSize(TableSize{120, 200, 4});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char separator = size > 0 && (data[0] & 1) ? ',' : '\t';

    DroppedData dropped;
    std::vector<std::string> fields = parseLine(text, separator, separator == '\t' ? ',' : 0, &dropped);
    if (fields.empty() || fields.size() > static_cast<size_t>(kMaxFieldsPerLine)) std::abort();
    // Fields are dropped only after the last one a line can hold; no more can be cut than were read.
    if (dropped.fields != 0 && fields.size() != static_cast<size_t>(kMaxFieldsPerLine)) std::abort();
    if (dropped.cut > static_cast<long long>(fields.size()) || dropped.rows != 0) std::abort();
    for (const std::string& f : fields)
        if (f.size() > kMaxFieldBytes + 1) std::abort();

    BookDocument doc;
    std::istringstream in(text);
    if (importText(doc.book, in, separator) == ImportResult::kReadError) std::abort();
    std::ostringstream out;
    if (!exportText(doc.book, out)) std::abort();
    // Every exported cell comes back at its address (its text may change by the field rules);
    // with the comma a field may hold TABs, which the export writes as they are.
    if (separator != '\t') return 0;
    BookDocument back;
    std::istringstream in2(out.str());
    importText(back.book, in2, '\t', nullptr, TextEncoding::kShiftJis);
    for (const Cell* c : doc.book.cells)
        if (!c->input.empty() && !back.book.findCell(c->address)) std::abort();
    return 0;
}
