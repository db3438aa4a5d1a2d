// What the .xlsx and .ods readers and writers share: filling a book from a file's sheets, the
// cells, fonts, formats and lines a writer takes from a book, the values the file held.
#include "files/book_exchange.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <istream>
#include <mutex>
#include <set>

#include "book/cell_input.h"
#include "model/cell_book.h"
#include "files/document.h"
#include "files/file_texts.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/texts.h"
#include "files/exchange_texts.h"
#include "files/ods_file.h"
#include "files/sheet_filler.h"
#include "files/xlsx_file.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"

namespace {

// The font a window registers as a book's entry 0 when the book has none.
constexpr int kDefaultFontSize = 12;

// Folds A to Z alone, whatever the locale. The result serves as a key for comparing sheet names
// without case: "Data" and "DATA" both give "data".
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What both formats accept as a sheet name: 1 to 31 characters, none of []:*?/\, no quote at
// either end.
bool validSheetName(const std::string& sjisName) {
    // Checked in UTF-8 because the second byte of a Shift-JIS character can equal a backslash or a
    // bracket, which would refuse good names.
    std::string utf8 = sjisToUtf8(sjisName);
    if (utf8.empty() || utf8.front() == '\'' || utf8.back() == '\'') return false;
    if (utf8.find_first_of("[]:*?/\\") != std::string::npos) return false;
    // Counts characters and not bytes by skipping the continuation bytes, whose top bits are 10. A
    // kana of three bytes counts once.
    size_t characters = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters <= 31;
}

// A column for which columnLetters gives no letters is named by number, so that messages can still
// point at the cell: column 20000, row 5 becomes "C20000R5".
std::string cellName(const CellAddress& a) {
    std::string letters = columnLetters(a.column);
    if (letters.empty()) {
        letters.push_back('C');
        letters += std::to_string(a.column);
        letters.push_back('R');
    }
    return letters + std::to_string(a.row);
}

}  // namespace

ForeignFormat foreignFormatOf(const std::string& name) {
    if (fileNameEndsWith(name, ".xlsx")) return ForeignFormat::kXlsx;
    if (fileNameEndsWith(name, ".ods")) return ForeignFormat::kOds;
    return ForeignFormat::kNone;
}

// to_chars without a precision writes the shortest digits that read back as the same double, so
// 0.1 stays "0.1" and nothing is lost through a file. It ignores the locale. An infinity or NaN
// has no such text and becomes "0".
std::string numberText(double value) {
    if (!std::isfinite(value)) return "0";
    char digits[64];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, r.ptr);
}

// Turns red-first hex digits into a colour with red in the lowest byte, or -1 when the text is no
// colour. "FF8000" parses as 0xFF8000 and comes back as 0x0080FF. Of eight digits the first two,
// the alpha, are dropped.
int32_t colourFromHex(std::string_view hex) {
    if (hex.size() == 8) hex.remove_prefix(2);  // ARGB
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) return -1;
    uint32_t rgb = 0;
    auto r = std::from_chars(hex.data(), hex.data() + 6, rgb, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + 6) return -1;
    return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// The reverse of colourFromHex: 0x0080FF gives "FF8000". Bits above the lowest 24 are masked away,
// so the six digits and the final zero fit the buffer.
std::string hexOfColour(int32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

// The whole text must be a number once the blanks around it are gone: "12a" fails. The leading
// plus is taken off by hand because from_chars does not accept one. A failed call may still have
// changed v, so callers must look at the result first.
bool parseNumberText(std::string_view s, double& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // "INF", "nan" and numbers beyond the doubles are no numbers a cell can hold.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

namespace {
// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February are counted as the end of the year before, which puts the leap day last
    // in its year and keeps it out of the month arithmetic.
    y -= m <= 2;
    // Division rounds toward zero, so a negative year is shifted first to round down. January of
    // year 0 arrives here as -1, and (-1 - 399) / 400 gives era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and the constant moves day 0 to 1970-01-01. That date
    // has y 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Digits at text[i], exactly count of them.
bool digits(std::string_view text, size_t& i, size_t count, int64_t& value) {
    // On success i stands just after the digits. On failure it stands where the reading stopped,
    // and the callers give up the whole text.
    value = 0;
    for (size_t k = 0; k < count; ++k, ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}
}  // namespace

// Serials count days from 1899-12-30, with the time of day as the fraction: 1900-01-01 is 2 and
// 2024-03-01T12:00 is 45352.5. serial is set only when the whole text has been accepted.
bool serialOfIsoDate(std::string_view text, double& serial) {
    size_t i = 0;
    int64_t year, month, day;
    if (!digits(text, i, 4, year) || i >= text.size() || text[i++] != '-' || !digits(text, i, 2, month) ||
        i >= text.size() || text[i++] != '-' || !digits(text, i, 2, day))
        return false;
    // February has 29 here so that the table test lets the day through. The separate leap test
    // then refuses it in ordinary years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return false;
    double fraction = 0;
    if (i < text.size() && text[i] == 'T') {
        ++i;
        int64_t hour, minute, second = 0;
        if (!digits(text, i, 2, hour) || i >= text.size() || text[i++] != ':' || !digits(text, i, 2, minute))
            return false;
        double seconds = 0;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!digits(text, i, 2, second)) return false;
            seconds = static_cast<double>(second);
            if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
                double scale = 0.1;
                for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
                    seconds += (text[i] - '0') * scale;
            }
        }
        // Hour 24 and second 60 are let through, so the fraction can reach 1 and carry into the
        // next day: 2024-02-29T24:00 has the serial of 2024-03-01.
        if (hour > 24 || minute > 59 || second > 60) return false;
        fraction = (static_cast<double>(hour) * 3600 + static_cast<double>(minute) * 60 + seconds) / 86400;
        // A zone says where the time was taken; the day count is of the local time as written.
        if (i < text.size() && text[i] == 'Z')
            ++i;
        else if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            i = text.size();
    }
    // Text left over after the date, time and zone refuses the whole: "2024-03-01 12:00", with a
    // blank for the T, is no date here.
    if (i != text.size()) return false;
    serial = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                 daysFromCivil(1899, 12, 30)) +
             fraction;
    return true;
}

// Adds up the parts of a duration in days: "PT1H30M" is 1/24 + 30/1440 = 0.0625, and "-PT12H" is
// -0.5. As with the dates, the result is written only on success.
bool daysOfIsoDuration(std::string_view text, double& days) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() != 'P') return false;
    text.remove_prefix(1);
    double total = 0;
    bool inTime = false, any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        size_t n = 0;
        while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
        double v = 0;
        // A unit without a number before it, or a number without a unit after it, refuses the
        // text.
        if (n == 0 || n >= text.size() || !parseNumberText(text.substr(0, n), v)) return false;
        const char unit = text[n];
        // The T decides what a unit means. An M before it would be months, which have no fixed
        // number of days, so that M is refused, as years and weeks are.
        if (unit == 'D' && !inTime)
            total += v;
        else if (unit == 'H' && inTime)
            total += v / 24;
        else if (unit == 'M' && inTime)
            total += v / 1440;
        else if (unit == 'S' && inTime)
            total += v / 86400;
        else
            return false;
        any = true;
        text.remove_prefix(n + 1);
    }
    // "P" and "PT" name no amount at all and are refused, so they do not pass for a duration of
    // zero.
    if (!any) return false;
    days = negative ? -total : total;
    return true;
}

