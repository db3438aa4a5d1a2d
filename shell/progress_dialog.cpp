// CProgressBar and CProgressDialog, shown while a file is read or written.
#include "shell/progress_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {
// How often a read lets the window's events through: often enough that the button answers at
// once, seldom enough that it costs the read nothing.
constexpr int kEventsEveryMs = 50;

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}
}  // namespace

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

CProgressDialog::CProgressDialog(QWidget* parent, Mode mode) : QWidget(parent), bar_(new CProgressBar(this)) {
    setObjectName(QStringLiteral("progressWindow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(bar_);
    if (mode == kCancellable) {
        cancel_ = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
        cancel_->setObjectName(QStringLiteral("progressCancel"));
        layout->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    }
    // 195 x 7 dialog units; the button beside the bar needs its own height.
    resize(cancel_ ? 390 + cancel_->sizeHint().width() : 390,
           cancel_ ? std::max(18, cancel_->sizeHint().height() + 2) : 18);
    hide();
}

CProgressDialog::~CProgressDialog() {
    if (holdingInput_) qApp->removeEventFilter(this);
}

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

void CProgressDialog::finish() {
    if (holdingInput_) qApp->removeEventFilter(this);
    holdingInput_ = false;
    hide();
}

bool CProgressDialog::cancelRequested() {
    if (!cancel_ || !qApp) return false;
    if (!holdingInput_) {
        qApp->installEventFilter(this);
        holdingInput_ = true;
    }
    if (cancelled_ || (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs)) return cancelled_;
    // A request of a second start waits in its socket until the read is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    sinceEvents_.start();
    return cancelled_;
}

bool CProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type())) return false;
    // A box the read shows on its way (what it could not keep, a question) takes the user's keys
    // and clicks: held back, the box could never be closed and the read would never go on.
    if (QApplication::activeModalWidget()) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelled_ = true;
        return true;
    }
    return watched != cancel_;
}
