// Edits from one thread while the book recalculates on its own; run under ThreadSanitizer by
// `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "book/cell_input.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "model/text_encoding.h"
#include "recalc_support.h"

using recalc_test::RecordingView;

namespace {

TEST(RecalcStress, EditsWhileTheThreadWorks) {
    RecordingView view;
    CellBook book;
    book.view = &view;
    constexpr int kChain = 2000;
    constexpr int kEdits = 150;
    int at = 0;
    for (int r = 2; r <= kChain; ++r)
        setCellText(book, *book.getCell(1, r, 1, true), "=A" + std::to_string(r - 1) + "+1", at, kInputReplace, 1);
    setCellText(book, *book.getCell(3, 1, 1, true), "=Sum(A1:A" + std::to_string(kChain) + ")", at, kInputReplace, 1);
    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread editor([&] {
        int position = 0;
        auto put = [&](int column, int row, const std::string& text) {
            CellBook::EditLock hold(book);  // getCell changes the book too
            setCellText(book, *book.getCell(column, row, 1, true), text, position, kInputReplace, 1);
        };
        for (int i = 0; i < kEdits; ++i) {
            put(1, 1, std::to_string(i));
            put(2, 1 + i % 50, "text");
            put(1, kChain / 2, "=A" + std::to_string(kChain / 2 - 1) + "+1");  // relinks mid-chain
            const CellRange range({4, 1, 1}, {5, 3, 1});
            fillRange(book, i % 2 ? "7" : "", position, range, 3);
            edits.fetch_add(1);
        }
        done = true;
    });
    // The user-interface side meanwhile reads the book and recalculates it by hand.
    size_t seen = 0;
    while (!done) {
        {
            CellBook::EditLock hold(book);
            seen += shownText(book, *book.findCell({1, kChain, 1})).size();
        }
        reevaluateAll(book);
        // One pass for each step of the editor: taking the lock again at once, this side could
        // keep the editor from it for good (a mutex promises no turn to the thread that waits).
        const int before = edits.load();
        while (!done && edits.load() == before) std::this_thread::yield();
    }
    editor.join();
    waitUntilIdle(book);
    EXPECT_EQ(shownText(book, *book.findCell({1, 1, 1})), std::to_string(kEdits - 1));
    EXPECT_EQ(shownText(book, *book.findCell({1, kChain, 1})), std::to_string(kEdits - 1 + kChain - 1));
    const int head = kEdits - 1;
    EXPECT_EQ(book.findCell({3, 1, 1})->value, kChain * (2.0 * head + kChain - 1) / 2);
    EXPECT_EQ(book.busyFlags.load(), 0);
    EXPECT_EQ(view.texts().back(), sjis("ﾚﾃﾞｨ"));
    book.view = nullptr;
    (void)seen;
}

}  // namespace
