// Formulas between VELMOR and the other programs' books, both ways.
#include <gtest/gtest.h>

#include "files/formula_translation.h"
#include "exchange_support.h"

using namespace exchangetest;

namespace {

// Gives each page the sheet name the translations use. Page 2 has a plain name, page 4 one with a
// blank and double-byte characters, which stands in quotes in a formula, and the others their own
// number. The names are Shift-JIS, like the formula text on the VELMOR side, and no two pages may
// share one, since pageOf looks the name up again.
std::string sheetName(int page) {
    if (page == 2) return "Sales";
    if (page == 4) return sjis("売上 4");
    return std::to_string(page);
}

// Turns a sheet name back into its page by asking sheetName for pages 1 to 10 and comparing bytes.
// The name "2" finds nothing, because page 2 is called "Sales".
int pageOf(std::string_view name) {
    for (int page = 1; page <= 10; ++page)
        if (sheetName(page) == name) return page;
    // 0 stands for "no such sheet": a reference such as Unknown!A1 then makes the whole formula
    // untranslatable.
    return 0;
}

// The formula of a cell at D5 of page 1, compiled as typing it does.
std::optional<std::string> toForeign(const std::string& velmor, FormulaDialect dialect, int* maxPage = nullptr) {
    // A new book for each formula, so that no cell of an earlier case can influence the next.
    BookDocument doc;
    Cell* cell = doc.book.getCell(CellAddress{4, 5, 1}, true);
    int position = 0;
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void. A
    // formula that does not compile is reported here with its text, ahead of the mismatch in the
    // caller.
    EXPECT_GE(setCellText(doc.book, *cell, sjis(velmor), position, kInputReplace, 0), 0) << velmor;
    std::optional<std::string> f = formulaToForeign(*cell, dialect, sheetName, maxPage);
    // The expected texts in the tables are UTF-8, as this source is, so the Shift-JIS result is
    // converted before anything compares it.
    if (f) *f = sjisToUtf8(*f);
    return f;
}

// The way back, for a formula standing in the same D5 of page 1. A reference without a sheet name
// therefore means page 1 and is written without a page in the VELMOR formula. An empty result
// means that there is no equivalent.
std::optional<std::string> fromForeign(const std::string& foreign, FormulaDialect dialect) {
    std::optional<std::string> f = formulaFromForeign(sjis(foreign), dialect, CellAddress{4, 5, 1}, pageOf);
    if (f) *f = sjisToUtf8(*f);
    return f;
}

}  // namespace

