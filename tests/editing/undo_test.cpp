/*
 * Checks that undo and redo give a document back exactly, in its cells, looks, sizes, tabs and
 * fonts. A test changes the document through the editing functions, takes it as a BookState or as
 * the bytes of its file, walks the history back and forward, and compares. BookState leaves out
 * blank cells and values that depend on how a recalculation ran, while the bytes also show blank
 * cells and fonts left behind. The tests work on the fixture's document and its history, so those
 * that run several cases or seeds empty both in between. Fixed seeds make the random sequences
 * repeatable.
 */
#include "editing/undo_history.h"

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "editing/bands.h"
#include "editing/cell_format.h"
#include "editing/cell_entry.h"
#include "editing/page_tabs.h"
#include "editing/clipboard_text.h"
#include "editing_fixture.h"
#include "formula/evaluator.h"

namespace {
// The cells on a cycle of the graph (Tarjan's strongly connected components).
std::set<const Cell*> cyclic(const std::map<const Cell*, std::vector<const Cell*>>& reads) {
    // index numbers the cells in the order they are first visited; low is the smallest index known
    // to be reachable from a cell through cells still on the stack.
    std::map<const Cell*, int> index, low;
    std::vector<const Cell*> stack;
    std::set<const Cell*> onStack, out;
    int next = 0;
    std::function<void(const Cell*)> visit = [&](const Cell* v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        // A cell that is read but has no entry in the map counts as reading nothing. The iterator
        // is used again for the self-loop check below.
        auto it = reads.find(v);
        if (it != reads.end()) {
            for (const Cell* w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    // A cell already visited counts only while it is on the stack. One that has
                    // left it belongs to a finished component, and taking its index would join two
                    // components that form no cycle.
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        // A cell with a smaller low belongs to a component whose root is further down the stack;
        // it stays there until that root takes it off.
        if (low[v] != index[v]) return;
        std::vector<const Cell*> component;
        // Everything above the root on the stack, and the root itself, makes up one component.
        for (const Cell* w = nullptr; w != v;) {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        }
        // A component of one cell is a cycle only if the cell reads itself, as "=A1" in A1 does.
        bool selfLoop = it != reads.end() && std::count(it->second.begin(), it->second.end(), v);
        if (component.size() > 1 || selfLoop) out.insert(component.begin(), component.end());
    };
    for (const auto& entry : reads)
        if (!index.count(entry.first)) visit(entry.first);
    return out;
}

// Everything of a document that a user sees or that its file keeps: every cell that holds
// anything (an existing cell that holds nothing counts as absent), every size, every tab.
struct BookState {
    // Keyed by address and holding text, not cells, so a state stays valid after the cells it was
    // taken from are deleted or moved.
    std::map<CellAddress, std::string> cells;
    // Column, row, page and size of each entry. Vectors compare in order, so the same entries in
    // another order count as a difference.
    std::vector<std::tuple<int, int, int, int>> sizes;
    std::vector<std::string> tabs;

    // Turns the document into text that can be compared. It works in three passes: collect what
    // each cell reads, find the cells whose values cannot be relied on, then describe the cells
    // that are left after dropping the blank ones.
    static BookState of(BookDocument& d) {
        // Waiting comes first: a value still to be calculated would make two equal books look
        // different.
        waitUntilIdle(d.book);
        BookState s;
        CellBook::EditLock lock(d.book);
        // A reader of a failed cell goes on with the value that cell had before it failed, a
        // leftover of how the cell was reached: readers of failures, directly or through ranges,
        // are compared by what they hold, not by what they show.
        // So are the cells of reference cycles, whose values change with every recalculation.
        std::map<const Cell*, std::vector<const Cell*>> reads;
        for (const Cell* c : d.book.cells) {
            std::vector<const Cell*>& r = reads[c];
            r.assign(c->precedents().begin(), c->precedents().end());
            // Ranges such as SUM(A1:B3) are kept apart from the single cells a formula reads, so
            // the existing cells inside each range are looked up here and added to the reads.
            for (int32_t i : d.book.rangeRefs.ownedBy(c)) {
                const RangeReference& range = d.book.rangeRefs[i];
                for (const Cell* o : d.book.cells)
                    if (o->address.column >= range.firstColumn && o->address.column <= range.lastColumn &&
                        o->address.row >= range.firstRow && o->address.row <= range.lastRow &&
                        o->address.page >= range.firstPage && o->address.page <= range.lastPage)
                        r.push_back(o);
            }
        }
        // The set starts with the cells on cycles, then takes those that show an error, then
        // everything that reads one of them.
        std::set<const Cell*> failed = cyclic(reads);
        // An error is recognised by its displayed text, so a cell whose own text reads like one of
        // these messages is treated as failed too.
        for (const Cell* c : d.book.cells)
            for (int code = -1; code >= -10; --code)
                if (shownText(d.book, *c) == errorText(code)) failed.insert(c);
        // Repeats until a pass adds nothing. The map is ordered by pointer, not by dependency: if
        // C1 reads B1 and B1 reads a failed A1, C1 may come up before B1 is marked and is then
        // caught one pass later.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [c, r] : reads)
                if (!failed.count(c) && std::any_of(r.begin(), r.end(), [&](const Cell* p) { return failed.count(p); }))
                    grew = failed.insert(c).second;
        }
        for (const Cell* c : d.book.cells) {
            const CellState state = CellState::of(*c);
            // Blank looks are not enough to skip a cell: it must also have no kind, show nothing
            // and carry no cycle mark. This is what makes an empty cell kept for a formula equal
            // to no cell at all.
            if (state.blank() && c->kind == 0 && shownText(d.book, *c).empty() && c->cycleMark == 0) continue;
            std::ostringstream o;
            o << "input[" << c->input << "] ";
            // For a failed cell the input and the looks are still compared; kind, value, display
            // and cycle mark are left out.
            if (!failed.count(c)) {
                uint64_t bits = 0;
                // The bits of the number are compared rather than its printed form, so a
                // difference in the last digit, or between 0 and -0, is found. A cell that is not
                // numeric gives 0.
                if (c->isNumeric()) std::memcpy(&bits, &c->value, sizeof bits);
                o << "kind " << c->kind << " value " << std::hex << bits << std::dec << " display["
                  << shownText(d.book, *c) << "] cycle " << int(c->cycleMark);
            }
            o << " font " << c->fontIndex() << " colours " << c->textColor() << "," << c->backColor() << " lines "
              << c->lineBits() << "," << c->topLineColor() << "," << c->leftLineColor() << " thousands "
              << int(c->thousandsMode()) << " align " << int(c->alignment()) << " format[" << c->format().str() << "]";
            s.cells[c->address] = o.str();
        }
        for (const SizeTable::Entry& e : d.sizes.entries()) s.sizes.emplace_back(e.column, e.row, e.page, e.size);
        for (int i = 0; i < d.tabs.count(); ++i) {
            const PageTabList::Tab* t = d.tabs.tabAt(i);
            // Of a tab, the page and the name are compared; its remembered row, column and scroll
            // position are not.
            s.tabs.push_back(std::to_string(t->cursor.page) + ":" + t->name);
        }
        return s;
    }
};

// Writes an address as formulas do: column 2, row 5, page 3 becomes "3!B5". One letter is enough
// for columns 1 to 26.
std::string name(const CellAddress& a) {
    return std::to_string(a.page) + "!" + std::string(1, char('A' + a.column - 1)) + std::to_string(a.row);
}

// Reports the first difference only: a book of differences says less than its first line.
void expectSame(const BookState& want, const BookState& got, const std::string& when) {
    // The first pass finds cells that are missing or differ; the second finds cells that should
    // not be there, which the first cannot see.
    for (const auto& [address, text] : want.cells) {
        auto it = got.cells.find(address);
        if (it == got.cells.end()) {
            // ADD_FAILURE records the failure but lets the test go on, so callers that loop check
            // HasFailure themselves.
            ADD_FAILURE() << when << ": " << name(address) << " missing, want " << text;
            return;
        }
        if (it->second != text) {
            ADD_FAILURE() << when << ": " << name(address) << "\n got  " << it->second << "\n want " << text;
            return;
        }
    }
    for (const auto& [address, text] : got.cells) {
        if (!want.cells.count(address)) {
            ADD_FAILURE() << when << ": " << name(address) << " should be empty, holds " << text;
            return;
        }
    }
    // Reached only when the cells agree, so a difference in sizes or tabs stays unreported as long
    // as a cell differs.
    EXPECT_EQ(got.sizes, want.sizes) << when;
    EXPECT_EQ(got.tabs, want.tabs) << when;
}
}  // namespace

// Adds to the fixture an easy way to empty the document, to enter text as a recorded step, and to
// check one undo and redo. The members made public are those the case lambdas use from outside the
// class.
class Undo : public EditingTest {
public:
    // The cases' changes reach the document through the fixture.
    using EditingTest::at;
    using EditingTest::doc;
    using EditingTest::questions;
    using EditingTest::range;
    using EditingTest::select;

protected:
    void TearDown() override {
        // The settings are shared by the whole program, so whatever a test left in them is put
        // back to the defaults.
        settings() = Settings();
        EditingTest::TearDown();
    }
    UndoHistory& history() { return undoHistory(doc); }
    // An empty book with the default tabs and sizes and no history.
    void resetDocument() {
        // No recalculation may still be running when the cells it works on are cleared.
        waitUntilIdle(doc.book);
        doc.book.rangeRefs.clear();
        doc.book.cells.clear();
        doc.sizes.clear();
        doc.tabs.clear();
        doc.tabs.addDefaultTabs();
        // The history goes last, so nothing done above can be undone by the next case. Fonts are
        // not cleared here; the tests that compare file bytes do that themselves.
        history().clear();
    }

public:
    // Enters text through enterCellText and so makes an undo step, unlike put and edit, which the
    // tests use to set up a book without adding to the history. The text is given in UTF-8 and
    // converted.
    int enter(const std::string& address, const std::string& text, int page = 1) {
        int errorPosition = 0;
        return enterCellText(doc, at(address, page), sjis(text), errorPosition);
    }

protected:
    // Undoes the last change and redoes it, checking the book before and after against states.
    void expectUndoRedo(const BookState& before, const std::string& what) {
        // Taken before the undo, since it is the state the redo has to reach. The document ends up
        // redone, so a caller can undo the same step a second time.
        const BookState after = BookState::of(doc);
        ASSERT_TRUE(history().canUndo()) << what;
        ASSERT_TRUE(undoChange(doc)) << what;
        expectSame(before, BookState::of(doc), what + " undone");
        ASSERT_TRUE(redoChange(doc)) << what;
        expectSame(after, BookState::of(doc), what + " redone");
    }
};

// Runs each kind of change on the same small book and expects exactly one step from it, which must
// undo, redo and undo again without a difference.
TEST_F(Undo, EveryKindOfChangeComesBackExactly) {
    struct Case {
        const char* what;
        std::function<void(Undo&)> change;
    } cases[] = {
        {"typing over a formula", [](Undo& t) { t.enter("B2", "7"); }},
        {"typing a formula", [](Undo& t) { t.enter("D4", "=A1*B2+SUM(A1:B3)"); }},
        {"a compile error", [](Undo& t) { t.enter("C3", "=A1+"); }},
        {"a text", [](Undo& t) { t.enter("A1", "'123"); }},
        {"Delete of a range",
         [](Undo& t) {
             // An empty text with mode 2 clears A1:B3; the next case uses mode 3, which resets
             // colours as well.
             int e = 0;
             const CellRange r({1, 1, 1}, {2, 3, 1});
             fillCells(t.doc, "", e, r, 2);
         }},
        {"Ctrl+Delete resets colours",
         [](Undo& t) {
             int e = 0;
             const CellRange r({1, 1, 1}, {3, 3, 1});
             fillCells(t.doc, "", e, r, 3);
         }},
        {"a range filled",
         [](Undo& t) {
             int e = 0;
             const CellRange r({2, 5, 1}, {3, 6, 1});
             fillCells(t.doc, "=A1+1", e, r, 0);
         }},
        {"paste of formulas",
         [](Undo& t) {
             // The target B2:D4 overlaps the source A1:C3, so the paste overwrites cells it was
             // copied from.
             copyCells(t.select("A1", "C3"), false);
             pasteCells(t.select("B2"), kPasteFormulas);
         }},
        {"paste of values",
         [](Undo& t) {
             copyCells(t.select("A1", "C3"), false);
             // The target is 3 columns by 6 rows, twice the height of the 3 by 3 source.
             pasteCells(t.select("C1", "E6"), kPasteValues);
         }},
        {"paste with attributes onto another page",
         [](Undo& t) {
             copyCells(t.select("A1", "C3"), false);
             pasteCells(t.select("A1", "A1", 2), kPasteAttributes);
         }},
        {"cut", [](Undo& t) { copyCells(t.select("A2", "C3"), true); }},
        {"clipboard paste", [](Undo& t) { pasteFromClipboard(t.select("B3"), "1\t2\t=A1\nx\r\n\r\n\t5"); }},
        {"inserting rows", [](Undo& t) { insertRows(t.select("A2", "A3")); }},
        {"deleting rows", [](Undo& t) { deleteRows(t.select("A2"), &t.questions); }},
        {"inserting columns", [](Undo& t) { insertColumns(t.select("B1")); }},
        {"deleting columns", [](Undo& t) { deleteColumns(t.select("A1", "B1"), &t.questions); }},
        {"inserting pages", [](Undo& t) { insertPages(t.select("A1")); }},
        {"deleting pages", [](Undo& t) { deletePages(t.select("A1"), &t.questions); }},
        {"deleting the last rows pushes nothing out",
         [](Undo& t) {
             deleteRows(Selection(t.doc, CellAddress{1, 2999, 1}, CellAddress{1, 3000, 1}), &t.questions);
         }},
        {"inserting rows pushes the last ones out",
         [](Undo& t) {
             // Two rows go in at the top of a table of 3000, so the "end" in B3000 falls off and
             // has to come back with the undo.
             insertRows(Selection(t.doc, CellAddress{1, 1, 1}, CellAddress{1, 2, 1}), &t.questions);
         }},
        {"column widths",
         [](Undo& t) {
             UndoRecord record(t.doc);
             // The sizes are noted before they change, as the step has to hold the old ones. The
             // record ends with the lambda, and the step is counted after that.
             record.noteSizes();
             t.doc.sizes.setColumnWidth(2, 1, 130);
             t.doc.sizes.setColumnWidth(3, 1, 10);
         }},
        {"page tabs",
         [](Undo& t) {
             UndoRecord record(t.doc);
             record.noteTabs();
             // Here the numbers are positions in the list: the first tab goes, and one for page 5
             // is inserted at position 1.
             t.doc.tabs.removeTab(0);
             t.doc.tabs.insertTab(1, {1, 1, 5}, 1, 1, "x");
         }},
        {"the cell format dialog's values",
         [](Undo& t) {
             CellFormatValues v;
             v.textColor = 0xFF;
             v.textColorChanged = true;
             v.alignment = 2;
             v.alignmentChanged = true;
             v.fontSize = 20;
             v.prefix = "$";
             v.printfFormat = "%.2f";
             FixedMeasure measure;
             applyCellFormat(t.doc, t.range("A1", "C4"), v, measure);
         }},
        {"ruled lines drawn",
         [](Undo& t) {
             RuledLinePattern p;
             p.top = p.bottom = p.innerVertical = true;
             p.width = 2;
             p.colour = 0xFF00FF;
             applyRuledLines(t.doc, t.range("B2", "D6"), p, true);
         }},
        {"ruled lines erased",
         [](Undo& t) {
             RuledLinePattern p;
             p.top = p.left = p.bottom = p.right = true;
             // Two calls are made here, yet the history must hold a single step afterwards.
             applyRuledLines(t.doc, t.range("B1", "C2"), p, false);
             applyRuledLines(t.doc, t.range("C2", "C2"), p, false);
         }},
        {"a font for a range",
         [](Undo& t) {
             FixedMeasure measure;
             applyFont(t.doc, t.range("A2", "B9"), 16, "", measure);
         }},
        {"a page tab named",
         [](Undo& t) {
             pagetabs::setTab(t.doc, 2, CellAddress{4, 5, 2}, 3, 4, sjis("売上"));
         }},
        {"a page tab given to a page without one",
         [](Undo& t) {
             // Page 7 has no tab to begin with, so the undo has to remove one rather than give
             // back an old name.
             pagetabs::setTab(t.doc, 7, CellAddress{1, 1, 7}, 1, 1, "seven");
         }},
        {"a page tab removed", [](Undo& t) { pagetabs::removeTab(t.doc, 1); }},
        {"attributes of a rectangle",
         [](Undo& t) {
             // Given a range, the record covers direct changes to the cells in it, which no
             // editing function would note.
             UndoRecord record(t.doc, t.range("A1", "D5"));
             for (const char* a : {"A1", "B2", "D5"}) {
                 // D5 does not exist yet and is created here; after the undo it must be gone or
                 // blank.
                 Cell& c = *t.doc.book.getCell(t.at(a), true);
                 c.setBackColor(0x123456);
                 c.setFormat("#,##0.00");
                 c.setLineBits(0x1111);
             }
         }},
    };
    for (const Case& c : cases) {
        resetDocument();
        put("A1", "1.5");
        put("B1", "=A1*3");
        put("C1", "abc");
        put("A2", "=A1/7");
        put("B2", "=SUM(A1:B1)");
        put("A3", "=A2+B2");
        put("C3", "=C1");
        // Stands in the last row, so inserted rows push it out.
        put("B3000", "end");
        // On page 3 this cell reads itself, a cycle of one cell.
        put("A1", "=A1", 3);
        // Reads across pages, so inserting or deleting a page has to rewrite it and the undo has
        // to restore it.
        put("A5", "=1!A1+1!B2", 2);
        // Stands on the last page of the default table, so an inserted page pushes it out.
        put("A1", "=A2+1", 10);
        // C2 gets looks but no input; clearing, cutting and moving must bring back such a cell
        // too.
        Cell& coloured = edit("C2");
        coloured.setTextColor(0xFF);
        coloured.setBackColor(0xFF00);
        coloured.setLineBits(0x21);
        const BookState before = BookState::of(doc);
        c.change(*this);
        // Nothing from the setup is in the history, so a size of 1 means the change made one step,
        // neither none nor several.
        ASSERT_EQ(history().size(), 1u) << c.what;
        expectUndoRedo(before, c.what);
        // The second undo runs on what the redo built, so it fails if the redo left the step unfit
        // to be undone again.
        EXPECT_TRUE(undoChange(doc));
        expectSame(before, BookState::of(doc), std::string(c.what) + " undone twice");
    }
}

TEST_F(Undo, NothingChangedIsNoStep) {
    put("A1", "1");
    // Copying changes nothing in the book and must not make a step.
    copyCells(select("A1", "B2"), false);
    int e = 0;
    const CellRange r({5, 5, 1}, {6, 6, 1});
    fillCells(doc, "", e, r, 3);  // Delete of empty cells
    pasteFromClipboard(select("A2"), "");
    // The refusal matters because A3000 holds text that the inserted row would push out: the
    // question is asked, and the answer no leaves the book alone.
    questions.answer = false;
    put("A3000", "x");
    insertRows(select("A1"), &questions);  // cancelled
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(undoChange(doc));
    EXPECT_FALSE(redoChange(doc));
}

TEST_F(Undo, ANewChangeDropsWhatCouldBeRedone) {
    enter("A1", "1");
    enter("A1", "2");
    undoChange(doc);
    EXPECT_TRUE(history().canRedo());
    // With "2" undone, this entry takes its place: the history is now A1="1", B1="3".
    enter("B1", "3");
    EXPECT_FALSE(history().canRedo());
    undoChange(doc);
    undoChange(doc);
    EXPECT_EQ(input("A1"), "");
    EXPECT_EQ(input("B1"), "");
    redoChange(doc);
    // One redo brings back the first step alone; the "2" is gone for good.
    EXPECT_EQ(input("A1"), "1");
    EXPECT_EQ(input("B1"), "");
}

TEST_F(Undo, UndoingTheInputOfANewCellLeavesNoCell) {
    put("A1", "=SUM(B1:B5)");
    enter("B3", "4");
    enter("C9", "x");
    undoChange(doc);
    undoChange(doc);
    waitUntilIdle(doc.book);
    // The cell itself must be gone, not merely empty. The SUM covers B3, but a range does not keep
    // the cells inside it in existence.
    EXPECT_EQ(doc.book.findCell(at("B3")), nullptr);
    EXPECT_EQ(doc.book.findCell(at("C9")), nullptr);
    EXPECT_EQ(display("A1"), "0");
}

// The mark depends on whether the document is in its saved state, not on whether something was
// done last: undoing to that state clears it, and undoing past it sets it.
TEST_F(Undo, TheModifiedMarkFollowsTheSavedState) {
    const std::string path = testing::TempDir() + "undo_saved.vlb";
    EXPECT_FALSE(doc.isModified());
    enter("A1", "1");
    EXPECT_TRUE(doc.isModified());
    undoChange(doc);
    EXPECT_FALSE(doc.isModified());
    redoChange(doc);
    EXPECT_TRUE(doc.isModified());
    enter("A2", "2");
    // Saved with both steps done, so the saved state now lies after the second step.
    ASSERT_TRUE(doc.save(path));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(history().size(), 2u);  // saving keeps the history
    undoChange(doc);
    EXPECT_TRUE(doc.isModified());
    redoChange(doc);
    EXPECT_FALSE(doc.isModified());
    // Undone below the saved state, a new change makes the saved one unreachable.
    undoChange(doc);
    // This step stands second, where the saved one stood, so the number of steps done is not
    // enough to recognise the saved state.
    enter("B1", "x");
    undoChange(doc);
    EXPECT_TRUE(doc.isModified());

    // A document just opened starts unmodified and with an empty history; the steps are not kept
    // in the file.
    BookDocument read;
    ASSERT_EQ(read.open(path), OpenResult::kComplete);
    EXPECT_FALSE(undoHistory(read).canUndo());
    EXPECT_FALSE(read.isModified());
    std::remove(path.c_str());
}

TEST_F(Undo, TheOldestStepsGoPastTheMemoryLimit) {
    history().setLimit(64 * 1024);
    // Neighbouring texts differ in their letter, so each of the 400 entries is a real change.
    for (int i = 0; i < 400; ++i) enter("A1", std::string(100, char('a' + i % 26)));
    EXPECT_LE(history().bytes(), history().limit());
    EXPECT_LT(history().size(), 400u);
    // The two bounds keep the cost of a step in a sensible range: more than 100 steps in 65536
    // bytes means fewer than about 655 bytes each.
    EXPECT_GT(history().size(), 100u);
    while (undoChange(doc)) {}
    // What is left is the text before the oldest step kept.
    EXPECT_NE(input("A1"), "");
    // The empty book the test began with can no longer be reached, so the document stays modified
    // after the last possible undo.
    EXPECT_TRUE(doc.isModified());
}

TEST_F(Undo, ABandStepRecordsNoCopyOfTheBook) {
    // A page of cells, then one row inserted: the step holds the rewritten formulas and what was
    // pushed out, not the cells that only moved.
    for (int row = 1; row <= 300; ++row)
        for (const char* column : {"A", "B", "C"}) put(std::string(column) + std::to_string(row), "7");
    // Row 1 lies above the insertion, so this formula keeps reading A1.
    put("D1", "=A1");
    insertRows(select("A5"));
    // The book has 900 filled cells, so 4096 bytes leave less than 5 for each: a step that copied
    // the moved cells could not fit.
    EXPECT_LT(history().bytes(), 4096u);
}

// Random books and random sequences of every kind of change, each formula reading only cells
// before it (in address order), so that the recalculation of the change itself and the one of
// its undo have the one right answer to agree on.
TEST_F(Undo, RandomChangesUndoAndRedoExactly) {
    // The small table, 6 columns by 40 rows by 4 pages, makes random ranges overlap and lets
    // insertions push cells out often.
    setTableSize(TableSize{6, 40, 4});
    doc.tabs.addDefaultTabs();
    const TableSize& t = tableSize();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        // Inside braces the three picks run from left to right, so a seed gives the same address
        // each time.
        auto anyAddress = [&] { return CellAddress{pick(1, t.columns), pick(1, t.rows), pick(1, t.pages)}; };
        auto letter = [](int column) { return std::string(1, char('A' + column - 1)); };
        // A text for the cell at a: numbers, texts, formulas over cells before it.
        auto textFor = [&](const CellAddress& a) -> std::string {
            // The values 0 to 3 have a case of their own; 4 to 7 fall through to a formula, so
            // about half the texts are formulas.
            switch (pick(0, 7)) {
            case 0: return "";
            case 1: return "t" + std::to_string(pick(0, 99));
            case 2: return std::to_string(pick(-50, 500)) + "." + std::to_string(pick(0, 9));
            case 3: return "=1+";  // a compile error
            default: break;
            }
            std::string formula = "=" + std::to_string(pick(1, 9));
            for (int n = pick(1, 3); n > 0; --n) {
                // Each operator comes up a third of the time: "*" first, then the remaining two
                // thirds are split between "+" and "/". A division by an empty or zero cell gives
                // errors, which BookState allows for.
                const char* op = pick(0, 2) == 0 ? "*" : pick(0, 1) ? "+" : "/";
                // Two times in three, where there is a row above, the formula reads rows strictly
                // above its own on the same page, so it cannot form a cycle.
                if (a.row > 1 && pick(0, 2)) {
                    int row = pick(1, a.row - 1);
                    int column = pick(1, t.columns);
                    // A SUM starts in column A and ends at the chosen column and row, which is
                    // above the formula, so the whole range is too.
                    if (pick(0, 3) == 0 && row > 1)
                        formula += std::string(op) + "SUM(" + letter(1) + std::to_string(pick(1, row)) + ":" +
                                   letter(column) + std::to_string(row) + ")";
                    else
                        formula += op + letter(column) + std::to_string(row);
                } else if (a.page > 1) {
                    // Any cell of an earlier page comes before this one. In row 1 of page 1
                    // neither branch applies and the formula stays a plain number, such as "=5".
                    formula += op + std::to_string(pick(1, a.page - 1)) + "!" + letter(pick(1, t.columns)) +
                               std::to_string(pick(1, t.rows));
                }
            }
            return formula;
        };
        auto randomRange = [&] {
            CellAddress a = anyAddress();
            // Up to 4 columns by 5 rows, cut off at the edge of the table and kept on one page.
            CellAddress b{std::min(t.columns, a.column + pick(0, 3)), std::min(t.rows, a.row + pick(0, 4)), a.page};
            return CellRange(a, b);
        };

        resetDocument();
        for (int page = 1; page <= t.pages; ++page)
            for (int row = 1; row <= t.rows; ++row)
                for (int column = 1; column <= t.columns; ++column)
                    if (pick(0, 2)) put(letter(column) + std::to_string(row), textFor({column, row, page}), page);
        // states[i] is the book after i recorded steps, and done[i - 1] names the change that led
        // to it. The whole check rests on the two staying in step with the history.
        std::vector<BookState> states{BookState::of(doc)};
        std::vector<std::string> done;
        questions.answer = true;
        for (int step = 0; step < 60; ++step) {
            const int kind = pick(0, 13);
            const CellRange r = randomRange();
            const Selection selection(doc, r);
            int e = 0;
            const CellRange& box = r;
            std::string what = std::to_string(kind) + " at " + name(r.first) + ":" + name(r.last);
            switch (kind) {
            case 0:
            case 1: enterCellText(doc, r.first, textFor(r.first), e); break;
            case 2: fillCells(doc, "", e, box, pick(0, 1) ? 3 : 2); break;
            case 3: fillCells(doc, std::to_string(pick(0, 9)), e, box, 0); break;
            case 4: {
                // The source is a range of its own, so it may overlap the target or lie on another
                // page.
                copyCells(Selection(doc, randomRange()), false);
                const int forms[] = {kPasteFormulas, kPasteValues, kPasteAttributes};
                pasteCells(selection, forms[pick(0, 2)]);
                break;
            }
            case 5: copyCells(selection, true); break;
            case 6: pasteFromClipboard(selection, "1\t" + std::to_string(pick(0, 9)) + "\nx\t\ty"); break;
            // Chosen through a function pointer, which carries no default arguments, so the
            // questions are passed explicitly.
            case 7: (pick(0, 1) ? insertRows : deleteRows)(selection, &questions); break;
            case 8: (pick(0, 1) ? insertColumns : deleteColumns)(selection, &questions); break;
            case 9: (pick(0, 1) ? insertPages : deletePages)(selection, &questions); break;
            case 10: {
                RuledLinePattern lines;
                lines.top = pick(0, 1);
                lines.innerVertical = pick(0, 1);
                lines.bottom = lines.right = true;
                lines.style = pick(0, 5);
                applyRuledLines(doc, r, lines, pick(0, 3) != 0);
                CellFormatValues values;
                values.backColor = pick(0, 0xFFFFFF);
                values.backColorChanged = true;
                values.alignment = pick(-1, 2);
                values.alignmentChanged = pick(0, 1);
                values.printfFormat = pick(0, 1) ? "%.1f" : "";
                FixedMeasure measure;
                // Two steps: the state after the first is one of the history's too.
                if (history().position() == states.size()) {
                    states.push_back(BookState::of(doc));
                    done.push_back(what + " lines");
                }
                applyCellFormat(doc, r, values, measure);
                break;
            }
            case 11: {
                // The braces of the case end the record before the state below is taken and the
                // position is checked.
                UndoRecord record(doc);
                record.noteSizes();
                doc.sizes.setRowHeight(r.first.row, r.first.page, pick(5, 60));
                break;
            }
            case 12:
                if (pick(0, 2) == 0)
                    pagetabs::removeTab(doc, r.first.page);
                else
                    pagetabs::setTab(doc, r.first.page, r.first, 1, 1, "p" + std::to_string(step));
                break;
            default: fillCells(doc, textFor(r.first), e, box, 0); break;
            }
            const BookState now = BookState::of(doc);
            // Before the change the position was one less than the number of states, so equality
            // means one new step was recorded.
            if (history().position() == states.size()) {
                states.push_back(now);
                done.push_back(what);
            } else {
                // No step was recorded, so nothing visible may have changed: a change that cannot
                // be undone shows up here, with its seed and kind.
                expectSame(states.back(), now, "seed " + std::to_string(seed) + ": unrecorded " + what);
            }
        }
        // Also shows that no old step was dropped for memory, which would make the walk below stop
        // short.
        ASSERT_EQ(history().position(), states.size() - 1);
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(undoChange(doc));
            expectSame(states[i - 1], BookState::of(doc), "seed " + std::to_string(seed) + ": undo of " + done[i - 1]);
            // Stops at the first wrong state, as those before it would most likely differ for the
            // same reason.
            if (HasFailure()) return;
        }
        // With all steps undone, a further undo must be refused.
        EXPECT_FALSE(undoChange(doc));
        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(redoChange(doc));
            expectSame(states[i], BookState::of(doc), "seed " + std::to_string(seed) + ": redo of " + done[i - 1]);
            if (HasFailure()) return;
        }
        EXPECT_FALSE(redoChange(doc));
    }
}

