#pragma once
#include <gtest/gtest.h>
// Helpers shared by the tests of files, documents and settings.
#include <fstream>
#include <filesystem>
#include <deque>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/document.h"
#include "model/host.h"
#include "model/settings.h"
#include "model/text_encoding.h"

namespace filetest {

// Records messages and questions; answers questions from a queue (default: OK / Yes).
class RecordingInterface : public UserInterface {
public:
    RecordingInterface() { setUserInterface(this); }
    ~RecordingInterface() override { setUserInterface(nullptr); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askOkCancel(const std::string& text) override { return answer(text); }
    bool askYesNo(const std::string& text) override { return answer(text); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;

private:
    bool answer(const std::string& text) {
        questions.push_back(text);
        if (answers.empty()) return true;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Keeps the process-wide table size of a test from leaking into the next.
class TableSizeScope {
public:
    TableSizeScope() : saved_(tableSize()) {}
    explicit TableSizeScope(const TableSize& size) : saved_(tableSize()) { setTableSize(size); }
    ~TableSizeScope() { setTableSize(saved_); }

private:
    TableSize saved_;
};

class RecordingProgress : public ProgressSink {
public:
    void setRange(int minimum, int maximum) override { ranges.push_back({minimum, maximum}); }
    void setValue(int value) override { values.push_back(value); }
    void finish() override { ++finished; }
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> values;
    int finished = 0;
};

// What a view does to a new book when it is first shown: three tabs and the default font.
// A fresh folder per test, removed with everything in it.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmor-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string folder;
};

inline void showAsView(BookDocument& doc) {
    for (int page = 1; page <= 3; ++page)
        doc.tabs.insertTab(page - 1, CellAddress{1, 1, page}, 1, 1, std::to_string(page));
    FontTable::Entry e;
    e.size = 12;
    e.face = sjis("ＭＳ Ｐゴシック");
    e.letterHeight = 16;
    doc.book.fonts.appendEntry(e);
}

inline std::string nativeText(const BookDocument& doc) {
    std::ostringstream out;
    doc.write(out, "x.vlb");
    return out.str();
}

}  // namespace filetest
