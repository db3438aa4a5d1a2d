// CSettingsDialog: the general settings shown, checked and taken.
#include "shell/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "model/cell_book.h"
#include "model/host.h"
#include "model/settings.h"
#include "files/settings_store.h"
#include "model/text_encoding.h"
#include "grid/plenx_view.h"
#include "shell/dialog_texts.h"
#include "shell/dialog_units.h"

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

using namespace settings_ids;

// What the size fields accept.
constexpr int kMinRows = 10, kMinColumns = 2, kMinPages = 3, kMaxCount = 100000;

// The zoom choices in order ("125%" stands for 130) and the alignment codes of their buttons.
constexpr int kZooms[] = {75, 100, 130};
// Indexed by the position of the button, not by the code: the second button, 中央, stores 2 and the
// third stores 1.
constexpr int kAlignments[] = {0, 2, 1};  // 左寄せ, 中央, 右寄せ

// The two failures are kept apart because readCount has a different message for each.
enum class Parse { Whole, NotInteger, OutOfRange };

// A whole number as the framework reads one: blanks around it and a sign allowed, nothing else.
Parse parseWhole(const QString& text, int low, int high, int& value) {
    // The result is written to value only when the answer is Whole. With limits 10 and 100000, "
    // +12 " gives 12, "-5" is out of range, and "1e3" is not an integer.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Catches empty text and a sign standing alone.
    if (i >= t.size()) return Parse::NotInteger;
    long long n = 0;
    bool huge = false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return Parse::NotInteger;
        if (!huge) n = n * 10 + (t[i].unicode() - '0');
        // Adding up stops beyond a thousand million, so no length of input can overflow n. The
        // loop still runs on, so a letter after many digits makes the text not an integer rather
        // than out of range.
        if (n > 1000000000LL) huge = true;
    }
    if (huge) return Parse::OutOfRange;
    if (negative) n = -n;
    if (n < low || n > high) return Parse::OutOfRange;
    value = static_cast<int>(n);
    return Parse::Whole;
}

// The zoom and the alignment of a radio choice; -1 when none is chosen.
int zoomOfChoice(int choice) { return choice >= 0 && choice < 3 ? kZooms[choice] : -1; }
// A button group reports -1 when no button is checked, and that must not be used as an index.
int alignmentOfChoice(int choice) { return choice >= 0 && choice < 3 ? kAlignments[choice] : -1; }
}  // namespace

// Makes the template's controls on the dialog, each placed in dialog units and named by its id.
class CSettingsDialog::Placer {
public:
    Placer(QDialog& dialog, const DialogUnits& du) : dialog_(dialog), du_(du) {}
    static QWidget* named(QWidget* w, int id) {
        w->setObjectName(QStringLiteral("control%1").arg(id));
        return w;
    }
    void group(const char* text, int x, int y, int w, int h) {
        auto* g = new QGroupBox(u(text), &dialog_);
        du_.place(g, x, y, w, h);
        g->lower();
    }
    void label(const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(u(text), &dialog_);
        du_.place(l, x, y, w, h);
    }
    void radio(QButtonGroup* g, int choice, int id, const char* text, int x, int y, int w, int h) {
        auto* r = new QRadioButton(u(text), &dialog_);
        named(r, id);
        du_.place(r, x, y, w, h);
        g->addButton(r, choice);
    }
    QCheckBox* check(int id, const char* text, int x, int y, int w, int h) {
        auto* c = new QCheckBox(u(text), &dialog_);
        named(c, id);
        du_.place(c, x, y, w, h);
        return c;
    }
    QLineEdit* edit(int id, int x, int y, int w, int h) {
        auto* e = new QLineEdit(&dialog_);
        named(e, id);
        du_.place(e, x, y, w, h);
        return e;
    }
    QPushButton* button(int id, const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(u(text), &dialog_);
        named(b, id);
        du_.place(b, x, y, w, h);
        return b;
    }

private:
    QDialog& dialog_;
    const DialogUnits& du_;
};

