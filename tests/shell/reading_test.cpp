// Reading a book in the window: a long read can be cancelled and leaves nothing, and a start
// does not read again the last book whose reading never ended.
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "book/cell_input.h"
#include "files/document.h"
#include "files/settings_store.h"
#include "shell/dialog_texts.h"
#include "shell/plenx_doc.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

class ReadingTest : public ShellTest {
protected:
    // A native book of some ten thousand cells: long enough that the reader asks many times
    // whether it was cancelled.
    QString longBook() {
        BookDocument doc;
        doc.newDocument();
        for (int row = 1; row <= 2500; ++row)
            for (int column = 1; column <= 4; ++column) {
                int errorPosition = 0;
                setCellText(doc.book, *doc.book.getCell(CellAddress{column, row, 1}, true),
                            std::to_string(row * 10 + column), errorPosition, kInputReplace, false);
            }
        const QString p = path(QStringLiteral("long.vlb"));
        EXPECT_TRUE(doc.save(p.toStdString()));
        return p;
    }
    // The same cells as a book of another program, read through its zipped parts.
    QString longXlsx() {
        BookDocument doc;
        doc.newDocument();
        for (int row = 1; row <= 2500; ++row)
            for (int column = 1; column <= 4; ++column)
                doc.book.getCell(CellAddress{column, row, 1}, true)->input = std::to_string(row * 10 + column);
        const QString p = path(QStringLiteral("long.xlsx"));
        EXPECT_TRUE(doc.save(p.toStdString()));
        return p;
    }
    void cancelEachWay(CMainFrame& frame, const QString& book, bool typeWhileReading);
};

// Cancels the read of book from its progress dialog, by the button and by Escape; each time the
// dialog showed, the read stopped and nothing was said or kept. With typeWhileReading, Ctrl+N is
// pressed while the read runs, and must be held back. Then the book opens when not cancelled.
void ReadingTest::cancelEachWay(CMainFrame& frame, const QString& book, bool typeWhileReading) {
    const size_t before = frame.documents().size();
    struct Case {
        const char* what;
        std::function<void(QPushButton&)> cancel;
    };
    const Case cases[] = {
        {"the button clicked", [](QPushButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }},
        {"Escape", [&frame](QPushButton&) { QTest::keyClick(&frame, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int cancels = 0;
        QTimer user;
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* button = frame.findChild<QPushButton*>(QStringLiteral("progressCancel"));
            if (!button || !button->isVisible() || cancels > 0) return;
            if (typeWhileReading) QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
            ++cancels;
            c.cancel(*button);
        });
        user.start();
        EXPECT_EQ(frame.openDocument(book), nullptr);
        user.stop();
        settle();
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(frame.documents().size(), before);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(frame.activeDocument()->pathName(), QString());
    }
    // Not cancelled, the same book opens.
    ASSERT_NE(frame.openDocument(book), nullptr);
    EXPECT_EQ(frame.activeDocument()->pathName(), book);
    EXPECT_EQ(frame.documents().size(), before + 1);
}

TEST_F(ReadingTest, ACancelledReadLeavesNoDocumentAndHoldsOtherInputBack) {
    CMainFrame& frame = start();
    const size_t before = frame.documents().size();
    cancelEachWay(frame, longBook(), true);
    // And the keys work again once the read is over.
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.documents().size(), before + 2);
}

TEST_F(ReadingTest, ACancelledReadOfAnXlsxBookLeavesNoDocument) { cancelEachWay(start(), longXlsx(), false); }

TEST_F(ReadingTest, TheLastBookIsNotReadAgainAfterAStartThatNeverFinishedReadingIt) {
    const QString book = longBook();
    const std::string bytes = QFile::encodeName(book).toStdString();
    struct Case {
        const char* what;
        std::string mark;  // left by the start before
        bool reopened;
    };
    const Case cases[] = {
        {"the start before finished", "", true},
        {"the start before never finished reading it", bytes, false},
        {"the start before never finished reading another book", "/home/u/other.vlb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.setPath("LastFile", "pfname", bytes);
        store.setPath("LastFile", "Hirakichu", c.mark);
        CMainFrame& frame = start();
        ASSERT_EQ(frame.documents().size(), 1u);
        EXPECT_EQ(frame.activeDocument()->pathName() == book, c.reopened);
        // A book left unread is said, with its name; a reopened one says nothing.
        const bool said = std::any_of(ui.messages.begin(), ui.messages.end(), [&](const std::string& m) {
            return m.find(sjisToUtf8(dialog_texts::lastBookNotReopened())) != std::string::npos &&
                   m.find(book.toStdString()) != std::string::npos;
        });
        EXPECT_EQ(said, !c.reopened);
        ui.messages.clear();
        // Whatever happened before, the mark is gone once this start has opened its book.
        EXPECT_EQ(unfinishedReopening(store), "");
        finish();
        lastRun() = LastRun{};
    }
}

}  // namespace
