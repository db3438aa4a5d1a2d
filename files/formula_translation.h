#pragma once
// Formulas between VELMOR and the spreadsheet books of other programs (.xlsx, .ods). Only what
// means the same on both sides is translated: arithmetic, comparisons, references and ranges
// (pages as sheets), Sum, Avg, Count, If, Int, Round, Abs, the trigonometric functions and
// Left$, Right$, Mid$. Everything else has no equivalent, and the callers keep the value.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/cell_address.h"

class Cell;

// The sheet name (code page 932) of a page.
using SheetNameOfPage = std::function<std::string(int page)>;
// The page of a sheet name (code page 932); 0 when there is no such sheet.
using PageOfSheetName = std::function<int(std::string_view name)>;

enum class FormulaDialect {
    kExcel,        // as .xlsx writes it: A1, 'Sheet'!A1, 'S1:S3'!A1:B2
    kOpenFormula,  // as .ods writes it: [.A1], [$'Sheet'.A1], [$'S1'.A1:$'S3'.B2]
};

// The formula of a compiled cell in the dialect, without its leading "=" (code page 932), or
// nothing when it has no equivalent. maxPage receives the highest page the formula reads.
std::optional<std::string> formulaToForeign(const Cell& cell, FormulaDialect dialect, const SheetNameOfPage& sheetName,
                                            int* maxPage = nullptr);

// A formula of the dialect (code page 932, with or without a leading "=" or "of:=") as the
// input of a VELMOR cell at owner ("=..."), or nothing when it has no equivalent or does not fit
// the table. tooDeep, when given, is set to whether the reason is a nesting deeper than any VELMOR
// formula can have.
std::optional<std::string> formulaFromForeign(std::string_view formula, FormulaDialect dialect,
                                              const CellAddress& owner, const PageOfSheetName& pageOf,
                                              bool* tooDeep = nullptr);

// The formulas of one book read in one dialect, translated as formulaFromForeign does. Other
// programs write a formula copied down a column again in every cell, each with its own rows: a
// formula that is the last one of its column with every relative row moved by the same
// distance is not parsed again, its tree is written with those rows moved.
class ForeignTranslations {
public:
    ForeignTranslations(FormulaDialect dialect, PageOfSheetName pageOf);
    ~ForeignTranslations();
    ForeignTranslations(const ForeignTranslations&) = delete;
    ForeignTranslations& operator=(const ForeignTranslations&) = delete;

    // pageOf may learn more sheets as it goes, never change the page of a name it found.
    std::optional<std::string> translate(std::string_view formula, const CellAddress& owner, bool* tooDeep = nullptr);

private:
    struct Column;
    FormulaDialect dialect_;
    PageOfSheetName pageOf_;
    std::map<std::pair<int, int>, std::unique_ptr<Column>> columns_;  // by page and column
};
