#pragma once
// The dialogs of the sort ("並べ替え"), series ("連続データ") and fill-pages ("ページへ") commands.
#include <QDialog>
#include <array>

#include "editing/selection.h"

class CPlenxView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// "並べ替え": rows or columns of the view's selection, up to three keys (a column of the
// selection for rows, a row for columns) each ascending or descending, and whether the first row
// (column) is a heading that stays. OK sorts every page of the selection.
class CSortDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSortDialog(CPlenxView& view, QWidget* parent = nullptr);

    QRadioButton* rowsButton() const { return rows_; }
    QRadioButton* columnsButton() const { return columns_; }
    // Key i: the first entry of keys 2 and 3 is "(なし)"; then the lines of the selection.
    QComboBox* keyBox(int i) const { return keys_[size_t(i)]; }
    QRadioButton* descendingButton(int i) const { return descending_[size_t(i)]; }
    QCheckBox* headingBox() const { return heading_; }

    // OK: sorts and closes.
    void apply();

signals:
    void applied();

private:
    void fillKeys();

    CPlenxView& view_;
    CellRange range_;
    QRadioButton* rows_;
    QRadioButton* columns_;
    std::array<QComboBox*, 3> keys_{};
    std::array<QRadioButton*, 3> descending_{};
    QCheckBox* heading_;
};

// "連続データ": the step ("増分値", empty for the difference of the first two cells) and the stop
// value ("停止値", empty for none) of a series over the view's selection.
class CSeriesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSeriesDialog(CPlenxView& view, QWidget* parent = nullptr);

    QLineEdit* stepBox() const { return step_; }
    QLineEdit* stopBox() const { return stop_; }
    // OK: fills and closes; a box that holds no number is refused with a message.
    void apply();

signals:
    void applied();

private:
    CPlenxView& view_;
    QLineEdit* step_;
    QLineEdit* stop_;
};

// "ページへ": the pages (from, to) that receive the selection of the page shown.
class CFillPagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFillPagesDialog(CPlenxView& view, QWidget* parent = nullptr);

    QLineEdit* firstBox() const { return first_; }
    QLineEdit* lastBox() const { return last_; }
    // OK: fills and closes; a page number outside the book is refused with a message.
    void apply();

signals:
    void applied();

private:
    CPlenxView& view_;
    QLineEdit* first_;
    QLineEdit* last_;
};

// Installs the three dialogs as the commands of the child frames made afterwards.
void installSortFillDialogs();
