// LibreOffice as the reference reader: it recalculates VELMOR's .xlsx and .ods books with the
// same values, and the books it writes read back with the same values. Runs LibreOffice headless
// with a profile folder of its own that tells it to recalculate every book it loads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/texts.h"
#include "formula/evaluator.h"
#include "tests/files/feature_book.h"
#include "tests/libreoffice/libreoffice_support.h"

using namespace exchangetest;

namespace {

class LibreOffice : public LibreOfficeFolder {
protected:
    bool convert(const std::string& input, const std::string& to, const std::string& outFolder) {
        return convertInto(input, to, outFolder);
    }

    void save(const BookDocument& doc, const std::string& name) {
        // The stream closes when save() returns, so the file is complete before convert() opens
        // it. Binary mode keeps the bytes as they are.
        std::ofstream out(file(name), std::ios::binary);
        out << written(doc, name);
    }
};

// One sheet of LibreOffice's CSV: TAB-separated, texts in quotes when they need them.
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return tabRows(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The value a VELMOR cell shows, against LibreOffice's text of it.
void expectSame(const CellBook& book, const Cell* cell, const std::string& theirs, const std::string& where) {
    CellValue v = cell ? valueOf(book, *cell) : CellValue{};
    if (v.kind == CellValue::kNumber) {
        char* end = nullptr;
        double number = std::strtod(theirs.c_str(), &end);
        // The whole text must be a number: for "12x" strtod stops at the x. An empty text is
        // tested separately, because there the end pointer also stands on the terminator.
        ASSERT_TRUE(!theirs.empty() && *end == '\0') << where << ": " << theirs << " for " << v.number;
        // The tolerance is relative from 1 upwards and absolute below: 2000000 may differ by
        // 0.002, while 0.5 may differ by 1e-9.
        EXPECT_NEAR(number, v.number, 1e-9 * std::max(1.0, std::fabs(v.number))) << where;
    } else {
        // A value that is neither number nor text has to come out as an empty field.
        EXPECT_EQ(theirs, v.kind == CellValue::kText ? sjisToUtf8(v.text) : "") << where;
    }
}

void expectBooksEqual(const BookDocument& expected, const BookDocument& actual, const std::string& what) {
    ASSERT_EQ(expected.book.cellCount(), actual.book.cellCount()) << what;
    for (const Cell* c : expected.book.cells) {
        const Cell* other = actual.book.findCell(c->address);
        ASSERT_NE(other, nullptr) << what;
        CellValue a = valueOf(expected.book, *c), b = valueOf(actual.book, *other);
        ASSERT_EQ(a.kind, b.kind) << what << " " << c->address.page << "!" << c->address.column << ","
                                  << c->address.row;
        EXPECT_EQ(a.text, b.text) << what;
        ASSERT_NEAR(a.number, b.number, 1e-9 * std::max(1.0, std::fabs(a.number))) << what;
    }
}

}  // namespace

TEST_F(LibreOffice, RecalculatesVelmorsBooksWithTheSameValues) {
    BookDocument doc;
    makeFeatureBook(doc);
    for (const char* name : {"features.xlsx", "features.ods"}) {
        save(doc, name);
        const std::string out = file(std::string(name) + ".csv");
        // TAB, quotes, UTF-8, first line 1, raw values, every sheet into its own file.
        ASSERT_TRUE(
            convert(file(name), "csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,false,false,false,-1", out))
            << name;
        const std::string stem = std::filesystem::path(name).stem().string();
        for (int page = 1; page <= 5; ++page) {
            const std::string sheetName = sjisToUtf8(sheetNames(doc, 10)[static_cast<size_t>(page)]);
            const std::string csv = out + "/" + stem + "-" + sheetName + ".csv";
            ASSERT_TRUE(std::filesystem::exists(csv)) << csv;
            auto rows = readCsv(csv);
            for (const Cell* c : doc.book.cells) {
                if (c->address.page != page || c->input.empty()) continue;
                const size_t r = static_cast<size_t>(c->address.row - 1),
                             k = static_cast<size_t>(c->address.column - 1);
                const std::string theirs = r < rows.size() && k < rows[r].size() ? rows[r][k] : "";
                expectSame(doc.book, c, theirs, std::string(name) + " " + sjisToUtf8(c->input.str()));
            }
        }
    }
}

// Gnumeric, when it is installed, recalculates them with the same values too, except the byte
// counts of a Japanese text: its LEFTB and MIDB count the bytes of UTF-8, not of Shift-JIS.
TEST_F(LibreOffice, GnumericRecalculatesVelmorsBooksWhenPresent) {
    if (std::system("command -v ssconvert >/dev/null 2>&1") != 0) GTEST_SKIP() << "Gnumeric is not installed";
    BookDocument doc;
    makeFeatureBook(doc);
    for (const char* name : {"features.xlsx", "features.ods"}) {
        save(doc, name);
        const std::string out = file(std::string(name) + ".gnumeric");
        std::filesystem::create_directories(out);
        const std::string command = "ssconvert --recalc -S -O 'separator=\"\t\" format=raw' '" + file(name) + "' '" +
                                    out + "/sheet%n.txt' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (int page = 1; page <= 5; ++page) {
            const std::string sheet = out + "/sheet" + std::to_string(page - 1) + ".txt";
            ASSERT_TRUE(std::filesystem::exists(sheet)) << sheet;
            // Gnumeric writes the used area only: the cells line up when A1 is used.
            if (!doc.book.findCell(CellAddress{1, 1, page})) continue;
            auto rows = readCsv(sheet);
            for (const Cell* c : doc.book.cells) {
                if (c->address.page != page || c->input.empty()) continue;
                const std::string input = c->input.str();
                if (input.find('$') != std::string::npos &&
                    (input.find("Left$") != std::string::npos || input.find("Mid$") != std::string::npos))
                    continue;
                const size_t r = static_cast<size_t>(c->address.row - 1),
                             k = static_cast<size_t>(c->address.column - 1);
                const std::string theirs = r < rows.size() && k < rows[r].size() ? rows[r][k] : "";
                expectSame(doc.book, c, theirs, std::string(name) + " (Gnumeric) " + sjisToUtf8(input));
            }
        }
    }
}

