#pragma once
// What a book read from another program's file held that the VELMOR book does not: counted by
// kind, with the first cells of each kind, and said once when the read ends.
#include <array>
#include <string>
#include <vector>

class ReadLosses {
public:
    enum Kind {
        kFormulaAsValue,  // a formula without an equivalent, kept as the value the file held
        kFormulaAsText,   // ... with no value in the file: its text stands in the cell
        kFormulaTooDeep,  // of those, nested deeper than a VELMOR formula can be
        kArrayFormula,
        kDefinedName,
        kBoolean,            // TRUE / FALSE read as 1 / 0
        kErrorValue,         // an error value without a VELMOR kind, read as its text
        kDate,               // a date or time read as its serial number
        kNumberRefused,      // a number VELMOR cannot take (infinite, not a number)
        kTextCut,            // longer than a cell holds
        kLineBreak,          // a line break or TAB inside a text, made a blank
        kCharacterReplaced,  // a character the code page cannot hold, made the geta mark
        kNote,               // another program's note: kept, not shown
        kMerged,
        kHiddenSheet,
        kBoldItalic,
        kRichText,
        kNumberFormat,  // percent, date, fraction, red negatives and other formats
        kHyperlink,
        kValidation,
        kConditionalFormat,
        kFrozenPane,
        kCount
    };

    // One more of the kind; where names the place ("S!B2", a sheet's name; code page 932).
    void add(Kind kind, const std::string& where = std::string());
    int count(Kind kind) const { return counts_[kind]; }
    bool empty() const;
    // The report (code page 932): a head line, then a line per kind with its count and first places.
    std::string message() const;

private:
    std::array<int, kCount> counts_{};
    std::array<std::vector<std::string>, kCount> places_;
};
