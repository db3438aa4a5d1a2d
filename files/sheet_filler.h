#pragma once
// Puts what a reader of another program's book finds into a VELMOR document, within the table
// size, converting texts to the book's code page.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/book_exchange.h"
#include "files/formula_translation.h"
#include "files/read_losses.h"

class FontMeasure;

class SheetFiller {
public:
    SheetFiller(BookDocument& doc, std::vector<CachedValue>* cached, FormulaDialect dialect);
    ~SheetFiller();
    SheetFiller(const SheetFiller&) = delete;
    SheetFiller& operator=(const SheetFiller&) = delete;

    // The sheets of the book in order (UTF-8 names); they become pages 1, 2, ... and their tabs.
    // A book with more sheets than pages keeps the first ones and ends as kOutsideTable (see
    // finish).
    void setSheets(const std::vector<std::string>& utf8Names);
    // One more sheet; false when it lies beyond the table's pages (it is not read).
    bool addSheet(const std::string& utf8Name);
    int sheetCount() const { return names_.empty() ? 0 : static_cast<int>(names_.size()) - 1; }

    // Each returns false once reading must stop (the message was shown; result() says why).
    bool checkAddress(const CellAddress& a);
    bool putNumber(const CellAddress& a, double value);
    bool putText(const CellAddress& a, std::string_view utf8);
    // A formula of the dialect with the value the file holds for it (none, a number or a UTF-8
    // text); returns its VELMOR input through translated when it had an equivalent.
    struct FileValue {
        enum Kind { kNone, kNumber, kText } kind = kNone;
        double number = 0.0;
        std::string text;      // UTF-8
        bool error = false;    // an error value, its code ("#DIV/0!") as the text
        bool boolean = false;  // TRUE or FALSE, as 1 or 0
    };
    // A constant of the file: a number, a text, an error value (as VELMOR's error where it has
    // one, else its text) or a boolean (as 1 or 0), the changes listed.
    bool putValue(const CellAddress& a, const FileValue& value);
    bool putFormula(const CellAddress& a, std::string_view utf8Formula, const FileValue& value,
                    std::string* translated = nullptr);
    // A formula kept until every sheet is known (a formula may name a later sheet): putDeferred
    // translates them all.
    void deferFormula(const CellAddress& a, std::string_view utf8Formula, const FileValue& value);
    bool putDeferred();
    // A VELMOR formula input (already translated), with the file's value.
    bool putTranslated(const CellAddress& a, const std::string& input, const FileValue& value);

    // Display attributes of another program's cell (-1: the default); nothing for a default cell.
    struct Look {
        int32_t textColor = -1, backColor = -1;
        int alignment = -1;
        std::string format;  // a cell's display format (code page 932), with its digit grouping
        int thousands = -1;
        FontLook font;  // face "" and size 0: the default
        // A cell's own top and left lines, and the lines of its bottom and right edges, which are
        // the top line of the cell below and the left line of the cell to the right.
        RuledLine top, left, bottom, right;
        // What the look has that VELMOR's cells do not: bold or italic letters, a number format
        // without an equivalent (percent, dates, fractions, red negatives). Not part of the look.
        bool boldItalic = false, lostFormat = false;
        bool isDefault() const {
            return textColor == -1 && backColor == -1 && alignment == -1 && format.empty() && thousands == -1 &&
                   font.size <= 0 && font.face.empty() && top.width == 0 && left.width == 0 && bottom.width == 0 &&
                   right.width == 0;
        }
    };
    void setLook(const CellAddress& a, const Look& look);
    // Whether an empty cell of that look is only padding: the default look, or beyond the table a
    // look that shows nothing in an empty cell (a font, a text colour, a number format).
    bool isPadding(const CellAddress& a, const Look& look) const;
    // Whether the look shows in an empty cell: a background or a ruled line.
    static bool showsWhenEmpty(const Look& look);
    // Another program's note of a cell (UTF-8), kept for writing the book again.
    void putNote(const CellAddress& a, std::string_view utf8Note);
    // A VELMOR formula found in a comment VELMOR wrote, replacing the value read for the cell.
    bool putCommentFormula(const CellAddress& a, std::string_view utf8Comment);
    // Column widths and row heights in pixels at zoom 100, within the table.
    void setColumnWidth(int64_t column, int page, int pixels);
    void setRowHeight(int64_t row, int page, int pixels);

