// Any text as a formula of another program, in both dialects: translated or not, never a crash;
// a translation stays within a cell's input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/formula_translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto pageOf = [](std::string_view name) { return name == "S" ? 2 : 0; };
    for (FormulaDialect d : {FormulaDialect::kExcel, FormulaDialect::kOpenFormula}) {
        std::optional<std::string> f = formulaFromForeign(text, d, CellAddress{1, 1, 1}, pageOf);
        if (f && (f->empty() || (*f)[0] != '=' || f->size() > 1025)) std::abort();
    }
    return 0;
}
