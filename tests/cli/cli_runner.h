#pragma once
// Runs the built velmor-cli (beside the test program in the build's bin folder) with a script on
// standard input and collects what it prints.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A scratch folder of one test, removed afterwards; it is also the HOME of the tool.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the X characters in place, so it needs a writable string of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-cli-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
};

inline std::string cliProgram() {
    // The link leads to the running test program, so the tool is found whatever the current folder
    // is.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmor-cli").string();
}

// Runs the program at programPath (a copy of velmor-cli, or another program) as runCli does.
// addressSpace: the most address space the program may take, in bytes (0: no limit).
inline CliResult runProgram(std::string program, const std::vector<std::string>& args, const std::string& input = "",
                            const std::string& workFolder = "", const std::vector<std::string>& environment = {},
                            rlim_t addressSpace = 0) {
    ScratchFolder io;
    io.write("in", input);
    // Everything the child needs is prepared before fork.
    std::string home = "HOME=" + (workFolder.empty() ? io.path() : workFolder);
    std::vector<std::string> entries{home};
    auto replaced = [&](const std::string& entry) {
        for (const std::string& e : environment)
            if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && !replaced(entry))
            entries.push_back(entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string inPath = io.file("in"), outPath = io.file("out"), errPath = io.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!workFolder.empty() && chdir(workFolder.c_str()) != 0) _exit(127);
        if (addressSpace) {
            struct rlimit limit {
                addressSpace, addressSpace
            };
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    CliResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = io.read("out");
    r.err = io.read("err");
    return r;
}

// environment: entries added to (or, by name, put in place of) the test's own.
inline CliResult runCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& workFolder = "", const std::vector<std::string>& environment = {}) {
    return runProgram(cliProgram(), args, input, workFolder, environment);
}

// Runs a script given on standard input.
inline CliResult runScript(const std::string& script, const std::vector<std::string>& options = {},
                           const std::string& workFolder = "") {
    return runCli(options, script, workFolder);
}

// What the script prints after its line "echo --", so that the lines setting a case up are left
// out; the script must succeed.
inline std::string printedAfterMarker(const std::string& script) {
    CliResult r = runScript(script);
    EXPECT_EQ(r.status, 0) << script << "\n" << r.err;
    size_t marker = r.out.find("--\n");
    return marker == std::string::npos ? "no marker in: " + r.out : r.out.substr(marker + 3);
}

// A table of scripts and what each prints after its marker.
struct Printed {
    const char* what;
    const char* script;
    const char* expected;
};

inline void expectPrinted(std::initializer_list<Printed> cases) {
    for (const Printed& c : cases) EXPECT_EQ(printedAfterMarker(c.script), c.expected) << c.what;
}
