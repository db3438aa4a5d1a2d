// CRuledLineDialog: the edge switches, width, style and colour, and the lines drawn or erased on
// the selection.
#include "shell/ruled_line_dialog.h"

#include <QComboBox>
#include <qdrawutil.h>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>

#include "editing/cell_format.h"
#include "model/colour.h"
#include "grid/grid_painter.h"
#include "grid/plenx_view.h"
#include "shell/cell_format_dialog.h"
#include "shell/child_frame.h"
#include "shell/plenx_doc.h"

namespace {
// Lets the user choose which of six edge groups of a selection to treat, with a width, style and
// colour, and draws or erases those lines. The controls write to plain members such as switches_,
// width_ and style_ and then ask for a repaint; the two nested widgets keep no state of their own
// and paint from those members. apply() gathers the members into one RuledLinePattern for the
// selected range, redraws the view and emits applied(). install() ties that signal to the
// document's check for changes.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kSwitchedOff = 0xAAAAAA;  // grey 170, 170, 170
// Both the last entry of the width list and the cap on a typed width.
constexpr int kMaxWidth = 15;
// Rows of the style list are picked as if the list stood this far below the dialog's top edge,
// so that a press a little above a line still picks it.
constexpr int kListTop = 10;

QPushButton* button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // With that off, Enter stays with the OK button.
    b->setAutoDefault(false);
    return b;
}

// A raised outer and a sunken inner edge around the rectangle (right and bottom inclusive).
void drawBump(QPainter& p, int left, int top, int right, int bottom) {
    const QColor light(255, 255, 255), dark(128, 128, 128);
    // The bottom and right strips are painted last, so the two corners they share with the top and
    // left strips take the bottom-right colour. A rectangle without width or height draws nothing.
    auto edge = [&p](int l, int t, int r, int b, const QColor& topLeft, const QColor& bottomRight) {
        if (r <= l || b <= t) return;
        p.fillRect(l, t, r - l, 1, topLeft);
        p.fillRect(l, t, 1, b - t, topLeft);
        p.fillRect(l, b - 1, r - l, 1, bottomRight);
        p.fillRect(r - 1, t, 1, b - t, bottomRight);
    };
    edge(left, top, right, bottom, light, dark);
    edge(left + 1, top + 1, right - 1, bottom - 1, dark, light);
}
}  // namespace

// The six edge groups of a box: grey where a switch is off, the chosen line where it is on
// (nothing in erase mode).
class CRuledLineDialog::Preview : public QWidget {
public:
    Preview(CRuledLineDialog& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) { setFixedSize(150, 100); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(0, 0, w, h, gridColor(kWhite));
        const bool draw = dialog_.draw_;
        // At 150 by 100 the box runs from 20,20 to 130,80 and its middle lines lie at x = 75 and y
        // = 50. buildPreviewBoard() places the switches by these same numbers, so a change here
        // needs one there.
        const int left = 20, right = w - 20, top = 20, bottom = h - 20, mx = w / 2, my = h / 2;
        struct Segment {
            Edge edge;
            int x1, y1, x2, y2;
        } const segments[] = {
            {kInnerHorizontal, left, my, right, my}, {kInnerVertical, mx, top, mx, bottom},
            {kTop, left, top, right, top},           {kBottom, left, bottom, right, bottom},
            {kLeft, left, top, left, bottom},        {kRight, right, top, right, bottom},
        };
        // The inner lines come first in the table, so the outline is painted over their ends.
        for (const Segment& s : segments) {
            // A group that is off is still shown at the chosen width, in style 0, so the box stays
            // visible even in erase mode.
            if (!dialog_.switches_[s.edge])
                DrawRuledLine(p, 0, dialog_.width_, kSwitchedOff, s.x1, s.y1, s.x2, s.y2);
            else if (draw)
                DrawRuledLine(p, dialog_.style_, dialog_.width_, dialog_.colour_, s.x1, s.y1, s.x2, s.y2);
        }
    }

private:
    CRuledLineDialog& dialog_;
};

// The six styles at the chosen width and colour, the chosen one framed.
class CRuledLineDialog::StyleList : public QWidget {
public:
    StyleList(CRuledLineDialog& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) { setFixedSize(80, 250); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width(), h = height(), d = h / 6;
        p.fillRect(0, 0, w, h, gridColor(kWhite));
        for (int i = 0; i < 6; ++i) {
            const int t = i * d;
            DrawRuledLine(p, i, dialog_.width_, dialog_.colour_, 10, t + 10, w - 10, t + 10);
            // The frame is the width plus 20 high, so at the largest width it takes 35 of the
            // row's 41 pixels and does not reach the next row.
            if (i == dialog_.style_) drawBump(p, 10, t, w - 10, t + dialog_.width_ + 20);
        }
    }

private:
    CRuledLineDialog& dialog_;
};

