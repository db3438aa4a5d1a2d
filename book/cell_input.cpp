// Cell input: the text into the cell, its formula compiled and linked, the recalculation queued;
// one text into a range; every cell entered again after a book was read (for a large book, the
// cells' text work and compiles done on every core and the links and stores made in cell order
// on the calling thread, so that it ends as an entry one by one leaves it).
#include "book/cell_input.h"

#include <vector>

#include <algorithm>

#include "model/cell_book.h"
#include "model/piece_workers.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "formula/compiler_scan.h"
#include "formula/evaluator.h"
#include "formula/formula_compiler.h"
#include "formula/recalc.h"

namespace {

// The longest prefix of at most limit bytes that does not end inside a double-byte character.
size_t cutLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t i = 0;
    while (i < limit) {
        size_t step = isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

void unlink(CellBook& book, Cell& cell) {
    for (Cell* p : cell.precedents()) p->dependents().remove(&cell);
    cell.clearPrecedents();
    book.rangeRefs.removeOwnedBy(&cell);
    cell.releaseCode();
}

// Digits with an optional sign and decimal fraction: a text that compiles to one number.
bool isPlainNumber(std::string_view t) {
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (digits == 0) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    }
    return i == t.size();
}

bool startsFormula(char c) { return c == '+' || c == '-' || c == '=' || (c >= '0' && c <= '9'); }

// The value the compiled form of a plain number gives: the compiler's number, negated for a
// leading minus. False for any other text.
bool plainNumberValue(std::string_view t, double& value) {
    if (!isPlainNumber(t)) return false;
    const size_t first = t[0] == '+' || t[0] == '-' ? 1 : 0;
    if (formula_scan::decimalEnd(t.data(), t.size(), first) != t.size()) return false;
    const double v = formula_scan::decimalValue(t.data(), first, t.size());
    value = t[0] == '-' ? -v : v;
    return true;
}

// Whether normaliseFormula gives source unchanged. Most formulas have no blank and no
// double-byte character: they stay as they are.
bool alreadyNormal(std::string_view source, size_t capacity) {
    const size_t room = capacity > 0 ? capacity - 1 : 0;
    if (source.empty()) return true;
    if (source[0] == '\'' || isLeadByte(static_cast<unsigned char>(source[0])))
        return cutLength(source, room) == source.size();
    return source.size() <= room && std::none_of(source.begin(), source.end(), [](char c) {
               return c == ' ' || isLeadByte(static_cast<unsigned char>(c));
           });
}

}  // namespace

std::string normaliseFormula(std::string_view source, size_t capacity) {
    size_t room = capacity > 0 ? capacity - 1 : 0;
    if (alreadyNormal(source, capacity)) return std::string(source);
    if (source[0] == '\'' || isLeadByte(static_cast<unsigned char>(source[0])))
        return std::string(source.substr(0, cutLength(source, room)));
    std::string out;
    out.reserve(std::min(source.size(), room));
    bool quoted = false;
    for (size_t i = 0; i < source.size() && out.size() < room; ++i) {
        char c = source[i];
        if (isLeadByte(static_cast<unsigned char>(c))) {
            if (i + 1 >= source.size()) {  // a lead byte at the end is kept and ends the text
                out += c;
                break;
            }
            if (out.size() + 2 > room) break;
            out += c;
            out += source[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            continue;
        out += c;
    }
    return out;
}

size_t sourcePosition(std::string_view source, size_t position) {
    if (source.empty() || source[0] == '\'' || isLeadByte(static_cast<unsigned char>(source[0])))
        return std::min(position, source.size());
    size_t kept = 0;
    bool quoted = false;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            continue;
        if (kept == position) return i;
        if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < source.size()) {
            kept += 2;
            ++i;
        } else {
            ++kept;
        }
    }
    return source.size();
}

