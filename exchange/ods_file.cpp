/*
 * Reads and writes spreadsheets in the OpenDocument format, a ZIP archive whose content.xml holds
 * the sheets. Reading streams that part through ContentHandler, which collects a cell until its
 * end tag and a row until its own, then hands each cell to the SheetFiller. Formulas are only
 * queued on the way and entered once the whole part has been read. Writing walks the book's cells
 * once, building one XML string per page, and joins those strings into content.xml afterwards.
 * Both directions store runs of equal or empty cells as repeat counts, so positions are counted
 * rather than read.
 */
#include "exchange/ods_file.h"

#include <charconv>
#include <ostream>

#include "book/cell_book.h"
#include "book/document.h"
#include "book/settings.h"
#include "book/text_encoding.h"
#include "exchange/exchange_texts.h"
#include "exchange/formula_translation.h"
#include "exchange/part_reader.h"
#include "exchange/sheet_filler.h"
#include "exchange/xml_stream.h"
#include "exchange/zip_archive.h"

namespace {

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

// Limit in UTF-8 bytes for the text gathered from a cell's paragraphs; a text taken from the
// string-value attribute does not pass through it.
constexpr size_t kMaxText = 4096;

// Reads a repeat count and falls back to 1 for an empty text, a zero or anything with a character
// that is not a digit. Digits stop being added once the value reaches 10000000000, so the result
// stays below 100000000000 and adding such counts to a 64-bit position leaves ample room.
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

struct ContentHandler : XmlHandler {
    explicit ContentHandler(SheetFiller& filler) : filler_(filler) {}

    void start(std::string_view name, const Attributes& a) override {
        if (name == "table" && depthInTable_ == 0) {
            // A sheet beyond the table's pages is skipped; the filler says so at the end.
            page_ = filler_.addSheet(std::string(attribute(a, "name"))) ? filler_.sheetCount() : tableSize().pages + 1;
            row_ = 0;
        }
        // Counted before the annotation check, as end() does too, so the depth stays balanced
        // wherever a table tag appears.
        if (name == "table") ++depthInTable_;
        if (depthInTable_ == 0) return;
        if (name == "annotation") {
            ++annotation_;
            return;
        }
        // Inside an annotation nothing but the nesting counters moves; otherwise the paragraphs of
        // a note would be added to the text of the cell that carries it.
        if (annotation_) return;
        if (name == "table-row") {
            rowRepeat_ = repeatCount(attribute(a, "number-rows-repeated"));
            column_ = 0;
            rowCells_.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            // Covered cells are handled like ordinary ones because they take up columns as well;
            // skipping them would shift the rest of the row to the left.
            inCell_ = true;
            cell_ = Pending{};
            cell_.repeat = repeatCount(attribute(a, "number-columns-repeated"));
            cell_.formula = std::string(attribute(a, "formula"));
            const std::string_view type = attribute(a, "value-type");
            if (type == "float" || type == "percentage" || type == "currency") {
                // A number that cannot be parsed leaves the cell without a value, so it is dropped
                // later unless it has a formula.
                cell_.value.kind = parseNumberText(attribute(a, "value"), cell_.value.number)
                                       ? SheetFiller::FileValue::kNumber
                                       : SheetFiller::FileValue::kNone;
            } else if (type == "boolean") {
                cell_.value.kind = SheetFiller::FileValue::kNumber;
                cell_.value.number = attribute(a, "boolean-value") == "true" ? 1 : 0;
            } else if (!type.empty()) {
                // Every other type, dates and times included, becomes text: the string-value
                // attribute if it is filled, otherwise the paragraphs as the writing program
                // displayed them.
                cell_.value.kind = SheetFiller::FileValue::kText;
                cell_.stringValue = attribute(a, "string-value");
                cell_.hasStringValue = !cell_.stringValue.empty() || type == "string";
                cell_.useParagraphs = cell_.stringValue.empty();
            }
        } else if (inCell_ && name == "p") {
            // The line feed goes in before the second and later paragraphs, so two paragraphs "a"
            // and "b" give "a\nb" with nothing at the end.
            if (paragraphs_++ > 0) append("\n");
        } else if (inCell_ && name == "s") {
            int64_t n = repeatCount(attribute(a, "c"));
            // A single element can claim billions of blanks, so the count is cut to 1024 before
            // the string is made.
            append(std::string(static_cast<size_t>(std::min<int64_t>(n, 1024)), ' '));
        } else if (inCell_ && name == "tab") {
            append("\t");
        } else if (inCell_ && name == "line-break") {
            append("\n");
        }
    }