CRuledLineDialog::CRuledLineDialog(CPlenxView& view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("罫線"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setObjectName(QStringLiteral("ruledLineDialog"));

    auto* root = new QHBoxLayout(this);
    auto* half = new QGroupBox(this);
    root->addWidget(half);
    auto* leftLayout = new QVBoxLayout(half);
    leftLayout->addWidget(new QLabel(QStringLiteral("線引き，又は消去する部分を\n選択してください"), half));

    // The handlers connected here use preview_ and styleList_, which are made further down. They
    // run on user input only, when the dialog is complete.
    buildLineChoices(half, leftLayout);
    buildPreviewBoard(half, leftLayout);

    styleList_ = new StyleList(*this, this);
    styleList_->setObjectName(QStringLiteral("styleList"));
    root->addWidget(styleList_, 0, Qt::AlignTop);

    buildDialogButtons(root);
}

// The line's width, drawing or erasing, and the buttons that switch groups of edges at once.
void CRuledLineDialog::buildLineChoices(QWidget* half, QBoxLayout* leftLayout) {
    auto* widthRow = new QHBoxLayout;
    leftLayout->addLayout(widthRow);
    widthRow->addWidget(new QLabel(QStringLiteral("線の太さ"), half));
    widthBox_ = new QComboBox(half);
    widthBox_->setObjectName(QStringLiteral("widthBox"));
    widthBox_->setEditable(true);
    // Otherwise Enter would add the typed text as a new entry, and widthChosen(), which takes the
    // index plus one as the width, would be wrong for it.
    widthBox_->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= kMaxWidth; ++i) widthBox_->addItem(QString::number(i));
    widthBox_->lineEdit()->setMaxLength(2);
    widthBox_->setCurrentIndex(0);
    widthBox_->setEditText(QStringLiteral("1"));
    widthRow->addWidget(widthBox_);

    auto* modeRow = new QHBoxLayout;
    leftLayout->addLayout(modeRow);
    drawRadio_ = new QRadioButton(QStringLiteral("線を引く"), half);
    drawRadio_->setObjectName(QStringLiteral("drawRadio"));
    drawRadio_->setChecked(true);
    eraseRadio_ = new QRadioButton(QStringLiteral("消去する"), half);
    eraseRadio_->setObjectName(QStringLiteral("eraseRadio"));
    modeRow->addWidget(drawRadio_);
    modeRow->addWidget(eraseRadio_);

    auto* groupRow = new QHBoxLayout;
    leftLayout->addLayout(groupRow);
    QPushButton* inner = button(half, "＋", "innerButton");
    QPushButton* outline = button(half, "□", "outlineButton");
    QPushButton* all = button(half, "田", "allButton");
    QPushButton* reset = button(half, "ﾘｾｯﾄ", "resetButton");
    for (QPushButton* b : {inner, outline, all}) b->setFixedSize(26, 26);
    groupRow->addWidget(inner);
    groupRow->addWidget(outline);
    groupRow->addWidget(all);
    groupRow->addWidget(reset);

    connect(inner, &QPushButton::clicked, this, &CRuledLineDialog::toggleInner);
    connect(outline, &QPushButton::clicked, this, &CRuledLineDialog::toggleOutline);
    connect(all, &QPushButton::clicked, this, &CRuledLineDialog::toggleAll);
    connect(reset, &QPushButton::clicked, this, &CRuledLineDialog::resetSwitches);
    connect(drawRadio_, &QRadioButton::clicked, this, [this] {
        draw_ = true;
        preview_->update();
    });
    connect(eraseRadio_, &QRadioButton::clicked, this, [this] {
        draw_ = false;
        preview_->update();
    });
    // Neither signal is emitted when the program changes the text, so the setEditText() calls in
    // the two handlers do not call them again.
    connect(widthBox_, qOverload<int>(&QComboBox::activated), this, &CRuledLineDialog::widthChosen);
    connect(widthBox_->lineEdit(), &QLineEdit::textEdited, this, &CRuledLineDialog::widthTyped);
}

