// What every compile must give, checked by the formula fuzz targets: a code the evaluator can
// trust when it compiles, nothing half-made and a position inside the text when it fails.
#pragma once
#include <string>

#include "model/settings.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"

inline void checkCompiled(int result, const CompiledFormula& compiled, const std::string& text) {
    if (result != 0) {
        if (result != kErrorGeneral && result != kErrorSyntax && result != kErrorFunctionName &&
            result != kErrorRangeName)
            __builtin_trap();
        if (!compiled.code.empty() || !compiled.links.empty() || !compiled.ranges.empty() ||
            compiled.errorPosition < 0 || static_cast<size_t>(compiled.errorPosition) > text.size())
            __builtin_trap();
        return;
    }
    const FormulaCode& code = compiled.code;
    if (code.size() < 1 || code[code.size() - 1].kind != kEntryEnd) __builtin_trap();
    const TableSize& t = tableSize();
    for (const CodeEntry& e : code) {
        if (e.kind == kEntryReference) {
            const CellAddress& a = e.ref.address;
            if (!(e.ref.flags & kRefValid) || a.column < 1 || a.column > t.columns || a.row < 1 || a.row > t.rows ||
                a.page < 1 || a.page > t.pages)
                __builtin_trap();
        } else if (e.kind == kEntryString) {
            if (e.text.start < 0 || e.text.length < 0 ||
                static_cast<size_t>(e.text.start) + static_cast<size_t>(e.text.length) > text.size())
                __builtin_trap();
        }
    }
}
