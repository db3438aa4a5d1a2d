/*
 * Sets up everything a grid test needs and puts the shared state back afterwards. SetUp makes sure
 * the one QApplication exists, resets the table size, saves the global settings, installs the
 * recording interface and lays out a view on the fixture's document. Signals from the view are
 * copied into plain members, which a test compares after acting on the view. put, input and
 * display wait for the recalculation to end, so a test sees settled values. Classes that override
 * SetUp must call this one first.
 */
#pragma once
// A grid view on a new book, in an off-screen application, with the signals it sends recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <ostream>
#include <QString>
#include <string>
#include <vector>

#include "book/cell_input.h"
#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "grid/plenx_view.h"

// Readable colours in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

inline QApplication& testApplication() {
    // Has to be set before the application is built, since Qt reads it then. A value already in
    // the environment wins, so the tests can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for as long as it lives, so they must not be
    // locals of a single call.
    static int argc = 1;
    static char name[] = "tests_grid";
    static char* argv[] = {name, nullptr};
    // Created on the first call and never deleted: all tests of the process share it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct RecordingInterface : UserInterface {
    std::vector<std::string> messages;  // UTF-8
    int beeps = 0;
    void showMessage(const std::string& text) override { messages.push_back(sjisToUtf8(text)); }
    // Questions are answered with yes at once, so no dialog can hold up a test.
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
    void beep() override { ++beeps; }
};

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        setTableSize(TableSize{});
        savedSettings = settings();
        setUserInterface(&ui);
        view = std::make_unique<CPlenxView>(doc);
        // Connected before the first layout, so that what the view signals while it is set up is
        // recorded too.
        QObject::connect(view.get(), &CPlenxView::selectionChanged, [this](const QString& a, int p) {
            address = a;
            page = p;
        });
        QObject::connect(view.get(), &CPlenxView::formulaTextShown, [this](const QString& t, int s) {
            formula = t;
            formulaSelection = s;
        });
        QObject::connect(view.get(), &CPlenxView::pageShown, [this](int p) { shownPage = p; });
        view->resize(800, 600);
        view->firstLayout();
        view->redraw(true);
    }
    void TearDown() override {
        // The order matters: recalculation ends while the view still exists, the view goes before
        // the document it was built on, and the global interface pointer is cleared before ui is
        // destroyed with the fixture.
        waitUntilIdle(doc.book);
        view.reset();
        setUserInterface(nullptr);
        settings() = savedSettings;
    }

    // The cell's input and display (UTF-8), after the recalculation has run.
    std::string input(int column, int row, int pg = 1) {
        waitUntilIdle(doc.book);
        const Cell* c = doc.book.findCell(CellAddress{column, row, pg});
        return c ? sjisToUtf8(c->input.str()) : std::string("<none>");
    }
    std::string display(int column, int row, int pg = 1) {
        waitUntilIdle(doc.book);
        const Cell* c = doc.book.findCell(CellAddress{column, row, pg});
        return c ? sjisToUtf8(shownText(doc.book, *c)) : std::string("<none>");
    }
    // Enters a text into a cell directly.
    Cell& put(int column, int row, const std::string& utf8, int pg = 1) {
        Cell* c = doc.book.getCell(CellAddress{column, row, pg}, true);
        int errorPosition = 0;
        // The book's texts are Shift_JIS, so the UTF-8 of the test is converted on the way in. The
        // final 1 asks for recalculation, where 0 would leave dependent formulas as they are.
        setCellText(doc.book, *c, sjis(utf8), errorPosition, kInputReplace, 1);
        waitUntilIdle(doc.book);
        return *c;
    }
    SheetGrid& grid() { return view->grid(); }

    Settings savedSettings;
    RecordingInterface ui;
    BookDocument doc;
    std::unique_ptr<CPlenxView> view;
    QString address;
    int page = 0;
    QString formula;
    int formulaSelection = -2;
    int shownPage = 0;
};
