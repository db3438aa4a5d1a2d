// Reading and writing Office Open XML workbooks (.xlsx): workbook, sheets, shared strings and
// styles. Writing gathers in one pass over the cells what the parts before a sheet need (the
// looks, the notes, the last sheet a formula names), keeping each cell's look and each formula's
// translation; each sheet is then made a piece at a time while the archive is written.
#include "files/xlsx_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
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
#include "files/xml_writer.h"
#include "files/zip_archive.h"
#include "formula/address_text.h"

namespace {

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace bound to the r prefix in the workbook and sheet parts, and as the
// stem to which relationship() adds "/styles" or "/worksheet" to name a relationship's type.
const char* const kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A text as much as a cell can hold: longer texts are cut (between characters) while reading,
// so that a huge string costs no more than a cell keeps.
constexpr size_t kMaxText = 4096;

// Handlers may get one text in several pieces, so each piece is added to what is there already.
// Once out has kMaxText bytes, further pieces are dropped without a message.
void appendLimited(std::string& out, std::string_view piece) {
    if (out.size() >= kMaxText) return;
    // piece[take] is the first byte left out. If it is a continuation byte, the cut would split a
    // character, so take moves back to that character's first byte: with 2 bytes of room and a
    // 3-byte character in front, take goes 2, 1, 0 and nothing is added.
    size_t take = std::min(piece.size(), kMaxText - out.size());
    while (take < piece.size() && take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80) --take;
    out.append(piece.substr(0, take));
}

// Digits only: an empty text, a sign, a space or any other character gives -1, so callers can test
// for a missing and a wrong number in one go.
int64_t parseDecimal(std::string_view s) {
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        // The test comes before the multiplication, so v stays below about 1,000,000,000,010 and
        // cannot overflow however many digits follow. The rest of the text is then not looked at;
        // the callers' range checks turn such a number down.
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
    // Letters come first, then digits to the end. "$B$12" fails at the dollar sign and "A1:B2" at
    // the colon. The results are of use only when true is returned, since column and row may have
    // been written before the check fails.
    size_t i = 0;
    column = 0;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        // Letters count in base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28. Setting bit 0x20 makes
        // capitals small. Beyond 100000000 the column stops growing, which avoids overflow and is
        // still far over kFormatColumns, so the final check refuses it.
        if (column < 100000000) column = column * 26 + ((s[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0) return false;
    // A reference without digits, such as "B", gives -1 here and fails the test for row > 0, as
    // does "B0".
    row = parseDecimal(s.substr(i));
    return row > 0 && row <= kFormatRows && column <= kFormatColumns;
}

// base is a folder with its closing slash, or empty for the root of the archive. A target with a
// leading slash counts from the root and ignores base.
std::string resolveTarget(std::string_view base, std::string_view target) {
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::string folder(base);
    while (target.substr(0, 3) == "../") {
        target.remove_prefix(3);
        // The closing slash goes first, so that rfind meets the one before it: "../comments1.xml"
        // from "xl/worksheets/" becomes "xl/worksheets", then "xl/", and gives "xl/comments1.xml".
        // A "../" at the root leaves the folder empty.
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
// A width or height from the file may be negative, which truncation and lround round apart:
// the truncation stays, as the sizes have always been read.
// NOLINTNEXTLINE(bugprone-incorrect-roundings)
int pixelsOfWidth(double width) { return static_cast<int>(width * 7 + 5 + 0.5); }
double pointsOfPixels(int pixels) { return pixels * 0.75; }
// NOLINTNEXTLINE(bugprone-incorrect-roundings)
int pixelsOfPoints(double points) { return static_cast<int>(points / 0.75 + 0.5); }

bool isTrue(std::string_view v) { return v == "1" || v == "true"; }

// Relationships: id -> (target, type)
struct RelationshipsHandler : XmlHandler {
    // A repeated id keeps the last target and type, since the entry is assigned. The targets stay
    // as the file has them; the users resolve them against the folder of the part that owns the
    // relationships.
    std::map<std::string, std::pair<std::string, std::string>> byId;
    void start(std::string_view name, const Attributes& a) override {
        if (name == "Relationship")
            byId[std::string(attribute(a, "Id"))] = {std::string(attribute(a, "Target")),
                                                     std::string(attribute(a, "Type"))};
    }
    void end(std::string_view) override {}
};

// Gathers the sheets in the order of the workbook part. That order is the numbering of the pages:
// readXlsx takes sheets[page - 1] for a page and finds its part through the relationship id.
struct WorkbookHandler : XmlHandler {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    std::vector<std::string> hidden;                          // names of hidden sheets
    int definedNames = 0;  // the book's own; the names programs give print areas and filters are not
    void start(std::string_view name, const Attributes& a) override {
        if (name == "sheet" && sheets.size() <= 100000) {
            sheets.emplace_back(std::string(attribute(a, "name")), std::string(attribute(a, "id")));
            // Both states count as hidden, also the one a user cannot undo from the menus. The
            // name is the entry just added, so this must follow emplace_back.
            if (attribute(a, "state") == "hidden" || attribute(a, "state") == "veryHidden")
                hidden.push_back(sheets.back().first);
        } else if (name == "definedName" && attribute(a, "name").substr(0, 6) != "_xlnm." &&
                   !isTrue(attribute(a, "hidden"))) {
            ++definedNames;
        }
    }
    void end(std::string_view) override {}
};

// Rich texts are the runs' texts joined; phonetic readings (rPh) are not part of the text.
struct SharedStringsHandler : XmlHandler {
    // strings and rich grow together, one entry for each si element, so one index serves both.
    // Cells name a string by its position in this list.
    std::vector<std::string> strings;
    std::vector<bool> rich;  // a string whose runs have looks of their own
    std::string current;
    bool currentRich = false;
    // A depth rather than a flag: a t element counts as text only while no rPh is open around it.
    int phonetic = 0;
    bool inText = false;
    void start(std::string_view name, const Attributes&) override {
        if (name == "si") {
            current.clear();
            currentRich = false;
        } else if (name == "rPh")
            ++phonetic;
        else if (name == "t")
            inText = phonetic == 0;
        else if (name == "rPr")
            currentRich = true;
    }
    void end(std::string_view name) override {
        if (name == "si") {
            // An empty string is added as well, since leaving it out would shift the index of
            // every string after it. current is left moved-from here and is cleared at the next
            // si.
            strings.push_back(std::move(current));
            rich.push_back(currentRich);
        } else if (name == "rPh")
            --phonetic;
        else if (name == "t")
            inText = false;
    }
    void text(std::string_view t) override {
        if (inText) appendLimited(current, t);
    }
};

// The looks of the cell formats (cellXfs): fonts with their RGB colours, solid fills, ruled lines,
// horizontal alignment.
struct StylesHandler : XmlHandler {
    // One entry for each xf of cellXfs, in the file's order: a cell's s attribute is an index into
    // this list. Entry 0 is the default format, which SheetHandler passes over.
    std::vector<SheetFiller::Look> looks;
    void start(std::string_view name, const Attributes& a) override {
        // Names such as font, fill and xf turn up in several places of the styles part, so the
        // open section decides how an element is read. An xf of cellStyleXfs must not enter looks,
        // where it would shift the indexes, and the fonts of differential formats lie outside
        // these sections and are passed over.
        if (name == "fonts" || name == "fills" || name == "cellXfs" || name == "cellStyleXfs" || name == "numFmts" ||
            name == "borders")
            section_ = std::string(name);
        // The file's codes are laid over the four built-in ones, so a file that defines id 4
        // itself wins over "#,##0.00".
        if (section_ == "numFmts" && name == "numFmt" && codes_.size() < 65536)
            codes_[parseDecimal(attribute(a, "numFmtId"))] = std::string(attribute(a, "formatCode"));
        else if (section_ == "fonts")
            fontStart(name, a);
        else if (section_ == "borders")
            borderStart(name, a);
        else if (section_ == "fills")
            fillStart(name, a);
        else if (section_ == "cellXfs" && name == "xf" && looks.size() < 65536)
            formatStart(a);
        else if (section_ == "cellXfs" && name == "alignment" && !looks.empty()) {
            // alignment is a child of xf, so it belongs to the look added last. The numbers are
            // the cells' own codes, in the order StyleTable writes them back: 0 left, 1 right, 2
            // centre. Any other alignment counts as none.
            std::string_view h = attribute(a, "horizontal");
            looks.back().alignment = h == "left" ? 0 : h == "right" ? 1 : h == "center" ? 2 : -1;
        }
    }
    void end(std::string_view name) override {
        // Only the section's own end tag closes it; the ends of the elements inside leave it open.
        if (name == section_) section_.clear();
        // Once an edge ends, a later color element must not change it, so the pointer is dropped
        // here.
        if (name == "border" || edgeOf(name)) edge_ = nullptr;
    }

private:
    // Each font element starts an entry, and the elements inside it fill the last one. An element
    // b or i without a val means bold or italic; only a val of "0" or "false" switches it off.
    // Bold and italic share one flag, as it serves only to report a loss.
    void fontStart(std::string_view name, const Attributes& a) {
        if (name == "font" && fonts_.size() < 65536)
            fonts_.emplace_back();
        else if (fonts_.empty())
            return;
        else if (name == "color")
            fonts_.back().colour = colourFromHex(attribute(a, "rgb"));
        else if ((name == "b" || name == "i") && !(attribute(a, "val") == "0" || attribute(a, "val") == "false"))
            fonts_.back().boldItalic = true;
        else if (name == "sz") {
            // A size that is no number or lies outside 1 to 999 is ignored, and the font keeps the
            // size a new FontLook has. 10.5 points are rounded to 11.
            double points = 0;
            if (parseNumberText(attribute(a, "val"), points) && points >= 1 && points <= 999)
                fonts_.back().look.size = static_cast<int>(std::lround(points));  // 1 to 999
        } else if (name == "name") {
            fonts_.back().look.face = std::string(attribute(a, "val").substr(0, 256));
        }
    }

    void borderStart(std::string_view name, const Attributes& a) {
        if (name == "border" && borders_.size() < 65536) {
            // Adding a border may move the whole list in memory, so a pointer to an edge of an
            // earlier one must not live on past this point.
            borders_.emplace_back();
            edge_ = nullptr;
        } else if (!borders_.empty() && edgeOf(name)) {
            edge_ = edgeOf(name);
            *edge_ = ruledLineOfXlsx(attribute(a, "style"), 0);
        } else if (name == "color" && edge_ && edge_->width > 0) {
            // Only an edge that has a line takes a colour. A negative result, which stands for no
            // RGB colour, is raised to 0, because a line needs a colour where a font may have
            // none.
            edge_->colour = std::max<int32_t>(0, colourFromHex(attribute(a, "rgb")));
        }
    }

    // A fill starts at -1, no colour, and gets one only from the fgColor of a solid pattern. Other
    // patterns therefore come in without a background. solid_ holds what the latest patternFill
    // said, which precedes its fgColor in the file.
    void fillStart(std::string_view name, const Attributes& a) {
        if (name == "fill")
            fills_.push_back(-1);
        else if (name == "patternFill")
            solid_ = attribute(a, "patternType") == "solid";
        else if (name == "fgColor" && solid_ && !fills_.empty())
            fills_.back() = colourFromHex(attribute(a, "rgb"));
    }

    // A cell format: the look its font, fill, border and number format give.
    void formatStart(const Attributes& a) {
        // Works on fonts_, fills_ and borders_ as read so far, so it relies on those sections
        // standing before cellXfs in the part, as the format orders them. An index outside its
        // list, or -1 for a missing one, leaves that side of the look at its default.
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
        // The first two fills are reserved by the format for "none" and "gray125", so a background
        // begins at index 2. StyleTable numbers its fills in the same way.
        if (fill > 1 && static_cast<size_t>(fill) < fills_.size()) look.backColor = fills_[static_cast<size_t>(fill)];
        const int64_t formatId = parseDecimal(attribute(a, "numFmtId"));
        auto code = codes_.find(formatId);
        // codes_ answers for the built-in ids 1 to 4 and for the file's own codes. When
        // velmorNumberFormat cannot express the code, what it may have written into the look is
        // put back to none. The loss is noted except for "General" and "@", which ask for no
        // number format.
        if (code != codes_.end() && !velmorNumberFormat(code->second, look.format, look.thousands)) {
            look.format.clear();
            look.thousands = -1;
            look.lostFormat = code->second != "General" && code->second != "@";
        }
        // Built-in formats other than General and text are percent, dates, times, fractions
        // and the like.
        if (code == codes_.end() && formatId > 0 && formatId != 49) look.lostFormat = true;
        // A look is added even when nothing in it differs from the defaults, so that positions in
        // looks stay equal to the indexes of the file.
        looks.push_back(look);
    }

    struct FontEntry {
        // -1 is no colour of its own, as for the fills and in the cells.
        int32_t colour = -1;
        FontLook look;
        bool boldItalic = false;
    };
    struct Edges {
        RuledLine top, left, bottom, right;
    };
    // The edge of the border being read that an element names, or null outside the borders section
    // and for other elements such as diagonal. The format also calls left and right start and end.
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
    // Points into the last entry of borders_ while an edge element is open, and is null otherwise.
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
        // A comment past the limit leaves inComment_ false, so its text is dropped rather than
        // added to the comment before it.
        if (name == "comment" && comments.size() < 1000000) {
            comments.emplace_back(std::string(attribute(a, "ref")), std::string());
            inComment_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t") {
            // Text counts only inside a comment that was taken, which also guarantees that
            // comments.back() exists when text() uses it.
            inText_ = inComment_ && phonetic_ == 0;
        }
    }
    void end(std::string_view name) override {
        if (name == "comment")
            inComment_ = false;
        else if (name == "rPh")
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    void text(std::string_view t) override {
        if (inText_) appendLimited(comments.back().second, t);
    }

private:
    bool inComment_ = false, inText_ = false;
    int phonetic_ = 0;
};

// Gathers a cell between the start and end of its c element and hands it over in finishCell. The
// lists and the filler are held by reference and must outlive the handler. One handler reads one
// sheet, since the running position and the shared formulas belong to that sheet.
struct SheetHandler : XmlHandler {
    SheetHandler(SheetFiller& filler, int page, const std::vector<std::string>& shared, const std::vector<bool>& rich,
                 const std::vector<SheetFiller::Look>& looks)
        : filler_(filler), page_(page), shared_(shared), rich_(rich), looks_(looks) {}

    void start(std::string_view name, const Attributes& a) override {
        // What the sheet has beyond its cells and VELMOR's cells cannot hold.
        if (!inCell_) {
            // Matched only outside a cell, since these elements belong to the sheet as a whole.
            // Each one met is reported once with its place.
            const std::pair<const char*, ReadLosses::Kind> kinds[] = {
                {"mergeCell", ReadLosses::kMerged},
                {"hyperlink", ReadLosses::kHyperlink},
                {"dataValidation", ReadLosses::kValidation},
                {"conditionalFormatting", ReadLosses::kConditionalFormat}};
            for (const auto& [element, kind] : kinds)
                if (name == element) {
                    // Validations and conditional formats name their cells in sqref, while
                    // mergeCell has only ref. The second attribute is asked for when the first is
                    // empty.
                    const std::string_view ref = attribute(a, name == "hyperlink" ? "ref" : "sqref");
                    filler_.lose(kind, filler_.placeOf(page_, ref.empty() ? attribute(a, "ref") : ref));
                }
            if (name == "pane" && (attribute(a, "state") == "frozen" || attribute(a, "state") == "frozenSplit"))
                filler_.lose(ReadLosses::kFrozenPane, filler_.placeOf(page_, attribute(a, "topLeftCell")));
        }
        if (name == "col" && isTrue(attribute(a, "customWidth"))) {
            double width = 0;
            // One col element can cover a span up to the format's last column, so the end is cut
            // to the table's width. A missing max reads as -1 and the loop does not run.
            int64_t first = parseDecimal(attribute(a, "min")), last = parseDecimal(attribute(a, "max"));
            if (parseNumberText(attribute(a, "width"), width) && first >= 1)
                for (int64_t c = first; c <= std::min<int64_t>(last, tableSize().columns); ++c)
                    filler_.setColumnWidth(c, page_, pixelsOfWidth(width));
        } else if (name == "row") {
            const std::string_view number = attribute(a, "r");
            int64_t r = parseDecimal(number);
            // A row number that is given must be a real one; a row without a number follows the
            // one before it. The check stands ahead of the assignment, since later cells without a
            // reference are placed by row_.
            if (!number.empty() && (r < 1 || r > kFormatRows)) return damaged();
            row_ = r > 0 ? r : row_ + 1;
            // Back to 0, so that a first cell without a reference becomes column 1 when it is
            // counted up.
            column_ = 0;
            double points = 0;
            if (isTrue(attribute(a, "customHeight")) && parseNumberText(attribute(a, "ht"), points))
                filler_.setRowHeight(row_, page_, pixelsOfPoints(points));
        } else if (name == "c") {
            inCell_ = true;
            // The cell's own reference wins over the row element and moves the running position
            // along: after "D7", a cell without a reference is E7. Columns may be left out of the
            // file only by giving references.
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
            // The strings and flags are those of the cell before and must all be reset here. A
            // formula or index left over would give the next cell a formula it does not have.
            type_.assign(attribute(a, "t"));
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
            // A shared formula has its text at its first cell only; the followers carry just the
            // index si. finishCell tells the two apart by whether there is text.
            if (attribute(a, "t") == "shared") sharedIndex_ = parseDecimal(attribute(a, "si"));
            array_ = attribute(a, "t") == "array";
        } else if (inCell_ && name == "v") {
            inValue_ = true;
        } else if (inCell_ && name == "rPh") {
            ++phonetic_;
        } else if (inCell_ && name == "rPr") {
            richInline_ = true;
        } else if (inCell_ && name == "t") {
            // Readings aside, this is the text of an inline string. Its runs come as several t
            // elements and are joined in inline_.
            inInline_ = phonetic_ == 0;
        }
    }

    void end(std::string_view name) override {
        if (name == "f")
            inFormula_ = false;
        else if (name == "v")
            inValue_ = false;
        else if (name == "t")
            inInline_ = false;
        else if (name == "rPh")
            --phonetic_;
        else if (name == "c") {
            // The value is judged only now, because type, formula and value arrive as separate
            // elements. The filler may have stopped over this cell, for instance after a refusal,
            // and the parser is then asked to end as well.
            inCell_ = false;
            finishCell();
            if (filler_.stopped()) stopRequested = true;
        }
    }

    void text(std::string_view t) override {
        if (inFormula_)
            appendLimited(formula_, t);
        else if (inValue_)
            appendLimited(value_, t);
        else if (inInline_)
            appendLimited(inline_, t);
    }

private:
    // Refuses the whole file, not just the cell, and ends the parsing. Callers return at once
    // afterwards.
    void damaged() {
        filler_.refuse(exchange_texts::notABook());
        stopRequested = true;
    }

    // The value of the cell; nothing when a shared string's index names none.
    std::optional<SheetFiller::FileValue> fileValue() const {
        // Starts with kNone and turns into a text or a number by the type. For an untyped cell
        // whose value is no number it stays kNone, which finishCell reports when there was a
        // value.
        SheetFiller::FileValue v;
        // Worked out before the branches, since a "d" cell can go two ways: a readable date has
        // its day count in v.number and falls through to the last branch, while an unreadable one
        // is kept as text.
        const bool dayCount = type_ == "d" && serialOfIsoDate(value_, v.number);  // a date as its day count
        if (type_ == "s") {
            if (value_.empty()) return v;
            // An index such as "7" in a list of 5 strings means the file contradicts itself. That
            // is told apart from an empty cell by nullopt, and finishCell refuses the file. A cell
            // of type s without any value merely counts as empty.
            int64_t i = parseDecimal(value_);
            if (i < 0 || static_cast<size_t>(i) >= shared_.size()) return std::nullopt;
            v.kind = SheetFiller::FileValue::kText;
            v.text = shared_[static_cast<size_t>(i)];
        } else if (type_ == "inlineStr") {
            v.kind = SheetFiller::FileValue::kText;
            v.text = inline_;
        } else if ((type_ == "str" || type_ == "e" || type_ == "d") && !dayCount) {
            v.kind = SheetFiller::FileValue::kText;
            v.text = value_;
            v.error = type_ == "e";
        } else if (type_ == "b") {
            v.kind = SheetFiller::FileValue::kNumber;
            v.number = value_ == "1" || value_ == "true" ? 1 : 0;
            v.boolean = true;
        } else if (dayCount || parseNumberText(value_, v.number)) {
            v.kind = SheetFiller::FileValue::kNumber;
        }
        return v;
    }

    // The order matters: the look goes in first, then the losses are noted, then exactly one of
    // the branches below stores the content, be it a value, an array's value, a moved shared
    // formula or a formula of its own.
    void finishCell() {
        // A CellAddress holds ints, so a larger position must not be cast. The filler gets the
        // largest address instead and deals with it as one beyond the table.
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
        // Applies only without a formula. An empty cell with a look that is more than padding goes
        // on, so that its colours or lines are kept, and stores no value further down.
        if (empty && (!look || filler_.isPadding(a, *look))) return;
        if (look) filler_.setLook(a, *look);
        // Setting the look may already have stopped the filler, and nothing more is then stored or
        // reported for the cell.
        if (filler_.stopped()) return;
        if (look && look->boldItalic) filler_.lose(ReadLosses::kBoldItalic, a);
        if (look && look->lostFormat) filler_.lose(ReadLosses::kNumberFormat, a);
        if (richInline_ || (type_ == "s" && isRichShared())) filler_.lose(ReadLosses::kRichText, a);
        // The number of days is kept, but the cell no longer shows a date, which is reported. A
        // date kept as text does not come here.
        if (type_ == "d" && v.kind == SheetFiller::FileValue::kNumber) filler_.lose(ReadLosses::kDate, a);
        // A number no cell can hold ("INF", beyond the doubles) is no value, and said.
        if ((type_.empty() || type_ == "n") && !value_.empty() && v.kind == SheetFiller::FileValue::kNone)
            filler_.lose(ReadLosses::kNumberRefused, a);
        if (!hasFormula_) {
            // A cell that has only a look ends up here too. Its look is stored by now, and an
            // empty text must not be put as a value.
            if (v.kind != SheetFiller::FileValue::kNone && !(v.kind == SheetFiller::FileValue::kText && v.text.empty()))
                filler_.putValue(a, v);
            return;
        }
        // An array formula's meaning is the whole array's: the cell keeps its value.
        if (array_) {
            // Comes before the shared and plain formulas, so that the text of an array formula is
            // not translated as if it belonged to one cell.
            filler_.putFormulaAsValue(a, v, ReadLosses::kArrayFormula);
            return;
        }
        if (sharedIndex_ >= 0 && formula_.empty()) {
            // A follower of a shared formula: the first cell's formula moved by the distance.
            auto master = sharedMasters_.find(sharedIndex_);
            // Without a first cell before it in the file, or when that cell's formula had no
            // translation, there is nothing to move, and the follower keeps the value the file has
            // for it.
            if (master == sharedMasters_.end() || master->second.second.empty()) {
                filler_.putValue(a, v);
                return;
            }
            // The distance is counted from the cell that holds the text: with the first cell at
            // B2, a follower at B5 moves the formula by 0 columns and 3 rows. The text is already
            // translated, so only its addresses change and putTranslated takes it without a second
            // translation.
            const CellAddress& m = master->second.first;
            std::string moved =
                shiftFormulaText(master->second.second, a.column - m.column, a.row - m.row, 0, page_, page_);
            filler_.putTranslated(a, moved, v);
            return;
        }
        // putFormula hands its translation back so that the followers can use it. An empty one is
        // stored too and makes them keep their values. A later formula with the same index and a
        // text of its own takes the place of the first.
        std::string translated;
        filler_.putFormula(a, formula_, v, &translated);
        if (sharedIndex_ >= 0) sharedMasters_[sharedIndex_] = {a, translated};
    }

    // Asked only for cells of type s. A cell without a value gives -1 and counts as plain.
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
    // row_ and column_ are the running position, by which rows and cells without a reference are
    // placed. They are wider than int so that counting up cannot overflow before finishCell checks
    // them. A style_ of -1 means the cell named none.
    int64_t row_ = 0, column_ = 0, style_ = -1;
    bool inCell_ = false, inFormula_ = false, inValue_ = false, inInline_ = false, hasFormula_ = false;
    int phonetic_ = 0;
    int64_t sharedIndex_ = -1;
    std::string type_, value_, formula_, inline_;
    std::map<int64_t, std::pair<CellAddress, std::string>> sharedMasters_;  // first cell, VELMOR input
};

// ---------------------------------------------------------------------------------------------
// Writing

// A name or value with a prefix: "FF" and a colour's hex, "rId" and a number. Appended rather
// than added to a literal, which GCC 12 takes for an overlapping copy (-Wrestrict).
std::string prefixed(std::string_view prefix, const std::string& rest) {
    std::string joined(prefix);
    joined += rest;
    return joined;
}

// The cell formats of a written book: font and text colour (a font), background (a fill), ruled
// lines (a border), alignment, number format.
class StyleTable {
public:
    // The book is held by reference and must outlive the table. of() has to be called for all
    // cells before part() is, since part() writes only the looks met until then.
    explicit StyleTable(const CellBook& book) : book_(book), defaultFont_(defaultFontOf(book)) {}

    // The cellXfs index of a cell's look; 0 for the defaults.
    int of(const Cell& c) {
        // An empty code means the cell has no number format of its own, and likewise an empty
        // style means no line on that edge.
        const std::string code = spreadsheetNumberFormat(c.format().str(), c.thousandsMode());
        const std::optional<FontLook> face = c.fontIndex() > 0 ? fontOf(book_, c) : std::nullopt;
        const RuledLine top = topLineOf(c), left = leftLineOf(c);
        const std::string topStyle = xlsxBorderStyle(top), leftStyle = xlsxBorderStyle(left);
        // Index 0 is the plain xf that part() writes in front of the list, so a book without looks
        // adds nothing to the table.
        if (c.textColor() == -1 && c.backColor() == -1 && c.alignment() == -1 && code.empty() && !face &&
            topStyle.empty() && leftStyle.empty())
            return 0;
        const FontLook font = face ? *face : defaultFont_;
        const std::string border =
            topStyle.empty() && leftStyle.empty() ? std::string() : borderOf(topStyle, top, leftStyle, left);
        // Everything that tells one look from another has to be in this key; a property left out
        // would make cells that differ only in it share the first one's format. The border takes
        // part as its finished XML text.
        const auto key = std::make_tuple(c.textColor(), c.backColor(), static_cast<int>(c.alignment()), code, font.face,
                                         font.size, border);
        auto found = xfs_.find(key);
        if (found != xfs_.end()) return found->second;
        // Font 0 is the book's default, so the list starts at 1. A cell with only a text colour
        // still needs a font entry of its own, the default face and size in that colour.
        const int fontId = c.textColor() == -1 && !face ? 0 : indexIn(fonts_, std::make_pair(c.textColor(), font), 1);
        // The first colour gets index 2, after the two reserved fills that part() writes.
        const int fill = c.backColor() == -1 ? 0 : indexIn(fills_, c.backColor(), 2);
        const int borderId = border.empty() ? 0 : indexIn(borders_, border, 1);
        int numberFormat = 0;
        if (!code.empty()) {
            auto known = numberFormats_.find(code);
            // Ids below 164 belong to the built-in formats. The first code gets 164, the second
            // 165; a code met before keeps its id. The map is sorted by code, not by id, which
            // does no harm as each numFmt element states its id.
            numberFormat =
                known != numberFormats_.end() ? known->second : 164 + static_cast<int>(numberFormats_.size());
            numberFormats_[code] = numberFormat;
        }
        XmlWriter xf;
        xf.open("xf")
            .attribute("numFmtId", numberFormat)
            .attribute("fontId", fontId)
            .attribute("fillId", fill)
            .attribute("borderId", borderId)
            .attribute("xfId", "0");
        if (numberFormat) xf.attribute("applyNumberFormat", "1");
        if (fontId) xf.attribute("applyFont", "1");
        if (fill) xf.attribute("applyFill", "1");
        if (borderId) xf.attribute("applyBorder", "1");
        // In the order of the cells' alignment codes 0, 1 and 2, the reverse of what StylesHandler
        // reads.
        static const char* const kHorizontal[] = {"left", "right", "center"};
        if (c.alignment() >= 0 && c.alignment() <= 2)
            xf.attribute("applyAlignment", "1")
                .open("alignment")
                .attribute("horizontal", kHorizontal[c.alignment()])
                .close();
        xf.close();
        xfList_.push_back(xf.take());
        // Taken after the push, so the first look gets 1 and leaves 0 to the default format.
        // xfList_ must keep this order, as the cells refer to positions in it.
        const int index = static_cast<int>(xfList_.size());
        xfs_[key] = index;
        return index;
    }

    // The sections stand in the order the format's schema demands: number formats, fonts, fills,
    // borders, cellStyleXfs, cellXfs, cellStyles. The fixed entries are written before the lists
    // and are part of the counts.
    std::string part() const {
        XmlWriter xml;
        xml.declaration(true).open("styleSheet").attribute("xmlns", kMain);
        if (!numberFormats_.empty()) {
            xml.open("numFmts").attribute("count", numberFormats_.size());
            for (const auto& [code, id] : numberFormats_)
                xml.open("numFmt").attribute("numFmtId", id).attribute("formatCode", code).close();
            xml.close();
        }
        // One more than the list, for the default font that goes first and is the font 0 of the
        // indexes. With two fonts gathered the count is 3.
        xml.open("fonts").attribute("count", fonts_.size() + 1);
        writeFont(xml, -1, defaultFont_);
        for (const auto& [colour, look] : fonts_) writeFont(xml, colour, look);
        xml.close();
        // The two extra fills are the reserved ones. They must come first, since of() counts its
        // colours from 2.
        xml.open("fills").attribute("count", fills_.size() + 2);
        for (const char* pattern : {"none", "gray125"})
            xml.open("fill").open("patternFill").attribute("patternType", pattern).close().close();
        for (int32_t colour : fills_)
            xml.open("fill")
                .open("patternFill")
                .attribute("patternType", "solid")
                .open("fgColor")
                .attribute("rgb", prefixed("FF", hexOfColour(colour)))
                .close()
                .close()
                .close();
        xml.close();
        // Border 0 is the empty one, with all its edges present but without a style. The gathered
        // borders are finished XML and go in unchanged.
        xml.open("borders").attribute("count", borders_.size() + 1).open("border");
        for (const char* edge : {"left", "right", "top", "bottom", "diagonal"}) xml.open(edge).close();
        xml.close();
        for (const std::string& border : borders_) xml.markup(border);
        xml.close();
        xml.open("cellStyleXfs").attribute("count", "1");
        writeDefaultXf(xml).close().close();
        xml.open("cellXfs").attribute("count", xfList_.size() + 1);
        // writeDefaultXf leaves its element open, so the xfId that ties a cell format to the one
        // named style can be added here, which the xf of cellStyleXfs does not have.
        writeDefaultXf(xml).attribute("xfId", "0").close();
        for (const std::string& xf : xfList_) xml.markup(xf);
        xml.close();
        xml.open("cellStyles")
            .attribute("count", "1")
            .open("cellStyle")
            .attribute("name", "Normal")
            .attribute("xfId", "0")
            .attribute("builtinId", "0")
            .close()
            .close();
        xml.close();
        return xml.take();
    }

private:
    // The left and top lines as a border: VELMOR rules those edges of a cell.
    static std::string borderOf(const std::string& topStyle, const RuledLine& top, const std::string& leftStyle,
                                const RuledLine& left) {
        // The edges must come in the order left, right, top, bottom, diagonal. An edge without a
        // line is still written, as an empty element. Equal lines give equal text, by which of()
        // finds a border again.
        XmlWriter xml;
        auto edge = [&xml](const char* name, const std::string& style, const RuledLine& line) {
            xml.open(name);
            if (!style.empty())
                xml.attribute("style", style)
                    .open("color")
                    .attribute("rgb", prefixed("FF", hexOfColour(line.colour)))
                    .close();
            xml.close();
        };
        xml.open("border");
        edge("left", leftStyle, left);
        xml.open("right").close();
        edge("top", topStyle, top);
        xml.open("bottom").close().open("diagonal").close();
        xml.close();
        return xml.take();
    }

    // A colour of -1 leaves the color element out, so the reading program uses its own default
    // text colour.
    static void writeFont(XmlWriter& xml, int32_t colour, const FontLook& look) {
        xml.open("font").open("sz").attribute("val", look.size).close();
        if (colour != -1) xml.open("color").attribute("rgb", prefixed("FF", hexOfColour(colour))).close();
        xml.open("name").attribute("val", look.face).close();
        xml.close();
    }

    static XmlWriter& writeDefaultXf(XmlWriter& xml) {
        return xml.open("xf")
            .attribute("numFmtId", "0")
            .attribute("fontId", "0")
            .attribute("fillId", "0")
            .attribute("borderId", "0");
    }

    template <typename T>
    static int indexIn(std::vector<T>& list, const T& item, int first) {
        // A plain search in the order of entry. first is the number of fixed entries ahead of the
        // list: with first 2 and an empty list the item gets 2, the next new one 3. Entries are
        // only added at the end, so indexes given out stay right.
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

// What a page's sheet part is made from: its columns, heights and notes, gathered before the
// archive is written, and where its cells start among the book's (and their facts).
struct SheetPart {
    XmlWriter columns;           // the widths that differ from the default
    // Sorted by row, which SheetStream relies on when it merges these rows with those of the
    // cells.
    std::map<int, int> heights;  // row -> pixels, the heights set by hand
    struct Note {
        CellAddress address;
        std::string text;  // UTF-8
    };
    std::vector<Note> notes;
    // Tells whether firstCell and the three positions below have been set; they mean nothing on a
    // page without cells.
    bool hasCells = false;
    CellStore::Iterator firstCell;
    // Positions in CellFacts at the page's first cell: in styles, in formulaEnds and in the bytes
    // of formulas. With them a sheet can be made on its own, without walking through the pages
    // before it.
    size_t firstFact = 0, firstFormula = 0, firstFormulaByte = 0;
};

// Each cell's look and each formula's translation, found once before the archive is written and
// taken again, in the same order, as the sheets are made: a few bytes a cell instead of its XML.
struct CellFacts {
    std::vector<int> styles;  // every cell's cellXfs index, in the book's order
    // Where each formula cell's translation ends in formulas, from its page's first, and
    // kTranslated when it has one (a formula without an equivalent, or a constant, has none).
    std::vector<uint32_t> formulaEnds;
    std::string formulas;  // the translations (UTF-8) one after the other
    // The top bit of an end is the flag, and the other 31 bits are the offset: a translation that
    // ends at byte 12 is stored as 0x8000000C. Offsets count from the page's first byte to keep
    // them small, and the bit must be masked off before any arithmetic.
    static constexpr uint32_t kTranslated = 0x80000000u;
};

std::string cellReference(const CellAddress& a) { return columnLetters(a.column) + std::to_string(a.row); }

// "<c r=... s=...": a cell's address, and its look unless it has the default one.
void openCell(XmlWriter& xml, const CellAddress& a, int style) {
    // Leaves the element open so that the caller can add the value. Without an s attribute the
    // cell has format 0, the default.
    xml.open("c").attribute("r", cellReference(a));
    if (style) xml.attribute("s", style);
}

void writeText(XmlWriter& xml, const std::string& sjisText) {
    const std::string utf8 = sjisToUtf8(sjisText);
    xml.open("t");
    // Without this attribute a reader may trim spaces at either end of the text, or drop a text of
    // nothing but spaces.
    if (utf8.empty() || utf8.front() == ' ' || utf8.back() == ' ') xml.attribute("xml:space", "preserve");
    xml.text(utf8).close();
}

// The cell's value, and its formula (UTF-8) when there is one; the cell's element is open.
void writeValueCell(XmlWriter& xml, const CellValue& v, const std::string_view* formula) {
    // Each branch ends by closing the c element opened by openCell, so the caller must not close
    // it again. Attributes come before the child elements, and f before v, as the format demands.
    // The formula points into CellFacts and is null when there is none to write.
    if (v.error) {
        // An error value the others know as one, not a text that reads like it.
        xml.attribute("t", "e");
        if (formula) xml.element("f", *formula);
        xml.element("v", spreadsheetErrorOf(v.error)).close();
        return;
    }
    if (v.kind == CellValue::kText) {
        // The result of a formula is written as type str with its text in v; a text typed in has
        // no shared string part to go to here and is written within the cell.
        if (formula) {
            xml.attribute("t", "str").element("f", *formula).element("v", sjisToUtf8(v.text));
        } else {
            xml.attribute("t", "inlineStr").open("is");
            writeText(xml, v.text);
            xml.close();
        }
        xml.close();
        return;
    }
    xml.text("");  // written out in full, also without a value
    if (formula) xml.element("f", *formula);
    if (v.kind == CellValue::kNumber) xml.element("v", numberText(v.number));
    xml.close();
}

// Every cell's look and formula, VELMOR's formulas the others have no equivalent of as notes,
// and where each page's cells start.
void collectCells(const BookDocument& doc, SheetLayout& layout, StyleTable& styles, std::vector<SheetPart>& sheets,
                  CellFacts& facts) {
    // Walks the cells once and appends to facts in that order. SheetStream later walks them again
    // and takes the facts by position, so both must decide in the same way which cells have an
    // entry: each cell has a style, and each cell whose input startsFormula has an end.
    auto nameOf = [&layout](int page) { return layout.nameOf(page); };
    facts.styles.reserve(static_cast<size_t>(doc.book.cellCount()));
    for (auto at = doc.book.cells.begin(); at != doc.book.cells.end(); ++at) {
        const Cell* c = *at;
        const CellAddress& a = c->address;
        SheetPart& part = sheets[static_cast<size_t>(a.page)];
        // The first cell met of a page marks where the page begins in the book and in the facts.
        // This counts on the cells of a page lying together, as SheetStream stops at the first
        // cell of another page.
        if (!part.hasCells) {
            part.hasCells = true;
            part.firstCell = at;
            part.firstFact = facts.styles.size();
            part.firstFormula = facts.formulaEnds.size();
            part.firstFormulaByte = facts.formulas.size();
        }
        const int style = styles.of(*c);
        facts.styles.push_back(style);
        if (c->input.empty()) {
            // An attribute-only cell carries its look, on a page of its own too.
            if (style) layout.lastPage = std::max(layout.lastPage, a.page);
            continue;
        }
        if (!startsFormula(c->input)) continue;
        std::optional<std::string> formula;
        // A cell without code is not translated. The translation may raise layout.lastPage, so
        // that a sheet a formula names is written even when it holds nothing.
        if (!c->code().empty()) formula = formulaToForeign(*c, FormulaDialect::kExcel, nameOf, &layout.lastPage);
        // A translation that is just a number is not written as a formula and gets no note either:
        // the value alone says the same.
        const bool translated = formula && !isPlainNumber(*formula);
        if (translated) {
            facts.formulas += sjisToUtf8(*formula);
        } else if (!formula) {
            // A constant read by a range keeps only its value; its input is the number itself.
            const std::string input = c->input.str();
            if (!(c->code().empty() && isPlainNumber(input))) part.notes.push_back({a, formulaComment(input)});
        }
        // An entry is added even without a translation, to keep the count in step. It repeats the
        // previous end, so its length is 0: translations of 10 bytes, none and 5 bytes give the
        // ends 10, 10 and 15, the first and last with the flag.
        facts.formulaEnds.push_back(static_cast<uint32_t>(facts.formulas.size() - part.firstFormulaByte) |
                                    (translated ? CellFacts::kTranslated : 0));
    }
}

// Other programs' notes, before VELMOR's formula in the same comment.
void collectNotes(const BookDocument& doc, SheetLayout& layout, std::vector<SheetPart>& sheets) {
    for (const auto& [a, text] : doc.notes) {
        // Index 0 of sheets is unused, as pages count from 1. Notes on pages outside the layout
        // are left out.
        if (a.page < 1 || static_cast<size_t>(a.page) >= sheets.size()) continue;
        layout.lastPage = std::max(layout.lastPage, a.page);  // a sheet of its own, as a look is
        std::vector<SheetPart::Note>& notes = sheets[static_cast<size_t>(a.page)].notes;
        const CellAddress& at = a;
        // A cell can have only one comment, so a note and a formula on the same cell are joined.
        // collectCells must have run before, since the formulas it put into notes are what this
        // looks for.
        auto same =
            std::find_if(notes.begin(), notes.end(), [&at](const SheetPart::Note& n) { return n.address == at; });
        if (same != notes.end())
            same->text = text + "\n" + same->text;
        else
            notes.push_back({a, text});
    }
}

// Widths and heights that differ from the defaults.
void collectSizes(const BookDocument& doc, std::vector<SheetPart>& sheets) {
    for (const SizeTable::Entry& e : doc.sizes.entries()) {
        if (e.page < 1 || static_cast<size_t>(e.page) >= sheets.size()) continue;
        SheetPart& part = sheets[static_cast<size_t>(e.page)];
        // An entry with row -1 is the width of a column, one with column -1 the height of a row.
        // Other entries are passed over.
        if (e.row == -1 && e.column >= 1) {
            char width[32];
            // Four digits are enough to get the pixels back: 64 pixels give 59 / 7 = "8.429", and
            // pixelsOfWidth makes 59.003 + 5.5 = 64.503 of it, cut to 64.
            std::snprintf(width, sizeof width, "%.4g", widthOfPixels(e.size));
            part.columns.open("col")
                .attribute("min", e.column)
                .attribute("max", e.column)
                .attribute("width", width)
                .attribute("customWidth", "1")
                .close();
        } else if (e.column == -1 && e.row >= 1) {
            part.heights[e.row] = e.size;
        }
    }
}

// Leaves the Relationships element open; the caller adds its entries and closes it.
XmlWriter& openRelationships(XmlWriter& xml) {
    return xml.declaration(true)
        .open("Relationships")
        .attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
}

// Closes its own element and returns the writer, so a further close() on the result ends the
// surrounding Relationships. type starts with a slash, as it is joined straight to the namespace.
XmlWriter& relationship(XmlWriter& xml, const std::string& id, const std::string& type, const std::string& target) {
    return xml.open("Relationship")
        .attribute("Id", id)
        .attribute("Type", prefixed(kRelationships, type))
        .attribute("Target", target)
        .close();
}

// A page's notes: the comments, the drawing that shows them and the relationships to both.
void addNotes(ZipWriter& zip, int page, const std::vector<SheetPart::Note>& notes) {
    // The page number names all the parts of a page, so sheet 3 has comments3.xml and
    // vmlDrawing3.vml, and addSheet declares the comments under the same name.
    const std::string n = std::to_string(page);
    XmlWriter comments;
    comments.declaration(true).open("comments").attribute("xmlns", kMain);
    comments.open("authors").element("author", "VELMOR").close().open("commentList");
    // Comments need this old drawing format beside them to be shown. Both parts are filled in one
    // loop, so that each comment has its shape.
    XmlWriter vml;
    vml.open("xml")
        .attribute("xmlns:v", "urn:schemas-microsoft-com:vml")
        .attribute("xmlns:o", "urn:schemas-microsoft-com:office:office")
        .attribute("xmlns:x", "urn:schemas-microsoft-com:office:excel");
    vml.open("o:shapelayout")
        .attribute("v:ext", "edit")
        .open("o:idmap")
        .attribute("v:ext", "edit")
        .attribute("data", n);
    vml.close().close();
    // The common shape of a note, a text box, defined once; each v:shape below refers to it by its
    // id.
    vml.open("v:shapetype")
        .attribute("id", "_x0000_t202")
        .attribute("coordsize", "21600,21600")
        .attribute("o:spt", "202")
        .attribute("path", "m,l,21600r21600,l21600,xe");
    vml.open("v:stroke").attribute("joinstyle", "miter").close();
    vml.open("v:path").attribute("gradientshapeok", "t").attribute("o:connecttype", "rect").close().close();
    // Shape ids count up from a block of 1024 that belongs to the page, the same block the idmap
    // above claims: page 1 starts at _x0000_s1025, page 2 at _x0000_s2049.
    int shape = 1;
    for (const SheetPart::Note& note : notes) {
        comments.open("comment").attribute("ref", cellReference(note.address)).attribute("authorId", "0");
        comments.open("text").open("t").attribute("xml:space", "preserve").text(note.text).close().close().close();
        vml.open("v:shape")
            .attribute("id", "_x0000_s" + std::to_string(page * 1024 + shape++))
            .attribute("type", "#_x0000_t202")
            .attribute("style", "position:absolute;width:144pt;height:48pt;z-index:1;visibility:hidden")
            .attribute("fillcolor", "#ffffe1")
            .attribute("o:insetmode", "auto");
        vml.open("v:fill").attribute("color2", "#ffffe1").close();
        vml.open("v:path").attribute("o:connecttype", "none").close();
        vml.open("v:textbox").close();
        vml.open("x:ClientData").attribute("ObjectType", "Note");
        vml.open("x:MoveWithCells").close().open("x:SizeWithCells").close().element("x:AutoFill", "False");
        // The drawing counts rows and columns from 0, the comment's ref from 1: a note on B12 has
        // row 11 and column 1 here. The pair is what ties the shape to its cell.
        vml.element("x:Row", std::to_string(note.address.row - 1))
            .element("x:Column", std::to_string(note.address.column - 1));
        vml.close().close();
    }
    comments.close().close();
    vml.close();
    zip.add("xl/comments" + n + ".xml", comments.take());
    zip.add("xl/drawings/vmlDrawing" + n + ".vml", vml.take());
    XmlWriter rels;
    openRelationships(rels);
    relationship(rels, "rId1", "/comments", "../comments" + n + ".xml");
    // SheetStream names this id in its legacyDrawing element, so rId2 must stay the drawing. The
    // comments are found by their type alone.
    relationship(rels, "rId2", "/vmlDrawing", "../drawings/vmlDrawing" + n + ".vml");
    rels.close();
    zip.add("xl/worksheets/_rels/sheet" + n + ".xml.rels", rels.take());
}

// A page's sheet part, made a piece of about a megabyte at a time as the archive asks for it,
// from the cells and the facts gathered before.
class SheetStream {
public:
    // Keeps references to the document, the part and the facts, which must live until the last
    // piece is taken. A page without cells starts at the end of the book and consists of rows with
    // heights at most.
    SheetStream(const BookDocument& doc, const SheetPart& part, int page, const CellFacts& facts)
        : doc_(doc), part_(part), page_(page), facts_(facts),
          next_(part.hasCells ? part.firstCell : doc.book.cells.end()), end_(doc.book.cells.end()),
          fact_(part.firstFact), formula_(part.firstFormula), nextHeight_(part.heights.begin()) {
        xml_.declaration(true).open("worksheet").attribute("xmlns", kMain).attribute("xmlns:r", kRelationships);
        // cols has to stand before sheetData, and an empty cols element is not allowed, so it is
        // left out when no width differs.
        if (part.columns.size() > 0) xml_.open("cols").markup(part.columns.str()).close();
        xml_.open("sheetData").text("");
    }

    // The next piece of the part into out; false with the last one.
    bool next(std::string& out) {
        // Stops at the first cell of another page or when the piece is big enough. The size is
        // tested between cells, so a piece can run over kPiece by one cell.
        while (next_ != end_ && (*next_)->address.page == page_ && xml_.size() < kPiece) {
            writeCell(**next_);
            ++next_;
        }
        // Cells of the page are left: the text so far is handed out while worksheet, sheetData and
        // perhaps a row stay open, to be continued by the next call.
        if (next_ != end_ && (*next_)->address.page == page_) {
            out = xml_.take(kPiece + (kPiece >> 2));
            return true;
        }
        // The last piece closes what is open, from the inside out: the row, then sheetData after
        // the rows with a height below the last cell, then worksheet. The drawing must come after
        // sheetData and is named only when addNotes has made one.
        if (rowOpen_) xml_.close();
        for (; nextHeight_ != part_.heights.end(); ++nextHeight_) heightRow(nextHeight_->first, nextHeight_->second);
        xml_.close();
        if (!part_.notes.empty()) xml_.open("legacyDrawing").attribute("r:id", "rId2").close();
        xml_.close();
        out = xml_.take();
        return false;
    }

private:
    static constexpr size_t kPiece = size_t{1} << 20;

    void writeCell(const Cell& c) {
        const CellAddress& a = c.address;
        // Counted up before any return, also for a cell that writes nothing; otherwise every later
        // cell would get its neighbour's look.
        const int style = facts_.styles[fact_++];
        // An empty cell in the default look is left out altogether and does not even open its row.
        if (c.input.empty()) {
            if (style) {
                moveTo(a.row);
                openCell(xml_, a, style);
                xml_.close();
            }
            return;
        }
        moveTo(a.row);
        openCell(xml_, a, style);
        const CellValue v = valueOf(doc_.book, c);
        if (!startsFormula(c.input)) {
            writeValueCell(xml_, v, nullptr);
            return;
        }
        // A translation begins where the one before it ended, and the page's first at 0. With the
        // ends 10, 10 and 15, the third formula is bytes 10 to 15, counted from firstFormulaByte.
        // The flag has to be masked off both ends.
        const uint32_t end = facts_.formulaEnds[formula_];
        const size_t from =
            formula_ == part_.firstFormula ? 0 : facts_.formulaEnds[formula_ - 1] & ~CellFacts::kTranslated;
        const size_t to = end & ~CellFacts::kTranslated;
        // Moves on for a formula without a translation as well, since it has an entry too. Such a
        // cell gets its value only, through the null pointer below.
        ++formula_;
        const std::string_view formula(facts_.formulas.data() + part_.firstFormulaByte + from, to - from);
        writeValueCell(xml_, v, end & CellFacts::kTranslated ? &formula : nullptr);
    }

    // The row of a cell open: the rows before it that only have a height written first.
    void moveTo(int row) {
        // Rows must rise through the sheet, so this counts on the cells of a page coming row by
        // row. A new row closes the one before it.
        if (rowOpen_ && row == row_) return;
        if (rowOpen_) xml_.close();
        // With heights for rows 2 and 5 and cells in rows 5 and 7, row 2 is written with its
        // height only, row 5 with height and cells, and row 7 with cells only. nextHeight_ only
        // moves forward, so each height is written once.
        while (nextHeight_ != part_.heights.end() && nextHeight_->first < row) {
            heightRow(nextHeight_->first, nextHeight_->second);
            ++nextHeight_;
        }
        xml_.open("row").attribute("r", row);
        if (nextHeight_ != part_.heights.end() && nextHeight_->first == row) {
            heightAttributes(nextHeight_->second);
            ++nextHeight_;
        }
        xml_.markup("");  // written out in full, also without cells
        rowOpen_ = true;
        row_ = row;
    }

    void heightRow(int row, int pixels) {
        xml_.open("row").attribute("r", row);
        heightAttributes(pixels);
        xml_.markup("").close();
    }

    void heightAttributes(int pixels) {
        char points[32];
        // At 96 pixels an inch, 20 pixels become "15" points. Without customHeight the reading
        // program would fit the row to its content instead.
        std::snprintf(points, sizeof points, "%.4g", pointsOfPixels(pixels));
        xml_.attribute("ht", points).attribute("customHeight", "1");
    }

    const BookDocument& doc_;
    const SheetPart& part_;
    const int page_;
    const CellFacts& facts_;
    CellStore::Iterator next_, end_;
    // The next entries to take from styles and formulaEnds; they move in step with next_.
    size_t fact_, formula_;
    std::map<int, int>::const_iterator nextHeight_;
    XmlWriter xml_;
    bool rowOpen_ = false;
    int row_ = 0;
};

// The parts that list the others: the content types, the workbook and its relationships.
class PackageParts {
public:
    // Three documents are begun here and stay open while addSheet adds to them; finish closes and
    // stores them. Content types are given by file extension for the common kinds and by name for
    // parts whose type differs from plain XML.
    PackageParts() {
        types_.declaration(true).open("Types").attribute(
            "xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
        defaultType("rels", "application/vnd.openxmlformats-package.relationships+xml");
        defaultType("xml", "application/xml");
        defaultType("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
        overrideType("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
        overrideType("/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
        workbook_.declaration(true).open("workbook").attribute("xmlns", kMain).attribute("xmlns:r", kRelationships);
        workbook_.open("sheets").text("");
        openRelationships(workbookRels_);
    }

    // Called once for each page in rising order, since the order of the sheet elements is the
    // order of the tabs. The page number is at once the sheetId, the relationship id and the
    // number in the file name.
    void addSheet(int page, const std::string& utf8Name, bool notes) {
        const std::string n = std::to_string(page);
        overrideType("/xl/worksheets/sheet" + n + ".xml",
                     "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
        workbook_.open("sheet")
            .attribute("name", utf8Name)
            .attribute("sheetId", n)
            .attribute("r:id", "rId" + n)
            .close();
        relationship(workbookRels_, "rId" + n, "/worksheet", "worksheets/sheet" + n + ".xml");
        if (notes)
            overrideType("/xl/comments" + n + ".xml",
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
    }

    // Ends the three documents, so it must come after the last addSheet and can be called only
    // once.
    void finish(ZipWriter& zip, int lastPage, const StyleTable& styles) {
        types_.close();
        // fullCalcOnLoad has the opening program work out all formulas anew rather than rely on
        // the values written with them.
        workbook_.close().open("calcPr").attribute("fullCalcOnLoad", "1").close().close();
        // The sheets have taken rId1 to the last page's number, so the styles get the next one:
        // with 3 sheets it is rId4.
        relationship(workbookRels_, "rId" + std::to_string(lastPage + 1), "/styles", "styles.xml").close();
        zip.add("[Content_Types].xml", types_.take());
        XmlWriter root;
        openRelationships(root);
        relationship(root, "rId1", "/officeDocument", "xl/workbook.xml").close();
        zip.add("_rels/.rels", root.take());
        zip.add("xl/workbook.xml", workbook_.take());
        zip.add("xl/_rels/workbook.xml.rels", workbookRels_.take());
        zip.add("xl/styles.xml", styles.part());
    }

private:
    void defaultType(const char* extension, const char* type) {
        types_.open("Default").attribute("Extension", extension).attribute("ContentType", type).close();
    }
    void overrideType(const std::string& part, const char* type) {
        types_.open("Override").attribute("PartName", part).attribute("ContentType", type).close();
    }

    XmlWriter types_, workbook_, workbookRels_;
};

// The notes of a sheet's comments, and the formulas VELMOR kept in them, which come back from
// them; false when the reading stopped.
bool readCommentFormulas(ZipReader& zip, const std::string& sheetPath, int page, SheetFiller& filler) {
    const size_t sheetSlash = sheetPath.rfind('/');
    const std::string sheetFolder =
        sheetSlash == std::string::npos ? std::string() : sheetPath.substr(0, sheetSlash + 1);
    // The relationships of a part lie in a _rels folder beside it: "xl/worksheets/sheet1.xml" has
    // "xl/worksheets/_rels/sheet1.xml.rels". A sheet without such a part has no comments, which is
    // no error.
    const std::string sheetRels =
        sheetFolder + "_rels/" + sheetPath.substr(sheetSlash == std::string::npos ? 0 : sheetSlash + 1) + ".rels";
    if (!zip.has(sheetRels)) return true;
    RelationshipsHandler sheetRelationships;
    if (!readPart(zip, sheetRels, sheetRelationships, filler)) return false;
    for (const auto& [id, target] : sheetRelationships.byId) {
        // Only the end of the type is compared, as its beginning differs between the variants of
        // the format.
        if (target.second.size() < 9 || target.second.compare(target.second.size() - 9, 9, "/comments") != 0) continue;
        const std::string commentsPath = resolveTarget(sheetFolder, target.first);
        if (!zip.has(commentsPath)) continue;
        CommentsHandler comments;
        if (!readPart(zip, commentsPath, comments, filler)) return false;
        for (const auto& [ref, text] : comments.comments) {
            int64_t column = 0, row = 0;
            // A comment with an unreadable reference or on a cell beyond the table is skipped, and
            // the reading goes on.
            if (!parseCellName(ref, column, row) || column > tableSize().columns || row > tableSize().rows) continue;
            const CellAddress at{static_cast<int>(column), static_cast<int>(row), page};
            // The text is split between two uses: noteOfComment takes the part that is a note, and
            // a formula found in the same text is put into the cell. This runs after the sheet's
            // cells have been read, so the value stored there is already in place.
            filler.putNote(at, noteOfComment(text));
            if (formulaOfComment(text) && !filler.putCommentFormula(at, text)) return false;
        }
    }
    return true;
}

}  // namespace

ForeignReadResult readXlsx(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                           FontMeasure* fonts, ProgressSink* progress) {
    // Every step below reports to this filler. A failed step has left its reason there, so an
    // early return hands out filler.result(), and only a complete reading ends with finish().
    SheetFiller filler(doc, cached, FormulaDialect::kExcel);
    filler.setFontMeasure(fonts);
    ZipReader zip(bytes);
    if (!archiveUsable(zip, filler)) return filler.result();
    filler.setProgress(progress, zip.statedBytes());

    // The usual place, used when the root relationships are missing or name no main document.
    std::string workbookPath = "xl/workbook.xml";
    if (zip.has("_rels/.rels")) {
        RelationshipsHandler root;
        if (!readPart(zip, "_rels/.rels", root, filler)) return filler.result();
        // The type is compared by its last 14 characters, the length of "officeDocument", so the
        // differing namespaces of the format all match.
        for (const auto& [id, target] : root.byId)
            if (target.second.size() >= 14 &&
                target.second.compare(target.second.size() - 14, 14, "officeDocument") == 0)
                workbookPath = resolveTarget("", target.first);
    }
    const size_t slash = workbookPath.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : workbookPath.substr(0, slash + 1);
    const std::string relsPath =
        base + "_rels/" + workbookPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";

    WorkbookHandler workbook;
    RelationshipsHandler rels;
    // Both are needed: the workbook lists the sheets by relationship id, and only its
    // relationships say which part an id stands for.
    if (!zip.has(workbookPath) || !zip.has(relsPath)) {
        filler.refuse(exchange_texts::notABook());
        return filler.result();
    }
    if (!readPart(zip, workbookPath, workbook, filler) || !readPart(zip, relsPath, rels, filler))
        return filler.result();

    SharedStringsHandler shared;
    StylesHandler styles;
    // Strings and styles are read before any sheet, whatever their place in the archive, because
    // cells refer to them by index. Either may be missing; its list then stays empty.
    for (const auto& [id, target] : rels.byId) {
        const bool strings = target.second.find("/sharedStrings") != std::string::npos;
        const bool looks =
            target.second.size() >= 7 && target.second.compare(target.second.size() - 7, 7, "/styles") == 0;
        if (!strings && !looks) continue;
        if (!readPart(zip, resolveTarget(base, target.first), strings ? static_cast<XmlHandler&>(shared) : styles,
                      filler))
            return filler.result();
    }

    std::vector<std::string> names;
    // In workbook order, so that position i here is page i + 1 in the loop below.
    for (const auto& s : workbook.sheets) names.push_back(s.first);
    filler.setSheets(names);
    for (const std::string& hidden : workbook.hidden)
        filler.lose(ReadLosses::kHiddenSheet, utf8ToSjis(hidden).value_or(""));
    // One report for each name, so that the losses carry their number.
    for (int i = 0; i < workbook.definedNames; ++i) filler.lose(ReadLosses::kDefinedName);
    for (int page = 1; page <= filler.sheetCount(); ++page) {
        auto rel = rels.byId.find(workbook.sheets[static_cast<size_t>(page - 1)].second);
        if (rel == rels.byId.end()) continue;  // a chart sheet or a missing part: an empty page
        SheetHandler sheet(filler, page, shared.strings, shared.rich, styles.looks);
        const std::string sheetPath = resolveTarget(base, rel->second.first);
        if (!readPart(zip, sheetPath, sheet, filler)) return filler.result();
        // After the sheet itself, since a formula from a comment belongs to a cell that the sheet
        // has filled with its value.
        if (!readCommentFormulas(zip, sheetPath, page, filler)) return filler.result();
    }
    return filler.finish();
}

bool writeXlsx(const BookDocument& doc, std::ostream& out) {
    SheetLayout layout = sheetLayout(doc);
    // One more than the pages, so that a page number is the index and entry 0 stays empty.
    std::vector<SheetPart> sheets(static_cast<size_t>(layout.pages) + 1);
    StyleTable styles(doc.book);
    CellFacts facts;
    // The three steps keep this order: the notes are joined to the formulas that collectCells has
    // put down. All must be done before the archive is written, because lastPage and the styles
    // are final only then.
    collectCells(doc, layout, styles, sheets, facts);
    collectNotes(doc, layout, sheets);
    collectSizes(doc, sheets);
    // A formula may have named a sheet beyond the layout, for which there is no entry in sheets.
    layout.lastPage = std::min(layout.lastPage, layout.pages);

    ZipWriter zip;
    PackageParts package;
    for (int p = 1; p <= layout.lastPage; ++p) {
        const SheetPart& part = sheets[static_cast<size_t>(p)];
        package.addSheet(p, sjisToUtf8(layout.nameOf(p)), !part.notes.empty());
        if (!part.notes.empty()) addNotes(zip, p, part.notes);
        // Only a recipe is stored here: the stream is made when the archive asks for the part, so
        // the sheets' XML need not exist all at once. doc, part and facts are captured by
        // reference and must live until zip.finish has run; the shared pointer keeps the stream
        // alive between its pieces.
        zip.add("xl/worksheets/sheet" + std::to_string(p) + ".xml", [&doc, &part, p, &facts]() -> ZipWriter::PartPiece {
            auto sheet = std::make_shared<SheetStream>(doc, part, p, facts);
            return [sheet](std::string& piece) { return sheet->next(piece); };
        });
    }
    package.finish(zip, layout.lastPage, styles);
    // The sheets are made and written in this call, so the result also covers what happens to them
    // on the way.
    return zip.finish(out);
}
