// Finding texts in cells and replacing them: the matching of code page 932 texts, the order and
// the round of a search, and replacing as one step with refused formulas left alone.
#include "editing/find_replace.h"

#include "editing/undo_history.h"
#include "editing_fixture.h"

namespace {
// Builds the options from UTF-8 text, converted to code page 932 because the cells keep their
// texts that way. By default case is ignored, a part of the text is enough, and the inputs are
// searched rather than the shown texts.
FindOptions look(const std::string& utf8, bool matchCase = false, bool whole = false, bool displays = false) {
    FindOptions o;
    o.text = sjis(utf8);
    o.matchCase = matchCase;
    o.wholeCell = whole;
    o.displays = displays;
    return o;
}

class FindReplaceTest : public EditingTest {
protected:
    // Waits first, since shown texts depend on finished results. The addresses are written as seen
    // from page 1, so a cell there appears as "B1" and one on page 2 as "2!A1".
    std::vector<std::string> found(const CellRange& r, const FindOptions& o) {
        waitUntilIdle(doc.book);
        std::vector<std::string> out;
        for (const CellAddress& a : findAll(doc.book, r, o)) out.push_back(formatCellAddress(a, 0, 1));
        return out;
    }
    // The scope is the whole book, so the range handed over is just a filler.
    CellRange book() const { return scopeRange(FindScope::kBook, CellRange()); }
    // Without a range the whole book is searched. The start address may name its own page, as
    // "2!B3" does; otherwise the page argument applies. "none" stands for no match.
    std::string next(const std::string& from, const FindOptions& o, bool backward, bool& wrapped, int page = 1,
                     const CellRange* r = nullptr) {
        waitUntilIdle(doc.book);
        const std::optional<CellAddress> a = findNext(doc.book, r ? *r : book(), o, at(from, page), backward, wrapped);
        return a ? formatCellAddress(*a, 0, 1) : "none";
    }
};
}  // namespace

