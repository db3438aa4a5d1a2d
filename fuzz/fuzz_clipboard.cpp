// Any bytes as clipboard text pasted at any cell: nothing lands outside the table or the page, the
// copy of what was pasted fits the clipboard block, and pasting that copy at the page's first
// cell fills every cell that was filled.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editing/clipboard_text.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}

// A silent interface: the copy's message about a cut text is expected, not shown.
class Quiet : public UserInterface {
public:
    void showMessage(const std::string&) override { ++messages; }
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
    int messages = 0;
};
}  // namespace

// A small table, so that short texts reach its last row and column.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setTableSize(TableSize{12, 40, 3});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const TableSize& table = tableSize();
    const CellAddress cursor{1 + data[0] % table.columns, 1 + data[1] % table.rows, 1 + (data[0] >> 4) % table.pages};
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    Quiet quiet;
    setUserInterface(&quiet);

    BookDocument doc;
    doc.newDocument();
    pasteFromClipboard(Selection(doc, cursor), text);
    for (const Cell* c : doc.book.cells)
        check(insideTable(c->address.column, c->address.row, c->address.page) && c->address.page == cursor.page);
    const Selection whole(doc, CellAddress{1, 1, cursor.page}, CellAddress{table.columns, table.rows, cursor.page});
    const std::string copied = copyToClipboard(whole, true, &quiet);
    check(copied.size() < kClipboardBlock);

    if (quiet.messages == 0) {
        BookDocument again;
        again.newDocument();
        pasteFromClipboard(Selection(again, CellAddress{1, 1, cursor.page}), copied);
        const Selection wholeAgain(again, CellAddress{1, 1, cursor.page},
                                   CellAddress{table.columns, table.rows, cursor.page});
        // (Texts change by the field rules: a formula comes back as a text behind an apostrophe.)
        for (const Cell* c : doc.book.cells)
            if (!c->input.empty()) {
                const Cell* back = again.book.findCell(c->address);
                check(back && !back->input.empty());
            }
        check(copyToClipboard(wholeAgain, true, &quiet).size() < kClipboardBlock);
    }
    setUserInterface(nullptr);
    return 0;
}
