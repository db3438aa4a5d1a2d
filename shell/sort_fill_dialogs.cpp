// The sort, series and fill-pages dialogs: their controls, what OK does with the view's
// selection, and their wiring to the commands.
#include "shell/sort_fill_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "model/host.h"
#include "model/settings.h"
#include "editing/fill.h"
#include "editing/sort.h"
#include "formula/address_text.h"
#include "grid/command_ids.h"
#include "grid/plenx_view.h"
#include "shell/child_frame.h"
#include "shell/dialog_texts.h"
#include "shell/dialog_units.h"
#include "shell/plenx_doc.h"

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

// The selection runs between the cursor and the anchor. The sort dialog takes it once, when it is
// built; the other two dialogs read it on OK.
CellRange selectionOf(const CPlenxView& view) { return CellRange(view.grid().cursor(), view.grid().anchor()); }

// Cancel is wired to reject here, but OK is left to the caller: each dialog connects accepted to
// its own apply, which may refuse the input and leave the dialog open.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(u("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addButton(u("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A number typed into a box: empty gives nothing; false for a text that is no number.
bool readNumber(const QLineEdit* box, std::optional<double>& out) {
    const QString text = box->text().trimmed();
    // Cleared before anything else, so that neither an empty box nor a refused text leaves an old
    // number behind.
    out.reset();
    if (text.isEmpty()) return true;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Puts the keyboard into the refused box with its text selected, so that the next typing replaces
// it. The callers return right after this without reaching accept(), which keeps the dialog open.
void refuse(QLineEdit* box, const std::string& message) {
    userInterface().showMessage(message);
    box->setFocus();
    box->selectAll();
}
}  // namespace

// ---- 並べ替え ----

