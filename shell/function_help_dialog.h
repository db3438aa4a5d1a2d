#pragma once
// The function and operator help dialog.
#include <QDialog>

class QListWidget;
class QLineEdit;
class QPlainTextEdit;

// The function and operator help: the keywords on the left, the chosen one's signature above and
// its description in the large box. A keyword is chosen with the mouse or the keys.
class CFunctionHelpDialog : public QDialog {
    Q_OBJECT
public:
    // The most keywords the list takes from the table.
    static constexpr int kMaxEntries = 200;

    explicit CFunctionHelpDialog(QWidget* parent = nullptr);

    QListWidget* keywords() const { return keywords_; }
    QLineEdit* signature() const { return signature_; }
    QPlainTextEdit* description() const { return description_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keywordChanged(int row);

    QListWidget* keywords_;
    QLineEdit* signature_;
    QPlainTextEdit* description_;
};
