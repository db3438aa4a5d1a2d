#pragma once
// The desktop's UserInterface (message boxes, questions, a beep), the save-changes box and the
// file choosers' types and starting folder.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/csv_text.h"
#include "files/delimited_text.h"
#include "files/document.h"
#include "model/host.h"

class QMessageBox;
class QWidget;

// The message boxes of the program (OK, OK/Cancel, Yes/No with the application's title) and a
// beep. Texts arrive as code page 932.
class QtUserInterface : public UserInterface {
public:
    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void beep() override;
};

// The questions the document layer asks beside the engine's: the file choosers and the
// save-changes prompt. Tests install their own.
class ShellDialogs {
public:
    enum SaveAnswer { Save, Discard, Cancel };
    virtual ~ShellDialogs() = default;
    // Empty when the user cancels.
    virtual QString openFileName(QWidget* parent);
    virtual QString saveFileName(QWidget* parent, const QString& suggested);
    virtual SaveAnswer askSaveChanges(QWidget* parent, const QString& title);
    // The text encoding of the file type chosen in the last open or save dialog: kAuto after an
    // open without a choice, Shift-JIS after a save without one.
    virtual TextEncoding chosenEncoding() const { return chosenEncoding_; }
    // Whether that file type is CSV or the delimited text of VELMOR's own.
    virtual TextFileKind chosenKind() const { return chosenKind_; }
    // Before a save as CSV: the page (1 to pages; it starts at the one shown) and whether the
    // texts the cells show or their plain values are written. False when the user cancels.
    virtual bool askCsvOptions(QWidget* parent, int pages, CsvWriteOptions& options);

protected:
    TextEncoding chosenEncoding_ = TextEncoding::kAuto;
    TextFileKind chosenKind_ = TextFileKind::kDelimited;
};

// The save-changes question (Yes saves, No discards, Cancel keeps the book open), not yet shown.
std::unique_ptr<QMessageBox> saveChangesBox(QWidget* parent, const QString& title);

ShellDialogs& shellDialogs();
void setShellDialogs(ShellDialogs* dialogs);

// The folder the file choosers start in; the main window installs its rule (none: the working
// folder).
void setFileDialogFolder(std::function<QString()> folder);

// After a modal dialog: its window gets the keyboard back, so that typing goes on where it was
// (without a window manager nobody else hands it back).
void giveKeyboardBack(QWidget* window);

// The filter of the file choosers: "VELMOR Document(*.vlb)" and every file.
QString documentFilter();

// The file types of the open and the save dialog: the book, delimited text in each encoding, and
// every file; the encoding each type stands for.
struct FileTypeChoice {
    QString filter;
    TextEncoding encoding;
    TextFileKind kind = TextFileKind::kDelimited;
};
const std::vector<FileTypeChoice>& openFileTypes();
const std::vector<FileTypeChoice>& saveFileTypes();
