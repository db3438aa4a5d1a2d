// Reading OpenDocument spreadsheets (.ods): the content, its styles and the view settings (the
// writer is ods_writer.cpp).
#include "files/ods_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <ostream>

#include "model/cell_book.h"
#include "files/document.h"
#include "model/settings.h"
#include "model/size_table.h"
#include "model/text_encoding.h"
#include "files/exchange_texts.h"
#include "files/formula_translation.h"
#include "files/part_reader.h"
#include "files/sheet_filler.h"
#include "files/xml_stream.h"
#include "files/zip_archive.h"

namespace {

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

constexpr size_t kMaxText = 4096;

int64_t repeatCount(std::string_view s) {
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 1;
        if (v < 10000000000) v = v * 10 + (c - '0');
    }
    return v < 1 ? 1 : v;
}

// ---------------------------------------------------------------------------------------------
// Reading

// A length ("1.25in", "2.258cm", "12pt") in pixels at 96 an inch; 0 when it is none.
int pixelsOfLength(std::string_view s) {
    size_t unit = 0;
    while (unit < s.size() && ((s[unit] >= '0' && s[unit] <= '9') || s[unit] == '.' || s[unit] == '-')) ++unit;
    double v = 0;
    if (!parseNumberText(s.substr(0, unit), v) || v <= 0) return 0;
    const std::string_view u = s.substr(unit);
    const double perUnit = u == "in"   ? 96
                           : u == "cm" ? 96 / 2.54
                           : u == "mm" ? 96 / 25.4
                           : u == "pt" ? 96.0 / 72
                           : u == "pc" ? 16
                           : u == "px" ? 1
                                       : 0;
    return static_cast<int>(std::lround(std::min(v * perUnit, 1e6)));  // v > 0: never negative
}

// A font family without the quotes a name with blanks gets ("'IPA Gothic'").
std::string unquoted(std::string_view family) {
    if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"') && family.back() == family.front())
        family = family.substr(1, family.size() - 2);
    return std::string(family.substr(0, 256));
}

struct ContentHandler : XmlHandler {
    explicit ContentHandler(SheetFiller& filler) : filler_(filler) {}
    // While reading styles.xml before the content.
    bool dataStylesOnly = false;

    void start(std::string_view name, const Attributes& a) override {
        if (name == "automatic-styles" || name == "styles") inStyles_ = true;
        if (name == "font-face" && fontFaces_.size() < 65536)
            fontFaces_[std::string(attribute(a, "name"))] = std::string(attribute(a, "font-family").substr(0, 256));
        if (inStyles_) {
            style(name, a);
            return;
        }
        bookStart(name, a);
        if (name == "table" && depthInTable_ == 0) tableStart(a);
        if (name == "table") ++depthInTable_;
        if (depthInTable_ == 0) return;
        if (name == "annotation") {
            ++annotation_;
            return;
        }
        if (annotation_) {
            if (inCell_ && name == "p") {
                if (!cell_.note.empty()) appendTo(cell_.note, "\n");
                noteParagraph_ = true;
            }
            return;
        }
        if (name == "table-column")
            columnStart(a);
        else if (name == "table-row")
            rowStart(a);
        else if (name == "table-cell" || name == "covered-table-cell")
            cellStart(a);
        else if (inCell_)
            textStart(name, a);
    }

    void end(std::string_view name) override {
        if (name == "automatic-styles" || name == "styles") inStyles_ = false;
        if (name == "text") inNumberText_ = false;
        if (name == "number-style" || name == "percentage-style" || name == "date-style" || name == "time-style" ||
            name == "currency-style" || name == "boolean-style")
            styleFamily_.clear();
        if (inStyles_) return;
        if (name == "table") {
            --depthInTable_;
            return;
        }
        if (depthInTable_ == 0) return;
        if (name == "annotation") {
            --annotation_;
            return;
        }
        if (annotation_) {
            if (name == "p") noteParagraph_ = false;
            return;
        }
        if ((name == "table-cell" || name == "covered-table-cell") && inCell_)
            cellEnd();
        else if (name == "table-row")
            rowEnd();
        if (filler_.stopped()) stopRequested = true;
    }

