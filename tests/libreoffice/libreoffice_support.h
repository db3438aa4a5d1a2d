#pragma once
// LibreOffice run headless for a test, with a profile folder of its own (in a temporary folder
// the test removes) that tells it to recalculate every book it loads, so that the values it
// shows are its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// LibreOffice's TAB-separated export: a field in quotes may hold TABs, line breaks and doubled
// quotes; rows end at a line break.
inline std::vector<std::vector<std::string>> tabRows(const std::string& all) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < all.size(); ++i) {
        char c = all[i];
        if (quoted) {
            if (c == '"' && i + 1 < all.size() && all[i + 1] == '"')
                field += all[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == '\t') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
    return rows;
}

class LibreOfficeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-libreoffice-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ + "/profile/user");
        std::ofstream(folder_ + "/profile/user/registrymodifications.xcu")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
               "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
               "oor:op=\"fuse\"><value>0</value></prop></item>"
               "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"ODFRecalcMode\" "
               "oor:op=\"fuse\"><value>0</value></prop></item></oor:items>\n";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    // soffice --convert-to into outFolder, reading with infilter when given; true when it ended
    // well and wrote something.
    bool convertInto(const std::string& input, const std::string& to, const std::string& outFolder,
                     const std::string& infilter = "") {
        std::filesystem::create_directories(outFolder);
        pid_t pid = fork();
        if (pid == 0) {
            const std::string profile = "-env:UserInstallation=file://" + folder_ + "/profile";
            const std::string in = "--infilter=" + infilter;
            std::vector<const char*> argv{"soffice", "--headless", "--norestore", profile.c_str()};
            if (!infilter.empty()) argv.push_back(in.c_str());
            for (const char* a : {"--convert-to", to.c_str(), "--outdir", outFolder.c_str(), input.c_str()})
                argv.push_back(a);
            argv.push_back(nullptr);
            execvp("soffice", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !std::filesystem::is_empty(outFolder);
    }

    std::string folder_;
};
