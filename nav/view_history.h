#pragma once
// The views the user has left, to go back to, and those gone back from, to go forward to
// again: each exactly as it was held (the same edges and pixel size). A new change of the view
// drops the views ahead; the oldest views go once there are more than can be kept. A change
// that leaves the picture showing what it showed (Init at the default view, Point Input's OK
// on texts that read back to the same view) is no change: Back would only redraw it.
#include <cstddef>
#include <deque>

#include "render/view_state.h"

class ViewHistory {
public:
    static constexpr size_t kMostViews = 100;

    // The same rectangle of the plane at the same pixel size. The bottom edge is not
    // compared: it is worked out afresh from the picture's height before every use.
    static bool ShowSame(const ViewWindow& a, const ViewWindow& b) {
        return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2 && a.Dot == b.Dot;
    }

    // The user has gone from one view to another; nothing is recorded when it shows the same.
    void Leave(const ViewWindow& left, const ViewWindow& reached) {
        if (ShowSame(left, reached)) return;
        back_.push_back(left);
        if (back_.size() > kMostViews) back_.pop_front();
        forward_.clear();
    }
    bool CanGoBack() const { return !back_.empty(); }
    bool CanGoForward() const { return !forward_.empty(); }

    // The view to go back to from the current one, which becomes the first view ahead.
    // Only when CanGoBack().
    ViewWindow Back(const ViewWindow& current) { return Step(back_, forward_, current); }
    // The view to go forward to; the current one is kept to come back to. Only when
    // CanGoForward().
    ViewWindow Forward(const ViewWindow& current) { return Step(forward_, back_, current); }

private:
    static ViewWindow Step(std::deque<ViewWindow>& from, std::deque<ViewWindow>& to,
                           const ViewWindow& current) {
        const ViewWindow target = from.back();
        from.pop_back();
        to.push_back(current);
        if (to.size() > kMostViews) to.pop_front();
        return target;
    }

    std::deque<ViewWindow> back_;
    std::deque<ViewWindow> forward_;
};
