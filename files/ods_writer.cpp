// Writing OpenDocument spreadsheets (.ods): the cells' styles, the tables, the default style and
// the manifest, each part through an XmlWriter. content.xml names every style before its tables,
// so a first pass over the cells names them (keeping each cell's style number); the tables are
// then made a piece at a time while the archive is written, never whole in memory.
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <tuple>

#include "files/book_exchange.h"
#include "files/document.h"
#include "files/formula_translation.h"
#include "files/ods_file.h"
#include "files/xml_writer.h"
#include "files/zip_archive.h"
#include "model/cell_book.h"
#include "model/size_table.h"
#include "model/text_encoding.h"

namespace {

constexpr int kDefaultWidth = 80;  // pixels, the width of a column without one of its own

// A name or value with a prefix: "#" and a colour's hex, "N" and a count. Appended rather than
// added to a literal, which GCC 12 takes for an overlapping copy (-Wrestrict).
std::string prefixed(std::string_view prefix, const std::string& rest) {
    std::string joined(prefix);
    joined += rest;
    return joined;
}

// A text paragraph: runs of blanks and TABs as the elements that keep them.
void writeParagraph(XmlWriter& xml, std::string_view utf8) {
    xml.open("text:p").text("");  // an empty paragraph is written out in full
    size_t i = 0;
    while (i < utf8.size()) {
        const char c = utf8[i];
        if (c == ' ') {
            size_t j = i;
            while (j < utf8.size() && utf8[j] == ' ') ++j;
            if (j - i == 1 && i > 0 && j < utf8.size())
                xml.text(" ");
            else
                xml.open("text:s").attribute("text:c", static_cast<long long>(j - i)).close();
            i = j;
            continue;
        }
        if (c == '\t') {
            xml.open("text:tab").close();
            ++i;
            continue;
        }
        size_t j = i;
        while (j < utf8.size() && utf8[j] != ' ' && utf8[j] != '\t') ++j;
        xml.text(utf8.substr(i, j - i));
        i = j;
    }
    xml.close();
}

// A note's lines as paragraphs.
void writeNoteLines(XmlWriter& xml, std::string_view note) {
    for (size_t line; (line = note.find('\n')) != std::string_view::npos; note.remove_prefix(line + 1))
        writeParagraph(xml, note.substr(0, line));
    writeParagraph(xml, note);
}

// A number is its value alone: the reading program shows it in its own way. A text is its
// paragraph.
void writeValueAttributes(XmlWriter& xml, const CellValue& v) {
    // An error as LibreOffice writes one: a float for readers without error values, marked.
    if (v.error)
        xml.attribute("office:value-type", "float")
            .attribute("office:value", "0")
            .attribute("calcext:value-type", "error");
    else if (v.kind == CellValue::kNumber)
        xml.attribute("office:value-type", "float").attribute("office:value", numberText(v.number));
    else if (v.kind == CellValue::kText)
        xml.attribute("office:value-type", "string");
}

void writeShown(XmlWriter& xml, const CellValue& v) {
    if (v.error)
        writeParagraph(xml, spreadsheetErrorOf(v.error));
    else if (v.kind == CellValue::kText)
        writeParagraph(xml, sjisToUtf8(v.text));
}

// The automatic styles: one per look of a cell, per number format and per width and height,
// each written once and named in the order it is first asked for.
class OdsStyles {
public:
    explicit OdsStyles(const CellBook& book) : book_(book) {}

