#include "shell/plenx_doc.h"

#include <QFile>
#include <fstream>
#include <sstream>

#include "book/cell_book.h"
#include "book/native_file.h"

#include "grid/plenx_view.h"
#include "shell/command_ids.h"
#include "shell/progress_dialog.h"

namespace {
std::function<void(QWidget*)>& generalSettingsDialog() {
    static std::function<void(QWidget*)> dialog;
    return dialog;
}

std::string fileBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString fromFileBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// True when the native reader refuses the file as no book of ours; the reader has said so. Only
// the first line decides that, so only that line is read here, into a book nobody sees. A file
// that cannot be read at all is left to the document's own open, which says why.
bool refusedAsBook(const std::string& path) {
    if (!BookDocument::readsAsNative(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.bad()) return false;
    head.resize(static_cast<size_t>(in.gcount()));
    head.resize(std::min(head.find_first_of("\r\n"), head.size()));
    std::istringstream firstLine(head);
    CellBook scratch;
    return readNative(scratch, firstLine) == NativeReadResult::kNotNative;
}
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
    // A refused file opens no book: an empty one under its name would overwrite it at the next
    // save without a word.
    if (refusedAsBook(fileBytes(path))) return false;
    CProgressDialog progress(progressParent);
    bool ok = document_->open(fileBytes(path), &progress);
    progress.finish();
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

bool CPlenxDoc::handlesCommand(int id) const {
    return id == cmd::GeneralSettings && static_cast<bool>(generalSettingsDialog());
}

void CPlenxDoc::onCommand(int id) {
    if (id == cmd::GeneralSettings && generalSettingsDialog()) generalSettingsDialog()(nullptr);
}
