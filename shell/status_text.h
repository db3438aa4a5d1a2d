#pragma once
#include <QString>
#include <string>

class QLabel;

// The main window's message pane. Any thread may write into it: the text is delivered to the
// user-interface thread, and a write after the pane is gone is dropped.
void setStatusPane(QLabel* pane);
void showStatusText(const QString& text);
// A text of the engine (code page 932).
void showStatusTextSjis(const std::string& text);
// The text the pane shows now (user-interface thread).
QString statusPaneText();

// The busy texts of the message pane.
namespace busy {
QString initialising();  // "初期化中..."
QString pasting();       // "貼付け中...."
QString recalculating(); // "再計算中...."
QString ready();         // "ﾚﾃﾞｨ"
}  // namespace busy