// The preview with a switch beside each horizontal group and below each vertical one.
void CRuledLineDialog::buildPreviewBoard(QWidget* half, QBoxLayout* leftLayout) {
    auto* board = new QWidget(half);
    // The extra 24 pixels to the right and below hold the switches, which start 2 pixels outside
    // the preview and are 18 wide.
    board->setFixedSize(150 + 24, 100 + 24);
    preview_ = new Preview(*this, board);
    preview_->setObjectName(QStringLiteral("linePreview"));
    preview_->move(0, 0);
    // Subtracting 9, half a switch, centres it on its line: the inner horizontal line is at 50, so
    // its switch starts at 41 and ends at 59.
    struct Switch {
        Edge edge;
        const char* text;
        const char* name;
        int x, y;
    } const switches[] = {
        {kTop, "-", "topSwitch", 152, 20 - 9},
        {kInnerHorizontal, "-", "innerHorizontalSwitch", 152, 50 - 9},
        {kBottom, "-", "bottomSwitch", 152, 80 - 9},
        {kLeft, "｜", "leftSwitch", 20 - 9, 102},
        {kInnerVertical, "｜", "innerVerticalSwitch", 75 - 9, 102},
        {kRight, "｜", "rightSwitch", 130 - 9, 102},
    };
    for (const Switch& s : switches) {
        QPushButton* b = button(board, s.text, s.name);
        b->setFixedSize(18, 18);
        b->move(s.x, s.y);
        // Copied by value, because the table is a local that is gone when the button is clicked.
        const Edge edge = s.edge;
        connect(b, &QPushButton::clicked, this, [this, edge] { toggleEdge(edge); });
    }
    leftLayout->addWidget(board);
}

