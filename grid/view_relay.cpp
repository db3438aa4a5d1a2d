// ViewRelay: the recalculation thread's status texts and repaints, queued to the user-interface
// thread for the view they belong to.
#include "grid/view_relay.h"

#include <QMetaObject>
#include <QString>
#include <deque>

#include "model/cell_book.h"
#include "model/text_encoding.h"
#include "grid/plenx_view.h"

ViewRelay* ViewRelay::make(CPlenxView* view) {
    static std::mutex poolMutex;
    // A deque never moves its elements when it grows at the end, so the pointers handed out stay
    // good.
    static std::deque<ViewRelay> pool;
    std::lock_guard<std::mutex> lock(poolMutex);
    return &pool.emplace_back(view);
}

CPlenxView* ViewRelay::viewOf(const CellBook& book) {
    // The cast gives null both for a book without a view and for a BookView of another kind.
    auto* relay = dynamic_cast<ViewRelay*>(book.view.load());
    return relay ? relay->view() : nullptr;
}

void ViewRelay::detach() {
    // Waits out a request that is just posting to the view, so none still uses the pointer
    // afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    view_ = nullptr;
}

void ViewRelay::repaintRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    // While one repaint is queued, further requests join it: three in a row post one call.
    if (!view_ || repaintQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        view_,
        [this] {
            // The flag falls before the drawing, so a request made during it queues another
            // repaint.
            if (repaintQueued_.exchange(false) && view_) view_->redraw(false);
        },
        Qt::QueuedConnection);
}

void ViewRelay::statusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!view_) return;
    const QString t = QString::fromStdString(sjisToUtf8(text));
    CPlenxView* view = view_;
    QMetaObject::invokeMethod(
        view_, [view, t] { emit view->statusTextChanged(t); }, Qt::QueuedConnection);
}
