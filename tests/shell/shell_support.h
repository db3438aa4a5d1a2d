#pragma once
// Shared pieces of the window tests: one QApplication for the program, answers for the
// questions the program asks, and a started application on a settings store in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/host.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "model/text_encoding.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/plenx_app.h"
#include "shell/shell_dialogs.h"

// Readable failures for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l) *os << '"' << s.toStdString() << "\", ";
    *os << ']';
}

namespace shelltest {

// Records what the program says and answers its questions from a queue (OK / Yes when empty).
class ScriptedUserInterface : public UserInterface {
public:
    void showMessage(const std::string& text) override { messages.push_back(sjisToUtf8(text)); }
    bool askOkCancel(const std::string& text) override { return answer(text); }
    bool askYesNo(const std::string& text) override { return answer(text); }
    void beep() override { ++beeps; }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    int beeps = 0;

private:
    bool answer(const std::string& text) {
        questions.push_back(sjisToUtf8(text));
        if (answers.empty()) return true;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// File names and save prompts without dialogs.
class ScriptedDialogs : public ShellDialogs {
public:
    QString openFileName(QWidget*) override { return next(openNames); }
    QString saveFileName(QWidget*, const QString& suggested) override {
        suggestions.push_back(suggested);
        return next(saveNames);
    }
    SaveAnswer askSaveChanges(QWidget*, const QString& title) override {
        asked.push_back(title);
        if (saveAnswers.empty()) return Discard;
        SaveAnswer a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    // The file type the next dialogs report as chosen.
    void chooseEncoding(TextEncoding encoding) { chosenEncoding_ = encoding; }
    void chooseKind(TextFileKind kind) { chosenKind_ = kind; }
    // The CSV question: records the page offered, answers with csvPage (0 keeps the offered
    // one) and csvDisplayTexts, or cancels.
    bool askCsvOptions(QWidget*, int pages, CsvWriteOptions& options) override {
        csvOffered.push_back({options.page, pages});
        if (!csvAccept) return false;
        if (csvPage > 0) options.page = csvPage;
        options.displayTexts = csvDisplayTexts;
        return true;
    }
    std::vector<std::pair<int, int>> csvOffered;  // page offered, pages
    bool csvAccept = true;
    int csvPage = 0;
    bool csvDisplayTexts = true;

    std::deque<QString> openNames, saveNames;
    std::deque<SaveAnswer> saveAnswers;
    std::vector<QString> asked, suggestions;

private:
    static QString next(std::deque<QString>& names) {
        if (names.empty()) return QString();
        QString n = names.front();
        names.pop_front();
        return n;
    }
};

// A started application whose questions are scripted; its settings live in memory.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Recovery copies go into the test's own folder, never the user's.
        qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        settings() = Settings::afterStartup();
        lastRun() = LastRun{};
        setShellDialogs(&dialogs);
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->exitInstance();
        app.reset();
        setShellDialogs(nullptr);
        setUserInterface(nullptr);
    }

    // Starts the program; its own message boxes are replaced by the scripted ones.
    CMainFrame& start(const QStringList& files = {}) {
        app = std::make_unique<CPlenxApp>(store, &ui);
        app->initInstance(files);
        CMainFrame& frame = *app->mainFrame();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        settle();
        return frame;
    }
    // Starts the program and takes its first book's window and view; call it under
    // ASSERT_NO_FATAL_FAILURE so that a test without a window stops there.
    void startWithBook(const QStringList& files = {}) {
        CMainFrame& main = start(files);
        frame = main.activeFrame();
        ASSERT_NE(frame, nullptr);
        view = frame->view();
        ASSERT_NE(view, nullptr);
    }
    // Closes the main window the way the user does and ends the run.
    void finish() {
        app->mainFrame()->close();
        app->exitInstance();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    static void writeFile(const QString& name, const std::string& bytes) {
        std::ofstream out(name.toStdString(), std::ios::binary);
        out << bytes;
    }
    static std::string readFile(const QString& name) {
        std::ifstream in(name.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir folder;
    MemorySettingsStore store;
    ScriptedUserInterface ui;
    ScriptedDialogs dialogs;
    std::unique_ptr<CPlenxApp> app;
    CChildFrame* frame = nullptr;  // set by startWithBook
    CPlenxView* view = nullptr;
};

inline QString u8(const char* text) { return QString::fromUtf8(text); }

}  // namespace shelltest
