#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "model/cell_book.h"
#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "editing/copy_paste.h"
#include "editing/selection.h"
#include "formula/address_text.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"

// Answers the questions as told and remembers what was asked and said.
class ScriptedQuestions : public UserInterface {
public:
    bool answer = true;
    std::vector<std::string> asked;
    std::vector<std::string> shown;
    void showMessage(const std::string& text) override { shown.push_back(text); }
    bool askOkCancel(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool askYesNo(const std::string& text) override { return askOkCancel(text); }
};

// Fonts of fixed proportions: heights from the point size, widths from the byte count.
class FixedMeasure : public FontMeasure {
public:
    int letterHeight(const std::string&, int tenths, int) override { return tenths / 6; }
    int textWidth(const std::string&, int, int, const std::string& text) override { return 8 * int(text.size()); }
};

// The recalculation thread calls it too.
class RecordingView : public BookView {
public:
    void statusText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.push_back(text);
    }
    void repaintRequest() override { ++repaints_; }
    std::vector<std::string> status() {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.clear();
        repaints_ = 0;
    }
    int repaints() const { return repaints_; }

private:
    std::mutex mutex_;
    std::vector<std::string> status_;
    std::atomic<int> repaints_{0};
};

// A document with a recording view, an address parser and typing, on the standard table.
class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        setTableSize(TableSize{});
        clearCopyBuffer();
        doc.book.view = &view;
    }
    void TearDown() override {
        waitUntilIdle(doc.book);
        doc.book.view = nullptr;
        clearCopyBuffer();
        setTableSize(TableSize{});
    }

    static CellAddress at(const std::string& text, int page = 1) {
        std::string t = text;
        size_t cursor = 0;
        CellAddress a;
        EXPECT_NE(parseCellAddress(t, cursor, page, a), 0) << text;
        return a;
    }
    static CellRange range(const std::string& first, const std::string& last, int page = 1) {
        return CellRange(at(first, page), at(last, page));
    }
    Selection select(const std::string& first, const std::string& last = "", int page = 1) {
        return Selection(doc, at(first, page), at(last.empty() ? first : last, page));
    }

    // Types UTF-8 text into a cell as the formula bar does.
    int put(BookDocument& d, const std::string& address, const std::string& text, int page = 1) {
        int errorPosition = 0;
        return setCellText(d.book, *d.book.getCell(at(address, page), true), sjis(text), errorPosition, kInputReplace,
                           1);
    }
    int put(const std::string& address, const std::string& text, int page = 1) { return put(doc, address, text, page); }

    // The cell, for setting attributes directly as the dialogs do; first the recalculation is let
    // finish, which reads them.
    Cell& edit(const std::string& address, int page = 1) {
        waitUntilIdle(doc.book);
        return *doc.book.getCell(at(address, page), true);
    }

    const Cell* cell(BookDocument& d, const std::string& address, int page = 1) {
        waitUntilIdle(d.book);
        return d.book.findCell(at(address, page));
    }
    const Cell* cell(const std::string& address, int page = 1) { return cell(doc, address, page); }
    // The entered text (UTF-8), "" for an absent cell.
    std::string input(BookDocument& d, const std::string& address, int page = 1) {
        const Cell* c = cell(d, address, page);
        return c ? sjisToUtf8(c->input.str()) : std::string();
    }
    std::string input(const std::string& address, int page = 1) { return input(doc, address, page); }
    std::string display(const std::string& address, int page = 1) {
        const Cell* c = cell(address, page);
        return c ? sjisToUtf8(shownText(doc.book, *c)) : std::string();
    }

    RecordingView view;
    BookDocument doc;
    ScriptedQuestions questions;
};
