// Reading and writing OpenDocument spreadsheets (.ods): the content, its styles and the manifest.
#include "files/ods_file.h"

#include <charconv>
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
    const double perUnit = u == "in" ? 96 : u == "cm" ? 96 / 2.54 : u == "mm" ? 96 / 25.4 : u == "pt" ? 96.0 / 72
                         : u == "pc" ? 16 : u == "px" ? 1 : 0;
    return static_cast<int>(std::min(v * perUnit, 1e6) + 0.5);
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
        if (name == "table" && depthInTable_ == 0) {
            // A sheet beyond the table's pages is skipped; the filler says so at the end.
            page_ = filler_.addSheet(std::string(attribute(a, "name"))) ? filler_.sheetCount() : tableSize().pages + 1;
            row_ = 0;
            columnIndex_ = 0;
            if (hiddenTables_.count(std::string(attribute(a, "style-name"))))
                filler_.lose(ReadLosses::kHiddenSheet, utf8ToSjis(attribute(a, "name").substr(0, 64)).value_or(""));
        }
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
        if (name == "table-column") {
            const int64_t repeat = repeatCount(attribute(a, "number-columns-repeated"));
            auto width = columnWidths_.find(std::string(attribute(a, "style-name")));
            for (int64_t k = 0; k < repeat && columnIndex_ + k < tableSize().columns; ++k)
                if (width != columnWidths_.end()) filler_.setColumnWidth(columnIndex_ + k + 1, page_, width->second);
            columnIndex_ += repeat;
        } else if (name == "table-row") {
            rowRepeat_ = repeatCount(attribute(a, "number-rows-repeated"));
            column_ = 0;
            rowCells_.clear();
            auto height = rowHeights_.find(std::string(attribute(a, "style-name")));
            for (int64_t k = 0; height != rowHeights_.end() && k < rowRepeat_ && row_ + k < tableSize().rows; ++k)
                filler_.setRowHeight(row_ + k + 1, page_, height->second);
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = true;
            cell_ = Pending{};
            auto look = cellLooks_.find(std::string(attribute(a, "style-name")));
            if (look != cellLooks_.end()) cell_.look = look->second;
            cell_.repeat = repeatCount(attribute(a, "number-columns-repeated"));
            cell_.formula = std::string(attribute(a, "formula"));
            cell_.merged = repeatCount(attribute(a, "number-columns-spanned")) > 1 || repeatCount(attribute(a, "number-rows-spanned")) > 1;
            cell_.array = !attribute(a, "number-matrix-columns-spanned").empty();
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
        } else if (inCell_ && name == "p") {
            if (paragraphs_++ > 0) append("\n");
        } else if (inCell_ && name == "s") {
            int64_t n = repeatCount(attribute(a, "c"));
            append(std::string(static_cast<size_t>(std::min<int64_t>(n, 1024)), ' '));
        } else if (inCell_ && name == "tab") {
            append("\t");
        } else if (inCell_ && name == "span") {
            cell_.rich = true;
        } else if (inCell_ && name == "a") {
            cell_.link = true;
        } else if (inCell_ && name == "line-break") {
            append("\n");
        }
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
        if ((name == "table-cell" || name == "covered-table-cell") && inCell_) {
            inCell_ = false;
            paragraphs_ = 0;
            if (cell_.value.kind == SheetFiller::FileValue::kText)
                cell_.value.text = cell_.useParagraphs ? cell_.paragraphs : cell_.stringValue;
            const int64_t first = column_ + 1;
            column_ += cell_.repeat;
            const bool holdsNothing = cell_.formula.empty() && cell_.note.empty() && !cell_.refusedNumber &&
                                      (cell_.value.kind == SheetFiller::FileValue::kNone ||
                                       (cell_.value.kind == SheetFiller::FileValue::kText && cell_.value.text.empty()));
            // Other programs pad their rows with runs of empty cells in a look that shows nothing
            // there (a font, a text colour): padding, not cells, and never expanded.
            const bool padding = holdsNothing && (cell_.look.isDefault() ||
                                                  (cell_.repeat > 1 && !SheetFiller::showsWhenEmpty(cell_.look)));
            cell_.padding = holdsNothing && !SheetFiller::showsWhenEmpty(cell_.look);
            if (!padding) {
                for (int64_t k = 0; k < cell_.repeat && !filler_.stopped(); ++k) {
                    if (first + k > tableSize().columns) {
                        if (!cell_.padding) filler_.checkAddress(CellAddress{tableSize().columns + 1, 1, page_});
                        break;
                    }
                    rowCells_.push_back({static_cast<int>(first + k), cell_});
                }
            }
        } else if (name == "table-row") {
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
        } else if (name == "style") {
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
        } else if (styleFamily_ == "table-cell") {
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
                look.boldItalic = weight == "bold" || (weight.size() == 3 && weight >= "600") || slant == "italic" ||
                                  slant == "oblique";
                std::string_view face = attribute(a, "font-name");
                auto declared = fontFaces_.find(std::string(face));
                if (declared != fontFaces_.end()) face = declared->second;
                if (face.empty()) face = attribute(a, "font-family");
                look.font.face = unquoted(face);
                const int pixels = pixelsOfLength(attribute(a, "font-size"));
                if (pixels > 0) look.font.size = std::clamp(static_cast<int>(pixels * 0.75 + 0.5), 1, 999);
            } else if (name == "paragraph-properties") {
                const std::string_view t = attribute(a, "text-align");
                look.alignment = t == "start" || t == "left" ? 0 : t == "end" || t == "right" ? 1 : t == "center" ? 2 : -1;
            }
        } else if (styleFamily_ == "table" && name == "table-properties" && attribute(a, "display") == "false") {
            if (hiddenTables_.size() < 65536) hiddenTables_.insert(styleName_);
        } else if (styleFamily_ == "table-column" && name == "table-column-properties") {
            if (int px = pixelsOfLength(attribute(a, "column-width"))) columnWidths_[styleName_] = px;
        } else if (styleFamily_ == "table-row" && name == "table-row-properties" &&
                   attribute(a, "use-optimal-row-height") != "true") {
            if (int px = pixelsOfLength(attribute(a, "row-height"))) rowHeights_[styleName_] = px;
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
    std::map<std::string, SheetFiller::Look> cellLooks_;
    std::map<std::string, std::tuple<NumberLook, bool, bool>> numberLooks_;  // look, has a number, usable
    bool inNumberText_ = false;
    std::map<std::string, int> columnWidths_, rowHeights_;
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
        item_ = name == "config-item" && (attribute(a, "name") == "HorizontalSplitMode" || attribute(a, "name") == "VerticalSplitMode");
        value_.clear();
    }
    void end(std::string_view name) override {
        if (name == "config-item-map-named") inTables_ = false;
        if (name == "config-item" && item_ && inTables_ && !sheet_.empty() && value_ == "2" && !counted_ && frozen.size() < 100000) {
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

// ---------------------------------------------------------------------------------------------
// Writing



// A text paragraph: runs of blanks and TABs as the elements that keep them.
void appendParagraph(std::string& xml, const std::string& utf8) {
    xml += "<text:p>";
    size_t i = 0;
    while (i < utf8.size()) {
        char c = utf8[i];
        if (c == ' ') {
            size_t j = i;
            while (j < utf8.size() && utf8[j] == ' ') ++j;
            if (j - i == 1 && i > 0 && j < utf8.size()) xml += ' ';
            else xml += "<text:s text:c=\"" + std::to_string(j - i) + "\"/>";
            i = j;
            continue;
        }
        if (c == '\t') {
            xml += "<text:tab/>";
            ++i;
            continue;
        }
        size_t j = i;
        while (j < utf8.size() && utf8[j] != ' ' && utf8[j] != '\t') ++j;
        appendEscaped(xml, std::string_view(utf8).substr(i, j - i));
        i = j;
    }
    xml += "</text:p>";
}

// A number is its value alone: the reading program shows it in its own way. A text is its
// paragraph.
void appendValueAttributes(std::string& xml, const CellValue& v) {
    // An error as LibreOffice writes one: a float for readers without error values, marked.
    if (v.error) xml += " office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"";
    else if (v.kind == CellValue::kNumber) xml += " office:value-type=\"float\" office:value=\"" + numberText(v.number) + "\"";
    else if (v.kind == CellValue::kText) xml += " office:value-type=\"string\"";
}

void appendShown(std::string& xml, const CellValue& v) {
    if (v.error) appendParagraph(xml, spreadsheetErrorOf(v.error));
    else if (v.kind == CellValue::kText) appendParagraph(xml, sjisToUtf8(v.text));
}

}  // namespace

ForeignReadResult readOds(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                           FontMeasure* fonts) {
    SheetFiller filler(doc, cached, FormulaDialect::kOpenFormula);
    filler.setFontMeasure(fonts);
    ZipReader zip(bytes);
    if (!archiveUsable(zip, filler)) return filler.result();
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

bool writeOds(const BookDocument& doc, std::ostream& out) {
    const CellBook& book = doc.book;
    SheetLayout layout = sheetLayout(doc);
    int& lastPage = layout.lastPage;
    const int pages = layout.pages;
    auto nameOf = [&layout](int page) { return layout.nameOf(page); };

    std::string automaticStyles;
    std::map<std::tuple<int32_t, int32_t, int, std::string, std::string, int, std::string, std::string>, std::string>
        cellStyles;
    std::map<std::string, std::string> numberStyles;  // format code -> its number style
    std::set<std::string> faces;                       // UTF-8 faces the styles name
    auto cellStyle = [&](const Cell& c) -> std::string {
        const std::optional<NumberLook> number = numberLookOf(c.format().str(), c.thousandsMode());
        const std::string code = number ? spreadsheetNumberFormat(c.format().str(), c.thousandsMode()) : std::string();
        const std::optional<FontLook> font = c.fontIndex() > 0 ? fontOf(book, c) : std::nullopt;
        const std::string top = odsBorder(topLineOf(c)), left = odsBorder(leftLineOf(c));
        if (c.textColor() == -1 && c.backColor() == -1 && c.alignment() == -1 && code.empty() && !font && top.empty() &&
            left.empty())
            return std::string();
        const auto key = std::make_tuple(c.textColor(), c.backColor(), static_cast<int>(c.alignment()), code,
                                         font ? font->face : std::string(), font ? font->size : 0, top, left);
        auto found = cellStyles.find(key);
        if (found != cellStyles.end()) return found->second;
        std::string dataStyle;
        if (number) {
            auto known = numberStyles.find(code);
            if (known != numberStyles.end()) {
                dataStyle = known->second;
            } else {
                dataStyle = "N" + std::to_string(numberStyles.size() + 1);
                numberStyles[code] = dataStyle;
                automaticStyles += "<number:number-style style:name=\"" + dataStyle + "\">";
                auto text = [&](const std::string& t) {
                    if (t.empty()) return;
                    automaticStyles += "<number:text>";
                    appendEscaped(automaticStyles, t);
                    automaticStyles += "</number:text>";
                };
                text(number->prefix);
                const std::string places = std::to_string(number->decimals);
                automaticStyles += std::string(number->exponent ? "<number:scientific-number" : "<number:number") +
                                   " number:decimal-places=\"" + places + "\" number:min-decimal-places=\"" +
                                   places + "\" number:min-integer-digits=\"1\"" +
                                   (number->exponent ? " number:min-exponent-digits=\"2\"" : "") +
                                   (number->grouping ? " number:grouping=\"true\"" : "") + "/>";
                text(number->suffix);
                automaticStyles += "</number:number-style>";
            }
        }
        const std::string name = "ce" + std::to_string(cellStyles.size() + 1);
        automaticStyles += "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"";
        if (!dataStyle.empty()) automaticStyles += " style:data-style-name=\"" + dataStyle + "\"";
        automaticStyles += ">";
        if (c.backColor() != -1 || !top.empty() || !left.empty()) {
            automaticStyles += "<style:table-cell-properties";
            if (c.backColor() != -1) automaticStyles += " fo:background-color=\"#" + hexOfColour(c.backColor()) + "\"";
            if (!top.empty()) automaticStyles += " fo:border-top=\"" + top + "\"";
            if (!left.empty()) automaticStyles += " fo:border-left=\"" + left + "\"";
            // A double line keeps its two lines only with the widths of both and of the gap.
            for (auto [edge, line] : {std::pair{"top", topLineOf(c)}, std::pair{"left", leftLineOf(c)}})
                if (line.width > 0 && line.style == 5) {
                    char widths[64];
                    const double third = line.width * 0.75 / 3;
                    std::snprintf(widths, sizeof widths, "%.2fpt %.2fpt %.2fpt", third, third, third);
                    automaticStyles += std::string(" style:border-line-width-") + edge + "=\"" + widths + "\"";
                }
            automaticStyles += "/>";
        }
        static const char* const kAlign[] = {"start", "end", "center"};
        if (c.alignment() >= 0 && c.alignment() <= 2)
            automaticStyles += std::string("<style:paragraph-properties fo:text-align=\"") + kAlign[c.alignment()] + "\"/>";
        if (c.textColor() != -1 || font) {
            automaticStyles += "<style:text-properties";
            if (c.textColor() != -1) automaticStyles += " fo:color=\"#" + hexOfColour(c.textColor()) + "\"";
            if (font) {
                // The same face for Latin and for Japanese letters, as the book shows them.
                faces.insert(font->face);
                std::string face;
                appendEscaped(face, font->face);
                const std::string size = std::to_string(font->size) + "pt";
                automaticStyles += " style:font-name=\"" + face + "\" fo:font-size=\"" + size + "\" style:font-name-asian=\"" +
                                   face + "\" style:font-size-asian=\"" + size + "\"";
            }
            automaticStyles += "/>";
        }
        automaticStyles += "</style:style>";
        cellStyles[key] = name;
        return name;
    };
    std::map<std::pair<char, int>, std::string> sizeStyles;  // ('c' or 'r', pixels) -> name
    auto sizeStyle = [&](char which, int pixels) {
        auto found = sizeStyles.find({which, pixels});
        if (found != sizeStyles.end()) return found->second;
        const std::string name = std::string(which == 'c' ? "co" : "ro") + std::to_string(sizeStyles.size() + 1);
        char inches[32];
        std::snprintf(inches, sizeof inches, "%.4fin", pixels / 96.0);
        automaticStyles += "<style:style style:name=\"" + name + "\" style:family=\"" +
                           (which == 'c' ? "table-column\"><style:table-column-properties style:column-width=\""
                                         : "table-row\"><style:table-row-properties style:use-optimal-row-height=\"false\" "
                                           "style:row-height=\"") +
                           inches + "\"/></style:style>";
        sizeStyles[{which, pixels}] = name;
        return name;
    };

    // Widths and heights, and the widest column of each page.
    std::vector<std::map<int, int>> widths(static_cast<size_t>(pages) + 1), heights(widths.size());
    std::vector<int> widest(widths.size(), 1);
    for (const SizeTable::Entry& e : doc.sizes.entries()) {
        if (e.page < 1 || static_cast<size_t>(e.page) >= widths.size() || e.size <= 0) continue;
        const size_t p = static_cast<size_t>(e.page);
        if (e.row == -1 && e.column >= 1) {
            widths[p][e.column] = e.size;
            widest[p] = std::max(widest[p], e.column);
        } else if (e.column == -1 && e.row >= 1) {
            heights[p][e.row] = e.size;
        }
    }
    for (const Cell* c : book.cells)
        if (static_cast<size_t>(c->address.page) < widest.size())
            widest[static_cast<size_t>(c->address.page)] =
                std::max<int>(widest[static_cast<size_t>(c->address.page)], c->address.column);
    sizeStyle('c', 80);
    for (size_t p = 1; p < widths.size(); ++p) {
        for (const auto& [column, pixels] : widths[p]) sizeStyle('c', pixels);
        for (const auto& [row, pixels] : heights[p]) sizeStyle('r', pixels);
    }

    // The tables are written as the cells come, in the book's order, into pieces of a few
    // megabytes that the archive takes as they are: the content is never held twice, nor joined.
    std::vector<std::string> pieces(1);  // [0]: the head, made last, once the styles are known
    std::string body;
    constexpr size_t kPiece = size_t{4} << 20;
    int openPage = 0, row = 0, lastColumn = 0;
    bool rowOpen = false, anyRow = false;
    std::map<int, int>::const_iterator nextHeight;
    auto heightRow = [&](int number, int pixels) {
        if (number - row - 1 > 0)
            body += "<table:table-row table:number-rows-repeated=\"" + std::to_string(number - row - 1) +
                    "\"><table:table-cell/></table:table-row>";
        body += "<table:table-row table:style-name=\"" + sizeStyle('r', pixels) + "\"><table:table-cell/></table:table-row>";
        row = number;
        anyRow = true;
    };
    auto endRow = [&] {
        if (!rowOpen) return;
        body += "</table:table-row>";
        rowOpen = false;
        if (body.size() >= kPiece) {
            pieces.push_back(std::move(body));
            body = std::string();
            body.reserve(kPiece + (kPiece >> 2));
        }
    };
    auto startRow = [&](int number) {
        const std::map<int, int>& h = heights[static_cast<size_t>(openPage)];
        while (nextHeight != h.end() && nextHeight->first < number) {
            heightRow(nextHeight->first, nextHeight->second);
            ++nextHeight;
        }
        if (number - row - 1 > 0)
            body += "<table:table-row table:number-rows-repeated=\"" + std::to_string(number - row - 1) +
                    "\"><table:table-cell/></table:table-row>";
        body += "<table:table-row";
        if (nextHeight != h.end() && nextHeight->first == number) {
            body += " table:style-name=\"" + sizeStyle('r', nextHeight->second) + "\"";
            ++nextHeight;
        }
        body += ">";
        row = number;
        rowOpen = anyRow = true;
        lastColumn = 0;
    };
    auto openTable = [&](int page) {
        const size_t p = static_cast<size_t>(page);
        body += "<table:table table:name=\"";
        appendEscaped(body, sjisToUtf8(nameOf(page)));
        body += "\">";
        // Columns of one width together.
        for (int column = 1; column <= widest[p];) {
            auto width = widths[p].find(column);
            const int pixels = width == widths[p].end() ? 80 : width->second;
            int next = column + 1;
            while (next <= widest[p]) {
                auto w = widths[p].find(next);
                if ((w == widths[p].end() ? 80 : w->second) != pixels) break;
                ++next;
            }
            body += "<table:table-column table:style-name=\"" + sizeStyle('c', pixels) + "\"";
            if (next - column > 1) body += " table:number-columns-repeated=\"" + std::to_string(next - column) + "\"";
            body += "/>";
            column = next;
        }
        openPage = page;
        row = 0;
        rowOpen = anyRow = false;
        nextHeight = heights[p].begin();
    };
    auto closeTable = [&] {
        endRow();
        for (; nextHeight != heights[static_cast<size_t>(openPage)].end(); ++nextHeight)
            heightRow(nextHeight->first, nextHeight->second);
        if (!anyRow) body += "<table:table-row><table:table-cell/></table:table-row>";
        body += "</table:table>";
    };
    // Every page up to the one given: those without cells as empty tables.
    auto tablesUpTo = [&](int page) {
        while (openPage < page) {
            if (openPage > 0) closeTable();
            openTable(openPage + 1);
        }
    };
    // Where a cell lies in the table being written: its page's table and its row open, the
    // columns before it filled.
    auto moveTo = [&](const CellAddress& a) {
        tablesUpTo(a.page);
        if (!rowOpen || a.row != row) {
            endRow();
            startRow(a.row);
        }
        const int gap = a.column - lastColumn - 1;
        if (gap > 0) body += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(gap) + "\"/>";
        lastColumn = a.column;
    };
    auto appendNote = [&](std::string& xml, const std::string& note) {
        std::string_view rest = note;
        for (size_t line; (line = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(line + 1))
            appendParagraph(xml, std::string(rest.substr(0, line)));
        appendParagraph(xml, std::string(rest));
    };
    // Another program's note on a cell that holds nothing else is a cell of its own.
    auto nextNote = doc.notes.begin();
    auto noteOnly = [&] {
        if (nextNote->first.page >= 1 && nextNote->first.page <= pages) {
            moveTo(nextNote->first);
            body += "<table:table-cell><office:annotation>";
            appendNote(body, nextNote->second);
            body += "</office:annotation></table:table-cell>";
        }
        ++nextNote;
    };
    for (const Cell* c : book.cells) {
        const CellAddress& a = c->address;
        while (nextNote != doc.notes.end() && nextNote->first < a) noteOnly();
        const bool noted = nextNote != doc.notes.end() && nextNote->first == a;
        const std::string style = cellStyle(*c);
        if (c->input.empty() && style.empty()) {
            if (noted) noteOnly();
            continue;
        }
        if (noted) ++nextNote;  // written with the cell
        tablesUpTo(a.page);
        if (!rowOpen || a.row != row) {
            endRow();
            startRow(a.row);
        }
        std::string& xml = body;
        const int gap = a.column - lastColumn - 1;
        if (gap > 0) xml += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(gap) + "\"/>";
        lastColumn = a.column;
        xml += "<table:table-cell";
        if (!style.empty()) xml += " table:style-name=\"" + style + "\"";
        if (c->input.empty()) {
            xml += "/>";
            lastPage = std::max(lastPage, a.page);  // its look is kept on a page of its own too
            continue;
        }
        const CellValue v = valueOf(book, *c);
        std::optional<std::string> formula;
        bool note = false;
        if (startsFormula(c->input)) {
            if (!c->code().empty()) formula = formulaToForeign(*c, FormulaDialect::kOpenFormula, nameOf, &lastPage);
            if (formula && isPlainNumber(*formula)) formula.reset();
            else if (!formula) note = !(c->code().empty() && isPlainNumber(c->input.str()));
        }
        if (formula) {
            xml += " table:formula=\"of:=";
            appendEscaped(xml, sjisToUtf8(*formula));
            xml += "\"";
        } else if (v.error == -4) {
            xml += " table:formula=\"of:=1/0\"";  // an error the others calculate as one
        }
        appendValueAttributes(xml, v);
        xml += ">";
        const auto foreignNote = doc.notes.find(a);
        if (note || foreignNote != doc.notes.end()) {
            xml += "<office:annotation>";
            if (note) xml += "<dc:creator>VELMOR</dc:creator>";
            // Another program's note, its lines as paragraphs, before VELMOR's own.
            if (foreignNote != doc.notes.end()) {
                std::string_view rest = foreignNote->second;
                for (size_t line; (line = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(line + 1))
                    appendParagraph(xml, std::string(rest.substr(0, line)));
                appendParagraph(xml, std::string(rest));
            }
            if (note) appendParagraph(xml, formulaComment(c->input.str()));
            xml += "</office:annotation>";
        }
        appendShown(xml, v);
        xml += "</table:table-cell>";
    }
    while (nextNote != doc.notes.end()) noteOnly();
    lastPage = std::min(std::max(lastPage, openPage), pages);
    tablesUpTo(lastPage);
    if (openPage > 0) closeTable();
    body += "</office:spreadsheet></office:body></office:document-content>";
    pieces.push_back(std::move(body));

    std::string fontFaces;
    if (!faces.empty()) {
        fontFaces = "<office:font-face-decls>";
        for (const std::string& face : faces) {
            std::string escaped;
            appendEscaped(escaped, face);
            fontFaces += "<style:font-face style:name=\"" + escaped + "\" svg:font-family=\"" + escaped + "\"/>";
        }
        fontFaces += "</office:font-face-decls>";
    }
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" office:version=\"1.2\">" + fontFaces +
        "<office:automatic-styles>" + automaticStyles + "</office:automatic-styles>"
        "<office:body><office:spreadsheet>";
    pieces[0] = std::move(content);


    ZipWriter zip;
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
    zip.add("META-INF/manifest.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
            "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
            "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
            "</manifest:manifest>");
    // The book's default font as the default of every cell: without it the others show their own.
    const FontLook standard = defaultFontOf(book);
    std::string face;
    appendEscaped(face, standard.face);
    const std::string size = std::to_string(standard.size) + "pt";
    zip.add("styles.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
            "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\">"
            "<office:font-face-decls><style:font-face style:name=\"" + face + "\" svg:font-family=\"" + face +
                "\"/></office:font-face-decls><office:styles><style:default-style style:family=\"table-cell\">"
                "<style:text-properties style:font-name=\"" + face + "\" fo:font-size=\"" + size +
                "\" style:font-name-asian=\"" + face + "\" style:font-size-asian=\"" + size +
                "\" style:font-name-complex=\"" + face + "\" style:font-size-complex=\"" + size +
                "\"/></style:default-style><style:style style:name=\"Default\" style:family=\"table-cell\"/>"
                "</office:styles></office:document-styles>");
    zip.add("content.xml", std::move(pieces));
    return zip.finish(out);
}
