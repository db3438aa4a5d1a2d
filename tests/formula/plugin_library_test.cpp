// The plug-in library: loading from beside the program, lookups, and calls from formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/cell_book.h"
#include "formula/evaluator.h"
#include "formula/plugin_library.h"

namespace {

// Loads the plug-in library once for the suite, then checks which names can be looked up, what the
// functions return and how a formula calls them. The lookups need the library in place, so loading
// comes before the first test and a failure is reported there. The search path tests stand apart:
// they compute candidate paths from strings and need no library.
class PluginLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(loadPluginLibrary()) << "libvlbfunc1.so is built beside the tests"; }
};

TEST_F(PluginLibrary, LoadsOnceAndStaysLoaded) {
    EXPECT_TRUE(pluginLibraryLoaded());
    EXPECT_TRUE(loadPluginLibrary());
    // Two lookups of one name give the same address, also after the repeated load above.
    EXPECT_EQ(findPluginFunction("max"), findPluginFunction("max"));
}

TEST_F(PluginLibrary, SampleFunctions) {
    struct Case {
        const char* name;
        double a, b, expected;
    };
    // mod takes the sign of the divisor: -7 with 3 gives 2, 7 with -3 gives -2. roundto sends
    // halves away from zero, so -2.5 becomes -3, and negative digits round left of the point. gcd
    // drops fractions and signs: -12.7 counts as 12, and with 8 that gives 4, where 13 would give
    // 1.
    const Case cases[] = {
        {"max", 3, 7, 7},          {"min", 3, 7, 3},
        {"pow", 2, 10, 1024},      {"pow", 9, 0.5, 3},
        {"mod", 7, 3, 1},          {"mod", -7, 3, 2},
        {"mod", 7, -3, -2},        {"mod", 7.5, 2, 1.5},
        {"atan2", 1, 1, M_PI / 4}, {"atan2", 0, -1, M_PI},
        {"hypot", 3, 4, 5},        {"roundto", 2.345, 2, 2.35},
        {"roundto", -2.5, 0, -3},  {"roundto", 1234, -2, 1200},
        {"gcd", 12, 18, 6},        {"gcd", 0, 0, 0},
        {"gcd", -12.7, 8, 4},
    };
    for (const Case& c : cases) {
        PluginFunction f = findPluginFunction(c.name);
        // Stops the test here, since the next line calls through the pointer.
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_NEAR(f(c.a, c.b), c.expected, 1e-12) << c.name << "(" << c.a << "," << c.b << ")";
    }
    // Results without a number come back as NaN. max passes a NaN argument on, unlike the C
    // library's fmax, which would return 1.
    EXPECT_TRUE(std::isnan(findPluginFunction("mod")(1, 0)));
    EXPECT_TRUE(std::isnan(findPluginFunction("max")(NAN, 1)));
    EXPECT_TRUE(std::isnan(findPluginFunction("pow")(-8, 1.0 / 3)));
}

TEST_F(PluginLibrary, OwnFunctionsEvenWhereTheCLibraryHasTheName) {
    // The library's pow is not the C library's: the program's own pow is untouched.
    PluginFunction mine = findPluginFunction("pow");
    ASSERT_NE(mine, nullptr);
    // The declared pointer type picks the double version among the overloads of pow.
    double (*libraryPow)(double, double) = &::pow;
    EXPECT_NE(reinterpret_cast<void*>(mine), reinterpret_cast<void*>(libraryPow));
    EXPECT_EQ(std::pow(2.0, 0.5), mine(2.0, 0.5));
}

TEST_F(PluginLibrary, OnlyTheLibrarysOwnFunctions) {
    // Symbols of the libraries it depends on, unknown names and upper-case exports are refused.
    for (const char* name : {"exit", "abort", "system", "printf", "fmodl", "powl", "nosuchfunction", ""})
        EXPECT_EQ(findPluginFunction(name), nullptr) << name;
    EXPECT_EQ(findPluginFunction("MAX"), findPluginFunction("max")) << "names are looked up in lower case";
}

