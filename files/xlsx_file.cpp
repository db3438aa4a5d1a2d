// Reading and writing Office Open XML workbooks (.xlsx): workbook, sheets, shared strings and
// styles.
#include "files/xlsx_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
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
#include "formula/address_text.h"

namespace {

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A text as much as a cell can hold: longer texts are cut (between characters) while reading,
// so that a huge string costs no more than a cell keeps.
constexpr size_t kMaxText = 4096;

void appendLimited(std::string& out, std::string_view piece) {
    if (out.size() >= kMaxText) return;
    size_t take = std::min(piece.size(), kMaxText - out.size());
    while (take < piece.size() && take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80) --take;
    out.append(piece.substr(0, take));
}

int64_t parseDecimal(std::string_view s) {
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        if (v > 100000000000) return v;  // far beyond any table
        v = v * 10 + (c - '0');
    }
    return s.empty() ? -1 : v;
}

// The largest sheet the format has.
constexpr int64_t kFormatColumns = 16384, kFormatRows = 1048576;

// "B12" as column and row (1-based); false when it is not such a reference or lies beyond the
// largest sheet the format has.
bool parseCellName(std::string_view s, int64_t& column, int64_t& row) {
    size_t i = 0;
    column = 0;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        if (column < 100000000) column = column * 26 + ((s[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0) return false;
    row = parseDecimal(s.substr(i));
    return row > 0 && row <= kFormatRows && column <= kFormatColumns;
}


std::string resolveTarget(std::string_view base, std::string_view target) {
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::string folder(base);
    while (target.substr(0, 3) == "../") {
        target.remove_prefix(3);
        if (!folder.empty()) folder.pop_back();
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    return folder + std::string(target);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Column widths in characters of the default font (7 pixels a digit, 5 of margin), row heights in
// points (96 pixels an inch).
double widthOfPixels(int pixels) { return std::max(0, pixels - 5) / 7.0; }
int pixelsOfWidth(double width) { return static_cast<int>(width * 7 + 5 + 0.5); }
double pointsOfPixels(int pixels) { return pixels * 0.75; }
int pixelsOfPoints(double points) { return static_cast<int>(points / 0.75 + 0.5); }


bool isTrue(std::string_view v) { return v == "1" || v == "true"; }

// Relationships: id -> (target, type)
struct RelationshipsHandler : XmlHandler {
    std::map<std::string, std::pair<std::string, std::string>> byId;
    void start(std::string_view name, const Attributes& a) override {
        if (name == "Relationship")
            byId[std::string(attribute(a, "Id"))] = {std::string(attribute(a, "Target")), std::string(attribute(a, "Type"))};
    }
    void end(std::string_view) override {}
};

struct WorkbookHandler : XmlHandler {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    std::vector<std::string> hidden;                          // names of hidden sheets
    int definedNames = 0;  // the book's own; the names programs give print areas and filters are not
    void start(std::string_view name, const Attributes& a) override {
        if (name == "sheet" && sheets.size() <= 100000) {
            sheets.emplace_back(std::string(attribute(a, "name")), std::string(attribute(a, "id")));
            if (attribute(a, "state") == "hidden" || attribute(a, "state") == "veryHidden") hidden.push_back(sheets.back().first);
        } else if (name == "definedName" && attribute(a, "name").substr(0, 6) != "_xlnm." && !isTrue(attribute(a, "hidden"))) {
            ++definedNames;
        }
    }
    void end(std::string_view) override {}
};

// Rich texts are the runs' texts joined; phonetic readings (rPh) are not part of the text.
struct SharedStringsHandler : XmlHandler {
    std::vector<std::string> strings;
    std::vector<bool> rich;  // a string whose runs have looks of their own
    std::string current;
    bool currentRich = false;
    int phonetic = 0;
    bool inText = false;
    void start(std::string_view name, const Attributes&) override {
        if (name == "si") {
            current.clear();
            currentRich = false;
        } else if (name == "rPh") ++phonetic;
        else if (name == "t") inText = phonetic == 0;
        else if (name == "rPr") currentRich = true;
    }
    void end(std::string_view name) override {
        if (name == "si") {
            strings.push_back(std::move(current));
            rich.push_back(currentRich);
        }
        else if (name == "rPh") --phonetic;
        else if (name == "t") inText = false;
    }
    void text(std::string_view t) override {
        if (inText) appendLimited(current, t);
    }
};

// The looks of the cell formats (cellXfs): fonts with their RGB colours, solid fills, ruled lines,
// horizontal alignment.
struct StylesHandler : XmlHandler {
    std::vector<SheetFiller::Look> looks;
    void start(std::string_view name, const Attributes& a) override {
        if (name == "fonts" || name == "fills" || name == "cellXfs" || name == "cellStyleXfs" || name == "numFmts" ||
            name == "borders")
            section_ = std::string(name);
        if (section_ == "numFmts" && name == "numFmt" && codes_.size() < 65536)
            codes_[parseDecimal(attribute(a, "numFmtId"))] = std::string(attribute(a, "formatCode"));
        else if (section_ == "fonts" && name == "font" && fonts_.size() < 65536) fonts_.emplace_back();
        else if (section_ == "fonts" && name == "color" && !fonts_.empty()) fonts_.back().colour = colourFromHex(attribute(a, "rgb"));
        else if (section_ == "fonts" && (name == "b" || name == "i") && !fonts_.empty() &&
                 !(attribute(a, "val") == "0" || attribute(a, "val") == "false"))
            fonts_.back().boldItalic = true;
        else if (section_ == "fonts" && name == "sz" && !fonts_.empty()) {
            double points = 0;
            if (parseNumberText(attribute(a, "val"), points) && points >= 1 && points <= 999)
                fonts_.back().look.size = static_cast<int>(points + 0.5);
        } else if (section_ == "fonts" && name == "name" && !fonts_.empty()) {
            fonts_.back().look.face = std::string(attribute(a, "val").substr(0, 256));
        } else if (section_ == "borders" && name == "border" && borders_.size() < 65536) {
            borders_.emplace_back();
            edge_ = nullptr;
        } else if (section_ == "borders" && !borders_.empty() && edgeOf(name)) {
            edge_ = edgeOf(name);
            *edge_ = ruledLineOfXlsx(attribute(a, "style"), 0);
        } else if (section_ == "borders" && name == "color" && edge_ && edge_->width > 0) {
            edge_->colour = std::max<int32_t>(0, colourFromHex(attribute(a, "rgb")));
        }
        else if (section_ == "fills" && name == "fill") fills_.push_back(-1);
        else if (section_ == "fills" && name == "patternFill") solid_ = attribute(a, "patternType") == "solid";
        else if (section_ == "fills" && name == "fgColor" && solid_ && !fills_.empty())
            fills_.back() = colourFromHex(attribute(a, "rgb"));
        else if (section_ == "cellXfs" && name == "xf" && looks.size() < 65536) {
            SheetFiller::Look look;
            int64_t font = parseDecimal(attribute(a, "fontId")), fill = parseDecimal(attribute(a, "fillId"));
            if (font > 0 && static_cast<size_t>(font) < fonts_.size()) {
                const FontEntry& f = fonts_[static_cast<size_t>(font)];
                look.textColor = f.colour;
                look.boldItalic = f.boldItalic;
                // The file's first font is its default: a cell in it keeps the book's own.
                if (!(f.look == fonts_.front().look)) look.font = f.look;
            }
            int64_t border = parseDecimal(attribute(a, "borderId"));
            if (border > 0 && static_cast<size_t>(border) < borders_.size()) {
                const Edges& e = borders_[static_cast<size_t>(border)];
                look.top = e.top;
                look.left = e.left;
                look.bottom = e.bottom;
                look.right = e.right;
            }
            if (fill > 1 && static_cast<size_t>(fill) < fills_.size()) look.backColor = fills_[static_cast<size_t>(fill)];
            const int64_t formatId = parseDecimal(attribute(a, "numFmtId"));
            auto code = codes_.find(formatId);
            if (code != codes_.end() && !velmorNumberFormat(code->second, look.format, look.thousands)) {
                look.format.clear();
                look.thousands = -1;
                look.lostFormat = code->second != "General" && code->second != "@";
            }
            // Built-in formats other than General and text are percent, dates, times, fractions
            // and the like.
            if (code == codes_.end() && formatId > 0 && formatId != 49) look.lostFormat = true;
            looks.push_back(look);
        } else if (section_ == "cellXfs" && name == "alignment" && !looks.empty()) {
            std::string_view h = attribute(a, "horizontal");
            looks.back().alignment = h == "left" ? 0 : h == "right" ? 1 : h == "center" ? 2 : -1;
        }
    }
    void end(std::string_view name) override {
        if (name == section_) section_.clear();
        if (name == "border" || edgeOf(name)) edge_ = nullptr;
    }

private:
    struct FontEntry {
        int32_t colour = -1;
        FontLook look;
        bool boldItalic = false;
    };
    struct Edges {
        RuledLine top, left, bottom, right;
    };
    RuledLine* edgeOf(std::string_view name) {
        if (section_ != "borders" || borders_.empty()) return nullptr;
        Edges& e = borders_.back();
        if (name == "top") return &e.top;
        if (name == "left" || name == "start") return &e.left;
        if (name == "bottom") return &e.bottom;
        if (name == "right" || name == "end") return &e.right;
        return nullptr;
    }
    std::string section_;
    std::vector<FontEntry> fonts_;
    std::vector<Edges> borders_;
    RuledLine* edge_ = nullptr;
    std::vector<int32_t> fills_;
    bool solid_ = false;
    // The built-in codes that have a VELMOR equivalent, then the book's own.
    std::map<int64_t, std::string> codes_{{1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}};
};

// The comments of a sheet: cell and text (the runs joined).
struct CommentsHandler : XmlHandler {
    std::vector<std::pair<std::string, std::string>> comments;  // reference, UTF-8 text
    void start(std::string_view name, const Attributes& a) override {
        if (name == "comment" && comments.size() < 1000000) {
            comments.emplace_back(std::string(attribute(a, "ref")), std::string());
            inComment_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t") {
            inText_ = inComment_ && phonetic_ == 0;
        }
    }
    void end(std::string_view name) override {
        if (name == "comment") inComment_ = false;
        else if (name == "rPh") --phonetic_;
        else if (name == "t") inText_ = false;
    }
    void text(std::string_view t) override {
        if (inText_) appendLimited(comments.back().second, t);
    }

private:
    bool inComment_ = false, inText_ = false;
    int phonetic_ = 0;
};

struct SheetHandler : XmlHandler {
    SheetHandler(SheetFiller& filler, int page, const std::vector<std::string>& shared, const std::vector<bool>& rich,
                 const std::vector<SheetFiller::Look>& looks)
        : filler_(filler), page_(page), shared_(shared), rich_(rich), looks_(looks) {}

    void start(std::string_view name, const Attributes& a) override {
        // What the sheet has beyond its cells and VELMOR's cells cannot hold.
        if (!inCell_) {
            const std::pair<const char*, ReadLosses::Kind> kinds[] = {
                {"mergeCell", ReadLosses::kMerged}, {"hyperlink", ReadLosses::kHyperlink},
                {"dataValidation", ReadLosses::kValidation}, {"conditionalFormatting", ReadLosses::kConditionalFormat}};
            for (const auto& [element, kind] : kinds)
                if (name == element) {
                    const std::string_view ref = attribute(a, name == "hyperlink" ? "ref" : "sqref");
                    filler_.lose(kind, filler_.placeOf(page_, ref.empty() ? attribute(a, "ref") : ref));
                }
            if (name == "pane" && (attribute(a, "state") == "frozen" || attribute(a, "state") == "frozenSplit"))
                filler_.lose(ReadLosses::kFrozenPane, filler_.placeOf(page_, attribute(a, "topLeftCell")));
        }
        if (name == "col" && isTrue(attribute(a, "customWidth"))) {
            double width = 0;
            int64_t first = parseDecimal(attribute(a, "min")), last = parseDecimal(attribute(a, "max"));
            if (parseNumberText(attribute(a, "width"), width) && first >= 1)
                for (int64_t c = first; c <= std::min<int64_t>(last, tableSize().columns); ++c)
                    filler_.setColumnWidth(c, page_, pixelsOfWidth(width));
        } else if (name == "row") {
            const std::string_view number = attribute(a, "r");
            int64_t r = parseDecimal(number);
            if (!number.empty() && (r < 1 || r > kFormatRows)) return damaged();
            row_ = r > 0 ? r : row_ + 1;
            column_ = 0;
            double points = 0;
            if (isTrue(attribute(a, "customHeight")) && parseNumberText(attribute(a, "ht"), points))
                filler_.setRowHeight(row_, page_, pixelsOfPoints(points));
        } else if (name == "c") {
            inCell_ = true;
            int64_t column = 0, row = 0;
            const std::string_view reference = attribute(a, "r");
            if (parseCellName(reference, column, row)) {
                column_ = column;
                row_ = row;
            } else if (reference.empty()) {
                ++column_;
            } else {
                return damaged();  // "A0", "A-5", a row beyond any sheet
            }
            type_ = std::string(attribute(a, "t"));
            style_ = parseDecimal(attribute(a, "s"));
            value_.clear();
            formula_.clear();
            inline_.clear();
            hasFormula_ = false;
            array_ = false;
            richInline_ = false;
            sharedIndex_ = -1;
            phonetic_ = 0;
        } else if (inCell_ && name == "f") {
            hasFormula_ = true;
            inFormula_ = true;
            if (attribute(a, "t") == "shared") sharedIndex_ = parseDecimal(attribute(a, "si"));
            array_ = attribute(a, "t") == "array";
        } else if (inCell_ && name == "v") {
            inValue_ = true;
        } else if (inCell_ && name == "rPh") {
            ++phonetic_;
        } else if (inCell_ && name == "rPr") {
            richInline_ = true;
        } else if (inCell_ && name == "t") {
            inInline_ = phonetic_ == 0;
        }
    }

    void end(std::string_view name) override {
        if (name == "f") inFormula_ = false;
        else if (name == "v") inValue_ = false;
        else if (name == "t") inInline_ = false;
        else if (name == "rPh") --phonetic_;
        else if (name == "c") {
            inCell_ = false;
            finishCell();
            if (filler_.stopped()) stopRequested = true;
        }
    }

    void text(std::string_view t) override {
        if (inFormula_) appendLimited(formula_, t);
        else if (inValue_) appendLimited(value_, t);
        else if (inInline_) appendLimited(inline_, t);
    }

private:
    void damaged() {
        filler_.refuse(exchange_texts::notABook());
        stopRequested = true;
    }

    // The value of the cell; nothing when a shared string's index names none.
    std::optional<SheetFiller::FileValue> fileValue() const {
        SheetFiller::FileValue v;
        if (type_ == "s") {
            if (value_.empty()) return v;
            int64_t i = parseDecimal(value_);
            if (i < 0 || static_cast<size_t>(i) >= shared_.size()) return std::nullopt;
            v.kind = SheetFiller::FileValue::kText;
            v.text = shared_[static_cast<size_t>(i)];
        } else if (type_ == "inlineStr") {
            v.kind = SheetFiller::FileValue::kText;
            v.text = inline_;
        } else if (type_ == "d" && serialOfIsoDate(value_, v.number)) {
            v.kind = SheetFiller::FileValue::kNumber;  // a date as its day count
        } else if (type_ == "str" || type_ == "e" || type_ == "d") {
            v.kind = SheetFiller::FileValue::kText;
            v.text = value_;
            v.error = type_ == "e";
        } else if (type_ == "b") {
            v.kind = SheetFiller::FileValue::kNumber;
            v.number = value_ == "1" || value_ == "true" ? 1 : 0;
            v.boolean = true;
        } else if (parseNumberText(value_, v.number)) {
            v.kind = SheetFiller::FileValue::kNumber;
        }
        return v;
    }

    void finishCell() {
        if (column_ > INT32_MAX || row_ > INT32_MAX) {
            filler_.checkAddress(CellAddress{INT32_MAX, INT32_MAX, page_});
            return;
        }
        const CellAddress a{static_cast<int>(column_), static_cast<int>(row_), page_};
        const std::optional<SheetFiller::FileValue> value = fileValue();
        if (!value) return damaged();
        const SheetFiller::FileValue& v = *value;
        const SheetFiller::Look* look =
            style_ > 0 && static_cast<size_t>(style_) < looks_.size() ? &looks_[static_cast<size_t>(style_)] : nullptr;
        // Other programs pad their rows with empty cells in the default look, far beyond the last
        // value: such a cell holds nothing, wherever it lies.
        const bool empty = !hasFormula_ && ((v.kind == SheetFiller::FileValue::kNone && value_.empty()) ||
                                            (v.kind == SheetFiller::FileValue::kText && v.text.empty()));
        if (empty && (!look || filler_.isPadding(a, *look))) return;
        if (look) filler_.setLook(a, *look);
        if (filler_.stopped()) return;
        if (look && look->boldItalic) filler_.lose(ReadLosses::kBoldItalic, a);
        if (look && look->lostFormat) filler_.lose(ReadLosses::kNumberFormat, a);
        if (richInline_ || (type_ == "s" && isRichShared())) filler_.lose(ReadLosses::kRichText, a);
        if (type_ == "d" && v.kind == SheetFiller::FileValue::kNumber) filler_.lose(ReadLosses::kDate, a);
        // A number no cell can hold ("INF", beyond the doubles) is no value, and said.
        if ((type_.empty() || type_ == "n") && !value_.empty() && v.kind == SheetFiller::FileValue::kNone)
            filler_.lose(ReadLosses::kNumberRefused, a);
        if (!hasFormula_) {
            if (v.kind != SheetFiller::FileValue::kNone && !(v.kind == SheetFiller::FileValue::kText && v.text.empty()))
                filler_.putValue(a, v);
            return;
        }
        // An array formula's meaning is the whole array's: the cell keeps its value.
        if (array_) {
            filler_.putFormulaAsValue(a, v, ReadLosses::kArrayFormula);
            return;
        }
        if (sharedIndex_ >= 0 && formula_.empty()) {
            // A follower of a shared formula: the first cell's formula moved by the distance.
            auto master = sharedMasters_.find(sharedIndex_);
            if (master == sharedMasters_.end() || master->second.second.empty()) {
                filler_.putValue(a, v);
                return;
            }
            const CellAddress& m = master->second.first;
            std::string moved = shiftFormulaText(master->second.second, a.column - m.column, a.row - m.row, 0,
                                                 page_, page_);
            filler_.putTranslated(a, moved, v);
            return;
        }
        std::string translated;
        filler_.putFormula(a, formula_, v, &translated);
        if (sharedIndex_ >= 0) sharedMasters_[sharedIndex_] = {a, translated};
    }

    bool isRichShared() const {
        const int64_t i = parseDecimal(value_);
        return i >= 0 && static_cast<size_t>(i) < rich_.size() && rich_[static_cast<size_t>(i)];
    }

    SheetFiller& filler_;
    int page_;
    const std::vector<std::string>& shared_;
    const std::vector<bool>& rich_;
    bool array_ = false, richInline_ = false;
    const std::vector<SheetFiller::Look>& looks_;
    int64_t row_ = 0, column_ = 0, style_ = -1;
    bool inCell_ = false, inFormula_ = false, inValue_ = false, inInline_ = false, hasFormula_ = false;
    int phonetic_ = 0;
    int64_t sharedIndex_ = -1;
    std::string type_, value_, formula_, inline_;
    std::map<int64_t, std::pair<CellAddress, std::string>> sharedMasters_;  // first cell, VELMOR input
};

// ---------------------------------------------------------------------------------------------
// Writing

// The cell formats of a written book: font and text colour (a font), background (a fill), ruled
// lines (a border), alignment, number format.
class StyleTable {
public:
    explicit StyleTable(const CellBook& book) : book_(book), defaultFont_(defaultFontOf(book)) {}

    // The cellXfs index of a cell's look; 0 for the defaults.
    int of(const Cell& c) {
        const std::string code = spreadsheetNumberFormat(c.format().str(), c.thousandsMode());
        const std::optional<FontLook> face = c.fontIndex() > 0 ? fontOf(book_, c) : std::nullopt;
        const RuledLine top = topLineOf(c), left = leftLineOf(c);
        const std::string topStyle = xlsxBorderStyle(top), leftStyle = xlsxBorderStyle(left);
        if (c.textColor() == -1 && c.backColor() == -1 && c.alignment() == -1 && code.empty() && !face && topStyle.empty() &&
            leftStyle.empty())
            return 0;
        const FontLook font = face ? *face : defaultFont_;
        std::string border;
        if (!topStyle.empty() || !leftStyle.empty()) {
            auto edge = [](const char* name, const std::string& style, const RuledLine& line) {
                if (style.empty()) return "<" + std::string(name) + "/>";
                return "<" + std::string(name) + " style=\"" + style + "\"><color rgb=\"FF" + hexOfColour(line.colour) +
                       "\"/></" + name + ">";
            };
            border = "<border>" + edge("left", leftStyle, left) + "<right/>" + edge("top", topStyle, top) +
                     "<bottom/><diagonal/></border>";
        }
        const auto key = std::make_tuple(c.textColor(), c.backColor(), static_cast<int>(c.alignment()), code, font.face,
                                         font.size, border);
        auto found = xfs_.find(key);
        if (found != xfs_.end()) return found->second;
        const int fontId = c.textColor() == -1 && !face ? 0 : indexIn(fonts_, std::make_pair(c.textColor(), font), 1);
        const int fill = c.backColor() == -1 ? 0 : indexIn(fills_, c.backColor(), 2);
        const int borderId = border.empty() ? 0 : indexIn(borders_, border, 1);
        int numberFormat = 0;
        if (!code.empty()) {
            auto known = numberFormats_.find(code);
            numberFormat = known != numberFormats_.end() ? known->second : 164 + static_cast<int>(numberFormats_.size());
            numberFormats_[code] = numberFormat;
        }
        std::string xf = "<xf numFmtId=\"" + std::to_string(numberFormat) + "\" fontId=\"" + std::to_string(fontId) +
                         "\" fillId=\"" + std::to_string(fill) + "\" borderId=\"" + std::to_string(borderId) + "\" xfId=\"0\"";
        if (numberFormat) xf += " applyNumberFormat=\"1\"";
        if (fontId) xf += " applyFont=\"1\"";
        if (fill) xf += " applyFill=\"1\"";
        if (borderId) xf += " applyBorder=\"1\"";
        static const char* const kHorizontal[] = {"left", "right", "center"};
        if (c.alignment() >= 0 && c.alignment() <= 2)
            xf += std::string(" applyAlignment=\"1\"><alignment horizontal=\"") + kHorizontal[c.alignment()] + "\"/></xf>";
        else
            xf += "/>";
        xfList_.push_back(xf);
        const int index = static_cast<int>(xfList_.size());
        xfs_[key] = index;
        return index;
    }

    std::string part() const {
        std::string xml = std::string(kXmlHeader) + "<styleSheet xmlns=\"" + kMain + "\">";
        if (!numberFormats_.empty()) {
            xml += "<numFmts count=\"" + std::to_string(numberFormats_.size()) + "\">";
            for (const auto& [code, id] : numberFormats_) {
                xml += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
                appendEscaped(xml, code);
                xml += "\"/>";
            }
            xml += "</numFmts>";
        }
        auto font = [&](int32_t colour, const FontLook& look) {
            xml += "<font><sz val=\"" + std::to_string(look.size) + "\"/>";
            if (colour != -1) xml += "<color rgb=\"FF" + hexOfColour(colour) + "\"/>";
            xml += "<name val=\"";
            appendEscaped(xml, look.face);
            xml += "\"/></font>";
        };
        xml += "<fonts count=\"" + std::to_string(fonts_.size() + 1) + "\">";
        font(-1, defaultFont_);
        for (const auto& [colour, look] : fonts_) font(colour, look);
        xml += "</fonts><fills count=\"" + std::to_string(fills_.size() + 2) +
               "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
        for (int32_t colour : fills_)
            xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + hexOfColour(colour) + "\"/></patternFill></fill>";
        xml += "</fills><borders count=\"" + std::to_string(borders_.size() + 1) +
               "\"><border><left/><right/><top/><bottom/><diagonal/></border>";
        for (const std::string& border : borders_) xml += border;
        xml += "</borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"" + std::to_string(xfList_.size() + 1) +
               "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const std::string& xf : xfList_) xml += xf;
        return xml + "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
    }

private:
    template <typename T>
    static int indexIn(std::vector<T>& list, const T& item, int first) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == item) return first + static_cast<int>(i);
        list.push_back(item);
        return first + static_cast<int>(list.size()) - 1;
    }
    const CellBook& book_;
    const FontLook defaultFont_;
    std::map<std::tuple<int32_t, int32_t, int, std::string, std::string, int, std::string>, int> xfs_;
    std::map<std::string, int> numberFormats_;  // UTF-8 code -> numFmtId
    std::vector<std::string> xfList_;
    std::vector<std::pair<int32_t, FontLook>> fonts_;  // text colour (-1 none), face and size
    std::vector<int32_t> fills_;
    std::vector<std::string> borders_;
};

struct SheetPart {
    std::map<int, std::string> rows;  // row -> its cells
    struct Note {
        CellAddress address;
        std::string text;  // UTF-8
    };
    std::vector<Note> notes;
};

std::string cellReference(const CellAddress& a) { return columnLetters(a.column) + std::to_string(a.row); }

void appendText(std::string& xml, const std::string& sjisText) {
    const std::string utf8 = sjisToUtf8(sjisText);
    xml += utf8.empty() || utf8.front() == ' ' || utf8.back() == ' ' ? "<t xml:space=\"preserve\">" : "<t>";
    appendEscaped(xml, utf8);
    xml += "</t>";
}



// ref: the cell's attributes (r="A1" and its style s="3").
void writeValueCell(std::string& xml, const std::string& ref, const CellValue& v, const std::string* formula) {
    if (v.error) {
        // An error value the others know as one, not a text that reads like it.
        xml += "<c " + ref + " t=\"e\">";
        if (formula) {
            xml += "<f>";
            appendEscaped(xml, *formula);
            xml += "</f>";
        }
        xml += "<v>" + spreadsheetErrorOf(v.error) + "</v></c>";
        return;
    }
    if (v.kind == CellValue::kText) {
        if (formula) {
            xml += "<c " + ref + " t=\"str\"><f>";
            appendEscaped(xml, *formula);
            xml += "</f><v>";
            appendEscaped(xml, sjisToUtf8(v.text));
            xml += "</v></c>";
        } else {
            xml += "<c " + ref + " t=\"inlineStr\"><is>";
            appendText(xml, v.text);
            xml += "</is></c>";
        }
        return;
    }
    xml += "<c " + ref + ">";
    if (formula) {
        xml += "<f>";
        appendEscaped(xml, *formula);
        xml += "</f>";
    }
    if (v.kind == CellValue::kNumber) xml += "<v>" + numberText(v.number) + "</v>";
    xml += "</c>";
}

}  // namespace

ForeignReadResult readXlsx(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                           FontMeasure* fonts) {
    SheetFiller filler(doc, cached, FormulaDialect::kExcel);
    filler.setFontMeasure(fonts);
    ZipReader zip(bytes);
    if (!archiveUsable(zip, filler)) return filler.result();

    std::string workbookPath = "xl/workbook.xml";
    if (zip.has("_rels/.rels")) {
        RelationshipsHandler root;
        if (!readPart(zip, "_rels/.rels", root, filler)) return filler.result();
        for (const auto& [id, target] : root.byId)
            if (target.second.size() >= 14 && target.second.compare(target.second.size() - 14, 14, "officeDocument") == 0)
                workbookPath = resolveTarget("", target.first);
    }
    const size_t slash = workbookPath.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : workbookPath.substr(0, slash + 1);
    const std::string relsPath = base + "_rels/" + workbookPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";

    WorkbookHandler workbook;
    RelationshipsHandler rels;
    if (!zip.has(workbookPath) || !zip.has(relsPath)) {
        filler.refuse(exchange_texts::notABook());
        return filler.result();
    }
    if (!readPart(zip, workbookPath, workbook, filler) || !readPart(zip, relsPath, rels, filler)) return filler.result();

    SharedStringsHandler shared;
    StylesHandler styles;
    for (const auto& [id, target] : rels.byId) {
        const bool strings = target.second.find("/sharedStrings") != std::string::npos;
        const bool looks = target.second.size() >= 7 && target.second.compare(target.second.size() - 7, 7, "/styles") == 0;
        if (!strings && !looks) continue;
        if (!readPart(zip, resolveTarget(base, target.first), strings ? static_cast<XmlHandler&>(shared) : styles, filler))
            return filler.result();
    }

    std::vector<std::string> names;
    for (const auto& s : workbook.sheets) names.push_back(s.first);
    filler.setSheets(names);
    for (const std::string& hidden : workbook.hidden) filler.lose(ReadLosses::kHiddenSheet, utf8ToSjis(hidden).value_or(""));
    for (int i = 0; i < workbook.definedNames; ++i) filler.lose(ReadLosses::kDefinedName);
    for (int page = 1; page <= filler.sheetCount(); ++page) {
        auto rel = rels.byId.find(workbook.sheets[static_cast<size_t>(page - 1)].second);
        if (rel == rels.byId.end()) continue;  // a chart sheet or a missing part: an empty page
        SheetHandler sheet(filler, page, shared.strings, shared.rich, styles.looks);
        const std::string sheetPath = resolveTarget(base, rel->second.first);
        if (!readPart(zip, sheetPath, sheet, filler)) return filler.result();
        // Formulas VELMOR kept in comments come back from them.
        const size_t sheetSlash = sheetPath.rfind('/');
        const std::string sheetFolder = sheetSlash == std::string::npos ? std::string() : sheetPath.substr(0, sheetSlash + 1);
        const std::string sheetRels = sheetFolder + "_rels/" + sheetPath.substr(sheetSlash == std::string::npos ? 0 : sheetSlash + 1) + ".rels";
        if (!zip.has(sheetRels)) continue;
        RelationshipsHandler sheetRelationships;
        if (!readPart(zip, sheetRels, sheetRelationships, filler)) return filler.result();
        for (const auto& [id, target] : sheetRelationships.byId) {
            if (target.second.size() < 9 || target.second.compare(target.second.size() - 9, 9, "/comments") != 0) continue;
            const std::string commentsPath = resolveTarget(sheetFolder, target.first);
            if (!zip.has(commentsPath)) continue;
            CommentsHandler comments;
            if (!readPart(zip, commentsPath, comments, filler)) return filler.result();
            for (const auto& [ref, text] : comments.comments) {
                int64_t column = 0, row = 0;
                if (!parseCellName(ref, column, row) || column > tableSize().columns || row > tableSize().rows) continue;
                const CellAddress at{static_cast<int>(column), static_cast<int>(row), page};
                filler.putNote(at, noteOfComment(text));
                if (formulaOfComment(text) && !filler.putCommentFormula(at, text)) return filler.result();
            }
        }
    }
    return filler.finish();
}

bool writeXlsx(const BookDocument& doc, std::ostream& out) {
    const CellBook& book = doc.book;
    SheetLayout layout = sheetLayout(doc);
    int& lastPage = layout.lastPage;
    const int pages = layout.pages;
    auto nameOf = [&layout](int page) { return layout.nameOf(page); };

    std::vector<SheetPart> sheets(static_cast<size_t>(pages) + 1);
    StyleTable styles(book);
    for (const Cell* c : book.cells) {
        const CellAddress& a = c->address;
        SheetPart& part = sheets[static_cast<size_t>(a.page)];
        const int style = styles.of(*c);
        const std::string ref =
            "r=\"" + cellReference(a) + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string());
        if (c->input.empty()) {
            // An attribute-only cell carries its look, on a page of its own too.
            if (style) {
                part.rows[a.row] += "<c " + ref + "/>";
                lastPage = std::max(lastPage, a.page);
            }
            continue;
        }
        std::string& xml = part.rows[a.row];
        const CellValue v = valueOf(book, *c);
        if (!startsFormula(c->input)) {
            writeValueCell(xml, ref, v, nullptr);
            continue;
        }
        std::optional<std::string> formula;
        if (!c->code().empty()) formula = formulaToForeign(*c, FormulaDialect::kExcel, nameOf, &lastPage);
        if (formula && isPlainNumber(*formula)) {
            writeValueCell(xml, ref, v, nullptr);
        } else if (formula) {
            const std::string utf8 = sjisToUtf8(*formula);
            writeValueCell(xml, ref, v, &utf8);
        } else {
            writeValueCell(xml, ref, v, nullptr);
            // A constant read by a range keeps only its value; its input is the number itself.
            const std::string input = c->input.str();
            if (!(c->code().empty() && isPlainNumber(input))) part.notes.push_back({a, formulaComment(input)});
        }
    }
    // Other programs' notes, before VELMOR's formula in the same comment.
    for (const auto& note : doc.notes) {
        const CellAddress& a = note.first;
        const std::string& text = note.second;
        if (a.page < 1 || static_cast<size_t>(a.page) >= sheets.size()) continue;
        lastPage = std::max(lastPage, a.page);  // a sheet of its own, as a look is
        std::vector<SheetPart::Note>& notes = sheets[static_cast<size_t>(a.page)].notes;
        auto same = std::find_if(notes.begin(), notes.end(), [&](const SheetPart::Note& n) { return n.address == a; });
        if (same != notes.end()) same->text = text + "\n" + same->text;
        else notes.push_back({a, text});
    }
    // Widths and heights that differ from the defaults.
    std::vector<std::string> columns(sheets.size());
    std::vector<std::map<int, int>> heights(sheets.size());
    for (const SizeTable::Entry& e : doc.sizes.entries()) {
        if (e.page < 1 || static_cast<size_t>(e.page) >= sheets.size()) continue;
        if (e.row == -1 && e.column >= 1) {
            char width[32];
            std::snprintf(width, sizeof width, "%.4g", widthOfPixels(e.size));
            columns[static_cast<size_t>(e.page)] += "<col min=\"" + std::to_string(e.column) + "\" max=\"" +
                                                   std::to_string(e.column) + "\" width=\"" + width + "\" customWidth=\"1\"/>";
        } else if (e.column == -1 && e.row >= 1) {
            heights[static_cast<size_t>(e.page)][e.row] = e.size;
            sheets[static_cast<size_t>(e.page)].rows[e.row];
        }
    }
    lastPage = std::min(lastPage, pages);

    ZipWriter zip;
    std::string types = std::string(kXmlHeader) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string workbook = std::string(kXmlHeader) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships + "\"><sheets>";
    std::string workbookRels = std::string(kXmlHeader) +
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int p = 1; p <= lastPage; ++p) {
        const std::string n = std::to_string(p);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        workbook += "<sheet name=\"";
        appendEscaped(workbook, sjisToUtf8(nameOf(p)));
        workbook += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelationships) +
                        "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";

        SheetPart& part = sheets[static_cast<size_t>(p)];
        std::string xml = std::string(kXmlHeader) + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships + "\">";
        if (!columns[static_cast<size_t>(p)].empty()) xml += "<cols>" + columns[static_cast<size_t>(p)] + "</cols>";
        xml += "<sheetData>";
        for (auto& [row, cells] : part.rows) {
            xml += "<row r=\"" + std::to_string(row) + "\"";
            auto height = heights[static_cast<size_t>(p)].find(row);
            if (height != heights[static_cast<size_t>(p)].end()) {
                char points[32];
                std::snprintf(points, sizeof points, "%.4g", pointsOfPixels(height->second));
                xml += std::string(" ht=\"") + points + "\" customHeight=\"1\"";
            }
            xml += ">" + cells + "</row>";
            std::string().swap(cells);
        }
        xml += "</sheetData>";
        if (!part.notes.empty()) {
            types += "<Override PartName=\"/xl/comments" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
            xml += "<legacyDrawing r:id=\"rId2\"/>";
            std::string comments = std::string(kXmlHeader) + "<comments xmlns=\"" + kMain +
                                   "\"><authors><author>VELMOR</author></authors><commentList>";
            std::string vml =
                "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" +
                n + "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
                    "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
                    "o:connecttype=\"rect\"/></v:shapetype>";
            int shape = 1;
            for (const SheetPart::Note& note : part.notes) {
                comments += "<comment ref=\"" + cellReference(note.address) + "\" authorId=\"0\"><text><t xml:space=\"preserve\">";
                appendEscaped(comments, note.text);
                comments += "</t></text></comment>";
                const std::string col = std::to_string(note.address.column - 1), r = std::to_string(note.address.row - 1);
                vml += "<v:shape id=\"_x0000_s" + std::to_string(p * 1024 + shape++) +
                       "\" type=\"#_x0000_t202\" style=\"position:absolute;width:144pt;height:48pt;z-index:1;visibility:hidden\" "
                       "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:path o:connecttype=\"none\"/>"
                       "<v:textbox/><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:AutoFill>False</x:AutoFill>"
                       "<x:Row>" + r + "</x:Row><x:Column>" + col + "</x:Column></x:ClientData></v:shape>";
            }
            comments += "</commentList></comments>";
            vml += "</xml>";
            zip.add("xl/comments" + n + ".xml", std::move(comments));
            zip.add("xl/drawings/vmlDrawing" + n + ".vml", std::move(vml));
            zip.add("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                    std::string(kXmlHeader) +
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + kRelationships + "/comments\" Target=\"../comments" + n + ".xml\"/>"
                        "<Relationship Id=\"rId2\" Type=\"" + kRelationships + "/vmlDrawing\" Target=\"../drawings/vmlDrawing" + n + ".vml\"/>"
                        "</Relationships>");
        }
        xml += "</worksheet>";
        zip.add("xl/worksheets/sheet" + n + ".xml", std::move(xml));
    }
    types += "</Types>";
    workbook += "</sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>";
    workbookRels += "<Relationship Id=\"rId" + std::to_string(lastPage + 1) + "\" Type=\"" + std::string(kRelationships) +
                    "/styles\" Target=\"styles.xml\"/></Relationships>";
    zip.add("[Content_Types].xml", std::move(types));
    zip.add("_rels/.rels", std::string(kXmlHeader) +
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"" + kRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                               "</Relationships>");
    zip.add("xl/workbook.xml", std::move(workbook));
    zip.add("xl/_rels/workbook.xml.rels", std::move(workbookRels));
    zip.add("xl/styles.xml", styles.part());
    return zip.finish(out);
}