CSettingsDialog::CSettingsDialog(Settings& settings, SettingsStore& store, QWidget* parent)
    : QDialog(parent), settings_(settings), store_(store) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(u("全体の設定"));
    setFont(templateFont("ＭＳ Ｐゴシック", 9));
    const DialogUnits du(font());
    setFixedSize(du.size(307, 195));
    Placer place(*this, du);
    buildShownChoices(place);
    buildNextStartChoices(place);
    buildButtons(place);
    showRecord();
}

// What the grid shows: zoom, alignment, the number format and the check boxes.
void CSettingsDialog::buildShownChoices(Placer& place) {
    place.group("標準フォントサイズ", 3, 3, 148, 25);
    zoomGroup_ = new QButtonGroup(this);
    place.radio(zoomGroup_, 0, kZoom75, "75%", 17, 14, 28, 10);
    place.radio(zoomGroup_, 1, kZoom100, "100%", 69, 13, 31, 13);
    place.radio(zoomGroup_, 2, kZoom125, "125%", 108, 14, 32, 10);

    place.group("文字位置", 4, 32, 148, 34);
    alignmentGroup_ = new QButtonGroup(this);
    place.radio(alignmentGroup_, 0, kLeft, "左寄せ", 18, 43, 39, 10);
    place.radio(alignmentGroup_, 1, kCentre, "中央", 70, 42, 31, 13);
    place.radio(alignmentGroup_, 2, kRight, "右寄せ", 106, 43, 39, 10);

    place.group("数値", 3, 72, 150, 84);
    place.label("書式", 10, 96, 15, 10);
    format_ = place.edit(kFormat, 30, 93, 87, 14);
    // Characters here, bytes on OK: a format of double-byte characters may take half as many.
    format_->setMaxLength(static_cast<int>(kMaxNumberFormatBytes));
    QPushButton* reset = place.button(kReset, "ﾘｾｯﾄ", 124, 93, 21, 15);
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this, [this] { format_->setText(QStringLiteral("%f")); });
    // A check box with a field changes the setting at its click.
    auto check = [&](int id, const char* text, int x, int y, int w, int h, int* field) {
        QCheckBox* c = place.check(id, text, x, y, w, h);
        if (field) {
            c->setChecked(*field != 0);
            connect(c, &QCheckBox::clicked, this, [this, c, field] { checkClicked(c, *field); });
        }
        return c;
    };
    check(kWiden, "数値に合わせてセル幅を拡大する", 20, 122, 136, 15, &settings_.autoColumnWidth);
    check(kGrouping, "桁区切りで数値を表示する", 20, 136, 101, 12, &settings_.digitGrouping);
    check(kTaller, "フォントに合わせてセルを高くする", 4, 160, 122, 10, &settings_.autoRowHeight);
    check(kNonNumeric, "数値以外の演算はｴﾗ-とする", 4, 171, 107, 10, nullptr)->setEnabled(false);
    check(kReopen, "前回（保存）終了した状態で起動", 4, 183, 124, 10, &settings_.reopenLast);
}

// What takes effect at the next start, and the recovery copies' interval.
void CSettingsDialog::buildNextStartChoices(Placer& place) {
    place.group("次回の起動より適用されます", 174, 0, 126, 72);
    place.label("行数", 186, 15, 20, 10);
    rows_ = place.edit(kRows, 206, 15, 35, 10);
    place.label("列数", 187, 30, 20, 10);
    columns_ = place.edit(kColumns, 206, 30, 35, 10);
    place.label("頁数", 187, 45, 15, 10);
    pages_ = place.edit(kPages, 206, 45, 35, 10);

    // Books with unsaved changes are copied aside this often, so that a crash loses little.
    place.group("復元用の自動保存", 174, 80, 126, 42);
    place.label("間隔（分）", 184, 95, 40, 10);
    recovery_ = place.edit(kRecovery, 228, 94, 35, 11);
    place.label("0 で保存しません", 184, 108, 100, 10);
}