    void text(std::string_view t) override {
        if (inStyles_ && inNumberText_ && styleFamily_ == "number") {
            auto& [look, seenNumber, usable] = numberLooks_[styleName_];
            (void)usable;
            std::string& part = seenNumber ? look.suffix : look.prefix;
            if (part.size() < 256) part.append(t);
            return;
        }
        if (inCell_ && annotation_ && noteParagraph_) appendTo(cell_.note, t);
        if (inCell_ && paragraphs_ > 0 && !annotation_) append(t);
    }

private:
    // Elements anywhere in the book: its null date, and what it has beyond its cells.
    void bookStart(std::string_view name, const Attributes& a) {
        if (name == "null-date") {
            // The day a count of 0 means, when a book names another than 1899-12-30.
            double serial = 0;
            if (serialOfIsoDate(attribute(a, "date-value"), serial)) nullDateShift_ = -serial;
        }
        // What the book has beyond its cells and VELMOR's cells cannot hold.
        if (name == "content-validation") filler_.lose(ReadLosses::kValidation);
        if (name == "conditional-format") filler_.lose(ReadLosses::kConditionalFormat);
        // The names Gnumeric gives every sheet are none of the book's own.
        if ((name == "named-range" || name == "named-expression") && attribute(a, "name") != "Sheet_Title" &&
            attribute(a, "name") != "Print_Area")
            filler_.lose(ReadLosses::kDefinedName, utf8ToSjis(attribute(a, "name").substr(0, 64)).value_or(""));
    }

    void tableStart(const Attributes& a) {
        // A sheet beyond the table's pages is skipped; the filler says so at the end.
        page_ = filler_.addSheet(std::string(attribute(a, "name"))) ? filler_.sheetCount() : tableSize().pages + 1;
        row_ = 0;
        columnIndex_ = 0;
        if (hiddenTables_.count(std::string(attribute(a, "style-name"))))
            filler_.lose(ReadLosses::kHiddenSheet, utf8ToSjis(attribute(a, "name").substr(0, 64)).value_or(""));
    }

    void columnStart(const Attributes& a) {
        const int64_t repeat = repeatCount(attribute(a, "number-columns-repeated"));
        auto width = columnWidths_.find(attribute(a, "style-name"));
        for (int64_t k = 0; k < repeat && columnIndex_ + k < tableSize().columns; ++k)
            if (width != columnWidths_.end()) filler_.setColumnWidth(columnIndex_ + k + 1, page_, width->second);
        columnIndex_ += repeat;
    }

    void rowStart(const Attributes& a) {
        rowRepeat_ = repeatCount(attribute(a, "number-rows-repeated"));
        column_ = 0;
        rowCells_.clear();
        auto height = rowHeights_.find(attribute(a, "style-name"));
        for (int64_t k = 0; height != rowHeights_.end() && k < rowRepeat_ && row_ + k < tableSize().rows; ++k)
            filler_.setRowHeight(row_ + k + 1, page_, height->second);
    }

    void cellStart(const Attributes& a) {
        inCell_ = true;
        cell_ = Pending{};
        auto look = cellLooks_.find(attribute(a, "style-name"));
        if (look != cellLooks_.end()) cell_.look = look->second;
        cell_.repeat = repeatCount(attribute(a, "number-columns-repeated"));
        cell_.formula = std::string(attribute(a, "formula"));
        cell_.merged = repeatCount(attribute(a, "number-columns-spanned")) > 1 ||
                       repeatCount(attribute(a, "number-rows-spanned")) > 1;
        cell_.array = !attribute(a, "number-matrix-columns-spanned").empty();
        cellValueStart(a);
    }

