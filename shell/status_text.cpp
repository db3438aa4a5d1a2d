#include "shell/status_text.h"

#include <QLabel>
#include <QMetaObject>
#include <mutex>

#include "book/text_encoding.h"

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
    QMetaObject::invokeMethod(pane, [pane, text] { pane->setText(text); }, Qt::AutoConnection);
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
