#pragma once
// The interfaces through which the engine reaches what lies above it: messages and questions,
// a book's view, font measurement, progress, the settings store.
#include <string>

// What the engine needs from the outside world. The front ends implement these; tests fake them.
// Every text is code page 932 bytes.

// Messages and questions of the engine (OK, OK/Cancel, Yes/No boxes of a desktop).
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void showMessage(const std::string& text) = 0;
    virtual bool askOkCancel(const std::string& text) = 0;  // true = OK
    virtual bool askYesNo(const std::string& text) = 0;     // true = Yes
    virtual void beep() {}
};

// The process-wide user interface; until one is installed messages are dropped and questions
// answered OK / Yes.
UserInterface& userInterface();
void setUserInterface(UserInterface* ui);

// Callbacks of one book to the view that shows it. Called from the recalculation thread too:
// implementations must not block (queue to the user-interface thread instead).
class BookView {
public:
    virtual ~BookView() = default;
    virtual void statusText(const std::string& text) = 0;
    virtual void repaintRequest() = 0;
};

// Font measurement, done by whoever can make fonts (the Qt layer, a fixed table in the tool).
class FontMeasure {
public:
    virtual ~FontMeasure() = default;
    // Height in pixels of "A" in the font of the face at tenths of a point.
    virtual int letterHeight(const std::string& face, int tenthsOfPoint, int style) = 0;
    virtual int textWidth(const std::string& face, int tenthsOfPoint, int style, const std::string& text) = 0;
};

// The progress protocol of reading and writing files.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual void finish() {}
    // Asked now and then while a file is read: true when the user asked to stop, after which the
    // reader stops and what it read is dropped.
    virtual bool cancelRequested() { return false; }
};

// The per-user settings store: sections (groups) of keys.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int getInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual void setInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::string getString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) = 0;
    virtual void setString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // A file's path, kept as the file system spells it (its bytes, as BookDocument::path holds
    // them), not as a code page 932 text, so that every name the file system has comes back. A
    // value written as a text reads as its UTF-8. These defaults go through the texts, keeping
    // only paths that code page 932 can hold.
    virtual std::string getPath(const std::string& section, const std::string& key, const std::string& defaultValue);
    virtual void setPath(const std::string& section, const std::string& key, const std::string& value);
    // Writes what was set through to the store's file at once (for a mark that must outlive a
    // crash of the program); a store without a file has nothing to do.
    virtual void sync() {}
};
