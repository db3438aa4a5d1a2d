// Any text as a formula of another program, in both dialects: translated or not, never a crash;
// a translation stays within a cell's input. Texts split at a line feed are formulas of cells
// down one column: translated with the translations of earlier ones at hand, each gives what it
// gives alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/formula_translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto pageOf = [](std::string_view name) { return name == "S" ? 2 : 0; };
    for (FormulaDialect d : {FormulaDialect::kExcel, FormulaDialect::kOpenFormula}) {
        std::optional<std::string> f = formulaFromForeign(text, d, CellAddress{1, 1, 1}, pageOf);
        if (f && (f->empty() || (*f)[0] != '=' || f->size() > 1025)) std::abort();
    }
    // The first byte of each line sets the cell's row, relative to the row before.
    ForeignTranslations translations(FormulaDialect::kOpenFormula, pageOf);
    ForeignTranslations excel(FormulaDialect::kExcel, pageOf);
    int row = 100;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        row = std::max(1, row + static_cast<signed char>(line[0]) % 16);
        const CellAddress at{3, row, 1};
        for (auto* t : {&translations, &excel}) {
            const FormulaDialect d = t == &excel ? FormulaDialect::kExcel : FormulaDialect::kOpenFormula;
            bool deepAlone = false, deep = false;
            if (t->translate(line.substr(1), at, &deep) != formulaFromForeign(line.substr(1), d, at, pageOf, &deepAlone) ||
                deep != deepAlone)
                std::abort();
        }
    }
    return 0;
}