    // The value a cell's attributes give it, by its value type.
    void cellValueStart(const Attributes& a) {
        // LibreOffice marks an error value in a value type of its own, beside the float it
        // writes for the others to read; the error's code is the cell's text.
        std::string_view type = attribute(a, "value-type");
        for (const auto& [key, value] : a)
            if (key == "value-type" && value == "error") type = value;
        if (type == "float" || type == "percentage" || type == "currency") {
            cell_.value.kind = parseNumberText(attribute(a, "value"), cell_.value.number)
                                   ? SheetFiller::FileValue::kNumber
                                   : SheetFiller::FileValue::kNone;
            // A number no cell can hold ("INF", beyond the doubles) is no value, and said.
            cell_.refusedNumber = cell_.value.kind == SheetFiller::FileValue::kNone && !attribute(a, "value").empty();
        } else if (type == "date" || type == "time") {
            // The day count, as other spreadsheets calculate with it; the look of a date is lost.
            double serial = 0;
            const bool date = type == "date";
            if (date ? serialOfIsoDate(attribute(a, "date-value"), serial)
                     : daysOfIsoDuration(attribute(a, "time-value"), serial)) {
                cell_.value.kind = SheetFiller::FileValue::kNumber;
                cell_.value.number = date ? serial + nullDateShift_ : serial;
                cell_.date = true;
            } else {
                cell_.value.kind = SheetFiller::FileValue::kText;  // what the cell shows
            }
        } else if (type == "boolean") {
            cell_.value.kind = SheetFiller::FileValue::kNumber;
            cell_.value.number = attribute(a, "boolean-value") == "true" ? 1 : 0;
            cell_.value.boolean = true;
        } else if (type == "error") {
            cell_.value.kind = SheetFiller::FileValue::kText;
            cell_.value.error = true;
        } else if (!type.empty()) {
            cell_.value.kind = SheetFiller::FileValue::kText;
            cell_.stringValue = attribute(a, "string-value");
            cell_.hasStringValue = !cell_.stringValue.empty() || type == "string";
            cell_.useParagraphs = cell_.stringValue.empty();
        }
    }

    // A cell read: kept for its row, as often as it is repeated, unless it is padding.
    void cellEnd() {
        inCell_ = false;
        paragraphs_ = 0;
        if (cell_.value.kind == SheetFiller::FileValue::kText)
            cell_.value.text = std::move(cell_.useParagraphs ? cell_.paragraphs : cell_.stringValue);
        const int64_t first = column_ + 1;
        column_ += cell_.repeat;
        const bool holdsNothing = cell_.formula.empty() && cell_.note.empty() && !cell_.refusedNumber &&
                                  (cell_.value.kind == SheetFiller::FileValue::kNone ||
                                   (cell_.value.kind == SheetFiller::FileValue::kText && cell_.value.text.empty()));
        // Other programs pad their rows with runs of empty cells in a look that shows nothing
        // there (a font, a text colour): padding, not cells, and never expanded.
        const bool padding =
            holdsNothing && (cell_.look.isDefault() || (cell_.repeat > 1 && !SheetFiller::showsWhenEmpty(cell_.look)));
        cell_.padding = holdsNothing && !SheetFiller::showsWhenEmpty(cell_.look);
        if (!padding) {
            const int64_t repeat = cell_.repeat;
            for (int64_t k = 0; k < repeat && !filler_.stopped(); ++k) {
                if (first + k > tableSize().columns) {
                    if (!cell_.padding) filler_.checkAddress(CellAddress{tableSize().columns + 1, 1, page_});
                    break;
                }
                // The last copy takes the cell's own texts; the next cell starts afresh.
                if (k + 1 == repeat)
                    rowCells_.emplace_back(static_cast<int>(first + k), std::move(cell_));
                else
                    rowCells_.emplace_back(static_cast<int>(first + k), cell_);
            }
        }
    }

    // A row read: its cells put, as often as it is repeated.
    void rowEnd() {
        // Repeated rows of padding alone are padding too.
        bool onlyPadding = true;
        for (const auto& cell : rowCells_) onlyPadding = onlyPadding && cell.second.padding;
        if (onlyPadding && rowRepeat_ > 1) rowCells_.clear();
        for (int64_t k = 0; k < rowRepeat_ && !rowCells_.empty() && !filler_.stopped(); ++k) {
            const int64_t row = row_ + k + 1;
            if (row > tableSize().rows) {
                if (!onlyPadding) filler_.checkAddress(CellAddress{1, tableSize().rows + 1, page_});
                break;
            }
            for (const auto& [column, pending] : rowCells_) {
                if (!put(CellAddress{column, static_cast<int>(row), page_}, pending)) break;
            }
        }
        row_ += rowRepeat_;
        rowCells_.clear();
    }

