// CSelectionSumPane: restarted by the view's signals, stepped by a zero timer until done.
#include "shell/selection_sum_pane.h"

#include <QTimer>

#include "files/document.h"
#include "grid/plenx_view.h"
#include "model/text_encoding.h"

CSelectionSumPane::CSelectionSumPane(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("selectionSum"));
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &CSelectionSumPane::step);
}

void CSelectionSumPane::watch(CPlenxView* view) {
    if (view == view_) return;
    disconnect(selectionChanged_);
    disconnect(painted_);
    view_ = view;
    if (view) {
        selectionChanged_ = connect(view, &CPlenxView::selectionChanged, this, [this] { restart(); });
        // Every repaint: an edit, an undo or the recalculation may have changed the values.
        painted_ = connect(view, &CPlenxView::pageShown, this, [this] { restart(); });
    }
    restart();
}

bool CSelectionSumPane::busy() const { return !summer_.done(); }

void CSelectionSumPane::restart() {
    timer_->stop();
    if (!view_) {
        summer_.stop();
        clear();
        return;
    }
    const SheetGrid& grid = view_->grid();
    const CellRange selection(grid.cursor(), grid.anchor());
    if (selection.singleCell() && selection.pages() == 1) {
        summer_.stop();
        clear();
        return;
    }
    // The old sum stays shown while the same box is summed again, rather than flickering away.
    if (!(summer_.range() == selection)) clear();
    summer_.start(selection);
    step();
}

void CSelectionSumPane::step() {
    if (!view_) return;
    if (!summer_.step(view_->document().book)) {
        timer_->start();
        return;
    }
    setText(QString::fromStdString(sjisToUtf8(summaryText(summer_.summary()))));
}
