// The process's user interface, with a silent one until a front end installs its own.
#include "model/host.h"

#include "model/text_encoding.h"

namespace {
class SilentInterface : public UserInterface {
public:
    void showMessage(const std::string&) override {}
    bool askOkCancel(const std::string&) override { return true; }
    bool askYesNo(const std::string&) override { return true; }
};
SilentInterface silentInterface;
UserInterface* current = &silentInterface;
}  // namespace

std::string SettingsStore::getPath(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) {
    // A text that was never there reads as the default, whatever its conversion would give.
    static const std::string absent(
        "\x01"
        "absent"
        "\x01");
    const std::string text = getString(section, key, absent);
    return text == absent ? defaultValue : sjisToUtf8(text);
}

void SettingsStore::setPath(const std::string& section, const std::string& key, const std::string& value) {
    setString(section, key, utf8ToSjis(value).value_or(std::string()));
}

UserInterface& userInterface() { return *current; }
void setUserInterface(UserInterface* ui) { current = ui ? ui : &silentInterface; }