    // The number of the cell's style ("ce" and the number is its name); 0 for the default look.
    int cellStyle(const Cell& c) {
        const std::optional<NumberLook> number = numberLookOf(c.format().str(), c.thousandsMode());
        const std::string code = number ? spreadsheetNumberFormat(c.format().str(), c.thousandsMode()) : std::string();
        const std::optional<FontLook> font = c.fontIndex() > 0 ? fontOf(book_, c) : std::nullopt;
        const std::string top = odsBorder(topLineOf(c)), left = odsBorder(leftLineOf(c));
        if (c.textColor() == -1 && c.backColor() == -1 && c.alignment() == -1 && code.empty() && !font && top.empty() &&
            left.empty())
            return 0;
        const auto key = std::make_tuple(c.textColor(), c.backColor(), static_cast<int>(c.alignment()), code,
                                         font ? font->face : std::string(), font ? font->size : 0, top, left);
        auto found = cellStyles_.find(key);
        if (found != cellStyles_.end()) return found->second;
        const std::string dataStyle = number ? numberStyle(code, *number) : std::string();
        const int ordinal = static_cast<int>(cellStyles_.size()) + 1;
        xml_.open("style:style")
            .attribute("style:name", prefixed("ce", std::to_string(ordinal)))
            .attribute("style:family", "table-cell");
        if (!dataStyle.empty()) xml_.attribute("style:data-style-name", dataStyle);
        xml_.text("");  // written out in full, also with a number format alone
        writeCellProperties(c, top, left);
        static const char* const kAlign[] = {"start", "end", "center"};
        if (c.alignment() >= 0 && c.alignment() <= 2)
            xml_.open("style:paragraph-properties").attribute("fo:text-align", kAlign[c.alignment()]).close();
        if (c.textColor() != -1 || font) writeTextProperties(c, font);
        xml_.close();
        cellStyles_[key] = ordinal;
        return ordinal;
    }

    // The name of the style of a column's width ('c') or a row's height ('r') in pixels.
    std::string sizeStyle(char which, int pixels) {
        auto found = sizeStyles_.find({which, pixels});
        if (found != sizeStyles_.end()) return found->second;
        std::string name = std::string(which == 'c' ? "co" : "ro") + std::to_string(sizeStyles_.size() + 1);
        char inches[32];
        std::snprintf(inches, sizeof inches, "%.4fin", pixels / 96.0);
        xml_.open("style:style").attribute("style:name", name);
        if (which == 'c') {
            xml_.attribute("style:family", "table-column")
                .open("style:table-column-properties")
                .attribute("style:column-width", inches);
        } else {
            xml_.attribute("style:family", "table-row")
                .open("style:table-row-properties")
                .attribute("style:use-optimal-row-height", "false")
                .attribute("style:row-height", inches);
        }
        xml_.close().close();
        sizeStyles_[{which, pixels}] = name;
        return name;
    }

    // The name of a size style named before.
    const std::string& namedSizeStyle(char which, int pixels) const { return sizeStyles_.at({which, pixels}); }

    const std::set<std::string>& faces() const { return faces_; }
    const std::string& xml() const { return xml_.str(); }

private:
    std::string numberStyle(const std::string& code, const NumberLook& number) {
        auto known = numberStyles_.find(code);
        if (known != numberStyles_.end()) return known->second;
        std::string name = prefixed("N", std::to_string(numberStyles_.size() + 1));
        numberStyles_[code] = name;
        xml_.open("number:number-style").attribute("style:name", name);
        if (!number.prefix.empty()) xml_.element("number:text", number.prefix);
        const std::string places = std::to_string(number.decimals);
        xml_.open(number.exponent ? "number:scientific-number" : "number:number")
            .attribute("number:decimal-places", places)
            .attribute("number:min-decimal-places", places)
            .attribute("number:min-integer-digits", "1");
        if (number.exponent) xml_.attribute("number:min-exponent-digits", "2");
        if (number.grouping) xml_.attribute("number:grouping", "true");
        xml_.close();
        if (!number.suffix.empty()) xml_.element("number:text", number.suffix);
        xml_.close();
        return name;
    }