TEST_F(Undo, ABookTooFullToTakeItsCellsBackKeepsWorking) {
    // The undo of a row deletion needs the removed cells again; the store takes no more.
    put("A5", "x");
    put("B1", "=C1+1");
    put("C1", "2");
    put("B7", "=C1*3");
    deleteRows(select("A5"), &questions);
    waitUntilIdle(doc.book);
    // The limit is the present number of cells, so the undo fails as soon as it needs one more.
    doc.book.cells.setLimit(doc.book.cellCount());
    EXPECT_THROW(undoChange(doc), CellStoreFull);
    doc.book.cells.setLimit(INT32_MAX);
    // The book is as the deletion left it, and the deletion can still be undone.
    EXPECT_EQ(input("A5"), "");
    // The deletion of row 5 moved the formula from B7 to B6, and the failed undo must leave it
    // there.
    EXPECT_EQ(input("B6"), "=C1*3");
    EXPECT_EQ(display("B6"), "6");
    ASSERT_TRUE(history().canUndo());
    // The failed undo does not count as done: nothing has been added to redo, and the step is
    // still there to undo.
    EXPECT_FALSE(history().canRedo());
    ASSERT_TRUE(undoChange(doc));
    // The rows are back in place and the formulas read what they name.
    EXPECT_EQ(input("A5"), "x");
    EXPECT_EQ(input("B7"), "=C1*3");
    EXPECT_EQ(display("B7"), "6");
    // A new value shows that the links between cells were rebuilt as well as the texts: B1 becomes
    // 5+1 and B7 becomes 5*3.
    enter("C1", "5");
    EXPECT_EQ(display("B1"), "6");
    EXPECT_EQ(display("B7"), "15");
}

