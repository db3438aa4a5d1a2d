#pragma once
// CPlenxDoc, one open book as the window layer sees it.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "files/document.h"
#include "shell/command_registry.h"

class QWidget;

// One open book as the window layer sees it: the engine's document (book, sizes, page tabs,
// path, title, modified flag and its reading and writing), with the progress window while a
// file is read or written. Owned by the main window and shared by every child frame showing it.
class CPlenxDoc : public QObject, public CommandTarget {
    Q_OBJECT
public:
    explicit CPlenxDoc(QObject* parent = nullptr);
    ~CPlenxDoc() override;

    BookDocument& document() { return *document_; }
    const BookDocument& document() const { return *document_; }
    CellBook& book() { return document_->book; }

    // A new untitled book: "Book1", "Book2", ... in this process.
    void newDocument();
    QString title() const;
    // The full path (empty for a book never saved).
    QString pathName() const;

    bool isModified() const { return document_->isModified(); }
    void setModifiedFlag(bool modified = true);
    // Tells the frames when the engine or the view changed the flag behind our back.
    void checkModified();

    // Reads a file into this new document (native or delimited text, chosen by its name). False
    // when it could not be read or is no book at all; the engine has said why.
    bool readFile(const QString& path, QWidget* progressParent);
    // Saves under the path with the checks of a save (same title open elsewhere, confirmation
    // of a text save). On success the document takes the name and is no longer modified.
    bool onSaveDocument(const QString& path, QWidget* progressParent);

    // The general settings dialog, installed by whoever builds it.
    static void setGeneralSettingsDialog(std::function<void(QWidget*)> dialog);

    bool handlesCommand(int id) const override;
    void onCommand(int id) override;

signals:
    void modifiedChanged(bool modified);
    void titleChanged(const QString& title);

private:
    std::unique_ptr<BookDocument> document_;
    bool lastModified_ = false;
};

// ".vlb" appended when the name has no '.'.
QString withNativeExtension(const QString& name);
