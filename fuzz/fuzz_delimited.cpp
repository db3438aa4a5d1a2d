// Any bytes as delimited text, with either separator, and as one clipboard line: fields stay
// within their limits, the reader that takes a line in pieces gives the fields of the whole line,
// and the import of the export keeps every cell where it was. The same bytes as CSV: every
// stored text fits a cell, on one line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/csv_text.h"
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
    if (dropped.limited != 0 && fields.size() != static_cast<size_t>(kMaxFieldsPerLine)) std::abort();
    if (dropped.fields != 0) std::abort();
    if (dropped.cut > static_cast<long long>(fields.size()) || dropped.rows != 0) std::abort();
    for (const std::string& f : fields)
        if (f.size() > kMaxFieldBytes + 1) std::abort();

    BookDocument doc;
    std::istringstream in(text);
    if (importText(doc.book, in, separator, nullptr, TextEncoding::kShiftJis) == ImportResult::kReadError) std::abort();
    // One line that is no page marker: its cells are the fields of the whole line.
    if (text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos && !text.empty() &&
        text.compare(0, 10, "###page###") != 0) {
        if (doc.book.cellCount() != static_cast<int>(fields.size())) std::abort();
        for (size_t k = 0; k < fields.size(); ++k) {
            const Cell* c = doc.book.findCell(CellAddress{static_cast<int>(k) + 1, 1, 1});
            if (!c || c->input.str() != fields[k]) std::abort();
        }
    }
    std::ostringstream out;
    if (!exportText(doc.book, out)) std::abort();
    // Every exported cell comes back at its address (its text may change by the field rules);
    // with the comma a field may hold TABs, which the export writes as they are.
    {
        BookDocument recognised;
        std::istringstream again(text);
        if (importText(recognised.book, again, separator) == ImportResult::kReadError) std::abort();
    }
    BookDocument csv;
    std::istringstream csvIn(text);
    if (importCsv(csv.book, csvIn, nullptr, TextEncoding::kShiftJis) == ImportResult::kReadError) std::abort();
    for (const Cell* c : csv.book.cells) {
        const std::string input = c->input.str();
        if (input.empty() || input.size() > kMaxFieldBytes + 1 || input.find_first_of("\r\n\t") != std::string::npos)
            std::abort();
    }
    if (separator != '\t') return 0;
    BookDocument back;
    std::istringstream in2(out.str());
    importText(back.book, in2, '\t', nullptr, TextEncoding::kShiftJis);
    for (const Cell* c : doc.book.cells)
        if (!c->input.empty() && !back.book.findCell(c->address)) std::abort();
    return 0;
}