// Where a function has no twin, the translation is built from others with the same result. Int(A1)
// goes out as -INT(-A1): for 1.2 that is -INT(-1.2) = -(-2) = 2, a rounding up. Avg becomes a sum
// divided by a count and so comes back as Sum and Count, not as Avg. A comparison that is the
// whole formula is wrapped in IF(...,1,0); inside a product it needs no wrapping, since arithmetic
// already takes TRUE as 1.
TEST(FormulaTranslation, BothWaysWhereTheMeaningIsTheSame) {
    struct Case {
        // The ods column leaves out the "of:=" that starts such a formula in its file; the test
        // adds it before reading. A box across pages, such as Sum(A1:3!B5), becomes one argument
        // for each page in the excel column and a single range in the ods column.
        std::string velmor, excel, ods, back;  // back: the VELMOR formula read again ("" = velmor)
    } cases[] = {
        {"=A1*2+1", "A1*2+1", "[.A1]*2+1", ""},
        {"=(A1+B1)*C1", "(A1+B1)*C1", "([.A1]+[.B1])*[.C1]", ""},
        {"=A1-(B1-C1)/2", "A1-(B1-C1)/2", "[.A1]-([.B1]-[.C1])/2", ""},
        {"=2**3", "2^3", "2^3", "=2^3"},
        {"=-A1^2", "-A1^2", "-[.A1]^2", ""},
        {"=$A$1+A$2+$B3", "$A$1+A$2+$B3", "[.$A$1]+[.A$2]+[.$B3]", ""},
        {"=2!B3*3", "'Sales'!B3*3", "['Sales'.B3]*3", ""},
        {"=4!A1", "'売上 4'!A1", "['売上 4'.A1]", ""},
        {"=Sum(A1:B3)", "SUM(A1:B3)", "SUM([.A1:.B3])", ""},
        {"=Sum(A1:3!B5)", "SUM(A1:B5,'Sales'!A1:B5,'3'!A1:B5)", "SUM(['1'.A1:'3'.B5])", ""},
        {"=Count(2!A1:3!B5)", "COUNTA('Sales'!A1:B5,'3'!A1:B5)", "COUNTA(['Sales'.A1:'3'.B5])", ""},
        {"=Sum(2!A1:B2)", "SUM('Sales'!A1:B2)", "SUM(['Sales'.A1:'Sales'.B2])", ""},
        {"=Sum($A$1:$A$3)", "SUM($A$1:$A$3)", "SUM([.$A$1:.$A$3])", ""},
        {"=Sum(A$1:A3)+Count($A1:A$3)", "SUM(A$1:A3)+COUNTA($A1:A$3)", "SUM([.A$1:.A3])+COUNTA([.$A1:.A$3])", ""},
        {"=Sum($B$2:3!$C4)", "SUM($B$2:$C4,'Sales'!$B$2:$C4,'3'!$B$2:$C4)", "SUM(['1'.$B$2:'3'.$C4])", ""},
        {"=Count(A1:A3)", "COUNTA(A1:A3)", "COUNTA([.A1:.A3])", ""},
        {"=Avg(A1:A3)", "SUM(A1:A3)/COUNTA(A1:A3)", "SUM([.A1:.A3])/COUNTA([.A1:.A3])", "=Sum(A1:A3)/Count(A1:A3)"},
        {"=If(A1>0,1,-1)", "IF(A1>0,1,-1)", "IF([.A1]>0;1;-1)", ""},
        {"=Int(A1)", "-INT(-A1)", "-INT(-[.A1])", ""},
        {"=Int(A1+1)", "-INT(-(A1+1))", "-INT(-([.A1]+1))", ""},
        {"=Round(A1)", "INT(A1+0.5)", "INT([.A1]+0.5)", ""},
        {"=Abs(A1)", "TRUNC(ABS(A1))", "TRUNC(ABS([.A1]))", ""},
        {"=Sin(A1)+Cos(0)+Tan(1)", "SIN(A1)+COS(0)+TAN(1)", "SIN([.A1])+COS(0)+TAN(1)", ""},
        {"=Asin(1)+Acos(1)+Atan(1)", "ASIN(1)+ACOS(1)+ATAN(1)", "ASIN(1)+ACOS(1)+ATAN(1)", ""},
        {"=Left$(\"abc\",2)", "LEFTB(\"abc\",2)", "LEFTB(\"abc\";2)", ""},
        {"=Right$(A1,1)", "RIGHTB(A1,1)", "RIGHTB([.A1];1)", ""},
        {"=Mid$(\"品目です\",3,2)", "MIDB(\"品目です\",3,2)", "MIDB(\"品目です\";3;2)", ""},
        // A comparison gives 1 or 0 in VELMOR, TRUE or FALSE elsewhere.
        {"=A1>=B1", "IF(A1>=B1,1,0)", "IF([.A1]>=[.B1];1;0)", "=If(A1>=B1,1,0)"},
        {"=A1==B1", "IF(A1=B1,1,0)", "IF([.A1]=[.B1];1;0)", "=If(A1=B1,1,0)"},
        {"=(A1<>B1)*2", "(A1<>B1)*2", "([.A1]<>[.B1])*2", ""},
        {"=1.5e-7*A1", "1.5e-07*A1", "1.5e-07*[.A1]", "=1.5e-07*A1"},
        {"=0x1F", "31", "31", "=31"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> excel = toForeign(c.velmor, FormulaDialect::kExcel);
        std::optional<std::string> ods = toForeign(c.velmor, FormulaDialect::kOpenFormula);
        EXPECT_EQ(excel.value_or("<none>"), c.excel) << c.velmor;
        EXPECT_EQ(ods.value_or("<none>"), c.ods) << c.velmor;
        const std::string back = c.back.empty() ? c.velmor : c.back;
        // The reading starts from the expected text and not from what was just written, so a
        // mistake in one direction cannot hide or cause one in the other.
        EXPECT_EQ(fromForeign(c.excel, FormulaDialect::kExcel).value_or("<none>"), back) << c.excel;
        EXPECT_EQ(fromForeign("of:=" + c.ods, FormulaDialect::kOpenFormula).value_or("<none>"), back) << c.ods;
    }
}

// A formula without a counterpart must give an empty result, never a nearby formula that computes
// something else.
TEST(FormulaTranslation, WhatHasNoEquivalentIsNotTranslated) {
    // Three groups: conditional and loan-style function names that the other side lacks, the
    // remainder, bit and logical operators, and the text comparison "~=". "&" is refused in both
    // directions: VELMOR's A1&3 does not go out, and the foreign A1&B1 does not come in.
    const char* velmor[] = {
        "=SumIf(A1:B2,A1>1)",
        "=AvgIfCal(A1:B2,A1>1,A1*2)",
        "=CountIf(A1:A3,A1>0)",
        "=PickUp(A1:A3,A1>1,B1)",
        "=KbKai(100,10)",
        "=KbUri(100,10)",
        "=KbHaba(100,10)",
        "=A1%3",
        "=A1&3",
        "=A1|3",
        "=A1&&B1",
        "=A1||B1",
        "=!A1",
        "=\"ab\"~=\"b\"",
    };
    for (const char* v : velmor) EXPECT_FALSE(toForeign(v, FormulaDialect::kExcel)) << v;
    // These fail for different reasons: a function or sheet that is unknown, a range outside a
    // function, a count of arguments that does not fit, or text that breaks off, such as "A1+" and
    // "((((A1". ROUND(A1,2) is refused although ROUND with 0 digits has a translation.
    const char* foreign[] = {
        "VLOOKUP(A1,B1:C3,2)", "A1&B1",        "\"a\"\"b\"", "XFD1",  "Unknown!A1", "A1:B2",  "ROUND(A1,2)",
        "ABS(A1,2)",           "COUNT(A1:A3)", "SUM(A:A)",   "#REF!", "A1+",        "IF(A1)", "Sheet1:Sheet2!A1",
        "LEFT(A1,2,3)",        "((((A1",
    };
    for (const char* f : foreign) EXPECT_EQ(fromForeign(f, FormulaDialect::kExcel).value_or("<none>"), "<none>") << f;
    EXPECT_FALSE(fromForeign("of:=[.A1]&[.B1]", FormulaDialect::kOpenFormula));
    // The closing parenthesis is missing after a range that is itself complete, so the end of the
    // text must be checked too.
    EXPECT_FALSE(fromForeign("of:=SUM([.A1:.B2]", FormulaDialect::kOpenFormula));
}

// Forms that are only read, never written: lower case, blanks, a leading "=", left-out arguments,
// percent signs and sheet ranges. Each gives the one spelling VELMOR uses, so IF(A1,2) gets its
// missing third argument as 0.
TEST(FormulaTranslation, ReadingTheOtherProgramsForms) {
    // A SUM of several arguments becomes a sum of Sums, but the same box on neighbouring pages is
    // joined first: Sales!A1:B2,'3'!A1:B2 are pages 2 and 3 and give Sum(2!A1:3!B2). ROUND needs
    // its If because VELMOR's Round is INT(x+0.5): -2.5 would give -2, while -Round(2.5) gives the
    // -3 that ROUND gives. ABS needs one because VELMOR's Abs also cuts the fraction off.
    struct Case {
        FormulaDialect dialect;
        std::string foreign, velmor;
    } cases[] = {
        {FormulaDialect::kExcel, "=SUM(A1:B2,C3)", "=Sum(A1:B2)+Sum(C3:C3)"},
        {FormulaDialect::kExcel, "sum(a1:b2)", "=Sum(A1:B2)"},
        {FormulaDialect::kExcel, "IF(A1,2)", "=If(A1,2,0)"},
        {FormulaDialect::kExcel, "TRUE+FALSE", "=1+0"},
        {FormulaDialect::kExcel, "50%", "=50/100"},
        {FormulaDialect::kExcel, "Sales!A1", "=2!A1"},
        {FormulaDialect::kExcel, "'Sales'!$A$1 * 2", "=2!$A$1*2"},
        {FormulaDialect::kExcel, "SUM('Sales:売上 4'!A1:B2)", "=Sum(2!A1:4!B2)"},
        {FormulaDialect::kExcel, "SUM(Sales!A1:B2,'3'!A1:B2,A1:B2)", "=Sum(2!A1:3!B2)+Sum(A1:B2)"},
        {FormulaDialect::kExcel, "-(-A1)", "=A1"},
        {FormulaDialect::kExcel, "2^-1", "=2^(-1)"},
        {FormulaDialect::kExcel, "SUM(Sales:Sales!A1)", "=Sum(2!A1:A1)"},
        {FormulaDialect::kExcel, "1-(2-3)", "=1-(2-3)"},
        {FormulaDialect::kExcel, "_xlfn.ASIN(1)", "=Asin(1)"},
        {FormulaDialect::kExcel, "LEFT(\"abc\")", "=Left$(\"abc\",1)"},
        // The common functions, as the same VELMOR formula.
        {FormulaDialect::kExcel, "AVERAGE(A1:B3)", "=Avg(A1:B3)"},
        {FormulaDialect::kOpenFormula, "of:=AVERAGE([.A1:.A3])", "=Avg(A1:A3)"},
        {FormulaDialect::kExcel, "ROUND(A1,0)", "=If(A1<0,-Round(-A1),Round(A1))"},
        {FormulaDialect::kOpenFormula, "of:=ROUND([.A1]*2)", "=If(A1*2<0,-Round(-(A1*2)),Round(A1*2))"},
        {FormulaDialect::kExcel, "ABS(A1-1)", "=If(A1-1<0,-(A1-1),A1-1)"},
        {FormulaDialect::kExcel, "TRUNC(ABS(A1))", "=Abs(A1)"},
        {FormulaDialect::kExcel, "INT(A1+0.5)", "=Round(A1)"},
        {FormulaDialect::kExcel, "SUM(Sales:3!A1)", "=Sum(2!A1:3!A1)"},
        {FormulaDialect::kExcel, "SUM(3:Sales!B2)", "<none>"},  // sheets in reverse
        {FormulaDialect::kExcel, "AVERAGE(A1:B3,C1)", "<none>"},
        {FormulaDialect::kExcel, "RIGHTB(A1)", "=Right$(A1,1)"},
        {FormulaDialect::kExcel, "MID(\"abc\",2,1)", "=Mid$(\"abc\",2,1)"},
        {FormulaDialect::kOpenFormula, "of:=LEFTB([.A1];4)", "=Left$(A1,4)"},
        // Characters of a text that may hold double bytes are not VELMOR's bytes.
        {FormulaDialect::kExcel, "LEFT(A1,4)", "<none>"},
        {FormulaDialect::kExcel, "RIGHT(\"日本語\",1)", "<none>"},
        {FormulaDialect::kOpenFormula, "of:=MID([.A1];2;1)", "<none>"},
        {FormulaDialect::kOpenFormula, "of:=SUM([.A1:.B2];[.C3])", "=Sum(A1:B2)+Sum(C3:C3)"},
        {FormulaDialect::kOpenFormula, "of:=[$Sales.A1]+['売上 4'.B1]", "=$2!A1+4!B1"},
        {FormulaDialect::kOpenFormula, "of:=IF([.A1]>1;TRUE();FALSE())", "=If(A1>1,1,0)"},
        {FormulaDialect::kOpenFormula, "of:=SUM([$'1'.A1:$'3'.B5])", "=Sum(A1:$3!B5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(fromForeign(c.foreign, c.dialect).value_or("<none>"), c.velmor) << c.foreign;
}

TEST(FormulaTranslation, TheHighestPageAFormulaReads) {
    int maxPage = 0;
    // The single reference names page 7 and the range ends on page 9, so the second corner of a
    // range has to count as well as its first. The value starts at 0 and must be raised by the
    // call.
    ASSERT_TRUE(toForeign("=7!A1+Sum(A1:9!B2)", FormulaDialect::kExcel, &maxPage));
    EXPECT_EQ(maxPage, 9);
}

// A page fixed with "$" is an absolute sheet in .ods; .xlsx has no sheet that moves, so there the
// page's "$" is the one thing a reference cannot carry.
TEST(FormulaTranslation, TheDollarSignsOfPagesBothWays) {
    struct Case {
        // excelBack differs from velmor just by the lost "$" of the page; the "$" of columns and
        // rows survives both dialects. The ods text is expected to come back as the very formula
        // it was made from.
        std::string velmor, excel, ods, excelBack;
    } cases[] = {
        {"=$2!$A$1", "'Sales'!$A$1", "[$'Sales'.$A$1]", "=2!$A$1"},
        {"=$2!A1+4!B$1", "'Sales'!A1+'売上 4'!B$1", "[$'Sales'.A1]+['売上 4'.B$1]", "=2!A1+4!B$1"},
        {"=Sum($2!A1:$3!B2)", "SUM('Sales'!A1:B2,'3'!A1:B2)", "SUM([$'Sales'.A1:$'3'.B2])", "=Sum(2!A1:3!B2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toForeign(c.velmor, FormulaDialect::kExcel).value_or("<none>"), c.excel) << c.velmor;
        EXPECT_EQ(toForeign(c.velmor, FormulaDialect::kOpenFormula).value_or("<none>"), c.ods) << c.velmor;
        EXPECT_EQ(fromForeign(c.excel, FormulaDialect::kExcel).value_or("<none>"), c.excelBack) << c.excel;
        EXPECT_EQ(fromForeign("of:=" + c.ods, FormulaDialect::kOpenFormula).value_or("<none>"), c.velmor) << c.ods;
    }
}

// A chain of operators makes a tree as deep as the chain is long: too deep is no equivalent, and
// never a crash, in any of the forms that build depth.
TEST(FormulaTranslation, TooDeepIsNoEquivalent) {
    // count is the number of operands, so the link is added count - 1 times: chain("1", "+1", 3)
    // is "1+1+1".
    auto chain = [](const std::string& first, const std::string& link, int count) {
        std::string f = first;
        for (int i = 1; i < count; ++i) f += link;
        return f;
    };
    const struct {
        const char* what;
        std::string excel, ods;
    } tooDeep[] = {
        {"sums", chain("1", "+1", 40000), "of:=" + chain("1", "+1", 40000)},
        {"products of references", chain("A1", "*A1", 5000), "of:=" + chain("[.A1]", "*[.A1]", 5000)},
        {"powers", chain("2", "^1", 5000), "of:=" + chain("2", "^1", 5000)},
        {"percents", "1" + std::string(5000, '%'), "of:=1" + std::string(5000, '%')},
        {"comparisons", chain("1", "=1", 5000), "of:=" + chain("1", "=1", 5000)},
        {"signs", std::string(40000, '-') + "1", "of:=" + std::string(40000, '-') + "1"},
        {"parentheses", std::string(40000, '(') + "1" + std::string(40000, ')'),
         "of:=" + std::string(40000, '(') + "1" + std::string(40000, ')')},
    };
    // Failures are named by c.what, since the formulas themselves run to tens of thousands of
    // characters.
    for (const auto& c : tooDeep) {
        EXPECT_FALSE(fromForeign(c.excel, FormulaDialect::kExcel)) << c.what;
        EXPECT_FALSE(fromForeign(c.ods, FormulaDialect::kOpenFormula)) << c.what;
    }
    // A chain as long as a VELMOR formula can hold is still translated.
    EXPECT_EQ(fromForeign(chain("1", "+1", 100), FormulaDialect::kExcel).value_or("<none>"),
              "=" + chain("1", "+1", 100));
}

// Translations that repeat an operand (ABS, ROUND) nested in each other would grow without end.
TEST(FormulaTranslation, NestedRepeatsAreBounded) {
    std::string excel = "A1", ods = "[.A1]";
    // Each step wraps the formula once more, ABS on even and ROUND on odd passes. After 40 passes
    // the Excel text is only 242 characters long, but each of these functions writes its operand
    // three times, so the result would hold 3 to the 40th power copies of A1. The length of the
    // source is therefore no measure of the result.
    for (int i = 0; i < 40; ++i) {
        excel = (i % 2 ? "ROUND(" : "ABS(") + excel + ")";
        ods = (i % 2 ? "ROUND(" : "ABS(") + ods + ")";
    }
    EXPECT_FALSE(fromForeign(excel, FormulaDialect::kExcel));
    EXPECT_FALSE(fromForeign("of:=" + ods, FormulaDialect::kOpenFormula));
    // Two levels are still within the bound and show the growth: 3 times 3, nine mentions of A1.
    EXPECT_EQ(fromForeign("ABS(ABS(A1))", FormulaDialect::kExcel).value_or("<none>"),
              "=If(If(A1<0,-A1,A1)<0,-If(A1<0,-A1,A1),If(A1<0,-A1,A1))");
}

// Formulas down a column, as other programs write a formula copied down: translated with the
// earlier ones at hand, each gives what it gives alone, whether its rows moved with it or not.
TEST(FormulaTranslation, FormulasDownAColumnTranslateAsAlone) {
    // The last row is asked for at run time because the table size is a process-wide setting. The
    // case that leaves the table needs the exact edge: its second formula is the first moved down
    // one row, to a row that no longer exists.
    const int lastRow = tableSize().rows;
    const std::string last = std::to_string(lastRow), beyond = std::to_string(lastRow + 1);
    const struct {
        const char* what;
        FormulaDialect dialect;
        std::vector<std::pair<int, std::string>> cells;  // row, formula
    } columns[] = {
        {"copied down, across a tenfold",
         FormulaDialect::kOpenFormula,
         {{8, "of:=[.A8]*[.$A$1]+[.B8]"}, {9, "of:=[.A9]*[.$A$1]+[.B9]"}, {10, "of:=[.A10]*[.$A$1]+[.B10]"},
          {100, "of:=[.A100]*[.$A$1]+[.B100]"}}},
        {"rows not moved, or fixed rows moved",
         FormulaDialect::kOpenFormula,
         {{5, "of:=[.A5]+[.A$5]"}, {6, "of:=[.A5]+[.A$5]"}, {7, "of:=[.A7]+[.A$6]"}, {8, "of:=[.A8]+[.A$5]"}}},
        {"leading zeros", FormulaDialect::kOpenFormula, {{5, "of:=[.A05]*2"}, {6, "of:=[.A6]*2"}, {7, "of:=[.A007]*2"}}},
        {"digits outside references",
         FormulaDialect::kOpenFormula,
         {{5, "of:=IF([.A5]>5;[.B5];5)"}, {6, "of:=IF([.A6]>6;[.B6];6)"}, {7, "of:=IF([.A7]>5;[.B7];5)"}}},
        {"sheets named with digits",
         FormulaDialect::kOpenFormula,
         {{2, "of:=[$'3'.A2]+[$Sales.B2]"}, {3, "of:=[$'3'.A3]+[$Sales.B3]"}, {4, "of:=[$'4'.A4]+[$Sales.B4]"}}},
        {"moved out of the table",
         FormulaDialect::kOpenFormula,
         {{lastRow - 1, "of:=[.A" + last + "]"}, {lastRow, "of:=[.A" + beyond + "]"}}},
        {"ranges of several sheets compared as boxes",
         FormulaDialect::kOpenFormula,
         {{5, "of:=SUM([$Sales.A5:.B5];[$'3'.A$6:.B5])"}, {6, "of:=SUM([$Sales.A6:.B6];[$'3'.A$6:.B6])"},
          {7, "of:=SUM([$Sales.A7:.B7];[$'3'.A$6:.B7])"}}},
        {"an absolute value inside TRUNC",
         FormulaDialect::kOpenFormula,
         {{5, "of:=TRUNC(IF([.A5]<0;-[.A$6];[.A5]))"}, {6, "of:=TRUNC(IF([.A6]<0;-[.A$6];[.A6]))"}}},
        {"a formula without an equivalent between",
         FormulaDialect::kOpenFormula,
         {{5, "of:=[.A5]*2"}, {6, "of:=VLOOKUP([.A6];[.B1:.C9];2)"}, {7, "of:=[.A7]*2"}}},
        {"the other dialect",
         FormulaDialect::kExcel,
         {{5, "A5*$A$1+'Sales'!B5"}, {6, "A6*$A$1+'Sales'!B6"}, {7, "SUM(A7:C7)*2"}, {8, "SUM(A8:C8)*2"},
          {9, "SUM(A9:C9)*2+A9"}}},
    };
    for (const auto& c : columns) {
        // One object for the whole column, so that from the second cell on it has earlier formulas
        // to reuse. A new object for each cell would test nothing but the single translation.
        ForeignTranslations translations(c.dialect, pageOf);
        for (const auto& [row, formula] : c.cells) {
            const CellAddress at{4, row, 1};
            // Starts as true so that the check below proves translate sets it. It must end as
            // false even for the VLOOKUP row: that formula has no equivalent, but not because it
            // is too deep.
            bool deep = true;
            // The expected value comes from formulaFromForeign, which gets no earlier formulas,
            // with the same address and sheet lookup.
            EXPECT_EQ(translations.translate(sjis(formula), at, &deep).value_or("<none>"),
                      formulaFromForeign(sjis(formula), c.dialect, at, pageOf).value_or("<none>"))
                << c.what << ": " << formula;
            EXPECT_FALSE(deep);
        }
    }
    // What a moved formula gives, spelled out.
    ForeignTranslations translations(FormulaDialect::kOpenFormula, pageOf);
    // The result is not looked at; the call only gives the object an earlier formula for the next
    // one to be compared with.
    translations.translate("of:=[.A9]*[.$A$1]+[.B$9]", CellAddress{4, 9, 1});
    // A9 moved along with its cell to A10, while $A$1 and B$9 have fixed rows and must stay. The
    // row number also gains a digit here, so the pieces behind it shift in the text.
    EXPECT_EQ(translations.translate("of:=[.A10]*[.$A$1]+[.B$9]", CellAddress{4, 10, 1}).value_or("<none>"),
              "=A10*$A$1+B$9");
}
