// Formulas between VELMOR and the other programs' books, both ways.
#include <gtest/gtest.h>

#include "files/formula_translation.h"
#include "exchange_support.h"

using namespace exchangetest;

namespace {

std::string sheetName(int page) {
    if (page == 2) return "Sales";
    if (page == 4) return sjis("売上 4");
    return std::to_string(page);
}

int pageOf(std::string_view name) {
    for (int page = 1; page <= 10; ++page)
        if (sheetName(page) == name) return page;
    return 0;
}

// The formula of a cell at D5 of page 1, compiled as typing it does.
std::optional<std::string> toForeign(const std::string& velmor, FormulaDialect dialect, int* maxPage = nullptr) {
    BookDocument doc;
    Cell* cell = doc.book.getCell(CellAddress{4, 5, 1}, true);
    int position = 0;
    EXPECT_GE(setCellText(doc.book, *cell, sjis(velmor), position, kInputReplace, 0), 0) << velmor;
    std::optional<std::string> f = formulaToForeign(*cell, dialect, sheetName, maxPage);
    if (f) *f = sjisToUtf8(*f);
    return f;
}

std::optional<std::string> fromForeign(const std::string& foreign, FormulaDialect dialect) {
    std::optional<std::string> f = formulaFromForeign(sjis(foreign), dialect, CellAddress{4, 5, 1}, pageOf);
    if (f) *f = sjisToUtf8(*f);
    return f;
}

}  // namespace

TEST(FormulaTranslation, BothWaysWhereTheMeaningIsTheSame) {
    struct Case {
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
        EXPECT_EQ(fromForeign(c.excel, FormulaDialect::kExcel).value_or("<none>"), back) << c.excel;
        EXPECT_EQ(fromForeign("of:=" + c.ods, FormulaDialect::kOpenFormula).value_or("<none>"), back) << c.ods;
    }
}

TEST(FormulaTranslation, WhatHasNoEquivalentIsNotTranslated) {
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
    const char* foreign[] = {
        "VLOOKUP(A1,B1:C3,2)", "A1&B1",        "\"a\"\"b\"", "XFD1",  "Unknown!A1", "A1:B2",  "ROUND(A1,2)",
        "ABS(A1,2)",           "COUNT(A1:A3)", "SUM(A:A)",   "#REF!", "A1+",        "IF(A1)", "Sheet1:Sheet2!A1",
        "LEFT(A1,2,3)",        "((((A1",
    };
    for (const char* f : foreign) EXPECT_EQ(fromForeign(f, FormulaDialect::kExcel).value_or("<none>"), "<none>") << f;
    EXPECT_FALSE(fromForeign("of:=[.A1]&[.B1]", FormulaDialect::kOpenFormula));
    EXPECT_FALSE(fromForeign("of:=SUM([.A1:.B2]", FormulaDialect::kOpenFormula));
}

TEST(FormulaTranslation, ReadingTheOtherProgramsForms) {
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
    ASSERT_TRUE(toForeign("=7!A1+Sum(A1:9!B2)", FormulaDialect::kExcel, &maxPage));
    EXPECT_EQ(maxPage, 9);
}

// A page fixed with "$" is an absolute sheet in .ods; .xlsx has no sheet that moves, so there the
// page's "$" is the one thing a reference cannot carry.
TEST(FormulaTranslation, TheDollarSignsOfPagesBothWays) {
    struct Case {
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
    for (int i = 0; i < 40; ++i) {
        excel = (i % 2 ? "ROUND(" : "ABS(") + excel + ")";
        ods = (i % 2 ? "ROUND(" : "ABS(") + ods + ")";
    }
    EXPECT_FALSE(fromForeign(excel, FormulaDialect::kExcel));
    EXPECT_FALSE(fromForeign("of:=" + ods, FormulaDialect::kOpenFormula));
    EXPECT_EQ(fromForeign("ABS(ABS(A1))", FormulaDialect::kExcel).value_or("<none>"),
              "=If(If(A1<0,-A1,A1)<0,-If(A1<0,-A1,A1),If(A1<0,-A1,A1))");
}
