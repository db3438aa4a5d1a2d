#pragma once
// The optional plug-in function library of formulas.
#include <string>
#include <vector>

#include "model/code_entry.h"

// The optional plug-in function library, loaded once and never unloaded: by the first formula
// that calls a plug-in function (findPluginFunction), not at start-up, so that whatever the
// library does while it loads (it runs inside the program) touches no run that never calls it.
// Loads libvlbfunc1.so from the program's own folder, from ../lib/velmor beside it, or through
// the system's library search; never from the working folder. Returns whether a library is loaded.
bool loadPluginLibrary();
// Whether a library was loaded (false also before anything asked for one).
bool pluginLibraryLoaded();
// The function the plug-in library itself exports under that lower-case name, or null (also
// when no library is there, or when the name is only a symbol of a library it depends on).
// Loads the library first when nothing did yet.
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