TEST_F(PluginLibrary, FormulaCallsPassTheArgumentsInOrder) {
    CellBook book;
    Cell& a = *book.getCell(CellAddress{1, 1, 1}, true);
    a.kind = 1;
    a.value = 2;
    Cell& f = *book.getCell(CellAddress{2, 1, 1}, true);
    // @pow(A1,3)+1
    auto code = std::make_unique<CodeEntry[]>(9);
    code[0].kind = kEntryPlugin;
    code[1].kind = kEntryNumber;
    code[1].setPlugin(findPluginFunction("pow"));
    code[2].kind = kEntryReference;
    code[2].ref.flags = kRefValid;
    code[2].ref.address = CellAddress{1, 1, 1};
    code[3].kind = kEntryEnd;
    code[4].kind = kEntryNumber;
    code[4].setNumber(3);
    code[5].kind = kEntryEnd;
    code[6].kind = kEntryNumber;
    code[6].setNumber(1);
    code[7].kind = kEntryAdd;
    code[8].kind = kEntryEnd;
    f.setCode(FormulaCode(code.get(), 9));
    EXPECT_EQ(evaluateFormula(book, f), 1);
    EXPECT_EQ(f.value, 9);
    // A function pointer the library never handed out is not called.
    double (*other)(double, double) = [](double, double) { return 0.0; };
    code[1].setPlugin(other);
    f.setCode(FormulaCode(code.get(), 9));
    EXPECT_EQ(evaluateFormula(book, f), kErrorGeneral);
}

TEST(PluginSearch, NeverRelativeToTheWorkingFolder) {
    struct Case {
        const char* libraryPath;
        bool systemSearch;
    };
    // The system search stays on when the path is empty or every entry is absolute, with either
    // separator. One relative entry turns it off, and so does an empty one from a leading,
    // trailing or doubled colon, because the loader reads that as the current folder.
    const Case cases[] = {
        {"", true},         {"/opt/a:/opt/b", true},   {"/opt/a;/opt/b", true},
        {".", false},       {"/opt/a::/opt/b", false}, {"/opt/a:", false},
        {":/opt/a", false}, {"lib:/opt/a", false},     {"$ORIGIN/lib", false},
    };
    for (const Case& c : cases) {
        PluginSearch s = pluginSearch("/opt/velmor/bin", c.libraryPath);
        EXPECT_EQ(s.systemSearch, c.systemSearch) << c.libraryPath;
        // Guards the two indexed reads below; the program's own folders come first whatever the
        // library path says.
        ASSERT_GE(s.paths.size(), 2u);
        EXPECT_EQ(s.paths[0], "/opt/velmor/bin/libvlbfunc1.so");
        EXPECT_EQ(s.paths[1], "/opt/velmor/bin/../lib/velmor/libvlbfunc1.so");
        for (const std::string& p : s.paths) EXPECT_EQ(p[0], '/') << c.libraryPath << ": " << p;
        if (!c.systemSearch) {
            // The loader's own search is replaced by the absolute entries and the system folders.
            EXPECT_NE(std::find(s.paths.begin(), s.paths.end(), "/usr/lib/libvlbfunc1.so"), s.paths.end());
        }
    }
    // The empty middle entry is dropped, while the absolute ones keep their order behind the two
    // program paths.
    PluginSearch mixed = pluginSearch("/p", "/opt/a::/opt/b");
    EXPECT_EQ(mixed.paths[2], "/opt/a/libvlbfunc1.so");
    EXPECT_EQ(mixed.paths[3], "/opt/b/libvlbfunc1.so");
    // Without a known program folder only the system remains.
    EXPECT_TRUE(pluginSearch("", "").paths.empty());
    // A relative program folder is treated like an unknown one, as paths built from it would
    // depend on the working folder.
    EXPECT_TRUE(pluginSearch("bin", "").paths.empty());
}

}  // namespace