    // The elements of a cell's text.
    void textStart(std::string_view name, const Attributes& a) {
        if (name == "p") {
            if (paragraphs_++ > 0) append("\n");
        } else if (name == "s") {
            int64_t n = repeatCount(attribute(a, "c"));
            append(std::string(static_cast<size_t>(std::min<int64_t>(n, 1024)), ' '));
        } else if (name == "tab") {
            append("\t");
        } else if (name == "span") {
            cell_.rich = true;
        } else if (name == "a") {
            cell_.link = true;
        } else if (name == "line-break") {
            append("\n");
        }
    }

    // The automatic styles: cell looks, column widths, row heights set by hand.
    void style(std::string_view name, const Attributes& a) {
        // Of the common styles only the data styles: the cell styles there are the defaults of
        // the program that wrote the book, not the looks of its cells.
        if (dataStylesOnly && (name == "style" || name == "default-style")) {
            styleFamily_ = "ignored";
            return;
        }
        // Percent, dates, times, currencies: looks VELMOR's formats have no equivalent of.
        if ((name == "percentage-style" || name == "date-style" || name == "time-style" || name == "currency-style" ||
             name == "boolean-style") &&
            lostDataStyles_.size() < 65536) {
            lostDataStyles_.insert(std::string(attribute(a, "name")));
            styleFamily_ = "data";  // its parts are no cell's
        }
        if (name == "number-style") {
            styleName_ = std::string(attribute(a, "name"));
            styleFamily_ = "number";
            if (numberLooks_.size() < 65536) numberLooks_[styleName_] = {NumberLook{}, false, true};
        } else if (styleFamily_ == "number") {
            numberStylePart(name, a);
        } else if (name == "style") {
            styleStart(a);
        } else if (styleFamily_ == "table-cell") {
            cellStyleProperties(name, a);
        } else if (styleFamily_ == "table" && name == "table-properties" && attribute(a, "display") == "false") {
            if (hiddenTables_.size() < 65536) hiddenTables_.insert(styleName_);
        } else if (styleFamily_ == "table-column" && name == "table-column-properties") {
            if (int px = pixelsOfLength(attribute(a, "column-width"))) columnWidths_[styleName_] = px;
        } else if (styleFamily_ == "table-row" && name == "table-row-properties" &&
                   attribute(a, "use-optimal-row-height") != "true") {
            if (int px = pixelsOfLength(attribute(a, "row-height"))) rowHeights_[styleName_] = px;
        }
    }

    // A style: its name and family, and a cell style's number format.
    void styleStart(const Attributes& a) {
        styleName_ = std::string(attribute(a, "name"));
        styleFamily_ = std::string(attribute(a, "family"));
        if (styleFamily_ == "table-cell" && cellLooks_.size() < 65536) {
            SheetFiller::Look& look = cellLooks_[styleName_];
            const std::string dataStyle(attribute(a, "data-style-name"));
            auto number = numberLooks_.find(dataStyle);
            if (number != numberLooks_.end() && std::get<1>(number->second) && std::get<2>(number->second))
                formatOfNumberLook(std::get<0>(number->second), look.format, look.thousands);
            else if ((number != numberLooks_.end() && !std::get<2>(number->second)) || lostDataStyles_.count(dataStyle))
                look.lostFormat = true;
        }
    }

    // An element of a number style: its number, its texts, or a part that makes it unusable.
    void numberStylePart(std::string_view name, const Attributes& a) {
        auto& [look, seenNumber, usable] = numberLooks_[styleName_];
        if (name == "number") {
            seenNumber = true;
            double places = 0;
            if (parseNumberText(attribute(a, "decimal-places"), places)) look.decimals = static_cast<int>(places);
            look.grouping = attribute(a, "grouping") == "true";
        } else if (name == "scientific-number" && attribute(a, "min-exponent-digits") == "2" &&
                   attribute(a, "grouping") != "true") {
            // The style does not say the exponent's case; other programs show a capital.
            seenNumber = true;
            double places = 0;
            if (parseNumberText(attribute(a, "decimal-places"), places)) look.decimals = static_cast<int>(places);
            look.exponent = 'E';
        } else if (name == "text") {
            inNumberText_ = true;
        } else {
            usable = false;  // scientific, fractions and the like
        }
    }

