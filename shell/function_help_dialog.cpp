// CFunctionHelpDialog: the keyword list and the chosen keyword's signature and description.
#include "shell/function_help_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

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

    keywords_ = new QListWidget(this);
    keywords_->setObjectName(QStringLiteral("control1011"));
    keywords_->setSelectionMode(QAbstractItemView::SingleSelection);
    int n = 0;
    for (const HelpEntry& e : helpTable()) {
        if (n++ >= kMaxEntries || e.keyword().empty()) break;
        keywords_->addItem(QString::fromStdString(sjisToUtf8(e.keyword())));
    }
    // The list is as wide as its longest keyword needs, beside its scroll bar: a keyword cut at
    // the edge would have to be scrolled to. The rest of the dialog moves right by as much.
    int widest = 0;
    const QFontMetrics metrics(keywords_->font());
    for (int i = 0; i < keywords_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(keywords_->item(i)->text()));
    const int needed = widest + 2 * keywords_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + du.x(4);
    const int wider = std::max(0, needed - du.x(50));
    keywords_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keywords_->setGeometry(du.rect(0, 0, 50, 178).adjusted(0, 0, wider, 0));
    auto place = [&du, wider](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(du.rect(left, top, width, height).translated(wider, 0));
    };
    setFixedSize(du.size(310, 180) + QSize(wider, 0));

    signature_ = new QLineEdit(this);
    signature_->setObjectName(QStringLiteral("control1019"));
    signature_->setAlignment(Qt::AlignCenter);
    place(signature_, 51, 0, 257, 15);

    auto* label = new QLabel(QString::fromUtf8("説明"), this);
    place(label, 61, 16, 62, 10);

    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("control1003"));
    description_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The layout of the descriptions counts on the edit box's TAB stops: every 32 dialog units.
    description_->setTabStopDistance(du.x(32));
    description_->setInputMethodHints(Qt::ImhDigitsOnly);
    description_->installEventFilter(this);
    place(description_, 52, 26, 256, 137);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    place(ok, 221, 166, 50, 12);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    description_->setPlainText(shown(dialog_texts::helpPrompt()));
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
