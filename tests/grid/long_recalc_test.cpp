// The window while the recalculation thread evaluates a cell that takes long: painting, keys and
// the status text go on meanwhile, and the cell ends with its value.
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/grid/view_fixture.h"

namespace {

// =CountIf(A1:A2,CountIf(A1:A2,...A1>0...)>0): 2^depth evaluations of the innermost condition,
// a fifth of a second and more, far longer than what the cases do meanwhile.
std::string nestedCountIf(int depth) {
    std::string inner = "A1>0";
    for (int k = 1; k < depth; ++k) inner = "CountIf(A1:A2," + inner + ")>0";
    return "=CountIf(A1:A2," + inner + ")";
}
constexpr int kDepth = 22;
const CellAddress kLong{2, 3, 1};

bool waiting(const CellBook& book) {
    CellBook::ReadLock lock(book);
    const Cell* c = book.findCell(kLong);
    const std::vector<Cell*> pending = book.pendingRecalc();
    return c && std::find(pending.begin(), pending.end(), c) != pending.end();
}

// Returns once the thread is into the long cell: it shows that it is busy, and the cells before
// it cost nothing.
void waitForTheLongEvaluation(const CellBook& book) {
    while (!(book.busyFlags.load() & kBusyRecalculating)) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class LongRecalcView;
struct Action {
    const char* name;
    std::function<void(LongRecalcView&)> act;
    std::function<void(LongRecalcView&)> check;
};
void PrintTo(const Action& a, std::ostream* os) { *os << a.name; }

class LongRecalcView : public ViewFixture, public ::testing::WithParamInterface<Action> {
protected:
    void startLongCell() {
        put(1, 1, "1");
        put(1, 2, "1");
        QObject::connect(view.get(), &CPlenxView::statusTextChanged,
                         [this](const QString& t) { statuses.push_back(t); });
        int position = 0;
        setCellText(doc.book, *doc.book.getCell(kLong, true), nestedCountIf(kDepth), position, kInputReplace, 1);
        waitForTheLongEvaluation(doc.book);
    }

public:
    // For the actions of the table.
    using ViewFixture::address;
    using ViewFixture::grid;
    using ViewFixture::shownPage;
    using ViewFixture::view;
    void key(Qt::Key k) { QTest::keyClick(view.get(), k); }
    std::vector<QString> statuses;
};

TEST_P(LongRecalcView, AnswersWhileTheLongCellIsEvaluated) {
    startLongCell();
    const Action& a = GetParam();
    a.act(*this);
    EXPECT_TRUE(waiting(doc.book)) << "the window waited for the whole evaluation";
    a.check(*this);
    EXPECT_EQ(display(2, 3), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LongRecalcView,
    ::testing::Values(Action{"Paint", [](LongRecalcView& t) { t.view->redraw(true); },
                             [](LongRecalcView& t) { EXPECT_EQ(t.shownPage, 1); }},
                      Action{"ArrowKey", [](LongRecalcView& t) { t.key(Qt::Key_Down); },
                             [](LongRecalcView& t) {
                                 EXPECT_EQ(t.grid().cursor().row, 2);
                                 EXPECT_EQ(t.address, "A2");
                             }},
                      Action{"PageDown", [](LongRecalcView& t) { t.key(Qt::Key_PageDown); },
                             [](LongRecalcView& t) { EXPECT_GT(t.grid().topRow, 1); }},
                      Action{"Typing", [](LongRecalcView& t) { QTest::keyClicks(t.view.get(), "12"); },
                             [](LongRecalcView& t) { EXPECT_EQ(t.grid().entryText, "12"); }},
                      Action{"StatusText", [](LongRecalcView&) { QCoreApplication::processEvents(); },
                             [](LongRecalcView& t) {
                                 EXPECT_NE(
                                     std::find(t.statuses.begin(), t.statuses.end(), QStringLiteral("再計算中....")),
                                     t.statuses.end());
                             }}),
    [](const ::testing::TestParamInfo<Action>& info) { return std::string(info.param.name); });

// A book read from a file with such a cell: the window shows it while the cell is evaluated.
class LongCellOpening : public ViewFixture {};

TEST_F(LongCellOpening, ShowsTheBookWhileTheCellIsEvaluated) {
    BookDocument opened;
    const std::pair<CellAddress, std::string> cells[] = {
        {{1, 1, 1}, "1"}, {{1, 2, 1}, "1"}, {kLong, nestedCountIf(kDepth)}};
    for (const auto& [at, text] : cells) {
        int position = 0;
        setCellText(opened.book, *opened.book.getCell(at, true), text, position, kInputReload, 0);
    }
    // As BookDocument::open finishes a book it read, before any window shows it.
    reenterEveryCell(opened.book);
    CPlenxView window(opened);
    window.resize(800, 600);
    window.firstLayout();
    waitForTheLongEvaluation(opened.book);
    window.redraw(true);
    EXPECT_FALSE(window.surface().isNull());
    EXPECT_TRUE(waiting(opened.book)) << "the first painting waited for the whole evaluation";
    waitUntilIdle(opened.book);
    CellBook::ReadLock lock(opened.book);
    EXPECT_EQ(shownText(opened.book, *opened.book.findCell(kLong)), "2");
}

}  // namespace
