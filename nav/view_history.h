#pragma once
// The views the user has left, to go back to, and those gone back from, to go forward to
// again: each exactly as it was held (the same edges and pixel size). A new change of the view
// drops the views ahead; the oldest views go once there are more than can be kept. A change
// that leaves the picture showing what it showed (Init at the default view, Point Input's OK
// on texts that read back to the same view) is no change: Back would only redraw it.
#include <cstddef>
#include <deque>
#include <optional>

#include "nav/deep_window.h"
#include "render/view_state.h"

// The same rectangle of the plane at the same pixel size. The bottom edge is not compared:
// it is worked out afresh from the picture's height before every use.
template <class Window>
bool ShowSame(const Window& a, const Window& b) {
    return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2 && a.Dot == b.Dot;
}

// A view as the window held it: the 80-bit view, and in deep zoom the deep view it is the
// rounding of. Going back in deep zoom to a view left before it was on takes that view
// exactly; going back with it off to a deep view takes its rounding.
struct HeldView {
    ViewWindow view;
    std::optional<DeepWindow> deep;
};
inline bool ShowSame(const HeldView& a, const HeldView& b) {
    if (a.deep && b.deep) return ShowSame(*a.deep, *b.deep);
    return !a.deep && !b.deep && ShowSame(a.view, b.view);
}

template <class View>
class BasicViewHistory {
public:
    static constexpr size_t kMostViews = 100;

    // The user has gone from one view to another; nothing is recorded when it shows the same.
    void Leave(const View& left, const View& reached) {
        if (ShowSame(left, reached)) return;
        back_.push_back(left);
        if (back_.size() > kMostViews) back_.pop_front();
        forward_.clear();
    }
    // The view reached last could not be shown, and the one it was reached from is back:
    // that one is not to go back to.
    void Withdraw(const View& back) {
        if (!back_.empty() && ShowSame(back_.back(), back)) back_.pop_back();
    }
    bool CanGoBack() const { return !back_.empty(); }
    bool CanGoForward() const { return !forward_.empty(); }

    // The view to go back to from the current one, which becomes the first view ahead.
    // Only when CanGoBack().
    View Back(const View& current) { return Step(back_, forward_, current); }
    // The view to go forward to; the current one is kept to come back to. Only when
    // CanGoForward().
    View Forward(const View& current) { return Step(forward_, back_, current); }

private:
    static View Step(std::deque<View>& from, std::deque<View>& to, const View& current) {
        View target = from.back();
        from.pop_back();
        to.push_back(current);
        if (to.size() > kMostViews) to.pop_front();
        return target;
    }

    std::deque<View> back_;
    std::deque<View> forward_;
};

using ViewHistory = BasicViewHistory<ViewWindow>;
