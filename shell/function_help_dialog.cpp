// CFunctionHelpDialog: the keyword list and the chosen keyword's signature and description.
#include "shell/function_help_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/host.h"
#include "model/text_encoding.h"
#include "shell/dialog_texts.h"
#include "shell/dialog_units.h"
#include "shell/function_help_table.h"

namespace {
// The box shows the table's CR LF line breaks as its own.
QString shown(const std::string& sjis) {
    QString text = QString::fromStdString(sjisToUtf8(sjis));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
}  // namespace

CFunctionHelpDialog::CFunctionHelpDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("functionHelpDialog"));
    // A caption bar with its close box and no title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setFont(templateFont("ＭＳ Ｐゴシック", 11));
    const DialogUnits du(font());
    setFixedSize(du.size(310, 180));

    keywords_ = new QListWidget(this);
    keywords_->setObjectName(QStringLiteral("control1011"));
    keywords_->setSelectionMode(QAbstractItemView::SingleSelection);
    du.place(keywords_, 0, 0, 50, 178);

    signature_ = new QLineEdit(this);
    signature_->setObjectName(QStringLiteral("control1019"));
    signature_->setAlignment(Qt::AlignCenter);
    du.place(signature_, 51, 0, 257, 15);

    auto* label = new QLabel(QString::fromUtf8("説明"), this);
    du.place(label, 61, 16, 62, 10);

    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("control1003"));
    description_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The layout of the descriptions counts on the edit box's TAB stops: every 32 dialog units.
    description_->setTabStopDistance(du.x(32));
    description_->setInputMethodHints(Qt::ImhDigitsOnly);
    description_->installEventFilter(this);
    du.place(description_, 52, 26, 256, 137);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    du.place(ok, 221, 166, 50, 12);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    description_->setPlainText(shown(dialog_texts::helpPrompt()));
    int n = 0;
    for (const HelpEntry& e : helpTable()) {
        if (n++ >= kMaxEntries || e.keyword().empty()) break;
        keywords_->addItem(QString::fromStdString(sjisToUtf8(e.keyword())));
    }
    // The keys move the choice as well as clicks do.
    connect(keywords_, &QListWidget::currentRowChanged, this, &CFunctionHelpDialog::keywordChanged);
}

void CFunctionHelpDialog::keywordChanged(int row) {
    const auto table = helpTable();
    if (row < 0 || row >= static_cast<int>(table.size())) return;
    signature_->setText(QString::fromStdString(sjisToUtf8(table[static_cast<size_t>(row)].signature())));
    description_->setPlainText(shown(table[static_cast<size_t>(row)].description()));
}

bool CFunctionHelpDialog::eventFilter(QObject* watched, QEvent* event) {
    // Typing into the description box is limited to digits (and the Enter key), as it always was.
    if (watched == description_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text[0].isPrint() && !(text[0] >= '0' && text[0] <= '9')) {
            userInterface().beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