// The standard workload (10 pages of 3000 rows of 26 columns: numbers, texts, formulas), written
// by LibreOffice in both formats after it read VELMOR's .xlsx.
TEST_F(LibreOffice, BooksItWritesFromTheStandardWorkloadReadWithTheSameValues) {
    BookDocument doc;
    const std::string label = "品目";
    for (int p = 1; p <= 10; ++p)
        for (int r = 1; r <= 3000; ++r)
            for (int c = 1; c <= 26; ++c) {
                const std::string row = std::to_string(r);
                // Columns 1, 4 to 25 hold numbers, 2, 5 to 26 formulas and 3, 6 to 24 texts: 9, 9
                // and 8 columns. In row 2, A is 2*7+1 with ".25", so 15.25, and B is "=A2*2+1", so
                // 31.5. A quarter is exact in binary, so reading the number adds no rounding.
                std::string text = c % 3 == 0   ? label + row
                                   : c % 3 == 1 ? std::to_string(r * 7 + c) + ".25"
                                                : "=A" + row + "*" + std::to_string(c) + "+1";
                doc.book.getCell(c, r, p, true)->input = sjis(text);
            }
    // The inputs were set directly in the cells, so the values compared later exist only after
    // this call.
    calculate(doc);
    save(doc, "workload.xlsx");
    for (const char* to : {"xlsx:Calc MS Excel 2007 XML", "ods"}) {
        const std::string out = file(std::string("from-") + (to[0] == 'x' ? "xlsx" : "ods"));
        ASSERT_TRUE(convert(file("workload.xlsx"), to, out)) << to;
        const std::string written = out + "/workload." + (to[0] == 'x' ? "xlsx" : "ods");
        std::ifstream in(written, std::ios::binary);
        BookDocument back;
        std::vector<CachedValue> cached;
        ASSERT_EQ(readForeignBook(back, in, to[0] == 'x' ? ForeignFormat::kXlsx : ForeignFormat::kOds, &cached),
                  ForeignReadResult::kComplete);
        // Nine formula columns on 10 pages of 3000 rows make 270000 values.
        EXPECT_EQ(cached.size(), 10u * 3000u * 9u) << "every formula of the workload is translated";
        calculate(back);
        expectBooksEqual(doc, back, written);
        // This compares VELMOR's new results with those LibreOffice stored in the file, while the
        // check above compares them with the original book.
        EXPECT_TRUE(cellsDifferingFromFile(back.book, cached).empty()) << written;
    }
}

