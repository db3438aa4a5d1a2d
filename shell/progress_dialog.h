#pragma once
// The progress window of the file reader and writer.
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

// The small window that shows a book being read or written: a bar that fills a thin-bordered
// child window centred in the main window. It exists for the length of one operation.
class CProgressDialog : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    explicit CProgressDialog(QWidget* parent);
    ~CProgressDialog() override;

    CProgressBar& bar() { return *bar_; }

    // ProgressSink: the range shows the window, values repaint it at once (the work runs on the
    // user-interface thread, so no event loop runs in between).
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void finish() override;

private:
    CProgressBar* bar_;
};
