// CMainFrame's about box.
#include "shell/main_frame.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/pictures.h"
#include "shell/shell_dialogs.h"

namespace {
// Builds the about box anew on each call, runs it modally until the user closes it and then hands
// the keyboard to the main window, while its web button looks up the page to open only when
// clicked.
QString u(const char* text) { return QString::fromUtf8(text); }

// The about box's page: the documentation installed beside the program, else the project's site.
QUrl aboutAddress() {
    QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/velmor/README.md");
    // The existence test comes first because canonicalFilePath gives an empty string for a missing
    // file. For an existing one it also resolves the "/../" in the path.
    if (QFileInfo::exists(installed)) return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
    return QUrl(QStringLiteral("https://www.korvane.example/velmor/"));
}
}  // namespace

void CMainFrame::showAbout() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("aboutBox"));
    dialog.setWindowTitle(u("VELMOR のﾊﾞｰｼﾞｮﾝ情報"));
    QFont f(u("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    dialog.setFont(f);
    auto* layout = new QVBoxLayout(&dialog);
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral("VELMOR ") + QStringLiteral(VELMOR_VERSION), &dialog));
    layout->addWidget(new QLabel(u("3 次元の表計算 ― ページを重ねたシートと式"), &dialog));
    layout->addWidget(new QLabel(u("Copyright (C) Korvane"), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // A button with the action role does not emit accepted, so the box stays open after the page
    // is opened; only OK ends it.
    QPushButton* web = buttons->addButton(u("ホームページ"), QDialogButtonBox::ActionRole);
    web->setObjectName(QStringLiteral("button1082"));
    connect(web, &QPushButton::clicked, &dialog, [] { QDesktopServices::openUrl(aboutAddress()); });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // exec returns once the box is closed, so the call after it finds the keyboard free to move.
    dialog.exec();
    giveKeyboardBack(this);
}