    void end(std::string_view name) override {
        if (name == "table") {
            --depthInTable_;
            return;
        }
        if (depthInTable_ == 0) return;
        if (name == "annotation") {
            --annotation_;
            return;
        }
        if (annotation_) return;
        if ((name == "table-cell" || name == "covered-table-cell") && inCell_) {
            inCell_ = false;
            paragraphs_ = 0;
            if (cell_.value.kind == SheetFiller::FileValue::kText)
                cell_.value.text = cell_.useParagraphs ? cell_.paragraphs : cell_.stringValue;
            // column_ is the last column already passed. With column_ at 2 and a repeat of 3, the
            // cell fills columns 3, 4 and 5 and column_ becomes 5. It moves on for empty cells
            // too, since they hold the place of what follows.
            const int64_t first = column_ + 1;
            column_ += cell_.repeat;
            const bool empty = cell_.formula.empty() && (cell_.value.kind == SheetFiller::FileValue::kNone ||
                                                         (cell_.value.kind == SheetFiller::FileValue::kText &&
                                                          cell_.value.text.empty()));
            // Empty cells are not expanded, so a filler cell repeated out to the edge of a wider
            // sheet neither costs time nor counts as lying outside the table.
            if (!empty) {
                for (int64_t k = 0; k < cell_.repeat && !filler_.stopped(); ++k) {
                    if (first + k > tableSize().columns) {
                        // One address just past the edge tells the filler that columns were lost;
                        // the remaining repeats would lie outside as well.
                        filler_.checkAddress(CellAddress{tableSize().columns + 1, 1, page_});
                        break;
                    }
                    rowCells_.push_back({static_cast<int>(first + k), cell_});
                }
            }
        } else if (name == "table-row") {
            // A row without cells ends the loop at once, however large its repeat. Otherwise, with
            // row_ at 4 and a repeat of 2, the same cells go to rows 5 and 6, and row_ becomes 6
            // below.
            for (int64_t k = 0; k < rowRepeat_ && !rowCells_.empty() && !filler_.stopped(); ++k) {
                const int64_t row = row_ + k + 1;
                if (row > tableSize().rows) {
                    filler_.checkAddress(CellAddress{1, tableSize().rows + 1, page_});
                    break;
                }
                for (const auto& [column, pending] : rowCells_) {
                    // A refused cell ends this row only; the next repeat is still tried unless the
                    // filler has stopped.
                    if (!put(CellAddress{column, static_cast<int>(row), page_}, pending)) break;
                }
            }
            row_ += rowRepeat_;
            rowCells_.clear();
        }
        if (filler_.stopped()) stopRequested = true;
    }

    void text(std::string_view t) override {
        if (inCell_ && paragraphs_ > 0 && !annotation_) append(t);
    }

private:
    // One cell as read so far. It is copied into rowCells_ for each column it repeats over, since
    // its row may be repeated too and needs all of them at the end tag.
    struct Pending {
        int64_t repeat = 1;
        std::string formula;
        SheetFiller::FileValue value;
        std::string stringValue, paragraphs;
        bool hasStringValue = false, useParagraphs = true;
    };

    void append(std::string_view t) {
        std::string& p = cell_.paragraphs;
        if (p.size() >= kMaxText) return;
        // A cut must not split a UTF-8 character, so it moves back while the first byte left out
        // is a continuation byte. With 4095 bytes held and a three-byte character coming, take
        // goes from 1 to 0 and the character is left out whole.
        size_t take = std::min(t.size(), kMaxText - p.size());
        while (take < t.size() && take > 0 && (static_cast<unsigned char>(t[take]) & 0xC0) == 0x80) --take;
        p.append(t.substr(0, take));
    }

