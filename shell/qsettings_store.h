#pragma once
// QSettingsStore, the desktop's settings store.
#include <QSettings>
#include <QString>
#include <memory>

#include "model/host.h"

// The per-user settings store of the desktop: organisation "Korvane", application "VELMOR", one
// group per section. Texts are held as Unicode and handed to the engine as code page 932.
class QSettingsStore : public SettingsStore {
public:
    QSettingsStore();
    // A store in an INI file of its own (tests, portable set-ups).
    explicit QSettingsStore(const QString& iniFile);

    int getInt(const std::string& section, const std::string& key, int defaultValue) override;
    void setInt(const std::string& section, const std::string& key, int value) override;
    // A stored text that code page 932 cannot hold reads as the default.
    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setString(const std::string& section, const std::string& key, const std::string& value) override;
    // Paths are kept as the Unicode of the file name (the texts of earlier versions were kept
    // so as well, and read back the same).
    std::string getPath(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void setPath(const std::string& section, const std::string& key, const std::string& value) override;

    void sync() override { settings_->sync(); }

    QSettings& settings() { return *settings_; }

private:
    static QString keyOf(const std::string& section, const std::string& key);
    std::unique_ptr<QSettings> settings_;
};
