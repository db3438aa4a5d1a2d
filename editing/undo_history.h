#pragma once
// The undo history of a document and its steps.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell.h"
#include "files/document.h"
#include "model/page_tab_list.h"
#include "model/size_table.h"
#include "editing/selection.h"

// What a cell holds apart from what its input makes of it: entering the input again (compiling
// a formula gives the same code) and recalculating rebuild kind, value, text and links.
struct CellState {
    CellAddress address;
    int32_t fontIndex = 0;
    int32_t textColor = -1;
    int32_t backColor = -1;
    uint32_t lineBits = 0;
    uint32_t topLineColor = 0;
    uint32_t leftLineColor = 0;
    int8_t thousandsMode = -1;
    int8_t alignment = -1;
    int8_t cycleMark = 0;  // how the last input's recalculation went, not entered again
    CellFormat format;
    std::string input;

    static CellState of(const Cell& cell);
    // Attributes and input, not the address.
    bool sameAs(const Cell& cell) const;
    // Holds nothing a default cell does not.
    bool blank() const;
    void applyAttributes(Cell& cell) const;
    size_t bytes() const;
};

// One change of a document, kept as what it replaced. Applying a step puts back what it holds
// and keeps in its place what it replaced, so the same step undoes and then redoes.
class UndoStep {
public:
    virtual ~UndoStep() = default;
    virtual void apply(BookDocument& document) = 0;
    virtual size_t bytes() const = 0;
    // The cells to show after the step was applied.
    CellRange where;
    // Set by a step whose apply failed before it changed anything: the history stays.
    bool failedUntouched = false;
};

class UndoRecord;

// The history of one document: the steps before position() can be undone, the ones from it on
// redone. Bounded by memory: the oldest steps go when the history holds more than limit() bytes
// (the last step always stays). The modified mark follows it: the state the document last had
// in its file is a position of the history, moved by each read or save.
class UndoHistory : public DocumentAttachment {
public:
    static constexpr size_t kDefaultLimit = size_t(256) << 20;

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ < steps_.size(); }
    size_t position() const { return position_; }
    size_t size() const { return steps_.size(); }
    size_t bytes() const { return bytes_; }
    size_t limit() const { return limit_; }
    void setLimit(size_t bytes);
    // Empties the history of a book that is as its file left it (or new).
    void clear();
    // Empties the history after a change that could not be recorded: the older steps no longer
    // fit the book, and the saved state cannot be reached again.
    void forgetSteps();

    // Adds a step after the current position; the steps that could be redone go.
    void push(BookDocument& document, std::unique_ptr<UndoStep> step);
    // Undoes (redoes) the step before (after) the position. Returns the cells it changed, or
    // nothing when there was no step.
    std::optional<CellRange> undo(BookDocument& document);
    std::optional<CellRange> redo(BookDocument& document);

private:
    friend class UndoRecord;
    // Nesting of change records: only the outermost one makes a step.
    int depth = 0;
    UndoRecord* open = nullptr;

    void followSaves(const BookDocument& document);
    void applyStep(BookDocument& document, UndoStep& step);
    void trim();

    std::deque<std::unique_ptr<UndoStep>> steps_;
    size_t position_ = 0;
    size_t bytes_ = 0;
    size_t limit_ = kDefaultLimit;
    long long dropped_ = 0;  // steps trimmed from the front
    long long saved_ = 0;    // absolute position of the saved state; -1 when no longer reachable
    unsigned long seenGeneration_ = 0;
};

// The document's history, made on first use.
UndoHistory& undoHistory(BookDocument& document);

// Notes what an operation is about to change: the cells of rectangles, the sizes, the page
// tabs. When the outermost record ends (also by an exception, so that what a failed operation
// did is undone with it) the notes that differ from the document become one step of its
// history. Records made while one is open add their notes to it.
//
//     UndoRecord record(document, range);   // before the change of range's cells
class UndoRecord {
public:
    explicit UndoRecord(BookDocument& document);
    UndoRecord(BookDocument& document, const CellRange& cells);
    ~UndoRecord();
    UndoRecord(const UndoRecord&) = delete;
    UndoRecord& operator=(const UndoRecord&) = delete;

    UndoRecord& noteCells(const CellRange& cells);
    UndoRecord& noteSizes();
    // The sizes as they were when a change that is ending now began (a drag of a border).
    UndoRecord& noteSizes(std::vector<SizeTable::Entry> before);
    UndoRecord& noteTabs();
    // The cells to show when the step is undone or redone (the first noted rectangle otherwise).
    UndoRecord& showing(const CellRange& cells);
    // Gives up the notes: nothing becomes a step (an operation that changed nothing).
    void dismiss();

private:
    // Ends the book's noting of the cells it creates into the step.
    void stopNoting();

    BookDocument& document_;
    UndoHistory& history_;
    std::unique_ptr<class CellsStep> step_;
    bool placed_ = false;
    bool noting_ = false;
};

// The edit menu's undo and redo: apply the step, mark the document by its history and repaint.
// Return the cells the step changed.
std::optional<CellRange> undoChange(BookDocument& document);
std::optional<CellRange> redoChange(BookDocument& document);
