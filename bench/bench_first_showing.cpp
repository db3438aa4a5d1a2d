// Where the first showing of a large book goes: reading the .vlb, entering every cell again (and,
// apart, what its text work and its compile alone cost), the recalculation, writing. Each phase is
// timed on its own, in the order velmor-cli convert runs them.
//
//     bench_first_showing                          # a standard book of 1 million cells, made here
//     bench_first_showing BOOK.vlb ROWS PAGES      # a book file, in a table of ROWS x 26 x PAGES
//
// The standard book is the side-by-side shape: 13 columns of numbers, 12 of formulas chained down
// their columns, and a Sum of 10 rows x 25 columns in the last. Run it under taskset to choose the
// cores; the entry uses as many as the process may run on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "book/cell_input.h"
#include "files/document.h"
#include "files/native_file.h"
#include "formula/formula_compiler.h"
#include "formula/recalc.h"
#include "model/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string columnLetters(int c) {
    std::string s;
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string standardBook(int rows, int pages) {
    std::string out = "- VELMOR SaveVersion \t370 -\n";
    char number[32];
    for (int p = 1; p <= pages; ++p)
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 26; ++c) {
                out += "Adr\t" + std::to_string(c) + "\t" + std::to_string(r) + "\t" + std::to_string(p) + "\nSik\t";
                if (c <= 13) {
                    std::snprintf(number, sizeof number, "%.17g", (r * 7.0 + c) / 4);
                    out += number;
                } else if (c <= 25) {
                    const std::string own = columnLetters(c), source = columnLetters(c - 13);
                    out += r == 1 ? "=" + source + "1*2"
                                  : "=" + source + std::to_string(r) + "+" + own + std::to_string(r - 1) + "*0.5";
                } else {
                    out += "=Sum(A" + std::to_string(std::max(1, r - 9)) + ":Y" + std::to_string(r) + ")";
                }
                out += "\n\n";
            }
    return out + "END\n";
}

// Discards what is written, as a write to a fast disk would cost nothing beyond the formatting.
class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    int rows = 38462, pages = 1;
    if (argc >= 4) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "bench_first_showing: cannot read %s\n", argv[1]);
            return 1;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        rows = std::atoi(argv[2]);
        pages = std::atoi(argv[3]);
    } else {
        text = standardBook(rows, pages);
    }
    setTableSize(TableSize{26, std::max(rows, 10), std::max(pages, 3)});

    BookDocument doc;
    Clock::time_point t = Clock::now();
    {
        std::istringstream in(std::move(text));
        readNative(doc.book, in);
    }
    const double read = since(t);
    const int32_t cells = doc.book.cellCount();

    // The entry's text work and its compile, each alone over every cell, leaving the book as read.
    t = Clock::now();
    size_t formulas = 0;
    for (const Cell* cell : doc.book.cells) {
        const CellInput::Bytes input = cell->input.bytes();
        std::string normal = normaliseFormula(input, kMaxInputLength + 1);
        formulas += !normal.empty() && normal[0] == '=';
    }
    const double textWork = since(t);
    t = Clock::now();
    CompiledFormula compiled;
    std::string formula;
    const TableSize table = tableSize();
    for (const Cell* cell : doc.book.cells) {
        if (!cell->input.starts_with('=')) continue;
        formula = cell->input.str();
        compileFormulaEntries(formula, cell->address, table, compiled);
    }
    const double compile = since(t);

    t = Clock::now();
    reenterEveryCell(doc.book);
    const double enter = since(t);
    t = Clock::now();
    waitUntilIdle(doc.book);
    const double recalc = since(t);
    t = Clock::now();
    {
        NullBuffer sink;
        std::ostream out(&sink);
        writeNative(doc.book, out);
    }
    const double write = since(t);

    std::printf("cells %d, formulas %zu\n", cells, formulas);
    std::printf("%-34s %8.3f s\n", "read the .vlb", read);
    std::printf("%-34s %8.3f s\n", "enter every cell", enter);
    std::printf("%-34s %8.3f s\n", "  of it, alone: cut and normalise", textWork);
    std::printf("%-34s %8.3f s\n", "  of it, alone: compile", compile);
    std::printf("%-34s %8.3f s\n", "recalculate", recalc);
    std::printf("%-34s %8.3f s\n", "write the .vlb", write);
    std::printf("%-34s %8.3f s\n", "total (without the alone lines)", read + enter + recalc + write);
    return 0;
}