namespace {

// The texts an entry works on, in room the thread keeps between entries: entering every cell of a
// book read from a file would otherwise allocate the compiler's copy of each formula longer than a
// short string. An entry made while another is under way on the thread takes room of its own.
class EntryTexts {
public:
    // The thread's room is used where it lies: an entry of a whole book makes millions of these.
    EntryTexts()
        : borrowed_(!spare_.inUse), typed(borrowed_ ? spare_.typed : own_.typed),
          normalised(borrowed_ ? spare_.normalised : own_.normalised) {
        if (borrowed_) spare_.inUse = true;
    }
    ~EntryTexts() {
        if (!borrowed_) return;
        typed.clear();
        normalised.clear();
        spare_.inUse = false;
    }
    EntryTexts(const EntryTexts&) = delete;
    EntryTexts& operator=(const EntryTexts&) = delete;

private:
    struct Texts {
        std::string typed, normalised;
    };
    struct Spare : Texts {
        bool inUse = false;
    };
    Texts own_;
    const bool borrowed_;

public:
    std::string& typed;       // the input as cut, where a line break or TAB had to go
    std::string& normalised;  // a formula's text as the compiler takes it

private:
    static thread_local Spare spare_;
};

thread_local EntryTexts::Spare EntryTexts::spare_;

// How enterText enters a text: mode and recalc as for setCellText.
struct EntryOptions {
    CellInputMode mode = kInputReplace;
    bool recalc = true;
    // The caller requests the recalculation itself (and reads no result for a plain number).
    bool recalcLater = false;
    // The caller knows that the cell owns no range record before this entry.
    bool ownsNothing = false;
    // The text holds the bytes of the cell's input.
    bool textIsInput = false;
};

// Line breaks and TABs in t become blanks: a TAB would split the cell in two on every copy to
// the clipboard and every export. Nearly no input has one: a test of all bytes at once, without a
// branch for each, and a copy (into room, which t then names) only for the text that has one.
// Whether there was one.
bool blankBreaks(std::string_view& t, std::string& room) {
    const auto breaks = [](char c) { return c == '\r' || c == '\n' || c == '\t'; };
    bool anyBreak = false;
    for (char c : t) anyBreak |= breaks(c);
    if (anyBreak) {
        room.assign(t);
        std::replace_if(room.begin(), room.end(), breaks, ' ');
        t = room;
    }
    return anyBreak;
}

// An empty text: the cell holds nothing and reads nothing any more.
void emptyCell(CellBook& book, Cell& cell, CellInputMode mode) {
    if (mode != kInputReload) unlink(book, cell);
    book.dropResultText(cell);
    cell.input.clear();
    cell.value = 0.0;
    cell.kind = kKindEmpty;
    cell.textLength = 0;
    book.rangeRefs.removeOwnedBy(&cell);
}

// A text that is no formula: the cell shows it, after its apostrophe if it has one.
void textCell(CellBook& book, Cell& cell, std::string_view t) {
    book.dropResultText(cell);
    cell.value = 0.0;
    cell.kind = kKindString;
    static_assert(kMaxInputLength < 2047, "a text's start and length fit the cell's fields");
    cell.setTextStart(t[0] == '\'' ? 1 : 0);
    cell.setTextLength(static_cast<int32_t>(t.size() - static_cast<size_t>(cell.textStart)));
    cell.input = t;
}

// setCellText; compileFailed tells whether the text was a formula that did not compile (such a
// cell never takes the cycle mark).
int enterText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, const EntryOptions& options,
              bool& compileFailed) {
    const CellInputMode mode = options.mode;
    const bool recalc = options.recalc, recalcLater = options.recalcLater;
    const bool ownsNothing = options.ownsNothing, textIsInput = options.textIsInput;
    compileFailed = false;
    CellBook::EditLock lock(book);
    // The shared default cell stands for every absent cell; it must never take input.
    if (book.isDefault(&cell)) return 0;
    // A book being read is entered under one lock, so no evaluation can race with it there.
    if (mode != kInputReload) settleBeforeInput(book, cell);
    cell.cycleMark = 0;
    EntryTexts texts;
    // The text as it is to be entered. It may lie in the cell's own input (a book entered again):
    // it is read before the input changes, and the input takes it only where they differ or
    // through an assignment that allows its own bytes.
    std::string_view t = text.substr(0, cutLength(text, kMaxInputLength));
    const bool anyBreak = blankBreaks(t, texts.typed);
    if (mode == kInputReplace) unlink(book, cell);
    // Whether the input differs from x: against the text where that is the input as it stands, as
    // a formula the input keeps coded would be decoded again for it.
    const bool inputIsT = textIsInput && !anyBreak && t.size() == text.size();
    const auto inputDiffers = [&](std::string_view x) { return inputIsT ? x != t : cell.input != x; };

    int result;
    if (t.empty()) {
        emptyCell(book, cell, mode);
        result = kInputTextResult;
    } else if (startsFormula(t[0])) {
        // Most texts are normal already (and a cell entered again mostly gets the text it has):
        // they are copied only for the compiler, which changes its text, and into the cell only
        // where they differ from what it holds.
        const bool normal = alreadyNormal(t, kMaxInputLength + 1);
        std::string& normalised = texts.normalised;
        if (!normal) normalised = normaliseFormula(t, kMaxInputLength + 1);
        const std::string_view formula = normal ? std::string_view(t) : std::string_view(normalised);
        // A plain number that is to be evaluated now keeps only its value (see below): it is
        // read here as the compiler reads it, without code to build, link, run and release.
        double number;
        if ((recalc || recalcLater) && cell.precedentCount() == 0 && (ownsNothing || !book.rangeRefs.ownsAny(&cell)) &&
            plainNumberValue(formula, number)) {
            cell.releaseCode();
            book.dropResultText(cell);
            if (inputDiffers(formula)) cell.input = formula;
            cell.kind = kKindNumber;
            cell.value = number;
            // The first showing, which requests the recalculation itself, asks for no result.
            result = !recalcLater && book.rangeRefs.anyCovers(cell.address) ? kKindNumber : 0;
            if (recalc && requestRecalc(book, cell, mode == kInputReload) == kErrorCycle) {
                cell.cycleMark = kErrorCycle;
                result = kErrorCycle;
            }
            return result;
        }
        if (normal) normalised = t;  // t stays as typed for a failure
        int position = 0;
        result = compileFormula(book, cell, normalised, position);
        if (result < 0) {
            errorPosition = position;
            book.dropResultText(cell);
            if (inputDiffers(t)) cell.input = t;
            cell.setKind(result);
            compileFailed = true;
            // The formulas that read the cell fail with its error from now on.
            if (recalc) requestRecalc(book, cell, mode == kInputReload);
            return result;
        }
        // Until it is evaluated the cell keeps giving the text it gave.
        if (inputDiffers(normalised)) {
            book.keepTextApart(cell);
            cell.input = std::move(normalised);
        }
    } else {
        textCell(book, cell, t);
        result = kInputTextResult;
    }

    // A constant that a range reads, and a plain number that is to be recalculated, is evaluated
    // now and keeps only its value: its compiled form would never give another.
    if (cell.precedentCount() == 0 && !book.rangeRefs.ownsAny(&cell)) {
        if (book.rangeRefs.anyCovers(cell.address)) {
            result = recalculateCell(book, cell);
            cell.releaseCode();
        } else if ((recalc || recalcLater) && [&] {
                       const CellInput::Bytes input = cell.input.bytes();
                       return isPlainNumber(input);
                   }()) {
            // Evaluated before its recalculation, which reads nothing else, and before any
            // reader, which comes after it; the result is still the compiler's.
            recalculateCell(book, cell);
            cell.releaseCode();
        }
    }

    if (recalc && requestRecalc(book, cell, mode == kInputReload) == kErrorCycle) {
        cell.cycleMark = kErrorCycle;
        result = kErrorCycle;
    }
    return result;
}

}  // namespace

