#pragma once
// The main window's message pane, written from any thread, and the status texts it shows.
#include <QObject>
#include <QString>
#include <string>

class QLabel;
class QWidget;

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
QString initialising();   // "初期化中..."
QString pasting();        // "貼付け中...."
QString recalculating();  // "再計算中...."
QString ready();          // "ﾚﾃﾞｨ"
}  // namespace busy

// Lights the Caps and Num panes of a window from the X11 modifier state of its key events: Lock
// is Caps Lock, Mod2 is Num Lock on every common keymap. An event carries the state from before
// it, and a lock key that turns its lock off does so when it is released; so the lock key's own
// events are read for the state they leave behind.
class LockStateWatcher : public QObject {
public:
    LockStateWatcher(QWidget* window, QLabel* caps, QLabel* num);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Lock {
        QLabel* pane;
        int key;
        unsigned mask;
        bool lockedAtPress = false;
    };
    QWidget* window_;
    Lock locks_[2];
};
