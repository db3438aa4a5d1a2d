#pragma once
// The sheet name dialog ("シ－ト名の設定").
#include <QDialog>

class CChildFrame;
class QLineEdit;
class QToolButton;

// "シ－ト名の設定": walks through the pages of the book with the spin (the view's cursor goes
// along, so the sheet number is always the cursor's page), gives the page a tab with the name
// ("タブセット", which also renames a tab and makes it remember where the user stands) or takes
// the tab away ("タブ削除"). Every control is named "control" followed by its id in the template.
class CSheetNameDialog : public QDialog {
    Q_OBJECT
public:
    CSheetNameDialog(CChildFrame& frame, int page, const QString& name, QWidget* parent = nullptr);

    QLineEdit* sheetNumber() const { return number_; }
    QLineEdit* sheetName() const { return name_; }
    QToolButton* previousButton() const { return previous_; }  // the spin's left arrow
    QToolButton* nextButton() const { return next_; }          // the spin's right arrow

    // The buttons, as a click runs them.
    void spin(int direction);  // -1 the previous page, +1 the next one
    void setTab();
    void removeTab();

private:
    int page() const;

    CChildFrame& frame_;
    QLineEdit* number_;
    QLineEdit* name_;
    QToolButton* previous_;
    QToolButton* next_;
};