CSortDialog::CSortDialog(CPlenxView& view, QWidget* parent) : QDialog(parent), view_(view), range_(selectionOf(view)) {
    setObjectName(QStringLiteral("sortDialog"));
    setWindowTitle(u("並べ替え"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    auto* layout = new QVBoxLayout(this);

    auto* direction = new QGroupBox(u("方向"), this);
    auto* directionLayout = new QHBoxLayout(direction);
    // Both buttons have the group box as parent, so Qt lets only one be checked. A selection of
    // one row and several columns (1 by 5) starts on columns, any other (2 by 5) on rows.
    rows_ = new QRadioButton(u("行を並べ替え"), direction);
    rows_->setObjectName(QStringLiteral("rowsButton"));
    columns_ = new QRadioButton(u("列を並べ替え"), direction);
    columns_->setObjectName(QStringLiteral("columnsButton"));
    directionLayout->addWidget(rows_);
    directionLayout->addWidget(columns_);
    // A range wider than high is more often a table on its side.
    (range_.rows() == 1 && range_.columns() > 1 ? columns_ : rows_)->setChecked(true);
    layout->addWidget(direction);

    const char* titles[] = {"最優先されるキー", "2番目のキー", "3番目のキー"};
    for (int i = 0; i < 3; ++i) {
        // A group box for each key keeps its ascending and descending buttons exclusive among
        // themselves; with one common parent, the six would allow a single choice.
        auto* group = new QGroupBox(u(titles[i]), this);
        auto* row = new QHBoxLayout(group);
        keys_[size_t(i)] = new QComboBox(group);
        keys_[size_t(i)]->setObjectName(QStringLiteral("key%1").arg(i + 1));
        auto* ascending = new QRadioButton(u("昇順"), group);
        // The ascending button is not kept in a member: apply reads an unchecked descending button
        // as ascending.
        ascending->setChecked(true);
        descending_[size_t(i)] = new QRadioButton(u("降順"), group);
        descending_[size_t(i)]->setObjectName(QStringLiteral("descending%1").arg(i + 1));
        row->addWidget(keys_[size_t(i)], 1);
        row->addWidget(ascending);
        row->addWidget(descending_[size_t(i)]);
        layout->addWidget(group);
    }
    heading_ = new QCheckBox(u("先頭の行（列）を見出しとして残す"), this);
    heading_->setObjectName(QStringLiteral("headingBox"));
    layout->addWidget(heading_);

    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSortDialog::apply);
    layout->addWidget(buttons);

    // Switching either way toggles rows_, so one connection covers both buttons. It is made after
    // the starting choice was set, so the first filling needs the direct call below.
    connect(rows_, &QRadioButton::toggled, this, [this] { fillKeys(); });
    fillKeys();
}

// Rebuilds the three boxes for the chosen direction, dropping the keys picked before. Each entry
// carries its line number as data, which is what apply reads. For the selection B2:D9, sorting
// rows offers the columns 2 to 4 and sorting columns offers the rows 2 to 9.
void CSortDialog::fillKeys() {
    const bool columns = columns_->isChecked();
    const int first = columns ? range_.first.row : range_.first.column;
    const int last = columns ? range_.last.row : range_.last.column;
    for (int i = 0; i < 3; ++i) {
        QComboBox* box = keys_[size_t(i)];
        box->clear();
        // The value 0 marks "no key", as lines count from 1. The first box has no such entry, and
        // the other two start on it because it is their first.
        if (i > 0) box->addItem(u("(なし)"), 0);
        for (int line = first; line <= last; ++line) {
            const QString name =
                columns ? u("行 %1").arg(line) : u("列 %1").arg(QString::fromStdString(columnLetters(line)));
            box->addItem(name, line);
        }
    }
    // The first key is the cursor's column (row): the one the user stood on to sort by it.
    const CellAddress cursor = view_.grid().cursor();
    // findData gives -1 when the cursor's line is not among the entries; the box then stays on its
    // first line.
    const int at = keys_[0]->findData(columns ? cursor.row : cursor.column);
    if (at >= 0) keys_[0]->setCurrentIndex(at);
}

void CSortDialog::apply() {
    SortSpec spec;
    spec.columns = columns_->isChecked();
    spec.heading = heading_->isChecked();
    // An unused key leaves no gap: with column 2 in the first box, "(なし)" in the second and column
    // 4 in the third, the keys are 2 and then 4, so the third box ranks second.
    for (int i = 0; i < 3; ++i) {
        const int line = keys_[size_t(i)]->currentData().toInt();
        if (line > 0) spec.keys.push_back({line, descending_[size_t(i)]->isChecked()});
    }
    // Only a sort that was carried out redraws the view and emits applied; with another outcome
    // the dialog just closes.
    if (sortCells(view_.document(), range_, spec) == SortOutcome::kSorted) {
        view_.redraw(true);
        emit applied();
    }
    accept();
}

// ---- 連続データ ----

CSeriesDialog::CSeriesDialog(CPlenxView& view, QWidget* parent) : QDialog(parent), view_(view) {
    setObjectName(QStringLiteral("seriesDialog"));
    setWindowTitle(u("連続データ"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    step_ = new QLineEdit(this);
    step_->setObjectName(QStringLiteral("stepBox"));
    step_->setPlaceholderText(u("先頭の2つのセルの差"));
    stop_ = new QLineEdit(this);
    stop_->setObjectName(QStringLiteral("stopBox"));
    form->addRow(u("増分値"), step_);
    form->addRow(u("停止値"), stop_);
    layout->addLayout(form);
    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSeriesDialog::apply);
    layout->addWidget(buttons);
}

// Both boxes are read before the document is touched, so a bad stop value leaves the cells as they
// were. An empty box reaches fillSeries as an absent value, not as 0.
void CSeriesDialog::apply() {
    std::optional<double> step, stop;
    if (!readNumber(step_, step)) return refuse(step_, dialog_texts::notANumber());
    if (!readNumber(stop_, stop)) return refuse(stop_, dialog_texts::notANumber());
    if (fillSeries(view_.document(), selectionOf(view_), step, stop)) {
        view_.redraw(true);
        emit applied();
    }
    accept();
}

// ---- ページへ ----

CFillPagesDialog::CFillPagesDialog(CPlenxView& view, QWidget* parent) : QDialog(parent), view_(view) {
    setObjectName(QStringLiteral("fillPagesDialog"));
    setWindowTitle(u("ページへ"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    first_ = new QLineEdit(this);
    first_->setObjectName(QStringLiteral("firstPageBox"));
    last_ = new QLineEdit(this);
    last_->setObjectName(QStringLiteral("lastPageBox"));
    // The pages after the one shown, as a template's next pages are.
    const int page = view.grid().cursor().page;
    const int pages = tableSize().pages;
    // The cap matters on the last page: of 5 pages, page 3 suggests 4 to 5, while page 5 suggests
    // 5 to 5 instead of a page 6 that does not exist.
    first_->setText(QString::number(std::min(page + 1, pages)));
    last_->setText(QString::number(pages));
    form->addRow(u("開始ページ"), first_);
    form->addRow(u("終了ページ"), last_);
    layout->addLayout(form);
    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFillPagesDialog::apply);
    layout->addWidget(buttons);
}

// Checks the boxes in order and stops at the first that fails, before any page is filled. Unlike
// in the series dialog an empty box is refused, because toInt fails on it.
void CFillPagesDialog::apply() {
    const int pages = tableSize().pages;
    int numbers[2];
    QLineEdit* boxes[2] = {first_, last_};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        numbers[i] = boxes[i]->text().trimmed().toInt(&ok);
        if (!ok) return refuse(boxes[i], dialog_texts::notAnInteger());
        if (numbers[i] < 1 || numbers[i] > pages) return refuse(boxes[i], dialog_texts::outOfRange(1, pages));
    }
    CellRange source = selectionOf(view_);
    // Both ends are set to the cursor's page, so a selection reaching over several pages supplies
    // only the cells of that one.
    source.first.page = source.last.page = view_.grid().cursor().page;
    if (fillPages(view_.document(), source, numbers[0], numbers[1])) {
        view_.redraw(true);
        emit applied();
    }
    accept();
}

void installSortFillDialogs() {
    // The handler builds the dialog on the stack, so it is gone before the handler returns and the
    // frame never has to delete it. A frame without a view, or another command, does nothing.
    CChildFrame::setEditDialog([](CChildFrame& frame, int command) {
        CPlenxView* view = frame.view();
        if (!view) return;
        auto run = [&frame](auto& dialog, auto applied) {
            // apply emits the signal before it closes the dialog, so the document's modified state
            // is checked while exec is still running.
            QObject::connect(&dialog, applied, &frame, [&frame] { frame.document().checkModified(); });
            dialog.exec();
        };
        if (command == cmd::Sort) {
            CSortDialog dialog(*view, &frame);
            run(dialog, &CSortDialog::applied);
        } else if (command == cmd::FillSeries) {
            CSeriesDialog dialog(*view, &frame);
            run(dialog, &CSeriesDialog::applied);
        } else if (command == cmd::FillPages) {
            CFillPagesDialog dialog(*view, &frame);
            run(dialog, &CFillPagesDialog::applied);
        }
    });
}