int setCellText(CellBook& book, Cell& cell, std::string_view text, int& errorPosition, CellInputMode mode,
                bool recalc) {
    bool compileFailed;
    return enterText(book, cell, text, errorPosition, EntryOptions{.mode = mode, .recalc = recalc}, compileFailed);
}

int fillRange(CellBook& book, std::string_view text, int& errorPosition, const CellRange& range, int flags) {
    // Only addresses inside the table can hold cells.
    const TableSize& size = tableSize();
    int firstColumn = std::max(range.first.column, 1);
    int lastColumn = std::min(range.last.column, size.columns);
    int firstRow = std::max(range.first.row, 1);
    int lastRow = std::min(range.last.row, size.rows);
    int page = range.first.page;
    if (firstColumn > lastColumn || firstRow > lastRow || page < 1 || page > size.pages) return 0;

    int result = 0;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        for (int row = firstRow; row <= lastRow; ++row) {
            CellBook::EditLock lock(book);
            CellAddress address{column, row, page};
            if (!text.empty()) {
                result = setCellText(book, *book.getCell(address, true), text, errorPosition, kInputReplace, true);
                continue;
            }
            Cell* cell = book.getCell(address, false);
            if (book.isDefault(cell)) continue;
            if ((flags & (kFillDelete | kFillResetColours)) == (kFillDelete | kFillResetColours)) {
                cell->setTextColor(-1);
                cell->setBackColor(-1);
            }
            result = setCellText(book, *cell, "", errorPosition, kInputReplace, true);
        }
    }
    return result;
}

