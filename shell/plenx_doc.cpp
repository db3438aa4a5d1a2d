// CPlenxDoc: opening and saving a book with the progress window, and the document's commands.
#include "shell/plenx_doc.h"

#include <QFile>

#include "files/file_texts.h"
#include "grid/command_table.h"
#include "model/host.h"
#include "grid/plenx_view.h"
#include "shell/progress_dialog.h"

namespace {
std::function<void(QWidget*)>& generalSettingsDialog() {
    static std::function<void(QWidget*)> dialog;
    return dialog;
}

std::string fileBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString fromFileBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
}  // namespace

QString withNativeExtension(const QString& name) {
    return name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".vlb");
}

CPlenxDoc::CPlenxDoc(QObject* parent) : QObject(parent), document_(std::make_unique<BookDocument>()) {}

CPlenxDoc::~CPlenxDoc() = default;

void CPlenxDoc::newDocument() {
    document_->newDocument();
    emit titleChanged(title());
    checkModified();
}

QString CPlenxDoc::title() const { return fromFileBytes(document_->title); }

QString CPlenxDoc::pathName() const { return fromFileBytes(document_->path); }

void CPlenxDoc::setModifiedFlag(bool modified) {
    document_->setModified(modified);
    checkModified();
}

void CPlenxDoc::checkModified() {
    bool modified = document_->isModified();
    if (modified == lastModified_) return;
    lastModified_ = modified;
    emit modifiedChanged(modified);
}

bool CPlenxDoc::readFile(const QString& path, QWidget* progressParent) {
    const std::string file = fileBytes(path);
    OpenOptions options;
    // The question comes before the read, so that the reading is not held up by it.
    if (BookDocument::asksSeparator(file, document_->readKind))
        options.separator = userInterface().askYesNo(file_texts::askSeparator()) ? '\t' : ',';
    CProgressDialog progress(progressParent, CProgressDialog::kCancellable);
    options.progress = &progress;
    // A refused file, or one that could not be read, opens no book: an empty one under its name
    // would overwrite it at the next save without a word. A book cut short or stopped at the
    // table's size opens with what was read, the reader's message having said so. A read the
    // user cancelled leaves nothing.
    const OpenReport read = document_->open(file, options);
    bool ok = read != OpenResult::kRefused && read != OpenResult::kUnreadable && read != OpenResult::kCancelled;
    progress.finish();
    // A text file is saved again in the encoding it was read in: Ctrl+S on a UTF-8 file must not
    // turn it into Shift-JIS behind the user's back. Save As chooses anew.
    if (ok && read.textEncoding) document_->writeEncoding = *read.textEncoding;
    emit titleChanged(title());
    checkModified();
    return ok;
}

bool CPlenxDoc::onSaveDocument(const QString& path, QWidget* progressParent) {
    QString before = title();
    CProgressDialog progress(progressParent);
    CPlenxView::storeViewPosition(*document_);
    bool ok = document_->save(fileBytes(path), &progress);
    progress.finish();
    if (title() != before) emit titleChanged(title());
    checkModified();
    return ok;
}

void CPlenxDoc::setGeneralSettingsDialog(std::function<void(QWidget*)> dialog) {
    generalSettingsDialog() = std::move(dialog);
}

namespace {
const CommandTable<CPlenxDoc>& documentCommands() {
    static const CommandTable<CPlenxDoc> table{
        {cmd::GeneralSettings, [](CPlenxDoc&) { generalSettingsDialog()(nullptr); },
         [](const CPlenxDoc&) { return static_cast<bool>(generalSettingsDialog()); }},
    };
    return table;
}
}  // namespace

bool CPlenxDoc::handlesCommand(int id) const { return documentCommands().enabled(*this, id); }

void CPlenxDoc::onCommand(int id) { documentCommands().run(*this, id); }