    void writeCellProperties(const Cell& c, const std::string& top, const std::string& left) {
        if (c.backColor() == -1 && top.empty() && left.empty()) return;
        xml_.open("style:table-cell-properties");
        if (c.backColor() != -1) xml_.attribute("fo:background-color", prefixed("#", hexOfColour(c.backColor())));
        if (!top.empty()) xml_.attribute("fo:border-top", top);
        if (!left.empty()) xml_.attribute("fo:border-left", left);
        // A double line keeps its two lines only with the widths of both and of the gap.
        for (auto [edge, line] : {std::pair{"top", topLineOf(c)}, std::pair{"left", leftLineOf(c)}})
            if (line.width > 0 && line.style == 5) {
                char widths[64];
                const double third = line.width * 0.75 / 3;
                std::snprintf(widths, sizeof widths, "%.2fpt %.2fpt %.2fpt", third, third, third);
                xml_.attribute(std::string("style:border-line-width-") + edge, widths);
            }
        xml_.close();
    }

    void writeTextProperties(const Cell& c, const std::optional<FontLook>& font) {
        xml_.open("style:text-properties");
        if (c.textColor() != -1) xml_.attribute("fo:color", prefixed("#", hexOfColour(c.textColor())));
        if (font) {
            // The same face for Latin and for Japanese letters, as the book shows them.
            faces_.insert(font->face);
            const std::string size = std::to_string(font->size) + "pt";
            xml_.attribute("style:font-name", font->face)
                .attribute("fo:font-size", size)
                .attribute("style:font-name-asian", font->face)
                .attribute("style:font-size-asian", size);
        }
        xml_.close();
    }

    const CellBook& book_;
    XmlWriter xml_;
    std::map<std::tuple<int32_t, int32_t, int, std::string, std::string, int, std::string, std::string>, int>
        cellStyles_;
    std::map<std::string, std::string> numberStyles_;         // format code -> its number style
    std::map<std::pair<char, int>, std::string> sizeStyles_;  // ('c' or 'r', pixels) -> name
    std::set<std::string> faces_;                             // UTF-8 faces the styles name
};

// The widths and heights set by hand, and the widest column of each page.
struct PageSizes {
    std::vector<std::map<int, int>> widths, heights;  // [page]: column or row -> pixels
    std::vector<int> widest;

    PageSizes(const BookDocument& doc, int pages)
        : widths(static_cast<size_t>(pages) + 1), heights(widths.size()), widest(widths.size(), 1) {
        for (const SizeTable::Entry& e : doc.sizes.entries()) {
            if (e.page < 1 || static_cast<size_t>(e.page) >= widths.size() || e.size <= 0) continue;
            const auto p = static_cast<size_t>(e.page);
            if (e.row == -1 && e.column >= 1) {
                widths[p][e.column] = e.size;
                widest[p] = std::max(widest[p], e.column);
            } else if (e.column == -1 && e.row >= 1) {
                heights[p][e.row] = e.size;
            }
        }
        for (const Cell* c : doc.book.cells)
            if (static_cast<size_t>(c->address.page) < widest.size())
                widest[static_cast<size_t>(c->address.page)] =
                    std::max(widest[static_cast<size_t>(c->address.page)], static_cast<int>(c->address.column));
    }

    // Every size's style, named before the tables ask for them.
    void nameStyles(OdsStyles& styles) const {
        styles.sizeStyle('c', kDefaultWidth);
        for (size_t p = 1; p < widths.size(); ++p) {
            for (const auto& [column, pixels] : widths[p]) styles.sizeStyle('c', pixels);
            for (const auto& [row, pixels] : heights[p]) styles.sizeStyle('r', pixels);
        }
    }
};

void openContent(XmlWriter& xml, const OdsStyles& styles);

// The tables of content.xml, written as the cells come, in the book's order, a piece of about a
// megabyte at a time as the archive asks for it: the content is never whole in memory. Each
// cell's style was named before (content.xml names them all before the tables).
class OdsTables {
public:
    OdsTables(const BookDocument& doc, SheetLayout& layout, const PageSizes& sizes, const OdsStyles& styles,
              const std::vector<int>& cellStyles)
        : doc_(doc), layout_(layout), sizes_(sizes), styles_(styles), cellStyles_(cellStyles),
          next_(doc.book.cells.begin()), end_(doc.book.cells.end()), nextNote_(doc.notes.begin()) {
        openContent(content_, styles);
    }

