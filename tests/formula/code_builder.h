/*
 * Assembles a cell's formula code without the compiler: chained calls append one entry each, and
 * into() gives the cell the entries together with the input text that string entries point into.
 * The end entry is not added by into(), so a chain calls end() itself.
 */
#pragma once
// Hand-built formula code for the evaluator and function tests.
#include <memory>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/code_entry.h"

// Builds a formula's code entry by entry; string literals are appended to the owner's input.
class Code {
public:
    Code& num(double v) {
        CodeEntry e;
        e.kind = kEntryNumber;
        e.setNumber(v);
        return add(e);
    }
    Code& str(const std::string& text) {
        CodeEntry e;
        e.kind = kEntryString;
        input_ += '"';
        // Taken after the opening quote is appended: a first literal "ab" makes the input ="ab",
        // with start 2 and length 2, quotes excluded.
        e.text.start = static_cast<int32_t>(input_.size());
        e.text.length = static_cast<int32_t>(text.size());
        input_ += text;
        input_ += '"';
        return add(e);
    }
    Code& ref(int column, int row, int page = 1, int flags = kRefValid) {
        CodeEntry e;
        e.kind = kEntryReference;
        e.ref.flags = flags;
        e.ref.address = CellAddress{column, row, page};
        return add(e);
    }
    Code& op(int32_t kind) {
        CodeEntry e;
        e.kind = kind;
        return add(e);
    }
    Code& end() { return op(kEntryEnd); }
    void into(Cell& cell) const {
        cell.setCode(FormulaCode(entries_.data(), static_cast<int32_t>(entries_.size())));
        cell.input = input_;
    }

private:
    Code& add(const CodeEntry& e) {
        entries_.push_back(e);
        return *this;
    }
    std::vector<CodeEntry> entries_;
    std::string input_ = "=";
};
