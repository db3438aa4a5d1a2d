// Entering a read book again with the text work and the compile on worker threads: the book must
// end exactly as an entry one by one leaves it, whatever its cells hold, share or make.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

namespace {

using Inputs = std::vector<std::pair<CellAddress, std::string>>;

// The trailing blank lets addresses follow one another in a line without further separators.
std::string addressText(const CellAddress& a) {
    return std::to_string(a.column) + "," + std::to_string(a.row) + "," + std::to_string(a.page) + " ";
}

// Everything an entry leaves in a book, a line per cell: input, kind, value, cycle mark, code (and
// whether it is shared, and from where), links in order, range records; then the recalculation
// queue; then every cell's shown text and value once recalculated.
std::vector<std::string> enteredBook(const Inputs& inputs, int32_t threshold) {
    CellBook b;
    // The inputs go straight into the cells, past setCellText, so nothing is compiled or linked
    // until reenterEveryCell runs. Each call builds its own book, so both runs start out equal.
    for (const auto& [address, input] : inputs) b.getCell(address, true)->input = input;
    std::vector<std::string> lines;
    {
        // The lock covers the entry and the first dump, so cells and queue are read as the entry
        // left them. The block ends it before the wait for the recalculation.
        CellBook::EditLock lock(b);
        // The threshold is not tied to a book, so the former value is put back right after the
        // entry; otherwise it would carry over into later entries.
        const int32_t was = setParallelEntryThreshold(threshold);
        reenterEveryCell(b);
        setParallelEntryThreshold(was);
        // Cells are written in the book's own order, so cells made by formulas must also be added
        // in the same order in both runs.
        for (Cell* c : b.cells) {
            std::ostringstream out;
            // Seventeen significant digits tell any two different doubles apart, so comparing the
            // lines compares the values exactly.
            out.precision(17);
            out << addressText(c->address) << c->input.str() << " k" << c->kind << " m" << c->cycleMark << " v"
                << c->value << " code";
            for (const CodeEntry& e : c->code()) out << " " << e.kind << ":" << e.words[0] << ":" << e.words[1];
            if (!c->code().empty()) out << " shared" << c->code().shared() << " " << addressText(c->code().base());
            out << " reads";
            for (const Cell* p : c->precedents()) out << " " << addressText(p->address);
            out << " read by " << c->dependentCount() << " ranges";
            // The index of each record is written along with its bounds: the records must sit in
            // the same places, not merely cover the same ranges.
            for (int32_t i : b.rangeRefs.ownedBy(c)) {
                const RangeReference& r = b.rangeRefs[i];
                out << " " << i << ":" << r.firstColumn << "," << r.firstRow << "," << r.lastColumn << "," << r.lastRow
                    << "," << r.firstPage << "," << r.lastPage;
            }
            lines.push_back(out.str());
        }
        // The whole queue goes into one line in its own order, so a different order alone makes
        // the runs differ.
        std::string queue = "queue";
        for (Cell* c : b.pendingRecalc()) queue += " " + addressText(c->address);
        lines.push_back(queue);
    }
    waitUntilIdle(b);
    for (Cell* c : b.cells) {
        std::ostringstream out;
        out.precision(17);
        out << addressText(c->address) << shownText(b, *c) << " " << c->value << " k" << c->kind;
        lines.push_back(out.str());
    }
    return lines;
}

// Cells come page by page, then row by row, which is also the order in which enteredBook creates
// them. A text of "-" leaves its cell out, while an empty text still makes one. The page is not
// passed on, so every page gets the same texts.
Inputs build(int rows, const std::function<std::string(int column, int row)>& text, int columns = 3, int pages = 1) {
    Inputs in;
    for (int page = 1; page <= pages; ++page)
        for (int row = 1; row <= rows; ++row)
            for (int column = 1; column <= columns; ++column) {
                std::string t = text(column, row);
                if (t != "-") in.emplace_back(CellAddress{column, row, page}, t);
            }
    return in;
}

std::string n(int v) { return std::to_string(v); }

TEST(CellInputWorkers, EnteringOnWorkersLeavesTheBookAsOneByOne) {
    // At 3 + 1100 + 1 = 1104 bytes this is past the longest input, so the cut falls among the plus
    // signs and the final "1" is lost.
    const std::string longFormula = "=A1" + std::string(1100, '+') + "1";
    struct Case {
        const char* name;
        Inputs inputs;
    } cases[] = {
        {"formulas copied down", build(3000,
                                       [](int c, int r) {
                                           // From row 2 on, column 2 has the same form relative to
                                           // its row, while column 3 always reads the fixed C1.
                                           // Row 1 refers to itself in both: "=A1*2+B1" in B1 and
                                           // "=A1+C1" in C1.
                                           return c == 1   ? n(r)
                                                  : c == 2 ? "=A" + n(r) + "*2+B" + n(r > 1 ? r - 1 : 1)
                                                           : "=A" + n(r) + "+C1";
                                       })},
        {"ranges, and constants ranges read", build(2000,
                                                    [](int c, int r) {
                                                        // Every fifth cell of column 1 is a formula, so the
                                                        // ranges read constants and results mixed. Column 2
                                                        // has ranges growing from A1; column 3 slides a
                                                        // window of two columns and six rows, which in the
                                                        // last rows reaches past the filled ones.
                                                        return c == 1   ? (r % 5 == 0 ? "=2*" + n(r) : n(r % 17))
                                                               : c == 2 ? "=Sum(A1:A" + n(r) + ")"
                                                                        : "=Sum(A" + n(r) + ":B" + n(r + 5) + ")";
                                                    })},
        {"compile errors", build(2000,
                                 [](int c, int r) {
                                     // Failing formulas lie scattered among good ones: row 7 ends
                                     // in an operator, row 11 in an open range. Row 77 fits both
                                     // tests and takes the first.
                                     return c == 1        ? n(r)
                                            : r % 7 == 0  ? "=A" + n(r) + "+"
                                            : r % 11 == 0 ? "=Sum(A1:"
                                                          : "=A" + n(r) + "/3";
                                 })},
        {"cycles and cells made by the formulas", build(2000,
                                                        [](int c, int r) {
                                                            // In every fifth row A and B read each other. The
                                                            // other rows read column E three rows down and
                                                            // column 3 reads column D; neither column is in the
                                                            // inputs, so the formulas have to make those cells.
                                                            return c == 1   ? "=B" + n(r) + "+1"
                                                                   : c == 2 ? (r % 5 == 0 ? "=A" + n(r) + "*2"
                                                                                          : "=E" + n(r + 3) + "+1")
                                                                            : "=D" + n(r) + "+A" + n(r);
                                                        })},
        {"texts, blanks, small letters and empty inputs", build(2000,
                                                                [](int c, int r) {
                                                                    // The formulas have small letters and blanks both
                                                                    // inside and outside quotes, and read cells holding
                                                                    // an apostrophe text, a word or nothing. Column 3
                                                                    // alternates them with plain negative numbers such
                                                                    // as "-2.5".
                                                                    return c == 1   ? (r % 3 == 0   ? "'" + n(r)
                                                                                       : r % 3 == 1 ? "word" + n(r)
                                                                                                    : "")
                                                                           : c == 2 ? "= a" + n(r) + " & \"x y\""
                                                                                    : (r % 2 ? "=len( a" + n(r) + " )"
                                                                                             : "-" + n(r) + ".5");
                                                                })},
        {"line breaks, TABs and inputs beyond the longest",
         build(2000,
               [&](int c, int r) {
                   // Breaks and TABs occur after a number, inside a formula and after one that
                   // ends in an operator, so the replaced text is what gets compiled or rejected.
                   return c == 1   ? (r % 2 ? n(r) + "\n" : "1 2")
                          : c == 2 ? (r % 4 == 0 ? longFormula : "=A" + n(r) + "\t+1\r")
                                   : (r % 3 == 0 ? "=A" + n(r) + "+\n" : "+" + n(r));
               })},
        {"3-D references", build(
                               1000,
                               [](int c, int r) {
                                   // Three pages of 1000 rows and 3 columns make 9000 inputs.
                                   // Column 2 sums one cell through pages 1 to 3; column 3 names
                                   // pages 2 and 1, so its reference is to its own page or another
                                   // depending on where it stands.
                                   return c == 1   ? n(r)
                                          : c == 2 ? "=Sum(1!A1:3!A" + n(r) + ")"
                                                   : "=2!A" + n(r) + "+1!B" + n(r);
                               },
                               3, 3)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // INT32_MAX keeps every book here below the threshold and gives the reference; 0 sends
        // even the smallest entry to the workers.
        const std::vector<std::string> alone = enteredBook(k.inputs, INT32_MAX);
        const std::vector<std::string> workers = enteredBook(k.inputs, 0);
        // Equal sizes keep the loop inside both lists, and a cell made in only one of the runs is
        // caught here.
        ASSERT_EQ(workers.size(), alone.size());
        // The first difference ends the test, as one wrong link or index would otherwise repeat
        // through thousands of lines.
        for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(workers[i], alone[i]) << "line " << i;
    }
}

}  // namespace
