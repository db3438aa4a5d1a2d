#pragma once
// The user's saved settings, read from the file the desktop program keeps them in: the per-user
// configuration file of Qt's settings store (INI layout), ~/.config/Korvane/VELMOR.conf or under
// $XDG_CONFIG_HOME. Reading the file directly keeps the tool free of Qt. The tool never writes it.
#include <map>
#include <string>

#include "model/host.h"

namespace cli {

class IniSettingsStore : public SettingsStore {
public:
    // An empty store when the file does not exist or cannot be read.
    explicit IniSettingsStore(const std::string& path);

    // Where the desktop program keeps the settings of this user.
    static std::string userSettingsPath();

    bool loaded() const { return loaded_; }
    int getInt(const std::string& section, const std::string& key, int defaultValue) override;
    void setInt(const std::string& section, const std::string& key, int value) override;
    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setString(const std::string& section, const std::string& key, const std::string& value) override;
    // Paths as the desktop program keeps them: the file name's characters, whatever they are.
    std::string getPath(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setPath(const std::string& section, const std::string& key, const std::string& value) override;

private:
    bool loaded_ = false;
    std::map<std::string, std::string> values_;  // "section/key" -> value as UTF-8
};

}  // namespace cli
