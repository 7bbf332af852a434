#pragma once
// The minibrot a view holds: the lowest period of a nucleus in the view (the box method),
// the nucleus by Newton's method in the view's precision and more, and the minibrot's size;
// and the view centred on the nucleus that shows the minibrot whole.
#include <atomic>
#include <cstdint>
#include <optional>

#include "deep/big_complex.h"
#include "nav/deep_window.h"

struct Minibrot {
    int32_t period = 0;
    BigComplex nucleus{64};
    // The set scaled and turned to the minibrot (MinibrotScale): its magnitude is the size.
    BigComplex scale{64};
    BigFloat Size() const;
};

// The longest period looked for: far beyond any limit a view is drawn with, so that only a
// cancel or a view with no nucleus inside ends a search early.
inline constexpr int32_t kLongestMinibrotPeriod = 1 << 22;

struct MinibrotSearch {
    enum class Outcome { Found, NoneInView, Cancelled } outcome = Outcome::NoneInView;
    std::optional<Minibrot> minibrot;  // when found
};

// The minibrot of the lowest period whose nucleus lies in the view (its rectangle, edges
// included), the nucleus with the bits the view of it (MinibrotView at this picture size)
// needs and more. The work looks at cancel often and ends soon after it is set.
MinibrotSearch FindMinibrot(const DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight,
                            const std::atomic<bool>& cancel, int32_t longestPeriod = kLongestMinibrotPeriod);

// The view centred on the nucleus whose shorter side spans four times the size: the whole
// minibrot, its antenna's tip two sizes from the nucleus, whichever way it is turned.
DeepWindow MinibrotView(const Minibrot& minibrot, int32_t pictureWidth, int32_t pictureHeight);

// Whether the view already is the one the minibrot found in it is shown at: its centre
// within a pixel of the nucleus and its width the minibrot view's within a sixteenth. A search
// from a minibrot's own view finds it again, which is no jump.
bool IsViewOfMinibrot(const DeepWindow& view, const DeepWindow& minibrotView);

// The nucleus as the view of it needs it: each part to the bits that tell it apart at that
// view's pixel size and 64 more, a part far below a pixel 0.
BigComplex NucleusForView(const Minibrot& minibrot, const DeepWindow& minibrotView);
