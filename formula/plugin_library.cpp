// Loading the optional plug-in function library and looking up its functions by name.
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
    std::atomic<void*> handle{nullptr};  // set once, after map
    struct link_map* map = nullptr;
    std::mutex mutex;                      // guards resolved
    std::vector<PluginFunction> resolved;  // every function handed out, for isPluginFunction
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

void* openFile(const std::string& path) {
    if (path.empty() || path[0] != '/' || access(path.c_str(), R_OK) != 0) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void load() {
    PluginState& s = state();
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    PluginSearch search = pluginSearch(programFolder(), libraryPath ? libraryPath : "");
    void* handle = nullptr;
    for (const std::string& path : search.paths)
        if ((handle = openFile(path))) break;
    if (!handle && search.systemSearch) handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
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

PluginSearch pluginSearch(const std::string& programFolder, const std::string& libraryPath) {
    PluginSearch search;
    auto addFolder = [&search](std::string folder) {
        // Only absolute paths are ever handed to the loader, so nothing is read relative to the
        // working folder.
        if (folder.empty() || folder[0] != '/') return;
        if (folder.back() != '/') folder += '/';
        search.paths.push_back(folder + kLibraryFile);
    };
    if (!programFolder.empty() && programFolder[0] == '/') {
        addFolder(programFolder);
        addFolder(programFolder + (programFolder.back() == '/' ? "" : "/") + "../lib/velmor");
    }
    // The loader reads an empty or relative entry of LD_LIBRARY_PATH against the working folder,
    // so its own search by bare name is only used when every entry is absolute. Otherwise the
    // absolute entries and the system folders are searched here.
    std::vector<std::string> entries;
    bool allAbsolute = true;
    if (!libraryPath.empty()) {
        size_t begin = 0;
        while (true) {
            size_t end = libraryPath.find_first_of(":;", begin);
            std::string entry = libraryPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            if (entry.empty() || entry[0] != '/')
                allAbsolute = false;
            else
                entries.push_back(entry);
            if (end == std::string::npos) break;
            begin = end + 1;
        }
    }
    search.systemSearch = allAbsolute;
    if (allAbsolute) return search;
    for (const std::string& e : entries) addFolder(e);
    static const char* const systemFolders[] = {
#if defined(__x86_64__)
        "/usr/local/lib/x86_64-linux-gnu",
        "/lib/x86_64-linux-gnu",
        "/usr/lib/x86_64-linux-gnu",
#elif defined(__aarch64__)
        "/usr/local/lib/aarch64-linux-gnu",
        "/lib/aarch64-linux-gnu",
        "/usr/lib/aarch64-linux-gnu",
#endif
        "/usr/local/lib",
        "/lib",
        "/usr/lib",
    };
    for (const char* f : systemFolders) addFolder(f);
    return search;
}

bool loadPluginLibrary() {
    PluginState& s = state();
    std::call_once(s.once, load);
    return s.handle != nullptr;
}

bool pluginLibraryLoaded() { return state().handle.load() != nullptr; }

PluginFunction findPluginFunction(const std::string& lowerCaseName) {
    if (lowerCaseName.empty() || !loadPluginLibrary()) return nullptr;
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
