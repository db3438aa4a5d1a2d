#pragma once
// The optional plug-in function library of formulas.
#include <string>
#include <vector>

#include "model/code_entry.h"

// The optional plug-in function library, loaded once at start-up and never unloaded.
// Loads libvlbfunc1.so from the program's own folder, from ../lib/velmor beside it, or through
// the system's library search; never from the working folder. Returns whether a library is loaded.
bool loadPluginLibrary();
bool pluginLibraryLoaded();
// The function the plug-in library itself exports under that lower-case name, or null (also
// when no library is loaded, or when the name is only a symbol of a library it depends on).
PluginFunction findPluginFunction(const std::string& lowerCaseName);
// Whether f was handed out by findPluginFunction; the evaluator calls nothing else.
bool isPluginFunction(PluginFunction f);

// Where loadPluginLibrary looks, in order: absolute file paths, then (when systemSearch) the
// system loader's own search by bare name.
struct PluginSearch {
    std::vector<std::string> paths;
    bool systemSearch = false;
};
PluginSearch pluginSearch(const std::string& programFolder, const std::string& libraryPath);