// Fonts, ruled lines, a number with an exponent and a formula kept in a comment, through
// LibreOffice: VELMOR's .xlsx saved by it as .ods, and VELMOR's .ods as .xlsx.
TEST_F(LibreOffice, KeepsVelmorsFontsLinesFormatsAndCommentedFormulas) {
    BookDocument doc;
    ASSERT_EQ(doc.book.fonts.appendEntry({0, 12, texts::defaultFontFace(), 12}), 0);
    const int mincho = doc.book.fonts.appendEntry({0, 18, "IPAexMincho", 18});
    enter(doc, CellAddress{1, 1, 1}, "1234.5");
    enter(doc, CellAddress{2, 1, 1}, "2");
    enter(doc, CellAddress{2, 2, 1}, "lines");
    enter(doc, CellAddress{3, 3, 1}, "=SumIf(A1:B1,A1>0)");
    Cell* a1 = doc.book.getCell(CellAddress{1, 1, 1}, true);
    a1->setFormat(sjis("%.2E\t"));
    a1->setFontIndex(mincho);
    Cell* b2 = doc.book.getCell(CellAddress{2, 2, 1}, true);
    b2->setLineBits(0x1 | 0x2 << 4 | 1 << 12);  // thin solid top, a dashed left of 2
    b2->setTopLineColor(0x0000FF);
    Cell* c3 = doc.book.getCell(CellAddress{3, 3, 1}, true);
    c3->setLineBits(0x3 | 0x1 << 4 | 2 << 12);  // thick top, dotted left
    calculate(doc);
    ASSERT_EQ(sjisToUtf8(shownText(doc.book, *a1)), "1.23E+03");
    for (const auto& [name, to] :
         {std::pair{"styled.xlsx", "ods"}, std::pair{"styled.ods", "xlsx:Calc MS Excel 2007 XML"}}) {
        save(doc, name);
        const std::string out = file(std::string("from-") + name);
        ASSERT_TRUE(convert(file(name), to, out)) << name;
        const std::string written = out + "/styled." + (to[0] == 'x' ? "xlsx" : "ods");
        std::ifstream in(written, std::ios::binary);
        BookDocument back;
        ASSERT_EQ(readForeignBook(back, in, to[0] == 'x' ? ForeignFormat::kXlsx : ForeignFormat::kOds),
                  ForeignReadResult::kComplete)
            << written;
        calculate(back);
        const Cell* a = back.book.findCell(CellAddress{1, 1, 1});
        const Cell* b = back.book.findCell(CellAddress{2, 2, 1});
        const Cell* c = back.book.findCell(CellAddress{3, 3, 1});
        ASSERT_TRUE(a && b && c) << written;
        EXPECT_EQ(sjisToUtf8(shownText(back.book, *a)), "1.23E+03") << written;
        const FontTable::Entry* font = back.book.fonts.entry(a->fontIndex());
        ASSERT_NE(font, nullptr) << written;
        EXPECT_EQ(font->face, "IPAexMincho") << written;
        EXPECT_EQ(font->size, 18) << written;
        EXPECT_EQ(topLineOf(*b), (RuledLine{1, 0, 0x0000FF})) << written;
        EXPECT_EQ(leftLineOf(*b), (RuledLine{2, 1, 0})) << written;
        EXPECT_EQ(topLineOf(*c), (RuledLine{3, 0, 0})) << written;
        EXPECT_EQ(leftLineOf(*c), (RuledLine{1, 2, 0})) << written;
        EXPECT_EQ(sjisToUtf8(c->input.str()), "=SumIf(A1:B1,A1>0)") << written;
        EXPECT_EQ(sjisToUtf8(shownText(back.book, *c)),
                  sjisToUtf8(shownText(doc.book, *doc.book.findCell(CellAddress{3, 3, 1}))))
            << written;
    }
}
