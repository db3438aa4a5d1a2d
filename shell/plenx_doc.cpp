// CPlenxDoc: opening and saving a book with the progress window, and the document's commands.
#include "shell/plenx_doc.h"

#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <string_view>

#include "grid/command_table.h"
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
    CProgressDialog progress(progressParent, CProgressDialog::kCancellable);
    // A refused file, or one that could not be read, opens no book: an empty one under its name
    // would overwrite it at the next save without a word. A book cut short or stopped at the
    // table's size opens with what was read, the reader's message having said so. A read the
    // user cancelled leaves nothing.
    OpenResult read = document_->open(fileBytes(path), &progress);
    bool ok = read != OpenResult::kRefused && read != OpenResult::kUnreadable && read != OpenResult::kCancelled;
    progress.finish();
    if (ok) keepTextEncoding(path);
    emit titleChanged(title());
    checkModified();
    return ok;
}

// A text file is saved again in the encoding it was read in: Ctrl+S on a UTF-8 file must not turn
// it into Shift-JIS behind the user's back. Save As chooses anew.
void CPlenxDoc::keepTextEncoding(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vlb") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods")) return;
    BookDocument& d = *document_;
    if (d.readEncoding == TextEncoding::kShiftJis) {
        d.writeEncoding = TextEncoding::kShiftJis;
        return;
    }
    std::ifstream in(fileBytes(path), std::ios::binary);
    char head[3] = {};
    in.read(head, sizeof head);
    const bool mark = in.gcount() == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF";
    in.clear();
    in.seekg(0);
    if (mark) d.writeEncoding = TextEncoding::kUtf8WithMark;
    else if (d.readEncoding != TextEncoding::kAuto || (in && looksLikeUtf8(in))) d.writeEncoding = TextEncoding::kUtf8;
    else d.writeEncoding = TextEncoding::kShiftJis;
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