// The colour, and the buttons that apply the lines and close.
void CRuledLineDialog::buildDialogButtons(QBoxLayout* root) {
    auto* right = new QVBoxLayout;
    root->addLayout(right);
    QPushButton* colour = button(this, "色", "colourButton");
    right->addWidget(colour);
    right->addStretch();
    QPushButton* applyButton = button(this, "適用", "applyButton");
    QPushButton* ok = button(this, "OK", "okButton");
    ok->setDefault(true);
    QPushButton* cancel = button(this, "ｷｬﾝｾﾙ", "cancelButton");
    right->addWidget(applyButton);
    right->addWidget(ok);
    right->addWidget(cancel);

    connect(colour, &QPushButton::clicked, this, &CRuledLineDialog::chooseColour);
    connect(applyButton, &QPushButton::clicked, this, &CRuledLineDialog::apply);
    // readControls() has to run before apply(), which works from the members and does not look at
    // the controls.
    connect(ok, &QPushButton::clicked, this, [this] {
        readControls();
        apply();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CRuledLineDialog::repaintAll() {
    preview_->update();
    styleList_->update();
}

// The group flags are left alone, so a group button follows its own last state. With "＋" on and
// one inner edge then switched off by hand, the next "＋" switches both off.
void CRuledLineDialog::toggleEdge(Edge e) {
    switches_[e] = switches_[e] ? 0 : 1;
    preview_->update();
}

void CRuledLineDialog::toggleInner() {
    innerGroup_ = innerGroup_ ? 0 : 1;
    switches_[kInnerHorizontal] = switches_[kInnerVertical] = innerGroup_;
    preview_->update();
}

void CRuledLineDialog::toggleOutline() {
    outlineGroup_ = outlineGroup_ ? 0 : 1;
    switches_[kTop] = switches_[kBottom] = switches_[kLeft] = switches_[kRight] = outlineGroup_;
    preview_->update();
}

void CRuledLineDialog::toggleAll() {
    allGroup_ = allGroup_ ? 0 : 1;
    switches_.fill(allGroup_);
    // The two smaller groups follow, so after "田" has switched everything on, a press of "＋"
    // switches the inner lines off and does not set them again.
    innerGroup_ = outlineGroup_ = allGroup_;
    preview_->update();
}

void CRuledLineDialog::resetSwitches() {
    switches_.fill(0);
    // Were the flags left at 1, the next press of a group button would only switch off edges that
    // are already off.
    innerGroup_ = outlineGroup_ = allGroup_ = 0;
    preview_->update();
}

void CRuledLineDialog::widthChosen(int index) {
    // The list starts at width 1, so index 0 gives 1 and index 14 gives 15.
    width_ = index + 1;
    widthBox_->setEditText(QString::number(width_));
    repaintAll();
}

void CRuledLineDialog::widthTyped(const QString& text) {
    // As C reads a number: blanks, a sign and digits; anything else ends it, no digits gives 0.
    width_ = std::min(std::atoi(text.toLatin1().constData()), kMaxWidth);
    const QString shown = QString::number(width_);
    // "20" is shown as "15", "07" as "7" and an emptied field as "0". Text that already matches is
    // not set again, since that would move the cursor to the end while the user types.
    if (widthBox_->currentText() != shown) widthBox_->setEditText(shown);
    repaintAll();
}

void CRuledLineDialog::readControls() {
    // Goes through widthTyped() so that the cap and the corrected display apply here too.
    widthTyped(widthBox_->currentText());
    draw_ = !eraseRadio_->isChecked();
}

void CRuledLineDialog::chooseColour() {
    // A chooser that returns no colour leaves the current one in place.
    if (std::optional<QColor> c = formatChoosers().chooseColour(this)) {
        colour_ = Colour::fromRgb(c->red(), c->green(), c->blue()).bgr;
        repaintAll();
    }
}

void CRuledLineDialog::setStyle(int style) {
    // Ignoring values out of range lets mousePressEvent() pass on the -1 of styleAt() without a
    // test.
    if (style < 0 || style > 5) return;
    style_ = style;
    repaintAll();
}

int CRuledLineDialog::styleAt(int y) const {
    const int d = styleList_->height() / 6;
    if (d <= 0) return -1;
    // With rows of 41 pixels the sum is the offset from the list's top plus 10 + 22 - 20 = 12. Row
    // 1 has its line at offset 51, and (51 + 12) / 41 = 1; it is picked from offset 29 to 69, so
    // its line lies near the middle of that band. From offset 234 on the result is 6, which gives
    // -1.
    const int style = (y - styleList_->y() + kListTop + 22 - d / 2) / d;
    return style >= 0 && style <= 5 ? style : -1;
}

void CRuledLineDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // StyleList handles no mouse events, so Qt passes a press on it up to the dialog, with the
    // position in the dialog's coordinates. The list's geometry and styleAt() use the same
    // coordinates.
    const QRect list = styleList_->geometry();
    // There is no return after picking a style: the same press can go on to move the dialog.
    if (p.x() > list.left() && p.x() < list.left() + list.width()) setStyle(styleAt(p.y()));
    // The surface stands in for the missing caption bar.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // The distance from the window's corner to the pointer keeps the grabbed point under the
    // pointer. A press at 340,210 on a window at 300,200 stores 40,10; with the pointer at 350,215
    // the window moves to 310,205.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void CRuledLineDialog::mouseMoveEvent(QMouseEvent* event) {
    // The button is tested as well as the flag, so if the release went elsewhere the dialog does
    // not follow a pointer with no button held.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void CRuledLineDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

// Without a caption bar, a raised edge tells the dialog from the window behind it.
void CRuledLineDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    qDrawWinPanel(&p, rect(), palette(), false);
}

void CRuledLineDialog::apply() {
    RuledLinePattern p;
    p.top = switches_[kTop];
    p.innerHorizontal = switches_[kInnerHorizontal];
    p.bottom = switches_[kBottom];
    p.left = switches_[kLeft];
    p.innerVertical = switches_[kInnerVertical];
    p.right = switches_[kRight];
    p.width = width_;
    p.style = style_;
    p.colour = colour_;
    const SheetGrid& grid = view_.grid();
    CellRange range(grid.cursor(), grid.anchor());
    // Cursor and anchor may lie on different pages; the lines go to the cursor's page alone.
    range.first.page = range.last.page = grid.cursor().page;
    applyRuledLines(view_.document(), range, p, draw_);
    view_.redraw(true);
    // Comes after the change and the redraw, so a listener finds the document already updated.
    emit applied();
}

void CRuledLineDialog::install() {
    CChildFrame::setRuledLinesDialog([](CChildFrame& frame) {
        // A frame without a view has no selection to work on, so no dialog opens.
        if (!frame.view()) return;
        CRuledLineDialog dialog(*frame.view(), &frame);
        // The dialog can be applied several times before it closes, and the document is checked
        // after each. The captured frame reference is used only while exec() runs, as the
        // connection ends with the dialog.
        connect(&dialog, &CRuledLineDialog::applied, &frame, [&frame] { frame.document().checkModified(); });
        dialog.exec();
    });
}
