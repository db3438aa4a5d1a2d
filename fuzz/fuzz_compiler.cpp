// Arbitrary bytes as a formula, compiled on their own without any book, as typed and shifted as
// a paste would shift them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/settings.h"
#include "formula/address_text.h"
#include "formula/formula_compiler.h"
#include "formula_checks.h"

namespace {

constexpr size_t kMaxText = 1025;

void compile(std::string text) {
    CompiledFormula compiled;
    checkCompiled(compileFormulaText(text, CellAddress{3, 3, 1}, tableSize(), compiled), compiled, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sized = (setTableSize(TableSize{8, 20, 3}), true);
    (void)sized;
    std::string text(reinterpret_cast<const char*>(data), size < kMaxText ? size : kMaxText);
    compile(text);
    compile(shiftFormulaText(text, 1, 2, 1, 1, 2));
    const CellAddress threshold{2, 2, 1};
    compile(shiftFormulaText(text, -1, -3, 0, 2, 2, &threshold));
    return 0;
}