namespace {
// The book as its file keeps it, every cell that exists (empty ones too) and every font.
std::string fileBytes(BookDocument& d) {
    waitUntilIdle(d.book);
    std::ostringstream out;
    d.write(out, "x.vlb");
    return out.str();
}
}  // namespace

// Compares the bytes of the file, where a blank cell or a font left behind by an undo shows,
// though a BookState would not notice a blank cell.
TEST_F(Undo, UndoTakesBackTheCellsAFormulaReadsAndTheFontsAChangeAdded) {
    FixedMeasure measure;
    struct Case {
        const char* what;
        std::function<void(Undo&)> change;
    } cases[] = {
        // The cells a formula reads exist while it does; the file kept B5 and C7 after the undo.
        {"a formula over empty cells", [](Undo& u) { u.enter("A1", "=B5+C7+2!D9+SUM(E1:E3)"); }},
        {"a formula over a cell with content", [](Undo& u) { u.enter("A2", "=A1*F8"); }},
        {"a font new to the book",
         [&measure](Undo& u) { ASSERT_TRUE(applyFont(u.doc, u.range("A1", "B2"), 20, sjis("ＭＳ 明朝"), measure)); }},
        {"a font the book has",
         [&measure](Undo& u) {
             // The font is in the table from the setup, so the step must not take it away when it
             // is undone.
             ASSERT_TRUE(applyFont(u.doc, u.range("C1", "C1"), 12, sjis("ＭＳ Ｐゴシック"), measure));
         }},
        {"a fill of formulas",
         [](Undo& u) {
             int e = 0;
             const CellRange box({1, 3, 1}, {2, 4, 1});
             fillCells(u.doc, sjis("=H1+H2"), e, box, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDocument();
        // resetDocument leaves the fonts, so those added by the case before would otherwise be in
        // the bytes.
        doc.book.fonts.clear();
        ASSERT_TRUE(applyFont(doc, range("A1", "A1"), 12, sjis("ＭＳ Ｐゴシック"), measure));
        enter("A1", "5");
        // The setup made steps of its own; they are dropped so that the case's change is the one
        // undone below.
        history().clear();
        const std::string before = fileBytes(doc);
        c.change(*this);
        const std::string after = fileBytes(doc);
        // Without a difference here, the comparisons after the undo and redo would prove nothing.
        ASSERT_NE(after, before);
        ASSERT_TRUE(undoChange(doc));
        EXPECT_EQ(fileBytes(doc), before);
        ASSERT_TRUE(redoChange(doc));
        EXPECT_EQ(fileBytes(doc), after);
        ASSERT_TRUE(undoChange(doc));
        EXPECT_EQ(fileBytes(doc), before);
    }
}

// Takes the whole history back in one go and compares file bytes at its two ends, not after each
// step.
TEST_F(Undo, UndoingEverythingWritesTheBytesTheBookHad) {
    setTableSize(TableSize{6, 30, 3});
    const TableSize& t = tableSize();
    FixedMeasure measure;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        auto letter = [](int column) { return std::string(1, char('A' + column - 1)); };
        auto anyName = [&] { return letter(pick(1, t.columns)) + std::to_string(pick(1, t.rows)); };
        auto randomRange = [&] {
            CellAddress a{pick(1, t.columns), pick(1, t.rows), pick(1, t.pages)};
            return CellRange(
                a, {std::min(t.columns, a.column + pick(0, 2)), std::min(t.rows, a.row + pick(0, 3)), a.page});
        };
        // Formulas read any cell, on any page, before or after them.
        auto textFor = [&]() -> std::string {
            switch (pick(0, 5)) {
            case 0: return "";
            case 1: return "t" + std::to_string(pick(0, 99));
            case 2: return std::to_string(pick(-50, 500));
            // Two such formulas may read each other, so cycles can arise here, unlike in the test
            // above.
            case 3: return "=" + anyName() + "+" + std::to_string(pick(1, t.pages)) + "!" + anyName();
            case 4: return "=SUM(" + anyName() + ":" + anyName() + ")*" + anyName();
            default: return "=1+";
            }
        };
        resetDocument();
        doc.book.fonts.clear();
        // The book begins with one font, so undone steps must take back the fonts they added and
        // keep this one.
        ASSERT_TRUE(applyFont(doc, range("A1", "A1"), 12, sjis("ＭＳ Ｐゴシック"), measure));
        // A book read from a file may hold empty cells of its own; they stay.
        for (int i = 0; i < 10; ++i)
            doc.book.getCell(CellAddress{pick(1, t.columns), pick(1, t.rows), pick(1, t.pages)}, true);
        history().clear();
        const std::string first = fileBytes(doc);
        questions.answer = true;
        for (int step = 0; step < 80; ++step) {
            const CellRange r = randomRange();
            const Selection selection(doc, r);
            int e = 0;
            const CellRange& box = r;
            switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2: enterCellText(doc, r.first, sjis(textFor()), e); break;
            case 3: fillCells(doc, sjis(textFor()), e, box, 0); break;
            case 4: fillCells(doc, "", e, box, pick(0, 1) ? 3 : 2); break;
            case 5: applyFont(doc, r, pick(8, 30), sjis(pick(0, 1) ? "ＭＳ 明朝" : "ＭＳ Ｐゴシック"), measure); break;
            case 6:
                // One time in three this is a cut, which is a step of its own, so a round can add
                // two steps to the history.
                copyCells(Selection(doc, randomRange()), pick(0, 2) == 0);
                pasteCells(selection, pick(0, 1) ? kPasteFormulas : kPasteValues);
                break;
            case 7: (pick(0, 1) ? insertRows : deleteRows)(selection, &questions); break;
            case 8: (pick(0, 1) ? insertColumns : deleteColumns)(selection, &questions); break;
            default: pasteFromClipboard(selection, "=" + anyName() + "\t" + std::to_string(pick(0, 9))); break;
            }
        }
        // Some rounds change nothing; this makes sure that enough of the 80 did for the test to
        // mean something.
        ASSERT_GT(history().position(), 40u);
        const std::string last = fileBytes(doc);
        // Undoes until the history is empty. The first bytes can be reached only if no step was
        // dropped on the way.
        while (undoChange(doc)) {}
        EXPECT_EQ(fileBytes(doc), first);
        while (redoChange(doc)) {}
        EXPECT_EQ(fileBytes(doc), last);
        if (HasFailure()) return;
    }
}

TEST_F(Undo, ARedoFindsItsFontWhenTheTableTookAnotherInItsPlace) {
    FixedMeasure measure;
    doc.book.fonts.clear();
    ASSERT_TRUE(applyFont(doc, range("A1", "A1"), 12, sjis("ＭＳ Ｐゴシック"), measure));
    history().clear();
    ASSERT_TRUE(applyFont(doc, range("B1", "B2"), 20, sjis("ＭＳ 明朝"), measure));
    // The font of the setup has index 0 and the new one index 1.
    ASSERT_EQ(doc.book.fonts.count(), 2);
    ASSERT_TRUE(undoChange(doc));
    EXPECT_EQ(doc.book.fonts.count(), 1);
    // Meanwhile the window draws its headers at another zoom: a font takes the freed place.
    FontTable::Entry header{0, 9, sjis("ＭＳ ゴシック"), 12};
    // The returned 1 shows that the header font took the very index the undone step had used.
    ASSERT_EQ(doc.book.fonts.appendEntry(header), 1);
    ASSERT_TRUE(redoChange(doc));
    for (const char* name : {"B1", "B2"}) {
        // The font is looked up through the cell's index: index 1 now names the header font, so a
        // redo that simply put back the old number would show the wrong face.
        const FontTable::Entry* e = doc.book.fonts.entry(cell(name)->fontIndex());
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->size, 20) << name;
        EXPECT_EQ(e->face, sjis("ＭＳ 明朝")) << name;
    }
    EXPECT_EQ(doc.book.fonts[1].face, sjis("ＭＳ ゴシック"));
    // Undone again, the cells name the fonts they had; the header font stays.
    ASSERT_TRUE(undoChange(doc));
    // B1 existed only for its font, so the undo removes the cell altogether.
    EXPECT_EQ(cell("B1"), nullptr);
    EXPECT_EQ(doc.book.fonts[1].face, sjis("ＭＳ ゴシック"));
}
