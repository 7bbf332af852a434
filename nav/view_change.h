#pragma once
// A change of the window's view in the precision of its mode: the 80-bit view as it always
// was, or in deep zoom the deep view, given the bits its change may need first and after it
// those the new view needs, with the 80-bit view its rounding.
#include <optional>
#include <utility>

#include "nav/deep_window.h"
#include "numbers/deep_limit.h"
#include "numbers/errors.h"
#include "render/view_state.h"

// change(view) is the geometry for either kind of view (a generic lambda); it returns
// whether it changed the view. Nothing is changed when it does not, or when it raises an
// error; a deep view that the change would take beyond the deep limit (a zoom in past the
// deepest width) raises EDeepLimit, naming the limit.
template <class Change>
bool ChangeViewIn(ViewWindow& view, std::optional<DeepWindow>& deep, Change&& change) {
    if (!deep) {
        ViewWindow next = view;
        if (!change(next)) return false;
        view = next;
        return true;
    }
    DeepWindow next = *deep;
    const mpfr_prec_t held = next.Cy2.Precision();
    SetWindowPrecision(next, PrecisionOfWindow(next) + kChangeHeadroomBits);
    next.Cy2.SetPrecision(held);  // worked out afresh by the change, in the view's own bits
    if (!change(next)) return false;
    SetWindowPrecision(next, PrecisionOfWindow(next));
    if (const DeepLimitFault fault = ViewLimitFault(next); fault != DeepLimitFault::None) {
        throw EDeepLimit(DeepLimitWindowText(fault));
    }
    *deep = std::move(next);
    view = RoundedWindow(*deep);
    return true;
}