namespace {

int32_t parallelEntryThreshold = 50000;

// What a reload entry of one cell needs that depends on its input and address alone, worked out
// away from the book (see reenterEveryCell): the text work and the compile. The book is left to
// the calling thread, which stores and links in cell order.
struct PreparedEntry {
    enum Kind : uint8_t {
        kOther,    // empty, a text, or anything unusual: entered the ordinary way
        kNumber,   // a plain number, read as the compiler would
        kFormula,  // compiled
        kFailed,   // a formula that did not compile
    };
    Kind kind = kOther;
    bool keepsInput = true;   // what the cell is to hold is its input as it stands
    bool plainAfter = false;  // the input the cell keeps is a plain number
    int32_t result = 0;
    double value = 0.0;
    // Into the piece's pools: the text the cell is to hold (where !keepsInput), the code entries,
    // the single cells read and the ranges read.
    uint32_t text = 0, textLength = 0;
    uint32_t entries = 0, entryCount = 0;
    uint32_t links = 0, linkCount = 0;
    uint32_t ranges = 0, rangeCount = 0;
};

// A run of cells in store order and what was prepared for them. The pools keep their room from
// one use of the piece to the next, so a book's worth of formulas costs no allocation per cell.
// Each on cache lines of its own: a worker fills one while others fill the pieces beside it.
//
// The cells' inputs and addresses are copied in as they are gathered: the workers then never read
// the cells, whose cache lines this thread is about to write.
struct Gathered {
    Cell* cell = nullptr;
    CellInput input;
    CellAddress address;
};
struct alignas(64) PreparedPiece {
    std::vector<Gathered> input;
    std::vector<PreparedEntry> prepared;
    std::vector<CodeEntry> code;
    std::vector<CellAddress> links;
    std::vector<RangeReference> ranges;
    std::string texts;
};

uint32_t appendText(std::string& pool, std::string_view t) {
    const uint32_t at = static_cast<uint32_t>(pool.size());
    pool.append(t);
    return at;
}

// What enterText would work out for the reload of a cell with this input at this address before it
// touches the book. Reads the cell's input and address only.
void prepareEntry(const Gathered& cell, const TableSize& table, PreparedPiece& piece, PreparedEntry& out) {
    out = PreparedEntry{};
    const CellInput::Bytes input = cell.input.bytes();
    const std::string_view text = input;
    std::string_view t = text.substr(0, cutLength(text, kMaxInputLength));
    thread_local std::string typed, normalised;
    blankBreaks(t, typed);
    if (t.empty() || !startsFormula(t[0])) return;
    std::string_view formula = t;
    if (!alreadyNormal(t, kMaxInputLength + 1)) {
        normalised = normaliseFormula(t, kMaxInputLength + 1);
        formula = normalised;
    }
    if (plainNumberValue(formula, out.value)) {
        out.kind = PreparedEntry::kNumber;
        out.keepsInput = formula == text;
        if (!out.keepsInput) {
            out.text = appendText(piece.texts, formula);
            out.textLength = static_cast<uint32_t>(formula.size());
        }
        return;
    }
    if (formula.data() != normalised.data()) normalised.assign(formula);
    thread_local CompiledFormula compiled;
    out.result = compileFormulaEntries(normalised, cell.address, table, compiled);
    if (out.result < 0) {
        out.kind = PreparedEntry::kFailed;
        out.keepsInput = t == text;
        if (!out.keepsInput) {
            out.text = appendText(piece.texts, t);
            out.textLength = static_cast<uint32_t>(t.size());
        }
        return;
    }
    out.kind = PreparedEntry::kFormula;
    out.keepsInput = normalised == text;
    if (!out.keepsInput) {
        out.text = appendText(piece.texts, normalised);
        out.textLength = static_cast<uint32_t>(normalised.size());
    }
    out.plainAfter = isPlainNumber(normalised);
    // Copied out of the thread's compile buffer: a code block made here would take its number
    // under the lock every block takes, which the workers would then wait for in turn.
    out.entries = static_cast<uint32_t>(piece.code.size());
    out.entryCount = static_cast<uint32_t>(compiled.count);
    piece.code.insert(piece.code.end(), compiled.entries, compiled.entries + compiled.count);
    out.links = static_cast<uint32_t>(piece.links.size());
    out.linkCount = static_cast<uint32_t>(compiled.links.size());
    piece.links.insert(piece.links.end(), compiled.links.begin(), compiled.links.end());
    out.ranges = static_cast<uint32_t>(piece.ranges.size());
    out.rangeCount = static_cast<uint32_t>(compiled.ranges.size());
    piece.ranges.insert(piece.ranges.end(), compiled.ranges.begin(), compiled.ranges.end());
}

void preparePiece(PreparedPiece& piece, const TableSize& table) {
    piece.prepared.resize(piece.input.size());
    piece.code.clear();
    piece.links.clear();
    piece.ranges.clear();
    piece.texts.clear();
    for (size_t i = 0; i < piece.input.size(); ++i) prepareEntry(piece.input[i], table, piece, piece.prepared[i]);
}

// The reload entry of a cell prepared by prepareEntry: what enterText does in that mode, with the
// text work and the compile done. Whatever the preparation could not foresee (a text, an empty
// cell, a number the book's links keep from its shortcut) is entered the ordinary way.
void enterPrepared(CellBook& book, Cell& cell, const PreparedPiece& piece, const PreparedEntry& p,
                   const EntryOptions& options, bool& compileFailed) {
    compileFailed = false;
    const auto kept = [&] { return std::string_view(piece.texts.data() + p.text, p.textLength); };
    switch (p.kind) {
    case PreparedEntry::kNumber:
        if (cell.precedentCount() != 0 || (!options.ownsNothing && book.rangeRefs.ownsAny(&cell))) break;
        if (book.isDefault(&cell)) return;
        cell.cycleMark = 0;
        cell.releaseCode();
        book.dropResultText(cell);
        if (!p.keepsInput) cell.input = kept();
        cell.kind = kKindNumber;
        cell.value = p.value;
        return;
    case PreparedEntry::kFailed:
        if (book.isDefault(&cell)) return;
        cell.cycleMark = 0;
        cell.releaseCode();
        book.dropResultText(cell);
        if (!p.keepsInput) cell.input = kept();
        cell.setKind(p.result);
        compileFailed = true;
        return;
    case PreparedEntry::kFormula: {
        if (book.isDefault(&cell)) return;
        cell.cycleMark = 0;
        cell.releaseCode();
        thread_local CompiledFormula linked;
        linked.code = FormulaCode();
        linked.entries = piece.code.data() + p.entries;
        linked.count = static_cast<int32_t>(p.entryCount);
        linked.links.assign(piece.links.begin() + p.links, piece.links.begin() + p.links + p.linkCount);
        linked.ranges.assign(piece.ranges.begin() + p.ranges, piece.ranges.begin() + p.ranges + p.rangeCount);
        linkFormula(book, cell, linked);
        if (!p.keepsInput) {
            book.keepTextApart(cell);
            cell.input = kept();
        }
        if (cell.precedentCount() == 0 && !book.rangeRefs.ownsAny(&cell) &&
            (book.rangeRefs.anyCovers(cell.address) || p.plainAfter)) {
            recalculateCell(book, cell);
            cell.releaseCode();
        }
        return;
    }
    case PreparedEntry::kOther: break;
    }
    int errorPosition = 0;
    const CellInput::Bytes input = cell.input.bytes();
    enterText(book, cell, input, errorPosition, options, compileFailed);
}

// reenterEveryCell's loop with the text work and the compile on workers. Only this thread reads
// the store and changes the book; the workers work on copies of the inputs and addresses of cells
// it has not entered yet, which no entry of an earlier cell changes (an entry writes its own
// cell, the dependents of the cells it reads, and cells it makes, which are never entered).
void enterOnWorkers(CellBook& book, unsigned workers, const EntryOptions& reload, std::vector<Cell*>& failed,
                    ProgressSink* progress) {
    constexpr size_t kPieceCells = 1024;
    const TableSize table = tableSize();
    PieceWorkers<PreparedPiece> pool(workers, size_t{4} * (workers + 1),
                                     [table](PreparedPiece& piece) { preparePiece(piece, table); });
    CellStore::Iterator it = book.cells.begin();
    Cell* lastGathered = nullptr;
    uint64_t handed = 0, taken = 0;
    int32_t entered = 0;
    // Cells made meanwhile are skipped, as the walk one by one skips them.
    const auto gather = [&] {
        while (handed - taken < pool.capacity() && it != book.cells.end()) {
            PreparedPiece& piece = pool.toFill(handed);
            size_t n = 0;
            piece.input.resize(kPieceCells);
            for (; it != book.cells.end() && n < kPieceCells; ++it) {
                Cell* cell = *it;
                if (cell->madeMark) continue;
                Gathered& g = piece.input[n++];
                g.cell = cell;
                g.input = cell->input;
                g.address = cell->address;
            }
            piece.input.resize(n);
            if (n == 0) break;
            lastGathered = piece.input.back().cell;
            pool.hand(handed++);
        }
    };
    gather();
    while (taken < handed) {
        const PreparedPiece& piece = pool.take(taken);
        const int32_t count = book.cells.size();
        for (size_t i = 0; i < piece.input.size(); ++i) {
            if (progress && (++entered & 4095) == 0) progress->setValue(entered);
            bool compileFailed;
            enterPrepared(book, *piece.input[i].cell, piece, piece.prepared[i], reload, compileFailed);
            if (compileFailed) failed.push_back(piece.input[i].cell);
        }
        ++taken;
        // Cells were made: the walk's place is found again after the last cell gathered.
        if (book.cells.size() != count && lastGathered) {
            it = book.cells.lowerBound(lastGathered->address);
            ++it;
        }
        gather();
    }
}

}  // namespace

