// The question before a save as CSV: which page, and the texts shown or the plain values.
#include <QComboBox>
#include <algorithm>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include "model/text_encoding.h"
#include "shell/dialog_texts.h"
#include "shell/shell_dialogs.h"

namespace {
// Asks in a modal dialog which page to save as CSV and in what form, starting from the caller's
// options. The dialog texts are code page 932 bytes, so each passes through this conversion before
// Qt shows it.
QString qtText(const std::string& sjisText) { return QString::fromStdString(sjisToUtf8(sjisText)); }
}  // namespace

bool ShellDialogs::askCsvOptions(QWidget* parent, int pages, CsvWriteOptions& options) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("csvOptionsDialog"));
    dialog.setWindowTitle(qtText(dialog_texts::csvTitle()));
    auto* page = new QSpinBox(&dialog);
    page->setObjectName(QStringLiteral("csvPage"));
    // At least one page is offered even if pages is 0, which also keeps the clamp's bounds in
    // order. With 5 pages, a starting page of 9 becomes 5.
    page->setRange(1, std::max(1, pages));
    page->setValue(std::clamp(options.page, 1, std::max(1, pages)));
    auto* values = new QComboBox(&dialog);
    values->setObjectName(QStringLiteral("csvValues"));
    values->addItem(qtText(dialog_texts::csvShownTexts()));
    values->addItem(qtText(dialog_texts::csvPlainValues()));
    values->setCurrentIndex(options.displayTexts ? 0 : 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(qtText(dialog_texts::csvPage()), page);
    form->addRow(qtText(dialog_texts::csvValues()), values);
    form->addRow(buttons);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Stands before the early return so that it runs after Cancel as well as after OK.
    giveKeyboardBack(parent);
    if (!accepted) return false;
    // The caller's options change only from here on; a cancelled dialog leaves them as they were.
    options.page = page->value();
    options.displayTexts = values->currentIndex() == 0;
    return true;
}