    // Enters one cell and returns false when the rest of the row should be given up. The page
    // check turns away cells of a sheet the filler did not add. A formula takes precedence over
    // the value, which travels with it; without a formula only numbers and non-empty texts get
    // here.
    bool put(const CellAddress& a, const Pending& p) {
        if (a.page > filler_.sheetCount()) return false;
        if (!p.formula.empty()) {
            filler_.deferFormula(a, p.formula, p.value);
            return !filler_.stopped();
        }
        if (p.value.kind == SheetFiller::FileValue::kNumber) return filler_.putNumber(a, p.value.number);
        return filler_.putText(a, p.value.text);
    }

    SheetFiller& filler_;
    int page_ = 0;
    int depthInTable_ = 0;
    int annotation_ = 0;
    // Rows and columns already passed in the current sheet and row, so the next one is the count
    // plus 1. They are 64-bit because repeat counts may go far beyond the table before the range
    // is checked.
    int64_t row_ = 0, column_ = 0, rowRepeat_ = 1;
    bool inCell_ = false;
    int paragraphs_ = 0;
    Pending cell_;
    std::vector<std::pair<int, Pending>> rowCells_;
};

// ---------------------------------------------------------------------------------------------
// Writing



// A text paragraph: runs of blanks and TABs as the elements that keep them.
void appendParagraph(std::string& xml, const std::string& utf8) {
    // Readers of the format collapse white space, so only a single blank that neither starts nor
    // ends the text is written as it is. "a  b" becomes a, an element with count 2, then b; a lone
    // trailing blank becomes an element with count 1.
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
    if (v.kind == CellValue::kNumber) xml += " office:value-type=\"float\" office:value=\"" + numberText(v.number) + "\"";
    else if (v.kind == CellValue::kText) xml += " office:value-type=\"string\"";
}

void appendShown(std::string& xml, const CellValue& v) {
    if (v.kind == CellValue::kText) appendParagraph(xml, sjisToUtf8(v.text));
}

}  // namespace

ForeignReadResult readOds(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached) {
    SheetFiller filler(doc, cached, FormulaDialect::kOpenFormula);
    ZipReader zip(bytes);
    if (!archiveUsable(zip, filler)) return filler.result();
    if (!zip.has("content.xml")) {
        filler.refuse(exchange_texts::notABook());
        return filler.result();
    }
    ContentHandler content(filler);
    // The queued formulas go in only after the whole part was read, when all sheets have been
    // added. If either step fails, the filler's result so far is returned and finish() is not
    // reached.
    if (!readPart(zip, "content.xml", content, filler) || !filler.putDeferred()) return filler.result();
    return filler.finish();
}

