#include "shell/shell_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include "book/text_encoding.h"

namespace {
QString fromSjis(const std::string& text) { return QString::fromStdString(sjisToUtf8(text)); }

QWidget* dialogParent() { return QApplication::activeWindow(); }

// The engine may ask from a worker thread; the box always runs on the user-interface thread.
template <typename F>
auto onGuiThread(F f) -> decltype(f()) {
    using R = decltype(f());
    if (!qApp || QThread::currentThread() == qApp->thread()) return f();
    R result{};
    QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

ShellDialogs defaultDialogs;
ShellDialogs* currentDialogs = &defaultDialogs;
}  // namespace

void QtUserInterface::showMessage(const std::string& text) {
    onGuiThread([&] {
        QMessageBox::information(dialogParent(), QStringLiteral("VELMOR"), fromSjis(text));
        return 0;
    });
}

bool QtUserInterface::askOkCancel(const std::string& text) {
    return onGuiThread([&] {
        return QMessageBox::question(dialogParent(), QStringLiteral("VELMOR"), fromSjis(text),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    });
}

bool QtUserInterface::askYesNo(const std::string& text) {
    return onGuiThread([&] {
        return QMessageBox::question(dialogParent(), QStringLiteral("VELMOR"), fromSjis(text),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    });
}

void QtUserInterface::beep() { QApplication::beep(); }

QString documentFilter() {
    return QStringLiteral("VELMOR Document(*.vlb);;") + QString::fromUtf8("すべてのﾌｧｲﾙ (*)");
}

const std::vector<FileTypeChoice>& openFileTypes() {
    static const std::vector<FileTypeChoice> types{
        {QStringLiteral("VELMOR Document(*.vlb)"), TextEncoding::kAuto},
        {QString::fromUtf8("Excel ブック (*.xlsx)"), TextEncoding::kAuto},
        {QString::fromUtf8("OpenDocument スプレッドシート (*.ods)"), TextEncoding::kAuto},
        {QString::fromUtf8("テキスト 文字コード自動判別 (*.txt *.csv)"), TextEncoding::kAuto},
        {QString::fromUtf8("テキスト Shift-JIS (*.txt *.csv)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("テキスト UTF-8 (*.txt *.csv)"), TextEncoding::kUtf8},
        {QString::fromUtf8("すべてのﾌｧｲﾙ (*)"), TextEncoding::kAuto},
    };
    return types;
}

const std::vector<FileTypeChoice>& saveFileTypes() {
    static const std::vector<FileTypeChoice> types{
        {QStringLiteral("VELMOR Document(*.vlb)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("Excel ブック (*.xlsx)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("OpenDocument スプレッドシート (*.ods)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("テキスト Shift-JIS (*.txt *.csv)"), TextEncoding::kShiftJis},
        {QString::fromUtf8("テキスト UTF-8 (*.txt *.csv)"), TextEncoding::kUtf8},
        {QString::fromUtf8("テキスト UTF-8 BOM付き (*.txt *.csv)"), TextEncoding::kUtf8WithMark},
        {QString::fromUtf8("すべてのﾌｧｲﾙ (*)"), TextEncoding::kShiftJis},
    };
    return types;
}

namespace {
QString filterOf(const std::vector<FileTypeChoice>& types) {
    QStringList filters;
    for (const FileTypeChoice& t : types) filters << t.filter;
    return filters.join(QStringLiteral(";;"));
}

TextEncoding encodingOf(const std::vector<FileTypeChoice>& types, const QString& filter) {
    for (const FileTypeChoice& t : types)
        if (t.filter == filter) return t.encoding;
    return types.front().encoding;
}
}  // namespace

QString ShellDialogs::openFileName(QWidget* parent) {
    QString chosen;
    QString path = QFileDialog::getOpenFileName(parent, QString::fromUtf8("開く"), QString(),
                                                filterOf(openFileTypes()), &chosen);
    chosenEncoding_ = encodingOf(openFileTypes(), chosen);
    return path;
}

QString ShellDialogs::saveFileName(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QString::fromUtf8("名前を付けて保存"), suggested, filterOf(saveFileTypes()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vlb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    chosenEncoding_ = encodingOf(saveFileTypes(), dialog.selectedNameFilter());
    return dialog.selectedFiles().first();
}

ShellDialogs::SaveAnswer ShellDialogs::askSaveChanges(QWidget* parent, const QString& title) {
    auto answer = QMessageBox::question(parent, QStringLiteral("VELMOR"),
                                        QString::fromUtf8("%1 への変更を保存しますか?").arg(title),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return Save;
    if (answer == QMessageBox::No) return Discard;
    return Cancel;
}

ShellDialogs& shellDialogs() { return *currentDialogs; }
void setShellDialogs(ShellDialogs* dialogs) { currentDialogs = dialogs ? dialogs : &defaultDialogs; }
