#pragma once
// ViewRelay, the book's BookView for a CPlenxView: brings the recalculation thread's status texts
// and repaints to the user-interface thread, and outlives the view it serves.
#include <atomic>
#include <mutex>
#include <string>

#include "model/host.h"

class CPlenxView;
class CellBook;

// The book's link to the view, called from the recalculation thread. It hands every request to
// the user-interface thread, and outlives the view: the thread may have read the book's view
// pointer just before the view went away.
class ViewRelay : public BookView {
public:
    explicit ViewRelay(CPlenxView* view) : view_(view) {}

    // A relay for the view that lives until the process ends.
    static ViewRelay* make(CPlenxView* view);
    // The view the book's relay serves, or none (user-interface thread only).
    static CPlenxView* viewOf(const CellBook& book);

    // The view is going away: requests already queued and later ones reach nothing.
    void detach();

    void repaintRequest() override;
    void statusText(const std::string& text) override;
    // Every view of the book is about to be painted (user-interface thread): what the requests
    // made until now asked for is in that paint, and a request still queued paints nothing more.
    void repaintCovered() { repaintQueued_.exchange(false); }

    // The view, on the user-interface thread only.
    CPlenxView* view() const { return view_; }

private:
    std::mutex mutex_;
    CPlenxView* view_;
    std::atomic<bool> repaintQueued_{false};
};
