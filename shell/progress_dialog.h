#pragma once
// The progress window of the file reader and writer.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWidget>

#include "model/host.h"

// The progress bar of the file reader and writer: minimum, maximum and value as floats.
class CProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressBar(QWidget* parent = nullptr);
    void setMaximumValue(float maximum);
    void setMinimumValue(float minimum);
    void setCurrentValue(float value);
};

class QPushButton;

// The small window that shows a book being read or written: a bar that fills a thin-bordered
// child window centred in the main window. It exists for the length of one operation.
//
// A cancellable one (a read) has a "ｷｬﾝｾﾙ" button beside the bar. The work runs on the
// user-interface thread, so while the reader asks cancelRequested() the window's events are let
// through now and then; meanwhile every input but that button's (and Escape, which cancels too)
// is held back, so that nothing else happens to the program in the middle of a read.
class CProgressDialog : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    enum Mode { kPlain, kCancellable };
    explicit CProgressDialog(QWidget* parent, Mode mode = kPlain);
    ~CProgressDialog() override;

    CProgressBar& bar() { return *bar_; }
    // The button of a cancellable window, else null.
    QPushButton* cancelButton() const { return cancel_; }

    // ProgressSink: the range shows the window, values repaint it at once (the work runs on the
    // user-interface thread, so no event loop runs in between).
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void finish() override;
    bool cancelRequested() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CProgressBar* bar_;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
    bool holdingInput_ = false;
    QElapsedTimer sinceEvents_;
};
