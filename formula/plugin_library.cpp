#include "formula/plugin_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kLibraryFile = "libvlbfunc1.so";

struct PluginState {
    std::once_flag once;
    std::atomic<void*> handle{nullptr};    // set once, after map
    struct link_map* map = nullptr;
    std::mutex mutex;                       // guards resolved
    std::vector<PluginFunction> resolved;   // every function handed out, for isPluginFunction
};

PluginState& state() {
    static PluginState s;
    return s;
}

std::string programFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

// Only absolute paths are ever handed to the loader, so nothing is read relative to the
// working folder.
void* openAt(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return nullptr;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += kLibraryFile;
    if (access(path.c_str(), R_OK) != 0) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The loader reads an empty or relative entry of LD_LIBRARY_PATH against the working folder, so
// a bare-name search is only safe when every entry is absolute.
std::vector<std::string> libraryPathEntries(bool& allAbsolute) {
    std::vector<std::string> entries;
    allAbsolute = true;
    const char* value = std::getenv("LD_LIBRARY_PATH");
    if (!value) return entries;
    std::string text(value);
    size_t begin = 0;
    while (true) {
        size_t end = text.find_first_of(":;", begin);
        std::string entry = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (entry.empty() || entry[0] != '/') allAbsolute = false;
        else entries.push_back(entry);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return entries;
}

void* openFromSystem() {
    bool allAbsolute = true;
    std::vector<std::string> entries = libraryPathEntries(allAbsolute);
    if (allAbsolute) return dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    // Search what the loader would search, leaving out the entries that are not absolute.
    for (const std::string& e : entries)
        if (void* h = openAt(e)) return h;
    static const char* const systemFolders[] = {
#if defined(__x86_64__)
        "/usr/local/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu",
#elif defined(__aarch64__)
        "/usr/local/lib/aarch64-linux-gnu", "/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
#endif
        "/usr/local/lib", "/lib", "/usr/lib",
    };
    for (const char* f : systemFolders)
        if (void* h = openAt(f)) return h;
    return nullptr;
}

void load() {
    PluginState& s = state();
    std::string folder = programFolder();
    void* handle = nullptr;
    if (!folder.empty()) {
        handle = openAt(folder);
        if (!handle) handle = openAt(folder + "/../lib/velmor");
    }
    if (!handle) handle = openFromSystem();
    if (!handle) return;
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        dlclose(handle);
        return;
    }
    s.map = map;
    s.handle.store(handle);
}

}  // namespace

bool loadPluginLibrary() {
    PluginState& s = state();
    std::call_once(s.once, load);
    return s.handle != nullptr;
}

bool pluginLibraryLoaded() { return state().handle.load() != nullptr; }

PluginFunction findPluginFunction(const std::string& lowerCaseName) {
    if (!pluginLibraryLoaded() || lowerCaseName.empty()) return nullptr;
    PluginState& s = state();
    std::string name = lowerCaseName;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    dlerror();
    void* address = dlsym(s.handle.load(), name.c_str());
    if (!address || dlerror() != nullptr) return nullptr;
    // A lookup through the handle also finds the symbols of the libraries the plug-in depends on
    // (the C library's exit, system, ...). Only functions the plug-in itself defines may be called.
    Dl_info info;
    struct link_map* owner = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != s.map) return nullptr;
    ElfW(Sym)* symbol = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) || !symbol) return nullptr;
    int type = ELF64_ST_TYPE(symbol->st_info);
    if (type != STT_FUNC && type != STT_GNU_IFUNC) return nullptr;
    PluginFunction f = reinterpret_cast<PluginFunction>(address);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::find(s.resolved.begin(), s.resolved.end(), f) == s.resolved.end()) s.resolved.push_back(f);
    return f;
}

bool isPluginFunction(PluginFunction f) {
    if (!f) return false;
    PluginState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::find(s.resolved.begin(), s.resolved.end(), f) != s.resolved.end();
}
