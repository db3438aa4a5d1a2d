#pragma once
// CSelectionSumPane, the status bar's sum, average and count of the numbers in the selection.
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "editing/selection_sum.h"

class CPlenxView;
class QTimer;

// Shows 合計, 平均 and データの個数 of the active view's selection whenever it holds more than one
// cell, on every page of a 3-D selection. It sums again after every change of the selection and
// every repaint of the view (the cells' values changed); a big selection is summed a slice at a
// time between the user's events, so that the cursor never waits for it, and shown when done.
class CSelectionSumPane : public QLabel {
    Q_OBJECT
public:
    explicit CSelectionSumPane(QWidget* parent);

    // Follows the view (null: none; the pane is empty).
    void watch(CPlenxView* view);
    // Begins the sum of the view's selection again.
    void restart();
    // A sum is still under way.
    bool busy() const;

private:
    void step();

    QPointer<CPlenxView> view_;
    QMetaObject::Connection selectionChanged_;
    QMetaObject::Connection painted_;
    QTimer* timer_;
    SelectionSummer summer_;
};
