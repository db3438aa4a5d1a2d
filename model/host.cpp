// The process's user interface, with a silent one until a front end installs its own.
#include "model/host.h"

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

UserInterface& userInterface() { return *current; }
void setUserInterface(UserInterface* ui) { current = ui ? ui : &silentInterface; }