bool writeOds(const BookDocument& doc, std::ostream& out) {
    const CellBook& book = doc.book;
    int lastPage = 1;
    for (const Cell* c : book.cells)
        if (!c->input.empty()) lastPage = std::max(lastPage, c->address.page);
    for (int i = 0; i < doc.tabs.count(); ++i) lastPage = std::max(lastPage, doc.tabs.tabAt(i)->cursor.page);
    // Every page the table has, and any page a cell lies on (a book kept from a larger table).
    int pages = tableSize().pages;
    for (const Cell* c : book.cells) pages = std::max(pages, c->address.page);
    const std::vector<std::string> names = sheetNames(doc, pages);
    auto nameOf = [&](int page) {
        // Names are indexed by page number, from 1; a page without an entry is called by its
        // number.
        return page >= 1 && static_cast<size_t>(page) < names.size() ? names[static_cast<size_t>(page)] : std::to_string(page);
    };

    // The rows of each page, cells in order; gaps become repeated empty rows and cells.
    std::vector<std::string> tables(static_cast<size_t>(pages) + 1);
    // Row, column and width are kept per page, so cells of different pages may alternate. Within a
    // page they must come by ascending row and then column, or the gaps below would be wrong.
    std::vector<int> rowOf(tables.size(), 0), columnOf(tables.size(), 0), widest(tables.size(), 1);
    auto closeRow = [&](int page) {
        if (rowOf[static_cast<size_t>(page)] > 0) tables[static_cast<size_t>(page)] += "</table:table-row>";
    };
    for (const Cell* c : book.cells) {
        if (c->input.empty()) continue;
        const CellAddress& a = c->address;
        const size_t p = static_cast<size_t>(a.page);
        std::string& xml = tables[p];
        if (a.row != rowOf[p]) {
            closeRow(a.page);
            // With the last written row at 2 and this cell in row 5, the gap is 2: one empty row
            // element repeated twice. Cells without input were skipped above and so fall into the
            // gaps.
            const int gap = a.row - rowOf[p] - 1;
            if (gap > 0)
                xml += "<table:table-row table:number-rows-repeated=\"" + std::to_string(gap) +
                       "\"><table:table-cell/></table:table-row>";
            xml += "<table:table-row>";
            rowOf[p] = a.row;
            columnOf[p] = 0;
        }
        const int gap = a.column - columnOf[p] - 1;
        if (gap > 0) xml += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(gap) + "\"/>";
        columnOf[p] = a.column;
        widest[p] = std::max(widest[p], a.column);

        const CellValue v = valueOf(*c);
        std::optional<std::string> formula;
        bool note = false;
        if (startsFormula(c->input)) {
            // The translation gets lastPage by pointer, so the number of sheets to write is
            // settled only after this loop.
            if (c->codeLength > 0) formula = formulaToForeign(*c, FormulaDialect::kOpenFormula, nameOf, &lastPage);
            // A formula that translates to a bare number is written as its value alone. One that
            // cannot be translated keeps its value and gets its input as a note, except where it
            // has no code and is just a plain number. readOds skips notes, so such a cell comes
            // back as a value.
            if (formula && isPlainNumber(*formula)) formula.reset();
            else if (!formula) note = !(c->codeLength == 0 && isPlainNumber(c->input));
        }
        xml += "<table:table-cell";
        if (formula) {
            xml += " table:formula=\"of:=";
            appendEscaped(xml, sjisToUtf8(*formula));
            xml += "\"";
        }
        appendValueAttributes(xml, v);
        xml += ">";
        if (note) {
            xml += "<office:annotation><dc:creator>VELMOR</dc:creator>";
            appendParagraph(xml, sjisToUtf8(c->input));
            xml += "</office:annotation>";
        }
        appendShown(xml, v);
        xml += "</table:table-cell>";
    }
    // Tab cursors also count towards lastPage and may point beyond the pages there are; without
    // this bound the loop below would index past the end of tables.
    lastPage = std::min(lastPage, pages);

    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet>";
    for (int page = 1; page <= lastPage; ++page) {
        const size_t p = static_cast<size_t>(page);
        // The last row of a page is still open, as rows are otherwise closed only when the next
        // one begins.
        closeRow(page);
        content += "<table:table table:name=\"";
        appendEscaped(content, sjisToUtf8(nameOf(page)));
        content += "\"><table:table-column table:number-columns-repeated=\"" + std::to_string(widest[p]) + "\"/>";
        // A table has to contain at least one row, so a page without cells gets one empty cell.
        content += tables[p].empty() ? "<table:table-row><table:table-cell/></table:table-row>" : tables[p];
        content += "</table:table>";
        tables[p].clear();
    }
    content += "</office:spreadsheet></office:body></office:document-content>";

    ZipWriter zip;
    // The package format wants mimetype as the first entry, uncompressed, so that programs can
    // recognise the file from its first bytes; keep this call ahead of the others.
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
    zip.add("META-INF/manifest.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
            "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
            "</manifest:manifest>");
    zip.add("content.xml", std::move(content));
    return zip.finish(out);
}