// The search compares bytes of code page 932 but has to step by whole characters, because the
// second byte of a double-byte character can equal an ordinary letter or sign. Case folding must
// respect the same borders.
TEST(FindMatching, TextsCasesAndDoubleByteCharacters) {
    struct Case {
        const char* what;
        const char* text;
        FindOptions options;
        bool matches;
    } cases[] = {
        {"part of the text", "Apple pie", look("ple p"), true},
        {"case folded", "Apple pie", look("APPLE"), true},
        {"case kept", "Apple pie", look("APPLE", true), false},
        {"case kept, matching", "Apple pie", look("Apple", true), true},
        {"whole cell: a part is no match", "Apple pie", look("apple", false, true), false},
        {"whole cell, case folded", "Apple pie", look("APPLE PIE", false, true), true},
        {"empty text matches nothing", "Apple", look(""), false},
        {"double-byte text", "品目12", look("品目"), true},
        // ソ is 0x83 0x5C: its second byte is the backslash (yen) byte, which must not match alone.
        {"no match on a second byte", "ソ", look("\\"), false},
        // ア is 0x83 0x41: its second byte is an A, which folds onto nothing.
        {"a second byte is no letter", "ア", look("a"), false},
        {"a second byte is no letter, case kept", "ア", look("A", true), false},
        {"a letter after a double-byte character", "アA", look("a"), true},
        {"half-width katakana are single bytes", "ﾚﾃﾞｨ", look("ﾃﾞ"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(textMatches(sjis(c.text), c.options), c.matches) << c.what;
}

// The replacing goes from left to right and continues behind each match in the old text, not in
// the new one. So "aaaa" holds two matches of "aa", and replacing "a" by "aa" in "ab" ends after
// one instead of finding its own result again.
TEST(FindMatching, ReplacingEveryMatchOnce) {
    struct Case {
        const char* what;
        const char* text;
        FindOptions options;
        const char* replacement;
        const char* expected;
        int count;
    } cases[] = {
        {"every match", "=A1+A1*a1", look("a1"), "B2", "=B2+B2*B2", 3},
        {"case kept", "=A1+A1*a1", look("a1", true), "B2", "=A1+A1*B2", 1},
        {"no overlaps", "aaaa", look("aa"), "b", "bb", 2},
        {"a replacement holding the text", "ab", look("a"), "aa", "aab", 1},
        {"no match", "abc", look("x"), "y", "abc", 0},
        {"whole cell", "abc", look("ABC", false, true), "x", "x", 1},
        {"removed", "10円", look("円"), "", "10", 1},
        {"double-byte second byte left alone", "ソ\\", look("\\"), "/", "ソ/", 1},
    };
    for (const Case& c : cases) {
        // Starts at a value no result can have, so the case without a match proves that 0 is
        // really written.
        int count = -1;
        EXPECT_EQ(sjisToUtf8(replaceMatches(sjis(c.text), c.options, sjis(c.replacement), count)), c.expected)
            << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST_F(FindReplaceTest, InputsOrShownTextsInPageRowColumnOrder) {
    put("B1", "total");
    put("A2", "=Sum(C1:C2)");
    put("C1", "4");
    put("C2", "5");
    put("A1", "Total", 2);
    put("D9", "9");
    // Page comes before row and row before column. B1 on page 1 therefore leads, and the capital
    // letter of the text on page 2 does not matter.
    EXPECT_EQ(found(book(), look("total")), (std::vector<std::string>{"B1", "2!A1"}));
    EXPECT_EQ(found(book(), look("SUM")), std::vector<std::string>{"A2"}) << "inputs hold the formulas as written";
    // A2 adds 4 and 5, so the 9 is in its shown text while its input has none. The search over
    // inputs further down finds D9 alone.
    EXPECT_EQ(found(book(), look("9", false, false, true)), (std::vector<std::string>{"A2", "D9"}))
        << "shown texts hold the results";
    EXPECT_EQ(found(book(), look("9", false, true, true)), (std::vector<std::string>{"A2", "D9"}));
    EXPECT_EQ(found(book(), look("9")), std::vector<std::string>{"D9"});
    // The page scope takes just the page from the range, page 2 here, whereas the selection scope
    // below keeps to the given cells.
    EXPECT_EQ(found(scopeRange(FindScope::kPage, range("A1", "A1", 2)), look("total")),
              std::vector<std::string>{"2!A1"});
    EXPECT_EQ(found(scopeRange(FindScope::kSelection, range("A1", "B2")), look("o")), (std::vector<std::string>{"B1"}));
}

// The three matches stand in the order C2, A3, 3!B1. A search begins beside the start cell, not on
// it, so from C2 it goes on to A3. Passing either end of the book continues at the other one and
// sets wrapped.
TEST_F(FindReplaceTest, NextAndPreviousGoRoundThroughPages) {
    put("C2", "x");
    put("A3", "x");
    put("B1", "x", 3);
    struct Case {
        const char* what;
        const char* from;
        int page;
        bool backward;
        const char* expected;
        bool wrapped;
    } cases[] = {
        {"next in the same row order", "A1", 1, false, "C2", false},
        {"next row", "C2", 1, false, "A3", false},
        {"next page", "A3", 1, false, "3!B1", false},
        {"round to the start", "B1", 3, false, "C2", true},
        {"previous", "A3", 1, true, "C2", false},
        {"previous page", "A1", 3, true, "A3", false},
        {"round to the end", "C2", 1, true, "3!B1", true},
        {"from a later column of the row", "D2", 1, true, "C2", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the test fails if the search leaves the
        // flag unwritten.
        bool wrapped = !c.wrapped;
        EXPECT_EQ(next(c.from, look("x"), c.backward, wrapped, c.page), c.expected) << c.what;
        EXPECT_EQ(wrapped, c.wrapped) << c.what;
    }
    bool wrapped = false;
    EXPECT_EQ(next("A1", look("nothing"), false, wrapped), "none");
}

TEST_F(FindReplaceTest, ASearchInABoxStaysInIt) {
    put("A1", "x");
    put("B2", "x");
    put("D2", "x");
    put("B5", "x");
    put("B3", "x", 2);
    // The box is the rectangle B2:C4 on page 1 and again on page 2. It holds two matches, B2 and
    // 2!B3.
    const CellRange box(at("B2"), at("C4", 2));
    // The start may lie outside the box. From A9 on page 1 the search is already below the last
    // row of the box there, so the next cell in order is on page 2, not B2.
    struct Case {
        const char* from;
        int page;
        bool backward;
        const char* expected;
    } cases[] = {
        {"B2", 1, false, "2!B3"},                            // D2 and B5 lie outside
        {"2!B3", 2, false, "B2"}, {"A1", 1, false, "B2"},    // from before the box
        {"Z9", 2, true, "2!B3"},                             // from after the box, backward
        {"B2", 1, true, "2!B3"},  {"A9", 1, false, "2!B3"},  // from a row below the box on its page
    };
    for (const Case& c : cases) {
        bool wrapped = false;
        EXPECT_EQ(next(c.from, look("x"), c.backward, wrapped, c.page, &box), c.expected) << c.from;
    }
}

TEST_F(FindReplaceTest, ReplaceAllIsOneStepAndLeavesRefusedFormulas) {
    put("A1", "2");
    put("A2", "=A1*10");
    put("B1", "=A1+1");
    put("B2", "A1 label");
    put("C1", "=A1+Sum(A1:A2)");
    // The replacement is tried in each matching cell, and a formula the compiler refuses keeps its
    // old input and is reported. C1 would hold "A1+:A2" within its Sum. B2 is a text, so nothing
    // is compiled there. The refused cells come in search order, row 1 before row 2.
    const ReplaceResult r = replaceAll(doc, book(), look("A1"), sjis("A1+"));
    // =A1+1 becomes =A1++1, which the compiler takes; =A1*10 would become =A1+*10, which it refuses.
    EXPECT_EQ(r.replaced, 2);
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(formatCellAddress(r.refused[0], 0, 1), "C1");
    EXPECT_EQ(formatCellAddress(r.refused[1], 0, 1), "A2");
    EXPECT_EQ(input("A2"), "=A1*10");
    EXPECT_EQ(input("C1"), "=A1+Sum(A1:A2)");
    EXPECT_EQ(input("B1"), "=A1++1");
    EXPECT_EQ(input("B2"), "A1+ label");
    EXPECT_EQ(input("A1"), "2");
    EXPECT_TRUE(doc.isModified());

    const ReplaceResult formulas = replaceAll(doc, book(), look("a1*10"), sjis("B1*10"));
    EXPECT_EQ(formulas.replaced, 1);
    put("B1", "5");
    EXPECT_EQ(display("A2"), "50") << "a replaced formula reads its new cells and follows their changes";
    // Entries made with put leave no step in the history, so this change is taken back by hand.
    // The undo below then meets the cells as the replacements left them.
    put("B1", "=A1++1");

    undoChange(doc);
    EXPECT_EQ(input("A2"), "=A1*10");
    // The first undo took back the change to A2 alone. This one restores B1 and B2 together, and
    // B1 is calculated again: 2+1 shows 3.
    undoChange(doc);
    EXPECT_EQ(input("B1"), "=A1+1");
    EXPECT_EQ(input("B2"), "A1 label");
    EXPECT_EQ(display("B1"), "3");
    EXPECT_FALSE(undoHistory(doc).canUndo()) << "the replacements of one command are one step";
}

TEST_F(FindReplaceTest, UndoOfReplaceAllShowsTheCellsItChangedNotTheScope) {
    put("B2", "apple");
    put("C5", "apple pie", 3);
    ASSERT_EQ(replaceAll(doc, book(), look("apple"), sjis("pear")).replaced, 2);
    const std::optional<CellRange> shown = undoChange(doc);
    ASSERT_TRUE(shown);
    // The range returned is the smallest box around both changed cells: columns 2 to 3, rows 2 to
    // 5, pages 1 to 3. The scope of the command was the whole book.
    EXPECT_EQ(*shown, CellRange(CellAddress{2, 2, 1}, CellAddress{3, 5, 3}));
}

TEST_F(FindReplaceTest, ReplacingInOneCellAndEdgeCases) {
    put("A1", "abc");
    put("A2", "abc");
    put("A3", "'=x");
    // Just the named cell changes, although A1 holds the same text. The new "a=c" remains a text
    // because the equals sign does not stand first.
    ReplaceResult one = replaceInCell(doc, at("A2"), look("b"), sjis("="));
    EXPECT_EQ(one.replaced, 1);
    EXPECT_EQ(input("A1"), "abc");
    EXPECT_EQ(input("A2"), "a=c");
    EXPECT_EQ(replaceInCell(doc, at("Z99"), look("b"), "").replaced, 0) << "an absent cell holds no match";
    // A text made a formula by the replacement is compiled like a typed one.
    EXPECT_EQ(replaceInCell(doc, at("A3"), look("'"), "").replaced, 0);
    EXPECT_EQ(input("A3"), "'=x") << "=x names no cell: the compiler refuses it";
    // With the whole cell replaced, the new input starts with an equals sign and compiles, so the
    // former text now calculates and shows 6.
    EXPECT_EQ(replaceAll(doc, book(), look("'=x", false, true), sjis("=2*3")).replaced, 1);
    EXPECT_EQ(display("A3"), "6");
    // An input longer than a cell keeps would be cut: refused instead.
    put("B1", std::string(600, 'q'));
    // Doubling each of the 600 letters would need 1200. The cell is refused as a whole and keeps
    // its 600, rather than taking as many replacements as would fit.
    ReplaceResult longer = replaceAll(doc, book(), look("q"), "qq");
    EXPECT_EQ(longer.replaced, 0);
    EXPECT_EQ(longer.refused.size(), 1u);
    EXPECT_EQ(input("B1").size(), 600u);
    // Nothing found makes no step.
    const size_t steps = undoHistory(doc).position();
    EXPECT_EQ(replaceAll(doc, book(), look("zzz"), "y").replaced, 0);
    EXPECT_EQ(undoHistory(doc).position(), steps);
}
