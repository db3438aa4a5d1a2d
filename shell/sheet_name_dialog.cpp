// CSheetNameDialog: walking through the pages, setting and removing their tabs.
#include "shell/sheet_name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "model/host.h"
#include "model/text_encoding.h"
#include "editing/page_tabs.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "shell/dialog_units.h"
#include "shell/plenx_doc.h"

namespace {
// Builds a small dialog at fixed dialog-unit positions that walks through a book's pages and edits
// their tabs through the child frame it was given. The read-only number field is the dialog's only
// record of the page: spin() writes it after the frame has moved the view, and setTab() and
// removeTab() read it back through page(). Both act on the document at once and then have the
// frame refill its tab bar, so closing the dialog has nothing left to apply.
QString u(const char* text) { return QString::fromUtf8(text); }
}  // namespace

CSheetNameDialog::CSheetNameDialog(CChildFrame& frame, int page, const QString& name, QWidget* parent)
    : QDialog(parent), frame_(frame) {
    setObjectName(QStringLiteral("sheetNameDialog"));
    setWindowTitle(u("シ－ト名の設定"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    const DialogUnits du(font());
    setFixedSize(du.size(186, 56));

    auto* numberLabel = new QLabel(u("シ－トNo"), this);
    du.place(numberLabel, 9, 6, 35, 8);
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("control1072"));
    number_->setReadOnly(true);
    number_->setAlignment(Qt::AlignCenter);
    du.place(number_, 50, 3, 36, 12);

    // The horizontal up-down control: the left arrow is the previous page, the right one the next.
    auto* spinBox = new QWidget(this);
    spinBox->setObjectName(QStringLiteral("control1002"));
    du.place(spinBox, 95, 2, 36, 15);
    auto* arrows = new QHBoxLayout(spinBox);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    previous_ = new QToolButton(spinBox);
    previous_->setArrowType(Qt::LeftArrow);
    next_ = new QToolButton(spinBox);
    next_->setArrowType(Qt::RightArrow);
    // Auto-repeat keeps stepping while an arrow is held down. Without NoFocus a click would take
    // the keyboard out of the name field.
    for (QToolButton* b : {previous_, next_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        arrows->addWidget(b);
    }
    connect(previous_, &QToolButton::clicked, this, [this] { spin(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { spin(+1); });

    auto* nameLabel = new QLabel(u("シ－ト名"), this);
    du.place(nameLabel, 6, 23, 32, 8);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("control1071"));
    du.place(name_, 46, 21, 51, 12);

    auto* set = new QPushButton(u("タブセット"), this);
    set->setObjectName(QStringLiteral("control1059"));
    // Enter in the name field must go to the default button 終了, so neither tab button may become
    // the automatic default.
    set->setAutoDefault(false);
    du.place(set, 3, 37, 48, 15);
    connect(set, &QPushButton::clicked, this, &CSheetNameDialog::setTab);
    auto* remove = new QPushButton(u("タブ削除"), this);
    remove->setObjectName(QStringLiteral("control1060"));
    remove->setAutoDefault(false);
    du.place(remove, 59, 37, 48, 15);
    connect(remove, &QPushButton::clicked, this, &CSheetNameDialog::removeTab);
    auto* close = new QPushButton(u("終了"), this);
    close->setObjectName(QStringLiteral("control1"));
    close->setDefault(true);
    du.place(close, 118, 38, 50, 14);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    number_->setText(QString::number(page));
    name_->setText(name);
    name_->setFocus();
}

int CSheetNameDialog::page() const { return number_->text().toInt(); }

void CSheetNameDialog::spin(int direction) {
    CPlenxView* view = frame_.view();
    if (!view) return;
    // The frame moves first and the page is then read back from the view, not computed from
    // direction, so the field shows where the view really ended up.
    frame_.spin(direction);
    const int p = view->currentPage();
    QString name = QString::fromStdString(sjisToUtf8(frame_.document().document().tabs.tabName(p)));
    // A page without a tab name offers its number: page 12 shows "12", and タブセット would then name
    // the tab "12".
    if (name.isEmpty()) name = QString::number(p);
    number_->setText(QString::number(p));
    name_->setText(name);
}

void CSheetNameDialog::setTab() {
    CPlenxView* view = frame_.view();
    if (!view) return;
    if (name_->text().isEmpty()) {
        userInterface().showMessage(dialog_texts::sheetNameMissing());
        return;
    }
    EncodeError error;
    // The name is converted before the document is touched, so a text that Shift-JIS cannot hold
    // leaves the tabs as they were.
    std::optional<std::string> name = utf8ToSjis(name_->text().toStdString(), &error);
    if (!name) {
        refuseText(error);
        return;
    }
    const SheetGrid& grid = view->grid();
    // The page comes from the number field, but the cursor and the top left cell come from the
    // view as it stands now.
    pagetabs::setTab(frame_.document().document(), page(), grid.cursor(), grid.leftColumn, grid.topRow, *name);
    frame_.refillTabs();
    frame_.pageTabBar()->tabStrip->setFocus();
}

void CSheetNameDialog::removeTab() {
    // The name field keeps its text, so タブセット can put the same tab name back.
    if (pagetabs::removeTab(frame_.document().document(), page())) frame_.refillTabs();
}