// Looks at the first character alone, so "2024" and "1/2" start a formula just as "=A1" does. A
// text that begins this way needs an apostrophe to remain a text, which inputOfText adds.
bool startsFormula(std::string_view input) {
    return !input.empty() && std::string_view("+-=0123456789").find(input[0]) != std::string_view::npos;
}

bool startsFormula(const CellInput& input) {
    const char first = input.front();
    return !input.empty() && startsFormula(std::string_view(&first, 1));
}

// Tells an entered constant from a calculation: "12" and "=12" are plain numbers, "=6+6" is not.
bool isPlainNumber(std::string_view text) {
    double v;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    return parseNumberText(text, v);
}

// The result is indexed by page number, with entry 0 unused. Names are compared in lower case,
// since two sheets whose names differ just in case would clash in a spreadsheet.
std::vector<std::string> sheetNames(const BookDocument& doc, int lastPage) {
    std::vector<std::string> names(static_cast<size_t>(lastPage) + 1);
    std::set<std::string> taken;
    auto free = [&](const std::string& n) { return taken.count(lowerAscii(n)) == 0; };
    // Tab names first, so that a page number never takes the name of a tab.
    for (int page = 1; page <= lastPage; ++page) {
        std::string tab = doc.tabs.tabName(page);
        if (validSheetName(tab) && free(tab)) {
            names[page] = tab;
            taken.insert(lowerAscii(tab));
        }
    }
    for (int page = 1; page <= lastPage; ++page) {
        if (!names[page].empty()) continue;
        std::string n = std::to_string(page);
        // A tab may already hold the number of another page. If page 1 has the tab name "2", page
        // 2 finds "2" taken and becomes "2 (2)". The loop goes on counting until a name is free.
        for (int i = 2; !free(n); ++i) n = std::to_string(page) + " (" + std::to_string(i) + ")";
        names[page] = n;
        taken.insert(lowerAscii(n));
    }
    return names;
}

std::string SheetLayout::nameOf(int page) const {
    return page >= 1 && static_cast<size_t>(page) < names.size() ? names[static_cast<size_t>(page)]
                                                                 : std::to_string(page);
}

// Keeps two limits. lastPage is the last page with an input, a tab or a size of its own. pages
// also takes in the size of the table and cells that have a look but no input. Names are made up
// to pages, so that nameOf can also answer for a page with nothing on it.
SheetLayout sheetLayout(const BookDocument& doc) {
    SheetLayout layout;
    // A cell with an empty input, such as one made just for its colours, does not extend lastPage.
    for (const Cell* c : doc.book.cells)
        if (!c->input.empty()) layout.lastPage = std::max(layout.lastPage, static_cast<int>(c->address.page));
    for (int i = 0; i < doc.tabs.count(); ++i)
        layout.lastPage = std::max(layout.lastPage, doc.tabs.tabAt(i)->cursor.page);
    // A page with only its own widths or heights keeps them too.
    for (const SizeTable::Entry& e : doc.sizes.entries())
        if (e.size > 0) layout.lastPage = std::max(layout.lastPage, e.page);
    layout.pages = tableSize().pages;
    for (const Cell* c : doc.book.cells) layout.pages = std::max(layout.pages, static_cast<int>(c->address.page));
    layout.names = sheetNames(doc, layout.pages);
    return layout;
}

// Gives what has to be entered in a cell for this text to come out again: "007" becomes "'007" and
// "total" stays as it is. A text that begins with an apostrophe gets a second one, because one is
// taken off when the cell is read.
std::string inputOfText(std::string_view text) {
    // A text that would read as a number or formula, or that starts with the apostrophe itself,
    // keeps its apostrophe.
    std::string input;
    if (!text.empty() && std::string_view("+-=0123456789'").find(text[0]) != std::string_view::npos)
        input.push_back('\'');
    input.append(text);
    return input;
}

std::string inputOfNumber(double value) { return numberText(value); }

namespace {
const char* const kSpreadsheetErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
}  // namespace

// Several kinds share one spreadsheet error, so the way back is not exact. A kind without a case
// of its own becomes "#VALUE!".
std::string spreadsheetErrorOf(int kind) {
    switch (kind) {
    case -4: return "#DIV/0!";
    case -6:
    case -9: return "#NAME?";  // a function or range name that is not known
    case kErrorOutOfRange: return "#NUM!";
    default: return "#VALUE!";
    }
}

// The match is exact, capitals included, and looks at the whole text: "#N/A" is an error, while
// "#N/A yet" is an ordinary text.
bool isSpreadsheetError(std::string_view text) {
    for (const char* e : kSpreadsheetErrors)
        if (text == e) return true;
    return false;
}

// Division by zero is the one error taken over as an error, and 0 means there is no match.
// formulaOfError turns the kind back into something a cell can hold, the input "=1/0", and
// putValue uses the two together.
int velmorErrorOf(std::string_view text) { return text == "#DIV/0!" ? -4 : 0; }

std::string formulaOfError(int kind) { return kind == -4 ? "=1/0" : std::string(); }

CellValue valueOf(const CellBook& book, const Cell& cell) {
    CellValue v;
    // The sign must be tested before the flags. A negative kind is an error code, and its bits
    // would otherwise be read as the string or number flag. An error comes out as a text, with the
    // shown text beside the code in v.error.
    if (cell.kind < 0 || (cell.kind & kKindString)) {
        v.kind = CellValue::kText;
        v.text = shownText(book, cell);
        if (cell.kind < 0) v.error = cell.kind;
    } else if (cell.kind & kKindNumber) {
        v.kind = CellValue::kNumber;
        v.number = cell.value;
        // An overflow or an invalid operation: no number the formats hold.
        if (!std::isfinite(v.number)) v.error = kErrorOutOfRange;
    } else if (!cell.input.empty()) {
        // Not calculated: a text as entered.
        v.kind = CellValue::kText;
        v.text = cell.input.str();
        if (cell.input.front() == '\'') v.text.erase(0, 1);
    }
    return v;
}

// Compares the results calculated in the book with those the file held, which putTranslated
// collected during the read. The book should be calculated before the call, as an uncalculated
// cell yields its input as a text. The lock keeps the cells in place while they are read.
std::vector<std::string> cellsDifferingFromFile(const CellBook& book, const std::vector<CachedValue>& cached) {
    std::lock_guard<std::recursive_mutex> lock(book.mutex());
    std::vector<std::string> lines;
    for (const CachedValue& c : cached) {
        // A cell that is no longer in the book is compared as an empty value, so it is listed as
        // differing and does not end the comparison.
        const Cell* cell = book.findCell(c.address);
        CellValue v = cell ? valueOf(book, *cell) : CellValue{};
        bool same;
        std::string mine;
        if (c.isError || (c.isText && isSpreadsheetError(c.text))) {
            // Errors have kinds of their own in each program: only a division by zero is one.
            same = v.error != 0 && (c.text != "#DIV/0!" || v.error == -4);
        } else if (c.isText) {
            same = v.kind == CellValue::kText && v.text == c.text;
        } else {
            // The tolerance is relative for large numbers and absolute for small ones. It is 0.001
            // at a million and 1e-9 at 1 and below, so the last digits of two programs' arithmetic
            // are not reported.
            const double tolerance = 1e-9 * std::max({1.0, std::fabs(c.number), std::fabs(v.number)});
            same = v.kind == CellValue::kNumber && std::fabs(v.number - c.number) <= tolerance;
        }
        if (same) continue;
        mine = v.kind == CellValue::kNumber ? numberText(v.number) : v.kind == CellValue::kText ? v.text : "";
        // A line gives the page by number, then the cell, the file's value and the book's own, as
        // in "2!B3: 10 / 12".
        lines.push_back(std::to_string(c.address.page) + "!" + cellName(c.address) + ": " +
                        (c.isText || c.isError ? c.text : numberText(c.number)) + " / " + mine);
    }
    return lines;
}