    // The next piece of content.xml into out; false with the last one.
    bool next(std::string& out) {
        if (!started_) {
            started_ = true;
            out = content_.take();
            return true;
        }
        while (next_ != end_ && xml_.size() < kPiece) {
            writeCell(**next_);
            ++next_;
        }
        if (next_ != end_) {
            out = xml_.take(kPiece + (kPiece >> 2));
            return true;
        }
        while (nextNote_ != doc_.notes.end()) writeNoteOnly();
        layout_.lastPage = std::min(std::max(layout_.lastPage, openPage_), layout_.pages);
        tablesUpTo(layout_.lastPage);
        if (openPage_ > 0) closeTable();
        out = xml_.take();
        content_.close().close().close();  // the spreadsheet, the body, the document
        out += content_.take();
        return false;
    }

private:
    static constexpr size_t kPiece = size_t{1} << 20;

    void writeCell(const Cell& c) {
        const CellAddress& a = c.address;
        while (nextNote_ != doc_.notes.end() && nextNote_->first < a) writeNoteOnly();
        const bool noted = nextNote_ != doc_.notes.end() && nextNote_->first == a;
        const int styleNumber = cellStyles_[cell_++];
        if (c.input.empty() && styleNumber == 0) {
            if (noted) writeNoteOnly();
            return;
        }
        if (noted) ++nextNote_;  // written with the cell
        moveTo(a);
        xml_.open("table:table-cell");
        if (styleNumber) xml_.attribute("table:style-name", prefixed("ce", std::to_string(styleNumber)));
        if (c.input.empty()) {
            xml_.close();
            layout_.lastPage = std::max(layout_.lastPage, a.page);  // its look is kept on a page of its own too
            return;
        }
        writeCellContent(c);
        xml_.close();
    }

    // A cell's formula, value, notes and shown text.
    void writeCellContent(const Cell& c) {
        const CellValue v = valueOf(doc_.book, c);
        std::optional<std::string> formula;
        bool note = false;
        if (startsFormula(c.input)) {
            if (!c.code().empty())
                formula = formulaToForeign(
                    c, FormulaDialect::kOpenFormula, [this](int page) { return layout_.nameOf(page); },
                    &layout_.lastPage);
            if (formula && isPlainNumber(*formula))
                formula.reset();
            else if (!formula)
                note = !(c.code().empty() && isPlainNumber(c.input.str()));
        }
        if (formula)
            xml_.attribute("table:formula", prefixed("of:=", sjisToUtf8(*formula)));
        else if (v.error == -4)
            xml_.attribute("table:formula", "of:=1/0");  // an error the others calculate as one
        writeValueAttributes(xml_, v);
        xml_.text("");  // written out in full, also without a text
        const auto foreignNote = doc_.notes.find(c.address);
        if (note || foreignNote != doc_.notes.end()) {
            xml_.open("office:annotation");
            if (note) xml_.element("dc:creator", "VELMOR");
            // Another program's note, its lines as paragraphs, before VELMOR's own.
            if (foreignNote != doc_.notes.end()) writeNoteLines(xml_, foreignNote->second);
            if (note) writeParagraph(xml_, formulaComment(c.input.str()));
            xml_.close();
        }
        writeShown(xml_, v);
    }

    // Another program's note on a cell that holds nothing else is a cell of its own.
    void writeNoteOnly() {
        if (nextNote_->first.page >= 1 && nextNote_->first.page <= layout_.pages) {
            moveTo(nextNote_->first);
            xml_.open("table:table-cell").open("office:annotation");
            writeNoteLines(xml_, nextNote_->second);
            xml_.close().close();
        }
        ++nextNote_;
    }

