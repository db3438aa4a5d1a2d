// CProgressBar and CProgressDialog, shown while a file is read or written.
#include "shell/progress_dialog.h"

#include <QVBoxLayout>
#include <cmath>

// CProgressDialog passes its integer range and values to this bar as floats, which are rounded
// back to the integers QProgressBar takes. Its setRange comes first and shows the window, setValue
// redraws the bar, and finish only hides the window.
CProgressBar::CProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setRange(0, 100);
}

void CProgressBar::setMaximumValue(float maximum) { setMaximum(static_cast<int>(std::lround(maximum))); }
void CProgressBar::setMinimumValue(float minimum) { setMinimum(static_cast<int>(std::lround(minimum))); }
void CProgressBar::setCurrentValue(float value) {
    QProgressBar::setValue(static_cast<int>(std::lround(value)));
    repaint();
}

CProgressDialog::CProgressDialog(QWidget* parent) : QWidget(parent), bar_(new CProgressBar(this)) {
    setObjectName(QStringLiteral("progressWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(bar_);
    // 195 x 7 dialog units.
    resize(390, 18);
    hide();
}

CProgressDialog::~CProgressDialog() = default;

void CProgressDialog::setRange(int minimum, int maximum) {
    bar_->setMinimumValue(static_cast<float>(minimum));
    bar_->setMaximumValue(static_cast<float>(maximum));
    // Positions of a child window count from its parent's corner: in a parent 1000 pixels wide the
    // window of 390 starts at (1000 - 390) / 2 = 305.
    if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
    show();
    raise();
    repaint();
}

void CProgressDialog::setValue(int value) { bar_->setCurrentValue(static_cast<float>(value)); }

void CProgressDialog::finish() { hide(); }