    // The properties of a cell style: background and ruled lines, text, alignment.
    void cellStyleProperties(std::string_view name, const Attributes& a) {
        SheetFiller::Look& look = cellLooks_[styleName_];
        if (name == "table-cell-properties") {
            const std::string_view bg = attribute(a, "background-color");
            if (bg != "transparent") look.backColor = colourFromHex(bg);
            if (const std::string_view all = attribute(a, "border"); !all.empty())
                look.top = look.left = look.bottom = look.right = ruledLineOfOds(all);
            for (auto [edge, line] : {std::pair{"border-top", &look.top}, std::pair{"border-left", &look.left},
                                      std::pair{"border-bottom", &look.bottom}, std::pair{"border-right", &look.right}})
                if (const std::string_view b = attribute(a, edge); !b.empty()) *line = ruledLineOfOds(b);
        } else if (name == "text-properties") {
            look.textColor = colourFromHex(attribute(a, "color"));
            const std::string_view weight = attribute(a, "font-weight"), slant = attribute(a, "font-style");
            look.boldItalic =
                weight == "bold" || (weight.size() == 3 && weight >= "600") || slant == "italic" || slant == "oblique";
            std::string_view face = attribute(a, "font-name");
            auto declared = fontFaces_.find(std::string(face));
            if (declared != fontFaces_.end()) face = declared->second;
            if (face.empty()) face = attribute(a, "font-family");
            look.font.face = unquoted(face);
            const int pixels = pixelsOfLength(attribute(a, "font-size"));
            if (pixels > 0) look.font.size = std::clamp(static_cast<int>(std::lround(pixels * 0.75)), 1, 999);
        } else if (name == "paragraph-properties") {
            const std::string_view t = attribute(a, "text-align");
            look.alignment = t == "start" || t == "left" ? 0 : t == "end" || t == "right" ? 1 : t == "center" ? 2 : -1;
        }
    }

    struct Pending {
        SheetFiller::Look look;
        int64_t repeat = 1;
        std::string formula;
        SheetFiller::FileValue value;
        std::string stringValue, paragraphs;
        std::string note;  // the text of the cell's annotation
        bool hasStringValue = false, useParagraphs = true;
        bool padding = false;  // holds nothing, and its look shows nothing in an empty cell
        bool date = false;     // a date or time read as its day count
        bool refusedNumber = false;
        bool merged = false, array = false, rich = false, link = false;
    };

    void append(std::string_view t) { appendTo(cell_.paragraphs, t); }
    static void appendTo(std::string& p, std::string_view t) {
        if (p.size() >= kMaxText) return;
        size_t take = std::min(t.size(), kMaxText - p.size());
        while (take < t.size() && take > 0 && (static_cast<unsigned char>(t[take]) & 0xC0) == 0x80) --take;
        p.append(t.substr(0, take));
    }

    bool put(const CellAddress& a, const Pending& p) {
        if (a.page > filler_.sheetCount()) return false;
        if (p.date) filler_.lose(ReadLosses::kDate, a);
        if (p.merged) filler_.lose(ReadLosses::kMerged, a);
        if (p.rich) filler_.lose(ReadLosses::kRichText, a);
        if (p.link) filler_.lose(ReadLosses::kHyperlink, a);
        if (p.look.boldItalic) filler_.lose(ReadLosses::kBoldItalic, a);
        if (p.look.lostFormat) filler_.lose(ReadLosses::kNumberFormat, a);
        if (p.refusedNumber) filler_.lose(ReadLosses::kNumberRefused, a);
        filler_.setLook(a, p.look);
        if (filler_.stopped()) return false;
        const bool formulaNote = !p.note.empty() && formulaOfComment(p.note);
        if (!p.note.empty()) filler_.putNote(a, noteOfComment(p.note));
        if (p.formula.empty() && p.value.kind == SheetFiller::FileValue::kNone) return true;
        // A formula VELMOR kept in a note is the cell's, whatever VELMOR wrote for the others.
        // An array formula's meaning is the whole array's: the cell keeps its value.
        if (!p.formula.empty() && p.array) return filler_.putFormulaAsValue(a, p.value, ReadLosses::kArrayFormula);
        if (!p.formula.empty() && !formulaNote) {
            filler_.deferFormula(a, p.formula, p.value);
            return !filler_.stopped();
        }
        const bool put = filler_.putValue(a, p.value);
        return put && (!formulaNote || filler_.putCommentFormula(a, p.note));
    }

