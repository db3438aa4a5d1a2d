#pragma once
// CPlenxApp, the application's start-up and end around the main window.
#include <QStringList>
#include <memory>

class CMainFrame;
class QtUserInterface;
class SettingsStore;
class UserInterface;

// The application: what happens before the main window exists, its start-up and its end.
class CPlenxApp {
public:
    // Messages and questions go to message boxes, or to ui when one is given. (The plug-in
    // function library is loaded by the first formula that calls it.)
    explicit CPlenxApp(SettingsStore& store, UserInterface* ui = nullptr);
    ~CPlenxApp();
    CPlenxApp(const CPlenxApp&) = delete;
    CPlenxApp& operator=(const CPlenxApp&) = delete;

    // Start-up: settings and the table size, the main window restored to its last placement
    // and show state, the last book or a new one, then the books named in files. False when
    // the main window could not be made.
    bool initInstance(const QStringList& files = {});
    // After the main window has closed: the window goes, then the settings, the recent files
    // and the bar state are written. leaveBooks (the program's own end): the books are not taken
    // apart but left to the system (CMainFrame::leaveDocumentsAtExit).
    void exitInstance(bool leaveBooks = false);

    CMainFrame* mainFrame() const { return mainFrame_.get(); }

    // Maps the faces the books and dialogs name to fonts installed here (done once).
    static void mapFonts();
    // Loads Qt's Japanese texts (done once; without the translations installed, Qt's own).
    static void installTranslations();

private:
    SettingsStore& store_;
    std::unique_ptr<QtUserInterface> boxes_;
    UserInterface* ui_;
    std::unique_ptr<CMainFrame> mainFrame_;
};
