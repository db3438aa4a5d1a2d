#pragma once
// The ruled-lines dialog ("罫線").
#include <QDialog>
#include <QPoint>
#include <array>
#include <cstdint>

class CPlenxView;
class QBoxLayout;
class QComboBox;
class QRadioButton;

// The ruled-lines dialog: draws or erases lines on the edge groups of the view's selection, with
// a width, a style and a colour. It has no caption bar; a press on its surface moves it.
class CRuledLineDialog : public QDialog {
    Q_OBJECT
public:
    // The six edge groups, in the order of the switches.
    enum Edge { kTop, kInnerHorizontal, kBottom, kLeft, kInnerVertical, kRight };

    explicit CRuledLineDialog(CPlenxView& view, QWidget* parent = nullptr);

    // Installs the dialog as the ruled-lines command of the child frames made afterwards.
    static void install();

    bool edge(Edge e) const { return switches_[e] != 0; }
    int width() const { return width_; }
    int style() const { return style_; }
    uint32_t colour() const { return colour_; }
    bool drawMode() const { return draw_; }
    QComboBox* widthBox() const { return widthBox_; }
    QWidget* preview() const { return preview_; }
    QWidget* styleList() const { return styleList_; }

    // The buttons' steps.
    void toggleEdge(Edge e);
    void toggleInner();    // "＋"
    void toggleOutline();  // "□"
    void toggleAll();      // "田"
    void resetSwitches();  // "ﾘｾｯﾄ"
    void chooseColour();
    void setStyle(int style);
    // Reads the controls and draws or erases the lines on the selection.
    void apply();

    // The style a press at y (in the dialog) on the style list picks: -1 for none.
    int styleAt(int y) const;

signals:
    void applied();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Preview;
    class StyleList;
    // The parts of the dialog, made and connected in the order the user tabs through them.
    void buildLineChoices(QWidget* half, QBoxLayout* leftLayout);
    void buildPreviewBoard(QWidget* half, QBoxLayout* leftLayout);
    void buildDialogButtons(QBoxLayout* root);
    void widthChosen(int index);
    void widthTyped(const QString& text);
    void readControls();
    void repaintAll();

    CPlenxView& view_;
    std::array<int, 6> switches_{};
    int innerGroup_ = 0, outlineGroup_ = 0, allGroup_ = 0;
    int width_ = 1;
    uint32_t colour_ = 0;
    int style_ = 0;
    bool draw_ = true;
    // Moving by hand where the window system cannot move the window itself.
    bool dragging_ = false;
    QPoint dragOffset_;

    QComboBox* widthBox_ = nullptr;
    QRadioButton* drawRadio_ = nullptr;
    QRadioButton* eraseRadio_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* styleList_ = nullptr;
};
