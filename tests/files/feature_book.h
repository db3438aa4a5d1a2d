#pragma once
// A book with one cell of every feature the exchange formats carry.
#include <string>
#include <vector>

#include "exchange_support.h"

namespace exchangetest {

// A cell of the book of every feature, its input, and what it reads back as ("" = the same).
struct Feature {
    CellAddress address;
    std::string input;
    std::string back;
};

inline const std::vector<Feature>& features() {
    static const std::vector<Feature> all{
        {{1, 1, 1}, "12", ""},
        {{2, 1, 1}, "-3.25", ""},
        {{3, 1, 1}, "0.1", ""},
        {{4, 1, 1}, "1e+300", "1e+300"},
        {{5, 1, 1}, "abc", ""},
        {{6, 1, 1}, "品目　です", ""},
        {{7, 1, 1}, "'123", ""},
        {{8, 1, 1}, "'=A1", ""},
        {{9, 1, 1}, "  two  blanks ", ""},
        {{10, 1, 1}, "''quoted", ""},
        {{1, 2, 1}, "=A1*2+B1", ""},
        {{2, 2, 1}, "=Sum(A1:C1)", ""},
        {{3, 2, 1}, "=Avg(A1:C1)", "=Sum(A1:C1)/Count(A1:C1)"},
        {{4, 2, 1}, "=Count(A1:J1)", ""},
        {{5, 2, 1}, "=If(A1>10,Int(B1),Abs(B1))", ""},
        {{6, 2, 1}, "=Round(B1)", ""},
        {{7, 2, 1}, "=Left$(E1,2)", ""},
        {{8, 2, 1}, "=Mid$(\"abcdef\",2,3)", ""},
        {{9, 2, 1}, "=Sin(0)+Cos(0)+Atan(1)*4", ""},
        {{10, 2, 1}, "=A1>=12", "=If(A1>=12,1,0)"},
        {{1, 3, 1}, "=2!A1+Sum(A1:3!A1)", ""},
        {{2, 3, 1}, "=$A$1+A$1", ""},
        // No equivalent: the value, with the formula in a comment it comes back from.
        {{3, 3, 1}, "=SumIf(A1:C1,A1>0)", ""},
        {{4, 3, 1}, "=A1%5", ""},
        {{5, 3, 1}, "=KbKai(100,1000)", ""},
        // Bytes of a Japanese text, and fixed corners, the same in the other programs.
        {{1, 4, 1}, "=Left$(F1,4)", ""},
        {{2, 4, 1}, "=Mid$(F1,5,4)", ""},
        {{3, 4, 1}, "=Sum($A$1:C$1)*Count(A$1:$C1)", ""},
        {{1, 1, 2}, "7", ""},
        {{2, 1, 2}, "=1!A1*10", ""},
        {{1, 1, 3}, "=5!B2", ""},
        {{2, 2, 5}, "page five", ""},
    };
    return all;
}

inline std::string utf8Input(const BookDocument& doc, const CellAddress& a) {
    const Cell* c = doc.book.findCell(a);
    return c ? sjisToUtf8(c->input.str()) : "<none>";
}

inline void makeFeatureBook(BookDocument& doc) {
    doc.tabs.insertTab(0, CellAddress{1, 1, 1}, 1, 1, sjis("売上"));
    doc.tabs.insertTab(1, CellAddress{1, 1, 2}, 1, 1, "2");
    doc.tabs.insertTab(2, CellAddress{1, 1, 3}, 1, 1, "a/b");  // not a sheet name: the number
    for (const Feature& f : features()) enter(doc, f.address, f.input);
    waitUntilIdle(doc.book);
}

}  // namespace exchangetest
