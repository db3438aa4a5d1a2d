// Arbitrary bytes as a formula: compiled, and when they compile linked into a small book and
// evaluated; the text is also shifted as a paste would and the result compiled again. The
// compiler alone, without a book, is fuzz_compiler.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "model/settings.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/plugin_library.h"
#include "formula_checks.h"

namespace {

constexpr size_t kMaxText = 1025;

CellBook& book() {
    static CellBook* b = [] {
        setTableSize(TableSize{8, 20, 3});  // small, so that range functions stay quick
        loadPluginLibrary();                // the sample library beside the program, if built
        auto* made = new CellBook;
        const char* inputs[][2] = {{"A1", "1"}, {"A2", "abc"}, {"B1", "-2.5"}, {"B2", "'12"}, {"2!A1", "7"}};
        for (auto& in : inputs) {
            std::string address = in[0];
            size_t cursor = 0;
            CellAddress a;
            if (!parseCellAddress(address, cursor, 1, a)) __builtin_trap();
            int position = 0;
            setCellText(*made, *made->getCell(a, true), in[1], position, kInputReplace, false);
        }
        return made;
    }();
    return *b;
}

void unlink(CellBook& b, Cell& cell) {
    for (Cell* p : cell.precedents()) p->dependents().remove(&cell);
    cell.clearPrecedents();
    b.rangeRefs.removeOwnedBy(&cell);
    cell.releaseCode();
}

// Range functions nest their walks; more than two in one formula could run for hours.
bool quickToEvaluate(const FormulaCode& code) {
    int walks = 0;
    for (const CodeEntry& e : code) {
        switch (e.kind) {
        case kEntrySum:
        case kEntrySumIf:
        case kEntrySumIfCal:
        case kEntryAvg:
        case kEntryAvgIf:
        case kEntryAvgIfCal:
        case kEntryCount:
        case kEntryCountIf:
        case kEntryPickUp: ++walks; break;
        default: break;
        }
    }
    return walks <= 2;
}

// The compiler on its own, without a book; what compiles is then linked into the small book
// and evaluated there, as a cell's input would be.
void compileAndRun(CellBook& b, Cell& cell, std::string text) {
    CompiledFormula compiled;
    int r = compileFormulaText(text, cell.address, tableSize(), compiled);
    checkCompiled(r, compiled, text);
    if (r == 0) {
        const bool quick = quickToEvaluate(compiled.code);
        linkFormula(b, cell, compiled);
        cell.input = text;  // string literals are read from the stored text
        if (quick) evaluateFormula(b, cell);
    }
    unlink(b, cell);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CellBook& b = book();
    Cell& cell = *b.getCell(CellAddress{3, 3, 1}, true);
    std::string text(reinterpret_cast<const char*>(data), size < kMaxText ? size : kMaxText);
    compileAndRun(b, cell, text);
    compileAndRun(b, cell, shiftFormulaText(text, 1, 2, 1, 1, 2));
    const CellAddress threshold{2, 2, 1};
    compileAndRun(b, cell, shiftFormulaText(text, -1, -3, 0, 2, 2, &threshold));
    return 0;
}