    // Where a cell lies in the table being written: its page's table and its row open, the
    // columns before it filled.
    void moveTo(const CellAddress& a) {
        tablesUpTo(a.page);
        if (!rowOpen_ || a.row != row_) {
            endRow();
            startRow(a.row);
        }
        const int gap = a.column - lastColumn_ - 1;
        if (gap > 0) xml_.open("table:table-cell").attribute("table:number-columns-repeated", gap).close();
        lastColumn_ = a.column;
    }

    // Every page up to the one given: those without cells as empty tables.
    void tablesUpTo(int page) {
        while (openPage_ < page) {
            if (openPage_ > 0) closeTable();
            openTable(openPage_ + 1);
        }
    }

    void openTable(int page) {
        const auto p = static_cast<size_t>(page);
        const std::map<int, int>& widths = sizes_.widths[p];
        auto widthOf = [&widths](int column) {
            auto width = widths.find(column);
            return width == widths.end() ? kDefaultWidth : width->second;
        };
        xml_.open("table:table").attribute("table:name", sjisToUtf8(layout_.nameOf(page)));
        // Columns of one width together.
        for (int column = 1; column <= sizes_.widest[p];) {
            const int pixels = widthOf(column);
            int next = column + 1;
            while (next <= sizes_.widest[p] && widthOf(next) == pixels) ++next;
            xml_.open("table:table-column").attribute("table:style-name", sizeStyle('c', pixels));
            if (next - column > 1) xml_.attribute("table:number-columns-repeated", next - column);
            xml_.close();
            column = next;
        }
        openPage_ = page;
        row_ = 0;
        rowOpen_ = anyRow_ = false;
        nextHeight_ = sizes_.heights[p].begin();
    }

    void closeTable() {
        endRow();
        for (; nextHeight_ != sizes_.heights[static_cast<size_t>(openPage_)].end(); ++nextHeight_)
            heightRow(nextHeight_->first, nextHeight_->second);
        if (!anyRow_) xml_.open("table:table-row").open("table:table-cell").close().close();
        xml_.close();
    }

    // The rows between the last one written and the given one, as one empty row repeated.
    void emptyRowsBefore(int number) {
        if (number - row_ - 1 > 0)
            xml_.open("table:table-row")
                .attribute("table:number-rows-repeated", number - row_ - 1)
                .open("table:table-cell")
                .close()
                .close();
    }

    // A row without cells whose height was set.
    void heightRow(int number, int pixels) {
        emptyRowsBefore(number);
        xml_.open("table:table-row")
            .attribute("table:style-name", sizeStyle('r', pixels))
            .open("table:table-cell")
            .close()
            .close();
        row_ = number;
        anyRow_ = true;
    }

    void startRow(int number) {
        const std::map<int, int>& h = sizes_.heights[static_cast<size_t>(openPage_)];
        while (nextHeight_ != h.end() && nextHeight_->first < number) {
            heightRow(nextHeight_->first, nextHeight_->second);
            ++nextHeight_;
        }
        emptyRowsBefore(number);
        xml_.open("table:table-row");
        if (nextHeight_ != h.end() && nextHeight_->first == number) {
            xml_.attribute("table:style-name", sizeStyle('r', nextHeight_->second));
            ++nextHeight_;
        }
        row_ = number;
        rowOpen_ = anyRow_ = true;
        lastColumn_ = 0;
    }

    void endRow() {
        if (!rowOpen_) return;
        xml_.close();
        rowOpen_ = false;
    }

    // The size styles were named before the tables: these only look them up.
    const std::string& sizeStyle(char which, int pixels) const { return styles_.namedSizeStyle(which, pixels); }