    // Stops with a message of the reader's (code page 932).
    void refuse(const std::string& message);
    ForeignReadResult result() const { return result_; }
    // The end of a read that did not stop: the message of sheets beyond the table, if any.
    ForeignReadResult finish();
    bool stopped() const { return result_ != ForeignReadResult::kComplete; }

    // What the book does not hold of the file, said by finish.
    void lose(ReadLosses::Kind kind, const CellAddress& a) { losses_.add(kind, placeOf(a)); }
    void lose(ReadLosses::Kind kind, const std::string& place = std::string()) { losses_.add(kind, place); }
    const ReadLosses& losses() const { return losses_; }
    // "sheet!B2" (code page 932).
    std::string placeOf(const CellAddress& a) const;
    // "sheet!A1:B2" of a page and a reference as the file writes it (UTF-8).
    std::string placeOf(int page, std::string_view utf8Reference) const;
    // A formula kept as the value the file holds, for the reason given.
    bool putFormulaAsValue(const CellAddress& a, const FileValue& value, ReadLosses::Kind why);

    // A UTF-8 text in the code page; false (and the message naming the cell) when it cannot be.
    bool convert(const CellAddress& a, std::string_view utf8, std::string& sjisText);

private:
    void setLine(const CellAddress& a, const RuledLine& line, bool top);
    int fontIndexOf(const FontLook& font);

    BookDocument& doc_;
    std::vector<CachedValue>* cached_;
    FormulaDialect dialect_;
    std::vector<std::string> names_{std::string()};  // code page 932; [0] unused
    ForeignReadResult result_ = ForeignReadResult::kComplete;
    bool sheetsBeyondTable_ = false;
    // A book has a formula in most of its cells, and all of them wait: each is kept as its
    // address, its value and where its texts lie in blocks of many formulas.
    struct Deferred {
        const char* texts;  // the formula (UTF-8), then the value's text
        uint32_t formulaLength, textLength;
        CellAddress address;
        uint8_t kind;
        bool error, boolean;
        bool made;  // the cell was made for the formula
        // The formula translated already (its texts start with the input), found to have no
        // equivalent (too deep or not), or to be translated at the end.
        enum : uint8_t { kTranslated, kNone, kTooDeep, kLater };
        uint8_t translation;
        double number;
    };
    // In blocks large enough to go back to the system once freed, rather than a deque's small
    // ones scattered among the cells' memory.
    static constexpr size_t kDeferredPerBlock = 32768;
    std::vector<std::unique_ptr<Deferred[]>> deferred_;
    size_t deferredCount_ = 0;
    std::vector<std::unique_ptr<char[]>> deferredBlocks_;
    char* blockNext_ = nullptr;  // the free bytes of the last block
    size_t blockRoom_ = 0;
    std::unique_ptr<ForeignTranslations> translations_;
    bool unknownSheetAsked_ = false;
    std::optional<std::string> translatedInput_;

    // The translation of a formula (nothing without an equivalent); unknownSheet tells whether
    // it named a sheet not known yet.
    std::optional<std::string> translate(const CellAddress& a, std::string_view utf8Formula, bool& tooDeep,
                                         bool& unknownSheet);
    bool putTranslation(const CellAddress& a, std::string_view utf8Formula, const FileValue& value,
                        const std::optional<std::string>& input, bool tooDeep, std::string* translated = nullptr);
    FontMeasure* measure_ = nullptr;
    ProgressSink* progress_ = nullptr;
    uint64_t totalBytes_ = 0;
    uint64_t bytesRead_ = 0;
    uint64_t nextValueAt_ = 0;
    ReadLosses losses_;
    std::set<CellAddress> errorConstants_;  // error values put as VELMOR's error formula

public:
    // Measures the letters of the fonts the book gets (without one they are estimated).
    void setFontMeasure(FontMeasure* measure) { measure_ = measure; }
    // The read's progress over the expanded bytes of the archive's parts; the sink's finish comes
    // with the end of the filler.
    void setProgress(ProgressSink* sink, uint64_t totalBytes);
    // Counts the bytes of a part read so far; false, and the read cancelled (nothing said), once
    // the user asked to stop.
    bool partBytesRead(size_t bytes);
};
