#include "formula/plugin_library.h"

// Until the loader lands no library is ever loaded.
bool loadPluginLibrary() { return false; }
bool pluginLibraryLoaded() { return false; }
PluginFunction findPluginFunction(const std::string&) { return nullptr; }
