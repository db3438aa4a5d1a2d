#include "exchange/ods_file.h"

#include "exchange/sheet_filler.h"

ForeignReadResult readOds(BookDocument& doc, std::string_view, std::vector<CachedValue>* cached) {
    SheetFiller filler(doc, cached, FormulaDialect::kOpenFormula);
    return filler.result();
}
bool writeOds(const BookDocument&, std::ostream&) { return false; }