void CSettingsDialog::buildButtons(Placer& place) {
    QPushButton* ok = place.button(1, "OK", 177, 174, 57, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSettingsDialog::accept);
    QPushButton* cancel = place.button(2, "ｷｬﾝｾﾙ", 243, 174, 45, 14);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &CSettingsDialog::reject);
}

// The record's values as the dialog opens.
void CSettingsDialog::showRecord() {
    for (int choice = 0; choice < 3; ++choice) {
        if (settings_.zoom == kZooms[choice]) zoomGroup_->button(choice)->setChecked(true);
        if (settings_.alignment == kAlignments[choice]) alignmentGroup_->button(choice)->setChecked(true);
    }
    format_->setText(QString::fromStdString(sjisToUtf8(settings_.numberFormat)));
    rows_->setText(QString::number(settings_.rows));
    columns_->setText(QString::number(settings_.columns));
    pages_->setText(QString::number(settings_.pages));
    recovery_->setText(QString::number(settings_.recoveryMinutes));
}

QWidget* CSettingsDialog::control(int id) const { return findChild<QWidget*>(QStringLiteral("control%1").arg(id)); }

void CSettingsDialog::checkClicked(QCheckBox* box, int& field) {
    // A click reads the dialog back like OK does, so a bad size field is reported now; the box
    // takes effect all the same, as the user sees it.
    Counts counts;
    readCounts(counts);
    field = box->isChecked() ? 1 : 0;
    emit settingsChanged();
}

bool CSettingsDialog::readCounts(Counts& counts) {
    // The chain stops at the first bad field, so the user gets one message at a time, in the order
    // columns, pages, rows.
    return readCount(columns_, kMinColumns, kMaxCount, counts.columns) &&
           readCount(pages_, kMinPages, kMaxCount, counts.pages) && readCount(rows_, kMinRows, kMaxCount, counts.rows);
}

bool CSettingsDialog::readCount(QLineEdit* box, int low, int high, int& value) {
    const Parse p = parseWhole(box->text(), low, high, value);
    if (p == Parse::Whole) return true;
    userInterface().showMessage(p == Parse::NotInteger ? dialog_texts::notAnInteger()
                                                       : dialog_texts::outOfRange(low, high));
    box->setFocus();
    box->selectAll();
    return false;
}

void CSettingsDialog::accept() {
    Counts counts;
    if (!readCounts(counts)) return;
    int recoveryMinutes = 0;
    if (!readCount(recovery_, 0, kMaxRecoveryMinutes, recoveryMinutes)) return;
    EncodeError error;
    std::optional<std::string> format = utf8ToSjis(format_->text().toStdString(), &error);
    if (!format) {
        refuseText(error);
        format_->setFocus();
        return;
    }
    if (format->size() > kMaxNumberFormatBytes) {
        userInterface().showMessage(dialog_texts::formatTooLong());
        format_->setFocus();
        format_->selectAll();
        return;
    }
    // Every number of every book shows through it: a format that prints no number would show
    // its own text in their place.
    if (!CellBook::isNumberFormat(*format)) {
        userInterface().showMessage(dialog_texts::formatRefused());
        format_->setFocus();
        format_->selectAll();
        return;
    }
    if (int a = alignmentOfChoice(alignmentGroup_->checkedId()); a >= 0) settings_.alignment = a;
    if (int z = zoomOfChoice(zoomGroup_->checkedId()); z > 0) settings_.zoom = z;
    settings_.numberFormat = *format;
    settings_.pages = counts.pages;
    settings_.rows = counts.rows;
    settings_.columns = counts.columns;
    settings_.recoveryMinutes = recoveryMinutes;
    saveTableSize(store_, settings_);
    emit settingsChanged();
    QDialog::accept();
}
