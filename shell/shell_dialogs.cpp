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

QString ShellDialogs::openFileName(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString::fromUtf8("開く"), QString(), documentFilter());
}

QString ShellDialogs::saveFileName(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QString::fromUtf8("名前を付けて保存"), suggested, documentFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vlb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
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
