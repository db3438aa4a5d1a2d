// The status bar's message pane, written from any thread.
#include "shell/status_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <mutex>

#include "model/text_encoding.h"

namespace {
std::mutex paneMutex;
QLabel* currentPane = nullptr;
}  // namespace

void setStatusPane(QLabel* pane) {
    std::lock_guard<std::mutex> lock(paneMutex);
    currentPane = pane;
}

void showStatusText(const QString& text) {
    // The lock keeps the pane alive until the text is posted; a posted call to a pane that is
    // destroyed later is discarded by Qt with the pane's events.
    std::lock_guard<std::mutex> lock(paneMutex);
    if (!currentPane) return;
    QLabel* pane = currentPane;
    QMetaObject::invokeMethod(
        pane, [pane, text] { pane->setText(text); }, Qt::AutoConnection);
}

void showStatusTextSjis(const std::string& text) { showStatusText(QString::fromStdString(sjisToUtf8(text))); }

QString statusPaneText() {
    std::lock_guard<std::mutex> lock(paneMutex);
    return currentPane ? currentPane->text() : QString();
}

namespace busy {
QString initialising() { return QString::fromUtf8("初期化中..."); }
QString pasting() { return QString::fromUtf8("貼付け中...."); }
QString recalculating() { return QString::fromUtf8("再計算中...."); }
QString ready() { return QString::fromUtf8("ﾚﾃﾞｨ"); }
}  // namespace busy

LockStateWatcher::LockStateWatcher(QWidget* window, QLabel* caps, QLabel* num)
    : QObject(window), window_(window), locks_{{caps, Qt::Key_CapsLock, 0x02}, {num, Qt::Key_NumLock, 0x10}} {}

bool LockStateWatcher::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const quint32 state = key->nativeModifiers();
    for (Lock& l : locks_) {
        bool on = state & l.mask;
        if (key->key() == l.key && !key->isAutoRepeat()) {
            // The press locks; the release unlocks what was already locked at the press.
            if (press) {
                l.lockedAtPress = on;
                on = true;
            } else {
                on = !l.lockedAtPress;
            }
        }
        l.pane->setEnabled(on);
    }
    return false;
}