    const BookDocument& doc_;
    SheetLayout& layout_;
    const PageSizes& sizes_;
    const OdsStyles& styles_;
    const std::vector<int>& cellStyles_;
    size_t cell_ = 0;  // the index of the next cell's style
    CellStore::Iterator next_, end_;
    bool started_ = false;
    XmlWriter content_;  // content.xml up to the tables, and the elements closed after them
    XmlWriter xml_;
    int openPage_ = 0, row_ = 0, lastColumn_ = 0;
    bool rowOpen_ = false, anyRow_ = false;
    std::map<int, int>::const_iterator nextHeight_;
    std::map<CellAddress, std::string>::const_iterator nextNote_;
};

// content.xml up to the tables, made once the styles are known, and written with the element it
// leaves open so that they close after the tables.
void openContent(XmlWriter& xml, const OdsStyles& styles) {
    xml.declaration(false)
        .open("office:document-content")
        .attribute("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0")
        .attribute("xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0")
        .attribute("xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")
        .attribute("xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")
        .attribute("xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0")
        .attribute("xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0")
        .attribute("xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2")
        .attribute("xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")
        .attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/")
        .attribute("xmlns:calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0")
        .attribute("office:version", "1.2");
    if (!styles.faces().empty()) {
        xml.open("office:font-face-decls");
        for (const std::string& face : styles.faces())
            xml.open("style:font-face").attribute("style:name", face).attribute("svg:font-family", face).close();
        xml.close();
    }
    xml.open("office:automatic-styles").markup(styles.xml()).close();
    xml.open("office:body").open("office:spreadsheet");
}

std::string manifestPart() {
    XmlWriter xml;
    xml.declaration(false)
        .open("manifest:manifest")
        .attribute("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")
        .attribute("manifest:version", "1.2");
    xml.open("manifest:file-entry")
        .attribute("manifest:full-path", "/")
        .attribute("manifest:version", "1.2")
        .attribute("manifest:media-type", "application/vnd.oasis.opendocument.spreadsheet")
        .close();
    for (const char* part : {"content.xml", "styles.xml"})
        xml.open("manifest:file-entry")
            .attribute("manifest:full-path", part)
            .attribute("manifest:media-type", "text/xml")
            .close();
    xml.close();
    return xml.take();
}

// The book's default font as the default of every cell: without it the others show their own.
std::string stylesPart(const CellBook& book) {
    const FontLook standard = defaultFontOf(book);
    const std::string size = std::to_string(standard.size) + "pt";
    XmlWriter xml;
    xml.declaration(false)
        .open("office:document-styles")
        .attribute("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0")
        .attribute("xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0")
        .attribute("xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")
        .attribute("xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")
        .attribute("office:version", "1.2");
    xml.open("office:font-face-decls")
        .open("style:font-face")
        .attribute("style:name", standard.face)
        .attribute("svg:font-family", standard.face)
        .close()
        .close();
    xml.open("office:styles").open("style:default-style").attribute("style:family", "table-cell");
    xml.open("style:text-properties")
        .attribute("style:font-name", standard.face)
        .attribute("fo:font-size", size)
        .attribute("style:font-name-asian", standard.face)
        .attribute("style:font-size-asian", size)
        .attribute("style:font-name-complex", standard.face)
        .attribute("style:font-size-complex", size)
        .close()
        .close();
    xml.open("style:style").attribute("style:name", "Default").attribute("style:family", "table-cell").close();
    xml.close().close();
    return xml.take();
}

}  // namespace

bool writeOds(const BookDocument& doc, std::ostream& out) {
    SheetLayout layout = sheetLayout(doc);
    OdsStyles styles(doc.book);
    const PageSizes sizes(doc, layout.pages);
    sizes.nameStyles(styles);
    // Every style before the tables, in the order the tables ask for them.
    std::vector<int> cellStyles;
    cellStyles.reserve(static_cast<size_t>(doc.book.cellCount()));
    for (const Cell* c : doc.book.cells) cellStyles.push_back(styles.cellStyle(*c));

    ZipWriter zip;
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
    zip.add("META-INF/manifest.xml", manifestPart());
    zip.add("styles.xml", stylesPart(doc.book));
    zip.add("content.xml", [&]() -> ZipWriter::PartPiece {
        auto tables = std::make_shared<OdsTables>(doc, layout, sizes, styles, cellStyles);
        return [tables](std::string& piece) { return tables->next(piece); };
    });
    return zip.finish(out);
}