    SheetFiller& filler_;
    int page_ = 0;
    int depthInTable_ = 0;
    int annotation_ = 0;
    int64_t row_ = 0, column_ = 0, rowRepeat_ = 1;
    bool inCell_ = false;
    int paragraphs_ = 0;
    bool noteParagraph_ = false;
    Pending cell_;
    std::vector<std::pair<int, Pending>> rowCells_;
    bool inStyles_ = false;
    std::string styleName_, styleFamily_;
    // Ordered by std::less<> so that a cell's style name is looked up without a copy.
    std::map<std::string, SheetFiller::Look, std::less<>> cellLooks_;
    std::map<std::string, std::tuple<NumberLook, bool, bool>> numberLooks_;  // look, has a number, usable
    bool inNumberText_ = false;
    std::map<std::string, int, std::less<>> columnWidths_, rowHeights_;
    std::map<std::string, std::string> fontFaces_;  // declared name -> family
    int64_t columnIndex_ = 0;
    double nullDateShift_ = 0;
    std::set<std::string> hiddenTables_, lostDataStyles_;  // style names
};

// The view settings: the sheets whose panes are frozen (a split mode of 2 in their entry of the
// "Tables" map).
struct SettingsHandler : XmlHandler {
    std::vector<std::string> frozen;  // sheet names, UTF-8
    void start(std::string_view name, const Attributes& a) override {
        if (name == "config-item-map-named") inTables_ = attribute(a, "name") == "Tables";
        if (inTables_ && name == "config-item-map-entry") {
            sheet_ = std::string(attribute(a, "name").substr(0, 256));
            counted_ = false;
        }
        item_ = name == "config-item" &&
                (attribute(a, "name") == "HorizontalSplitMode" || attribute(a, "name") == "VerticalSplitMode");
        value_.clear();
    }
    void end(std::string_view name) override {
        if (name == "config-item-map-named") inTables_ = false;
        if (name == "config-item" && item_ && inTables_ && !sheet_.empty() && value_ == "2" && !counted_ &&
            frozen.size() < 100000) {
            frozen.push_back(sheet_);
            counted_ = true;
        }
        if (name == "config-item") item_ = false;
    }
    void text(std::string_view t) override {
        if (item_ && value_.size() < 8) value_.append(t);
    }

private:
    bool inTables_ = false, item_ = false, counted_ = false;
    std::string sheet_, value_;
};

}  // namespace

ForeignReadResult readOds(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                          FontMeasure* fonts, ProgressSink* progress) {
    SheetFiller filler(doc, cached, FormulaDialect::kOpenFormula);
    filler.setFontMeasure(fonts);
    ZipReader zip(bytes);
    if (!archiveUsable(zip, filler)) return filler.result();
    filler.setProgress(progress, zip.statedBytes());
    if (!zip.has("content.xml")) {
        filler.refuse(exchange_texts::notABook());
        return filler.result();
    }
    ContentHandler content(filler);
    if (zip.has("styles.xml")) {
        content.dataStylesOnly = true;
        if (!readPart(zip, "styles.xml", content, filler)) return filler.result();
        content.dataStylesOnly = false;
    }
    if (!readPart(zip, "content.xml", content, filler) || !filler.putDeferred()) return filler.result();
    if (zip.has("settings.xml")) {
        SettingsHandler settings;
        if (!readPart(zip, "settings.xml", settings, filler)) return filler.result();
        for (const std::string& sheet : settings.frozen)
            filler.lose(ReadLosses::kFrozenPane, utf8ToSjis(sheet).value_or(std::string()));
    }
    return filler.finish();
}