int32_t setParallelEntryThreshold(int32_t cells) {
    const int32_t was = parallelEntryThreshold;
    parallelEntryThreshold = cells;
    return was;
}

void reenterEveryCell(CellBook& book, ProgressSink* progress) {
    CellBook::EditLock lock(book);
    // Compiling creates the cells formulas read; they are new and empty and take no entry. The
    // book marks them as it makes them, so no list of every cell is made. The marks go whichever
    // way the entry ends: a mark left behind would keep a cell typed into later from a next entry.
    std::vector<Cell*> made;
    struct Noting {
        CellBook& book;
        std::vector<Cell*>& made;
        ~Noting() {
            book.noteCreatedCells(nullptr);
            for (Cell* c : made)
                if (c) c->madeMark = 0;
        }
    } noting{book, made};
    book.noteCreatedCells(&made);
    // Every cell is compiled first and the recalculation requested once for all of them: a
    // request per cell would walk again, for each, into everything that reads it.
    std::vector<Cell*> failed;  // whose formula did not compile, in cell order
    // Only a cell's own entry gives it range records: in a book read with none, a cell owns
    // none until it is entered.
    const bool noRanges = book.rangeRefs.size() == 0;
    if (progress) progress->setRange(0, book.cells.size());
    int32_t entered = 0;
    const EntryOptions reload{
        .mode = kInputReload, .recalc = false, .recalcLater = true, .ownsNothing = noRanges, .textIsInput = true};
    // A large book has the text work and the compile of its cells done on every core; this thread
    // links and stores them in cell order, so the book ends as an entry one by one leaves it.
    const unsigned cores = usableCores();
    const bool onWorkers = book.cells.size() > parallelEntryThreshold && (cores > 1 || parallelEntryThreshold == 0);
    if (onWorkers) enterOnWorkers(book, std::clamp(cores, 2u, 16u) - 1, reload, failed, progress);
    // One by one otherwise.
    for (CellStore::Iterator it = onWorkers ? book.cells.end() : book.cells.begin(); it != book.cells.end(); ++it) {
        Cell* cell = *it;
        if (cell->madeMark) continue;
        if (progress && (++entered & 4095) == 0) progress->setValue(entered);
        const int32_t count = book.cells.size();
        int errorPosition = 0;
        bool compileFailed;
        // The entry copies the text before it changes the cell.
        const CellInput::Bytes input = cell->input.bytes();
        enterText(book, *cell, input, errorPosition, reload, compileFailed);
        if (compileFailed) failed.push_back(cell);
        if (book.cells.size() != count) {  // cells were made: the entry's place may have moved
            CellStore::Position at = it.position();
            book.cells.findNear(cell->address, at);
            it = book.cells.iteratorAt(at);
        }
    }
    book.noteCreatedCells(nullptr);
    // The cells made meanwhile, in cell order.
    std::sort(made.begin(), made.end(), [](const Cell* a, const Cell* b) { return a->address < b->address; });
    requestRecalcInEntryOrder(book, made, failed);
}
