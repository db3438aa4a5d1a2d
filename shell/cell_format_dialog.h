#pragma once
// The cell format dialog ("選択範囲の設定") and the colour and font choosers it uses.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "model/cell.h"

class CPlenxView;
class GridFonts;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The platform's colour and font choosers of the format dialogs; tests install their own.
class FormatChoosers {
public:
    virtual ~FormatChoosers() = default;
    // Empty when the user cancels.
    virtual std::optional<QColor> chooseColour(QWidget* parent);
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial);
};
FormatChoosers& formatChoosers();
void setFormatChoosers(FormatChoosers* choosers);

// The cell format dialog "選択範囲のセル書式": colours, font, alignment, digit grouping and number
// format of the view's selection, with a preview of a text and a number. Nothing reaches the
// cells before "適用" or "OK".
class CCellFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCellFormatDialog(CPlenxView& view, QWidget* parent = nullptr);
    ~CCellFormatDialog() override;

    // Installs the dialog as the cell format command of the child frames made afterwards.
    static void install();
    // The number of decimals the spin has reached: one for the whole run, 0 to 10.
    static int& decimalsCounter();

    // The attributes being edited (the sample cell), the change marks (-1 unchanged, 1 set),
    // the font and the texts of the boxes.
    const Cell& sample() const { return sample_; }
    int textColorMark() const { return textColorMark_; }
    int backColorMark() const { return backColorMark_; }
    int alignmentMark() const { return alignmentMark_; }
    int groupingMark() const { return groupingMark_; }
    int fontSize() const { return fontSize_; }
    const std::string& fontFace() const { return fontFace_; }
    // The texts the number preview and the text preview draw.
    QString numberPreviewText() const;
    static QString samplePreviewText();

    // The dialog's steps, as its buttons run them.
    void chooseTextColour();
    void chooseBackColour();
    void chooseFont();
    void stepDecimals(int reported);  // the spin's reported change: -1 right arrow, +1 left arrow
    void standardFormat();
    void resetToDefaults();
    // False, after saying why, when the printf box holds no single number conversion.
    bool apply();

    QLineEdit* prefixBox() const { return prefix_; }
    QLineEdit* printfBox() const { return printf_; }
    QLineEdit* suffixBox() const { return suffix_; }
    QLineEdit* combinedBox() const { return combined_; }
    QLineEdit* decimalsBox() const { return decimals_; }

signals:
    // After the cells were changed by "適用" or "OK".
    void applied();

private:
    class Preview;
    void buildControls();
    // Its parts, in the order the user tabs through them: each makes its controls and connects them.
    void buildTextControls(QWidget* outer, QBoxLayout* columns);
    void buildNumberControls(QWidget* outer, QBoxLayout* columns);
    void buildDialogButtons(QBoxLayout* root);
    void affixEdited(QLineEdit* box, QString& kept);
    void printfEdited();
    void rebuildFormat();
    void showTexts();
    void repaintPreview();

    CPlenxView& view_;
    std::unique_ptr<GridFonts> measure_;
    Cell sample_;
    int textColorMark_ = -1;
    int backColorMark_ = -1;
    int alignmentMark_ = -1;
    int groupingMark_ = -1;
    int fontSize_ = 12;
    std::string fontFace_;
    // The texts of the boxes as last accepted (Unicode).
    QString printfText_, decimalsText_, prefixText_, suffixText_, combinedText_;
    // The cursor cell's format as the dialog opened on it (empty for a range), and whether the
    // user changed the format since.
    std::string openedFormat_;
    bool formatEdited_ = false;

    QLineEdit* prefix_ = nullptr;
    QLineEdit* printf_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QLineEdit* combined_ = nullptr;
    QLineEdit* decimals_ = nullptr;
    Preview* textPreview_ = nullptr;
    Preview* numberPreview_ = nullptr;
};