// Shows at most 20 cells so that the message box stays readable. With 25 lines, 20 are written and
// the last line ends in "(5)".
std::string differingCellsMessage(const std::vector<std::string>& lines) {
    constexpr size_t kShown = 20;
    std::string text = exchange_texts::valuesDiffer() + sjis("\n(ページ!セル: ファイルの値 / 計算結果)");
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
    if (lines.size() > kShown)
        text += "\n" + exchange_texts::moreCells() + " (" + std::to_string(lines.size() - kShown) + ")";
    return text;
}

ForeignReadResult readForeignBook(BookDocument& doc, std::istream& in, ForeignFormat format,
                                  std::vector<CachedValue>* cached, FontMeasure* fonts, ProgressSink* progress) {
    std::lock_guard<std::recursive_mutex> lock(doc.book.mutex());
    std::string bytes;
    {
        // Reserved at its size where the stream knows it, so that a large archive is held once
        // rather than in a string grown by doubling.
        const std::istream::pos_type start = in.tellg();
        if (start != std::istream::pos_type(-1)) {
            // The size is found by seeking to the end and back. A stream that cannot tell its
            // position skips this and is simply read in pieces.
            if (in.seekg(0, std::ios::end)) {
                const std::istream::pos_type end = in.tellg();
                if (end != std::istream::pos_type(-1) && end > start) bytes.reserve(static_cast<size_t>(end - start));
            }
            // A failed seek leaves the stream in a failed state, in which the reads below would
            // return nothing. The state is cleared before going back to the start.
            in.clear();
            in.seekg(start);
        }
        char buffer[1 << 16];
        // The last, short piece makes read() fail although bytes have arrived, so gcount() has to
        // be asked as well or the end of the file would be lost.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    // Whatever is not kOds is read as .xlsx, so a caller must have dealt with kNone before.
    // writeForeignBook chooses in the same way.
    if (format == ForeignFormat::kOds) return readOds(doc, bytes, cached, fonts, progress);
    return readXlsx(doc, bytes, cached, fonts, progress);
}

bool writeForeignBook(const BookDocument& doc, std::ostream& out, ForeignFormat format) {
    std::lock_guard<std::recursive_mutex> lock(doc.book.mutex());
    if (format == ForeignFormat::kOds) return writeOds(doc, out);
    return writeXlsx(doc, out);
}

// ---------------------------------------------------------------------------------------------

SheetFiller::SheetFiller(BookDocument& doc, std::vector<CachedValue>* cached, FormulaDialect dialect)
    : doc_(doc), cached_(cached), dialect_(dialect) {}

// Closing the progress here covers the different ways a read can end, the early returns of the
// readers included.
SheetFiller::~SheetFiller() {
    if (progress_) progress_->finish();
}

namespace {
// The sink counts in int. A size beyond INT_MAX is held at INT_MAX, where a plain cast could turn
// negative.
int progressValue(uint64_t v) { return static_cast<int>(std::min<uint64_t>(v, INT_MAX)); }
}  // namespace

void SheetFiller::setProgress(ProgressSink* sink, uint64_t totalBytes) {
    progress_ = sink;
    totalBytes_ = totalBytes;
    nextValueAt_ = totalBytes / 100;
    if (progress_) progress_->setRange(0, progressValue(totalBytes_));
}

// Returns whether the reader should go on. With a total of 5000 bytes the first value is passed on
// once more than 50 are read, and the next one when more than 50 have been added to that. Without
// a sink nothing is counted and a cancel cannot be asked for.
bool SheetFiller::partBytesRead(size_t bytes) {
    if (!progress_) return !stopped();
    bytesRead_ += bytes;
    // A value each hundredth of the way is enough for the bar, and few repaints.
    if (bytesRead_ > nextValueAt_ && bytesRead_ < totalBytes_) {
        progress_->setValue(progressValue(bytesRead_));
        nextValueAt_ = bytesRead_ + totalBytes_ / 100;
    }
    // Asked at each piece of a part: a piece is a small part of a long read, and the sink itself
    // lets the window's events through only now and then.
    if (!stopped() && progress_->cancelRequested()) result_ = ForeignReadResult::kCancelled;
    return !stopped();
}

// Does nothing once the read has stopped, so the first cause keeps its result and the user is not
// shown a second message for the same read.
void SheetFiller::refuse(const std::string& message) {
    if (stopped()) return;
    userInterface().showMessage(message);
    result_ = ForeignReadResult::kRefused;
}

void SheetFiller::setSheets(const std::vector<std::string>& utf8Names) {
    // Entry 0 is a placeholder, so that a page number can be used directly as the index into
    // names_.
    names_.assign(1, std::string());
    for (const std::string& name : utf8Names)
        if (!addSheet(name)) break;
}

bool SheetFiller::addSheet(const std::string& utf8Name) {
    if (names_.empty()) names_.emplace_back();
    const int page = static_cast<int>(names_.size());
    // Notes the surplus sheet without a message. finish() reports it after the sheets that fit
    // have been read.
    if (page > tableSize().pages) {
        sheetsBeyondTable_ = true;
        return false;
    }
    std::optional<std::string> name = utf8ToSjis(utf8Name);
    // A name the code page cannot hold is replaced by the page number, and such a sheet then gets
    // no tab.
    names_.push_back(name.value_or(std::to_string(page)));
    // The tab keeps a name; a sheet named by its number needs none.
    if (names_.back() != std::to_string(page)) {
        // A tab the page already has is left alone. findTab also gives the place where a new one
        // belongs in the list.
        PageTabList::Found f = doc_.tabs.findTab(page);
        if (!f.exists) doc_.tabs.insertTab(f.position, CellAddress{1, 1, page}, 1, 1, names_.back());
    }
    return true;
}

// Sets a formula aside for putDeferred, which must run after the sheets are known. The caller's
// formula and value text are copied, since its buffers need not last that long.
void SheetFiller::deferFormula(const CellAddress& a, std::string_view utf8Formula, const FileValue& value) {
    if (!checkAddress(a)) return;
    // The cell is made now, in the order of the file, as the other cells are: made later, all
    // at once, they would go between them, which takes longer and leaves the store half full.
    const bool made = doc_.book.findCell(a) == nullptr;
    if (made) doc_.book.getCell(a, true);
    // Translated now unless it names a sheet not read yet: the translation is the same later,
    // and the reading thread has the time while the other parses.
    bool tooDeep, unknownSheet;
    // An unknown sheet name leaves the formula unsettled, and putDeferred then translates it again
    // with the full list of names. An answer that did not depend on a missing name is final.
    const std::optional<std::string> input = translate(a, utf8Formula, tooDeep, unknownSheet);
    const bool settled = !unknownSheet;
    // One field stores either text: the translated input if there is one, and otherwise the
    // formula as the file wrote it. putDeferred needs the latter to translate later or to show a
    // formula that cannot be translated.
    const std::string_view first = settled && input ? std::string_view(*input) : utf8Formula;
    // The readers cut formulas and texts far below 4 GB.
    const size_t size = first.size() + value.text.size();
    // Texts share blocks of 1 MiB to save an allocation for each formula. A pair longer than that
    // gets a block of its own size, and what was left of the previous block goes unused. The
    // blocks do not move when the vector of their owners grows, so the records can keep plain
    // pointers into them.
    if (size > blockRoom_) {
        constexpr size_t kBlock = 1 << 20;
        blockRoom_ = std::max(size, kBlock);
        deferredBlocks_.push_back(std::make_unique_for_overwrite<char[]>(blockRoom_));
        blockNext_ = deferredBlocks_.back().get();
    }
    char* texts = blockNext_;
    std::copy(first.begin(), first.end(), texts);
    std::copy(value.text.begin(), value.text.end(), texts + first.size());
    blockNext_ += size;
    blockRoom_ -= size;
    const uint8_t translation = !settled ? Deferred::kLater
                                : input  ? Deferred::kTranslated
                                : tooDeep ? Deferred::kTooDeep
                                          : Deferred::kNone;
    // A new block of records starts whenever the count reaches a multiple of kDeferredPerBlock.
    // Record i is therefore in block i / kDeferredPerBlock at place i % kDeferredPerBlock, which
    // is how putDeferred finds it.
    if (deferredCount_ % kDeferredPerBlock == 0)
        deferred_.push_back(std::make_unique_for_overwrite<Deferred[]>(kDeferredPerBlock));
    deferred_.back()[deferredCount_++ % kDeferredPerBlock] = {
        texts, static_cast<uint32_t>(first.size()), static_cast<uint32_t>(value.text.size()), a,
        static_cast<uint8_t>(value.kind), value.error, value.boolean, made, translation, value.number};
}

// Puts the formulas in the order they were deferred. They go through putTranslation in the end, as
// those of putFormula do, so that losses and cached values are recorded alike for both ways.
bool SheetFiller::putDeferred() {
    FileValue value;
    auto at = [this](size_t i) { return &deferred_[i / kDeferredPerBlock][i % kDeferredPerBlock]; };
    for (size_t i = 0; i < deferredCount_; ++i) {
        const Deferred* d = at(i);
        value.kind = static_cast<FileValue::Kind>(d->kind);
        value.number = d->number;
        value.text.assign(d->texts + d->formulaLength, d->textLength);
        value.error = d->error;
        value.boolean = d->boolean;
        const std::string_view text(d->texts, d->formulaLength);
        bool put;
        if (d->translation == Deferred::kLater) {
            put = putFormula(d->address, text, value);
        } else if (d->translation == Deferred::kTranslated) {
            // The member string is reused from formula to formula, so its memory is not allocated
            // anew each time.
            if (!translatedInput_) translatedInput_.emplace();
            translatedInput_->assign(text);
            put = checkAddress(d->address) && putTranslation(d->address, text, value, translatedInput_, false);
        } else {
            // No translation was found earlier and none is tried again. The empty input sends
            // putTranslation to the file's value or to the formula as text, and the flag adds the
            // reason if the formula was nested too deep.
            put = checkAddress(d->address) &&
                  putTranslation(d->address, text, value, std::nullopt, d->translation == Deferred::kTooDeep);
        }
        if (put) continue;
        // A read stopped here leaves no cell of the formulas not put.
        for (; i < deferredCount_; ++i) {
            const Deferred* left = at(i);
            const CellStore::Located l = doc_.book.locateCell(left->address);
            // Removes just the cells that deferFormula made and that are still empty. A cell that
            // was there before, or that has received an input since, is kept.
            if (left->made && l.found && doc_.book.cells.at(l.position)->input.empty())
                doc_.book.removeCellAt(l.position);
        }
        break;
    }
    // The records point into the text blocks, so both are dropped together, whether or not the
    // read was stopped. A second call finds a count of 0 and puts nothing.
    deferred_.clear();
    deferredCount_ = 0;
    deferredBlocks_.clear();
    blockNext_ = nullptr;
    blockRoom_ = 0;
    return !stopped();
}

ForeignReadResult SheetFiller::finish() {
    // Surplus sheets are reported only if nothing else stopped the read, so a refusal or a cancel
    // keeps its own result.
    if (!stopped() && sheetsBeyondTable_) {
        userInterface().showMessage(file_texts::outsideTableSize());
        result_ = ForeignReadResult::kOutsideTable;
    }
    // Once per book, after what stopped the read.
    if (result_ != ForeignReadResult::kRefused && result_ != ForeignReadResult::kCancelled && !losses_.empty())
        userInterface().showMessage(losses_.message());
    return result_;
}

std::string SheetFiller::placeOf(int page, std::string_view utf8Reference) const {
    const std::string sheet = page >= 1 && static_cast<size_t>(page) < names_.size() ? names_[static_cast<size_t>(page)]
                                                                                     : std::to_string(page);
    // At most 32 bytes of the reference are taken, which keeps a very long one from filling the
    // message.
    return sheet + "!" + utf8ToSjis(utf8Reference.substr(0, 32)).value_or(std::string());
}

// For a formula that a reader gives up before translation. It is counted like those putTranslation
// replaces by their value, but the caller names the reason for the loss.
bool SheetFiller::putFormulaAsValue(const CellAddress& a, const FileValue& value, ReadLosses::Kind why) {
    if (!checkAddress(a)) return false;
    ++doc_.formulasReadAsValues;
    lose(why, a);
    return putValue(a, value);
}

std::string SheetFiller::placeOf(const CellAddress& a) const {
    const std::string sheet = a.page >= 1 && static_cast<size_t>(a.page) < names_.size()
                                  ? names_[static_cast<size_t>(a.page)]
                                  : std::to_string(a.page);
    return sheet + "!" + cellName(a);
}

// Gives false for two different reasons. On a page without a sheet the cell is passed over and the
// read may go on. Outside the table the user is told and the read stops. The sheets must be added
// before their cells, since the page is checked against names_.
bool SheetFiller::checkAddress(const CellAddress& a) {
    if (stopped()) return false;
    const TableSize& t = tableSize();
    if (a.page < 1 || a.page >= static_cast<int>(names_.size())) return false;
    if (a.column < 1 || a.row < 1 || a.column > t.columns || a.row > t.rows) {
        userInterface().showMessage(file_texts::outsideTableSize());
        result_ = ForeignReadResult::kOutsideTable;
        return false;
    }
    return true;
}

bool SheetFiller::convert(const CellAddress& a, std::string_view utf8, std::string& out) {
    EncodeError error;
    std::optional<std::string> converted = utf8ToSjis(utf8, &error);
    if (!converted) {
        // Each character the code page cannot hold (emoji, Hangul) becomes the geta mark, as
        // Japanese typesetting marks a missing character.
        static const std::string kGeta = sjis("\xE3\x80\x93");  // U+3013
        std::string joined;
        std::string_view rest = utf8;
        // error.offset counts from the start of rest, which gets shorter with every round. For
        // "a", an emoji and "b", the text before the emoji gives "a" and the geta mark, and the
        // remaining "b" converts and ends the loop. The other conditions stop it when the error
        // names no character within rest.
        while (!converted && !error.character.empty() && error.offset + error.character.size() <= rest.size()) {
            std::optional<std::string> before = utf8ToSjis(rest.substr(0, error.offset));
            if (!before) break;
            joined += *before + kGeta;
            rest.remove_prefix(error.offset + error.character.size());
            if (std::optional<std::string> after = utf8ToSjis(rest, &error)) converted = joined + *after;
        }
        // No replacement was possible, so the whole read is refused, with the character and the
        // cell named in the message.
        if (!converted) {
            refuse(exchange_texts::unstorableCharacter(codePointName(error.character),
                                                       names_[static_cast<size_t>(a.page)], cellName(a)));
            return false;
        }
        lose(ReadLosses::kCharacterReplaced, a);
        // Counted once for a text, however many of its characters were replaced.
        ++doc_.charactersReplaced;
    }
    out = std::move(*converted);
    return true;
}

bool SheetFiller::putNumber(const CellAddress& a, double value) {
    if (!checkAddress(a)) return false;
    doc_.book.getCell(a, true)->input = inputOfNumber(value);
    return true;
}

// The order matters. The text is converted first because the length limit counts bytes of the code
// page, and the apostrophe goes in before the cut because it uses up one of those bytes.
bool SheetFiller::putText(const CellAddress& a, std::string_view utf8) {
    if (!checkAddress(a)) return false;
    std::string text;
    if (!convert(a, utf8, text)) return false;
    std::string input = inputOfText(text);
    // A cell holds one line of a limited length: what it cannot hold is said.
    if (input.find_first_of("\r\n\t") != std::string::npos) {
        // Replaced one for one, so a CR LF pair becomes two blanks.
        std::replace_if(
            input.begin(), input.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
        lose(ReadLosses::kLineBreak, a);
    }
    if (input.size() > kMaxInputLength) {
        // Walks from character to character, as a cut at a fixed byte could leave the first half
        // of a double-byte character at the end. With a limit of 5 bytes, three double-byte
        // characters would be cut to 4 bytes.
        size_t keep = 0;  // between characters
        while (keep < input.size()) {
            const size_t step = isLeadByte(static_cast<unsigned char>(input[keep])) ? 2 : 1;
            if (keep + step > kMaxInputLength) break;
            keep += step;
        }
        input.resize(keep);
        lose(ReadLosses::kTextCut, a);
    }
    doc_.book.getCell(a, true)->input = input;
    return true;
}

// Stores a constant. Errors without a counterpart, and booleans, are noted as losses and then
// stored as the number or text that came with them. A value of kind kNone leaves the cell as it
// is.
bool SheetFiller::putValue(const CellAddress& a, const FileValue& value) {
    if (value.error) {
        if (int kind = velmorErrorOf(value.text); kind != 0) {
            if (!checkAddress(a)) return false;
            doc_.book.getCell(a, true)->input = formulaOfError(kind);
            // Remembers that this "=1/0" stands for a value. Without it, putCommentFormula would
            // take it for a formula from the file and ignore the one kept in the comment.
            errorConstants_.insert(a);
            return true;
        }
        lose(ReadLosses::kErrorValue, a);
    }
    if (value.boolean) lose(ReadLosses::kBoolean, a);
    if (value.kind == FileValue::kNumber) return putNumber(a, value.number);
    if (value.kind == FileValue::kText) return putText(a, value.text);
    return checkAddress(a);
}

// The value's text is converted before the cell is touched, so that a refusal leaves the cell
// unchanged. The value itself does not go into the cell: it is kept for cellsDifferingFromFile,
// provided the caller passed a list and the file held a value.
bool SheetFiller::putTranslated(const CellAddress& a, const std::string& input, const FileValue& value) {
    if (!checkAddress(a)) return false;
    CachedValue c;
    c.address = a;
    if (value.kind == FileValue::kText) {
        c.isText = !value.error;
        c.isError = value.error;
        if (!convert(a, value.text, c.text)) return false;
    } else {
        c.number = value.number;
    }
    doc_.book.getCell(a, true)->input = input;
    if (cached_ && value.kind != FileValue::kNone) cached_->push_back(std::move(c));
    return true;
}

namespace {
// ASCII is the same in the code page: most formulas need no converter.
std::optional<std::string> formulaInCodePage(std::string_view utf8) {
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) return utf8ToSjis(utf8);
    return std::string(utf8);
}
}  // namespace

std::optional<std::string> SheetFiller::translate(const CellAddress& a, std::string_view utf8Formula, bool& tooDeep,
                                                  bool& unknownSheet) {
    tooDeep = false;
    unknownSheet = false;
    std::optional<std::string> sjisFormula = formulaInCodePage(utf8Formula);
    // A formula the code page cannot hold counts as untranslatable and not as one with an unknown
    // sheet. It is not tried again later.
    if (!sjisFormula) return std::nullopt;
    // The sheets may still grow (an .ods names them as it goes): a name not found yet may be a
    // later sheet's, while a name found keeps its page.
    if (!translations_)
        translations_ = std::make_unique<ForeignTranslations>(dialect_, [this](std::string_view name) {
            for (size_t i = 1; i < names_.size(); ++i)
                if (names_[i] == name) return static_cast<int>(i);
            unknownSheetAsked_ = true;
            return 0;
        });
    // The name lookup runs inside the translation and reports an unknown sheet through this
    // member. It has to be reset first, or one formula's missing sheet would be charged to the
    // next.
    unknownSheetAsked_ = false;
    std::optional<std::string> input = translations_->translate(*sjisFormula, a, &tooDeep);
    unknownSheet = unknownSheetAsked_;
    return input;
}

bool SheetFiller::putFormula(const CellAddress& a, std::string_view utf8Formula, const FileValue& value,
                             std::string* translated) {
    if (!checkAddress(a)) return false;
    bool tooDeep, unknownSheet;
    const std::optional<std::string> input = translate(a, utf8Formula, tooDeep, unknownSheet);
    return putTranslation(a, utf8Formula, value, input, tooDeep, translated);
}

// Has three outcomes, in order of preference: the translated formula, the value the file holds, or
// the formula as a visible text. The last two count in formulasReadAsValues, and the losses tell
// them apart.
bool SheetFiller::putTranslation(const CellAddress& a, std::string_view utf8Formula, const FileValue& value,
                                 const std::optional<std::string>& input, bool tooDeep, std::string* translated) {
    if (!input) {  // a function VELMOR lacks: the value the file holds
        ++doc_.formulasReadAsValues;
        if (tooDeep) lose(ReadLosses::kFormulaTooDeep, a);
        if (value.kind != FileValue::kNone) {
            lose(ReadLosses::kFormulaAsValue, a);
            return putValue(a, value);
        }
        // Without a value the cell would be empty: the formula as written stays in sight.
        lose(ReadLosses::kFormulaAsText, a);
        std::string_view written = utf8Formula;
        // Brings the formula to one form with a single leading sign: "of:=F(1)" and "F(1)" both
        // become "=F(1)". putText adds the apostrophe that keeps it from being calculated.
        if (written.substr(0, 3) == "of:") written.remove_prefix(3);
        // Appended rather than `"=" + std::string(...)`, which GCC 12 at -O3 warns of wrongly (-Wrestrict).
        return putText(a, written.substr(0, 1) == "=" ? std::string(written) : std::string("=").append(written));
    }
    // Set only when there is a translation. After the other two outcomes the caller's string is as
    // it was.
    if (translated) *translated = *input;
    return putTranslated(a, *input, value);
}

// A default look makes no cell, which keeps formatted but otherwise ordinary empty cells out of
// the book.
void SheetFiller::setLook(const CellAddress& a, const Look& look) {
    if (look.isDefault() || !checkAddress(a)) return;
    Cell* cell = doc_.book.getCell(a, true);
    cell->setTextColor(look.textColor);
    cell->setBackColor(look.backColor);
    cell->setAlignment(static_cast<int8_t>(look.alignment));
    cell->setFormat(look.format);
    cell->setThousandsMode(static_cast<int8_t>(look.thousands));
    if (look.font.size > 0 || !look.font.face.empty()) {
        const int font = fontIndexOf(look.font);
        // A negative index means the font could not be registered. The cell then keeps the font
        // index it has, and the rest of the look still applies.
        if (font >= 0) doc_.book.getCell(a, true)->setFontIndex(font);
    }
    // A cell stores its top and left lines alone. The bottom line of B2 is therefore set as the
    // top of B3, and its right line as the left of C2, which may create those cells.
    setLine(a, look.top, true);
    setLine(a, look.left, false);
    // A line beyond the table's last row or column has no cell to hold it.
    if (a.row < tableSize().rows) setLine(CellAddress{a.column, a.row + 1, a.page}, look.bottom, true);
    if (a.column < tableSize().columns) setLine(CellAddress{a.column + 1, a.row, a.page}, look.right, false);
}

// Tells a reader which formatted cells it can pass over. Beyond the table, a look that would not
// be seen in an empty cell is padding, while one with a fill or a line is not.
bool SheetFiller::isPadding(const CellAddress& a, const Look& look) const {
    if (look.isDefault()) return true;
    const TableSize& t = tableSize();
    return !showsWhenEmpty(look) && (a.column > t.columns || a.row > t.rows);
}

bool SheetFiller::showsWhenEmpty(const Look& look) {
    return look.backColor != -1 || look.top.width > 0 || look.left.width > 0 || look.bottom.width > 0 ||
           look.right.width > 0;
}

void SheetFiller::setLine(const CellAddress& a, const RuledLine& line, bool top) {
    // A line of no width is ignored and not written as zero, so it cannot erase the line a
    // neighbouring cell has already set on the shared edge.
    if (line.width <= 0 || line.style < 0 || line.style > 5) return;
    Cell* cell = doc_.book.getCell(a, true);
    // Width and style have four bits each, hence the limit of 15.
    const uint32_t width = static_cast<uint32_t>(std::min(line.width, 15)), style = static_cast<uint32_t>(line.style);
    const uint32_t colour = static_cast<uint32_t>(line.colour) & 0xFFFFFF;
    if (top) {
        // The top line uses bits 0 to 3 for the width and 8 to 11 for the style, the left line the
        // four bits above each. Width 2 with style 1 gives 0x0102 at the top and 0x1020 at the
        // left. The masks clear one line's bits and keep the other's, and the highest byte of the
        // colour word is preserved too.
        cell->setLineBits((cell->lineBits() & ~0x0F0Fu) | width | (style << 8));
        cell->setTopLineColor((cell->topLineColor() & 0xFF000000u) | colour);
    } else {
        cell->setLineBits((cell->lineBits() & ~0xF0F0u) | (width << 4) | (style << 12));
        cell->setLeftLineColor((cell->leftLineColor() & 0xFF000000u) | colour);
    }
}

// Gives the index of a font in the book, adding it if needed. 0 stands for the book's default font
// and -1 for failure. A missing face or size is filled in from the default before the comparison,
// so a look that merely repeats the default adds no entry.
int SheetFiller::fontIndexOf(const FontLook& font) {
    FontLook wanted = font;
    const FontLook standard = defaultFontOf(doc_.book);
    if (wanted.face.empty()) wanted.face = standard.face;
    if (wanted.size <= 0) wanted.size = standard.size;
    wanted.size = std::clamp(wanted.size, 1, 999);
    if (wanted == standard) return 0;
    std::optional<std::string> face = utf8ToSjis(wanted.face);
    if (!face) return -1;
    FontTable& fonts = doc_.book.fonts;
    // Entry 0 is the book's default font: a book read from a file gets it before any other.
    if (fonts.count() == 0) {
        const std::string& defaultFace = texts::defaultFontFace();
        // Without a measure the height is taken as four thirds of the size, so 12 gives 16.
        FontTable::Entry e{
            0, kDefaultFontSize, defaultFace,
            measure_ ? measure_->letterHeight(defaultFace, kDefaultFontSize * 10, 0) : kDefaultFontSize * 4 / 3};
        if (fonts.appendEntry(e) < 0) return -1;
    }
    // An equal font is reused, so that many cells with one look share an entry.
    const int found = fonts.find(wanted.size, *face, 0);
    if (found >= 0) return found;
    FontTable::Entry e{0, wanted.size, *face,
                       measure_ ? measure_->letterHeight(*face, wanted.size * 10, 0) : wanted.size * 4 / 3};
    return fonts.appendEntry(e);
}

void SheetFiller::putNote(const CellAddress& a, std::string_view utf8Note) {
    const TableSize& t = tableSize();
    if (utf8Note.empty() || a.column < 1 || a.row < 1 || a.column > t.columns || a.row > t.rows) return;
    // The note is kept in UTF-8 beside the book, not converted for a cell. A second note for the
    // same address replaces the first.
    doc_.notes[a] = std::string(utf8Note);
    lose(ReadLosses::kNote, a);
}

// Brings back a formula that formulaComment kept in a cell's comment. It must run after the cell's
// own value has been put, since it reads that value. A comment without such a formula is no
// failure, hence the true.
bool SheetFiller::putCommentFormula(const CellAddress& a, std::string_view utf8Comment) {
    std::optional<std::string> input = formulaOfComment(utf8Comment);
    if (!input) return true;
    const Cell* cell = doc_.book.findCell(a);
    // A formula the file gave the cell itself wins over the one kept beside its value; an error
    // value made VELMOR's error is a value.
    if (cell && !cell->input.empty() && cell->input.front() == '=' && !errorConstants_.count(a)) return true;
    // The cell still holds the constant the file gave. If that is a number, it is passed on as the
    // cached value before the formula replaces it, so it can be compared with the calculated
    // result.
    FileValue value;
    if (cell && !cell->input.empty()) {
        double number = 0;
        const CellInput::Bytes entered = cell->input.bytes();
        if (isPlainNumber(entered) && parseNumberText(entered, number)) {
            value.kind = FileValue::kNumber;
            value.number = number;
        }
    }
    return putTranslated(a, *input, value);
}

// The column comes as a 64-bit number and is narrowed only after the range check. A size outside
// the table or on a page without a sheet is ignored, and one above 10000 pixels is reduced to
// that.
void SheetFiller::setColumnWidth(int64_t column, int page, int pixels) {
    if (column >= 1 && column <= tableSize().columns && page >= 1 && page <= sheetCount() && pixels > 0)
        doc_.sizes.setColumnWidth(static_cast<int>(column), page, std::min(pixels, 10000));
}

void SheetFiller::setRowHeight(int64_t row, int page, int pixels) {
    if (row >= 1 && row <= tableSize().rows && page >= 1 && page <= sheetCount() && pixels > 0)
        doc_.sizes.setRowHeight(static_cast<int>(row), page, std::min(pixels, 10000));
}

// Splits a format into the parts a spreadsheet can express. The text before the tab is a printf
// format, the text after it the suffix: "$%.2f\t kg" gives prefix "$", 2 decimals and suffix "
// kg". No result means that the cell follows the defaults or that its format has no equivalent.
std::optional<NumberLook> numberLookOf(const std::string& format, int thousandsMode) {
    if (format.empty() && thousandsMode == -1) return std::nullopt;
    std::string printf = format, suffix;
    if (!format.empty()) {
        const size_t tab = format.find('\t');
        if (tab == std::string::npos) return std::nullopt;
        printf = format.substr(0, tab);
        suffix = format.substr(tab + 1);
    } else {
        // Grouping was chosen without a format, so the digits follow the number format of the
        // settings.
        printf = settings().numberFormat;
    }
    // prefix "%." digits "f": a fixed number of decimals; "%e" and "%E", with or without a
    // precision, an exponent; anything else has no equivalent ("%f" drops its trailing zeros,
    // "%g" chooses its own form, neither of which a number format code can say).
    const size_t percent = printf.find('%');
    if (percent == std::string::npos || percent + 1 >= printf.size()) return std::nullopt;
    NumberLook look;
    size_t i = percent + 1;
    if (printf[i] == 'e' || printf[i] == 'E') {
        // printf writes six decimals when "%e" has no precision.
        look.decimals = 6;
        look.exponent = printf[i++];
        if (i != printf.size()) return std::nullopt;
    } else {
        if (printf[i] != '.') return std::nullopt;
        ++i;
        while (i < printf.size() && printf[i] >= '0' && printf[i] <= '9' && look.decimals < 30)
            look.decimals = look.decimals * 10 + (printf[i++] - '0');
        // The conversion letter must be the last character, and at least one digit must stand
        // between the point and the letter: "%.f" is refused.
        if (i + 1 != printf.size() || i == percent + 2) return std::nullopt;
        if (printf[i] == 'e' || printf[i] == 'E')
            look.exponent = printf[i];
        else if (printf[i] != 'f')
            return std::nullopt;
    }
    const std::string prefix = printf.substr(0, percent);
    // Prefix and suffix are later written between quotes in a format code, so one that contains a
    // quote cannot be expressed.
    if (prefix.find('%') != std::string::npos || prefix.find('"') != std::string::npos ||
        suffix.find('"') != std::string::npos)
        return std::nullopt;
    look.prefix = sjisToUtf8(prefix);
    look.suffix = sjisToUtf8(suffix);
    // Digits of a mantissa are never grouped: a number with an exponent shows the same either way.
    look.grouping = !look.exponent && (thousandsMode == 1 || (thousandsMode == -1 && settings().digitGrouping));
    return look;
}

// The reverse of numberLookOf. Grouping is written as 1 or 0 and not as -1, so the look read from
// a file does not change with the user's settings. The outputs are untouched on failure.
bool formatOfNumberLook(const NumberLook& look, std::string& format, int& thousandsMode) {
    std::optional<std::string> p = utf8ToSjis(look.prefix), s = utf8ToSjis(look.suffix);
    if (!p || !s || look.decimals < 0 || look.decimals > 30) return false;
    format = *p + "%." + std::to_string(look.decimals) + (look.exponent ? look.exponent : 'f') + "\t" + *s;
    thousandsMode = look.grouping ? 1 : 0;
    return true;
}

// Prefix "$", grouping, 2 decimals and suffix " kg" give "$"#,##0.00" kg" as the code, quotes
// included. With an exponent and 2 decimals it is 0.00E+00. An empty result tells the writer that
// there is no code for this format.
std::string spreadsheetNumberFormat(const std::string& format, int thousandsMode) {
    std::optional<NumberLook> look = numberLookOf(format, thousandsMode);
    if (!look) return std::string();
    std::string code;
    if (!look->prefix.empty()) code += "\"" + look->prefix + "\"";
    code += look->grouping ? "#,##0" : "0";
    if (look->decimals > 0) {
        code += '.';
        code.append(static_cast<size_t>(look->decimals), '0');
    }
    if (look->exponent) {
        code += look->exponent;
        code += "+00";
    }
    if (!look->suffix.empty()) code += "\"" + look->suffix + "\"";
    return code;
}

// Takes the code apart from the front and accepts just the shapes that spreadsheetNumberFormat
// writes.
bool velmorNumberFormat(std::string_view code, std::string& format, int& thousandsMode) {
    // Reads a quoted text if there is one. The absence of a quote is a success with an empty text,
    // while an unclosed quote is a failure.
    auto literal = [&](std::string& out) {
        out.clear();
        if (code.empty() || code.front() != '"') return true;
        const size_t close = code.find('"', 1);
        if (close == std::string_view::npos) return false;
        out = std::string(code.substr(1, close - 1));
        code.remove_prefix(close + 1);
        return true;
    };
    NumberLook look;
    if (!literal(look.prefix)) return false;
    if (code.substr(0, 5) == "#,##0") {
        look.grouping = true;
        code.remove_prefix(5);
    } else if (!code.empty() && code.front() == '0') {
        code.remove_prefix(1);
    } else {
        return false;
    }
    if (!code.empty() && code.front() == '.') {
        code.remove_prefix(1);
        while (!code.empty() && code.front() == '0' && look.decimals < 30) {
            ++look.decimals;
            code.remove_prefix(1);
        }
    }
    // printf writes at least two digits of exponent, so only "E+00" shows the same.
    if (code.substr(0, 4) == "E+00" || code.substr(0, 4) == "e+00") {
        // Grouping with an exponent is refused because a NumberLook for a mantissa has no
        // grouping, and the code would not survive being written again.
        if (look.grouping) return false;
        look.exponent = code.front();
        code.remove_prefix(4);
    }
    // Whatever is left over, such as a second section after a semicolon, refuses the code. The
    // caller's format stays as it was.
    if (!literal(look.suffix) || !code.empty()) return false;
    return formatOfNumberLook(look, format, thousandsMode);
}

// Entry 0 of the font table is the book's default. An entry without a face follows the face of the
// settings, and a book without a usable entry gets the built-in default. The face is returned in
// UTF-8, as the files need it.
FontLook defaultFontOf(const CellBook& book) {
    if (const FontTable::Entry* e = book.fonts.entry(0); e && e->size > 0)
        return {sjisToUtf8(e->face.empty() ? settings().fontFace : e->face), e->size};
    return {sjisToUtf8(texts::defaultFontFace()), kDefaultFontSize};
}

// Gives nothing when the cell uses the default font, also when a separate entry merely repeats it.
// The writers can then leave the font out.
std::optional<FontLook> fontOf(const CellBook& book, const Cell& cell) {
    const FontTable::Entry* e = cell.fontIndex() > 0 ? book.fonts.entry(cell.fontIndex()) : nullptr;
    if (!e || e->size <= 0) return std::nullopt;
    FontLook look{sjisToUtf8(e->face.empty() ? settings().fontFace : e->face), e->size};
    if (look == defaultFontOf(book)) return std::nullopt;
    return look;
}

RuledLine topLineOf(const Cell& cell) {
    // Unpacks what setLine packed: line bits of 0x0102 give width 2 and style 1 for the top line.
    return {static_cast<int>(cell.lineBits() & 0xF), static_cast<int>((cell.lineBits() >> 8) & 0xF),
            static_cast<int32_t>(cell.topLineColor() & 0xFFFFFF)};
}

RuledLine leftLineOf(const Cell& cell) {
    return {static_cast<int>((cell.lineBits() >> 4) & 0xF), static_cast<int>((cell.lineBits() >> 12) & 0xF),
            static_cast<int32_t>(cell.leftLineColor() & 0xFFFFFF)};
}

namespace {

// The .xlsx border styles by VELMOR style (solid, dashed, dotted, dash-dot, dash-dot-dot, double)
// for a thin line and for a wider one; a solid line of 3 pixels or more is "thick", a double one
// is drawn as three.
struct XlsxStyles {
    const char* thin;
    const char* wide;
};
// The position in the table is the style number, so the order must not change: xlsxBorderStyle
// indexes it directly and ruledLineOfXlsx returns the position as the style.
constexpr XlsxStyles kXlsxStyles[] = {
    {"thin", "medium"},           {"dashed", "mediumDashed"},         {"dotted", "dotted"},
    {"dashDot", "mediumDashDot"}, {"dashDotDot", "mediumDashDotDot"}, {"double", "double"}};

}  // namespace

std::string xlsxBorderStyle(const RuledLine& line) {
    if (line.width <= 0 || line.style < 0 || line.style > 5) return std::string();
    // Width has three steps for solid lines and two for the others. A dashed line of 4 pixels is
    // written as "mediumDashed" and comes back 2 pixels wide.
    if (line.style == 0 && line.width >= 3) return "thick";
    return line.width == 1 ? kXlsxStyles[line.style].thin : kXlsxStyles[line.style].wide;
}

RuledLine ruledLineOfXlsx(std::string_view style, int32_t colour) {
    RuledLine line;
    line.colour = colour < 0 ? 0 : colour;
    if (style == "thick") {
        line.width = 3;
        return line;
    }
    // Two styles that VELMOR lacks are replaced by the nearest before the table is searched.
    if (style == "hair") style = "dotted";
    if (style == "slantDashDot") style = "mediumDashDot";
    for (int i = 0; i < 6; ++i) {
        if (style == kXlsxStyles[i].thin || style == kXlsxStyles[i].wide) {
            line.style = i;
            // "dotted" is the same word for thin and wide, and the test for thin comes first, so
            // it is read as 1 pixel. A double line needs 3 pixels to show its two strokes.
            line.width = i == 5 ? 3 : style == kXlsxStyles[i].thin ? 1 : 2;
            return line;
        }
    }
    // "none", an empty text and unknown styles end here as no line.
    return RuledLine{};
}

namespace {
// .ods carries the width itself. One to three pixels are given the widths other programs call
// thin, medium and thick, so that they keep them apart when they save the book in another format;
// wider lines are three quarters of a point a pixel.
double pointsOfLineWidth(int pixels) {
    return pixels == 1 ? 0.75 : pixels == 2 ? 1.75 : pixels == 3 ? 2.5 : pixels * 0.75;
}
int lineWidthOfPoints(double points) {
    // The bounds lie between the widths that pointsOfLineWidth writes, so 0.75, 1.75 and 2.5
    // points return as 1, 2 and 3 pixels. Beyond that 3 points give 4 pixels, and the upper limit
    // of 15 is what setLine can store.
    if (points <= 1.25) return 1;
    if (points <= 2.1) return 2;
    if (points <= 2.8) return 3;
    return static_cast<int>(std::clamp(std::lround(points / 0.75), 4L, 15L));
}
}  // namespace

// Of the styles, .ods has solid, dashed, dotted and double; dash-dot lines are written dashed, the
// nearest it has.
std::string odsBorder(const RuledLine& line) {
    if (line.width <= 0 || line.style < 0 || line.style > 5) return std::string();
    static const char* const kStyles[] = {"solid", "dashed", "dotted", "dashed", "dashed", "double"};
    // A solid red line of 2 pixels becomes "1.75pt solid #FF0000".
    char width[32];
    std::snprintf(width, sizeof width, "%.2fpt", pointsOfLineWidth(line.width));
    return std::string(width) + " " + kStyles[line.style] + " #" + hexOfColour(line.colour);
}

// Takes the words of a border in any order and skips those it does not know. "0.5mm solid #000000"
// is about 1.42 points and so a solid black line of 2 pixels.
RuledLine ruledLineOfOds(std::string_view border) {
    RuledLine line;
    double points = 0;
    bool haveWidth = false, haveStyle = false;
    line.colour = 0;
    while (!border.empty()) {
        const size_t blank = border.find(' ');
        const std::string_view word = border.substr(0, blank);
        border = blank == std::string_view::npos ? std::string_view() : border.substr(blank + 1);
        if (word.empty()) continue;
        if (word == "none" || word == "hidden") return RuledLine{};
        static const char* const kStyles[] = {"solid",        "dashed", "dotted", "double", "fine-dashed", "dash-dot",
                                              "dash-dot-dot", "groove", "ridge",  "inset",  "outset"};
        // The style numbers for the names above, position by position. Groove, ridge, inset and
        // outset have no counterpart and become solid.
        static const int kCodes[] = {0, 1, 2, 5, 1, 3, 4, 0, 0, 0, 0};
        bool isStyle = false;
        for (int i = 0; i < 11; ++i)
            if (word == kStyles[i]) {
                line.style = kCodes[i];
                isStyle = haveStyle = true;
            }
        if (isStyle) continue;
        if (word.front() == '#') {
            // A colour that cannot be parsed gives -1 and is drawn black.
            line.colour = std::max<int32_t>(0, colourFromHex(word));
        } else if (word.size() > 2 && word.substr(word.size() - 2) == "pt" &&
                   parseNumberText(word.substr(0, word.size() - 2), points)) {
            haveWidth = true;
        } else if (word.size() > 2 &&
                   (word.substr(word.size() - 2) == "cm" || word.substr(word.size() - 2) == "mm" ||
                    word.substr(word.size() - 2) == "in") &&
                   parseNumberText(word.substr(0, word.size() - 2), points)) {
            const std::string_view unit = word.substr(word.size() - 2);
            points *= unit == "cm" ? 72 / 2.54 : unit == "mm" ? 72 / 25.4 : 72;
            haveWidth = true;
        }
    }
    // Without both a style and a positive width there is no line. A missing colour is no obstacle,
    // as it starts as black.
    if (!haveStyle || !haveWidth || !(points > 0)) return RuledLine{};
    line.width = lineWidthOfPoints(points);
    // A double line shows as one only three pixels wide or more.
    if (line.style == 5) line.width = std::max(line.width, 3);
    return line;
}

namespace {
// Marks the comments that hold a VELMOR formula, so that a note of anyone else's that happens to
// begin with "=" stays a note.
constexpr std::string_view kFormulaMark = "VELMOR formula: ";
}  // namespace

std::string formulaComment(const std::string& sjisInput) { return std::string(kFormulaMark) + sjisToUtf8(sjisInput); }

namespace {
// Where VELMOR's mark begins a line of the comment.
size_t formulaMarkOf(std::string_view utf8Text) {
    // A mark in the middle of a sentence does not count, so the search goes on until one stands at
    // the start of the text or after a line break. In "Author\nVELMOR formula: =A1" it is found at
    // position 7.
    size_t mark = utf8Text.find(kFormulaMark);
    while (mark != std::string_view::npos && mark > 0 && utf8Text[mark - 1] != '\n')
        mark = utf8Text.find(kFormulaMark, mark + 1);
    return mark;
}
}  // namespace

std::string noteOfComment(std::string_view utf8Text) {
    // If what follows the mark is no usable formula, the whole comment is kept as a note, so no
    // words of the user are lost.
    if (!formulaOfComment(utf8Text)) return std::string(utf8Text);
    // The note is what stands before the mark, without the line breaks that separated the two.
    std::string_view note = utf8Text.substr(0, formulaMarkOf(utf8Text));
    while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.remove_suffix(1);
    return std::string(note);
}

std::optional<std::string> formulaOfComment(std::string_view utf8Text) {
    // Other programs may put the author's name on a line of its own before the text.
    size_t mark = formulaMarkOf(utf8Text);
    if (mark == std::string_view::npos) return std::nullopt;
    // Everything after the mark belongs to the formula. Line breaks and blanks at the end are
    // dropped, since another program may add them.
    std::string_view formula = utf8Text.substr(mark + kFormulaMark.size());
    while (!formula.empty() && (formula.back() == '\n' || formula.back() == '\r' || formula.back() == ' '))
        formula.remove_suffix(1);
    std::optional<std::string> input = utf8ToSjis(formula);
    // A cell holds one line, so a line break left inside means that something else was written
    // below the formula. The comment is then treated as an ordinary note.
    if (!input || !startsFormula(*input) || input->find('\n') != std::string::npos) return std::nullopt;
    return input;
}
