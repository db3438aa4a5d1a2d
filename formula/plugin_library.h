#pragma once
#include <string>

#include "formula/code_entry.h"

// The optional plug-in function library, loaded once at start-up and never unloaded.
// Loads libvlbfunc1.so from the program's own library folder or the system's library search,
// never from the working folder. Returns whether a library is loaded.
bool loadPluginLibrary();
bool pluginLibraryLoaded();
// The exported function of that lower-case name, or null (also when no library is loaded).
PluginFunction findPluginFunction(const std::string& lowerCaseName);
