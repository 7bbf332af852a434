#include "nav/deep_geometry.h"

#include <algorithm>
#include <functional>

#include "nav/zoom.h"

// Every view here has its five numbers at one precision, so geometry::ResizeView rounds the pixel
// size and the bottom edge to the precision the view's numbers have.
namespace {

// Bits beyond those that hold the width beside the edges, for the first, trial view from which
// the precision the view needs is read: enough that its pixel size has the right magnitude
// whatever the picture's size.
constexpr mpfr_prec_t kTrialBits = 64;

BigFloat RoundedTo(const BigFloat& value, mpfr_prec_t precision) {
    BigFloat rounded(precision);
    mpfr_set(rounded.Raw(), value.Raw(), MPFR_RNDN);
    return rounded;
}

// The view made at a precision.
using ViewAt = std::function<DeepWindow(mpfr_prec_t)>;

// The view made at the precision it needs: read off a trial view with bits to spare, then made
// again until the precision suffices (once, or twice where rounding moved an edge across a
// power of two).
DeepWindow AtItsPrecision(const ViewAt& make, mpfr_prec_t trial) {
    mpfr_prec_t precision = PrecisionOfWindow(make(trial));
    for (;;) {
        DeepWindow view = make(precision);
        const mpfr_prec_t needed = PrecisionOfWindow(view);
        if (needed <= precision) return view;
        precision = needed;
    }
}

// The trial view's bits: the given numbers' and, where the width is far smaller than the
// coordinates (a deep view), as many more as it is below them, so that right - left is still
// the width.
mpfr_prec_t TrialPrecision(const BigFloat& x, const BigFloat& y, const BigFloat& width) {
    int64_t below = 0;
    for (const BigFloat* coordinate : {&x, &y}) {
        if (!coordinate->IsRegular() || !width.IsRegular()) continue;
        below = std::max(below, coordinate->Exponent() - width.Exponent());
    }
    return std::max({x.Precision(), y.Precision(), width.Precision()}) + static_cast<mpfr_prec_t>(below) + kTrialBits;
}

}  // namespace

DeepWindow DeepWindowOfEdges(const BigFloat& left, const BigFloat& top, const BigFloat& width,
                             int32_t pictureWidth, int32_t pictureHeight) {
    return AtItsPrecision(
        [&](mpfr_prec_t precision) {
            DeepWindow v{RoundedTo(left, precision), RoundedTo(top, precision), BigFloat(precision),
                         BigFloat(precision), BigFloat(precision)};
            mpfr_add(v.Cx2.Raw(), width.Raw(), v.Cx1.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);
            return v;
        },
        TrialPrecision(left, top, width));
}

DeepWindow DeepWindowAboutCentre(const BigFloat& re, const BigFloat& im, const BigFloat& width,
                                 int32_t pictureWidth, int32_t pictureHeight) {
    return AtItsPrecision(
        [&](mpfr_prec_t precision) {
            DeepWindow v{BigFloat(precision), BigFloat(precision), BigFloat(precision), BigFloat(precision),
                         BigFloat(precision)};
            BigFloat half(precision);  // half of a height or a width, exact
            mpfr_div_2ui(half.Raw(), width.Raw(), 1, MPFR_RNDN);
            mpfr_sub(v.Cx1.Raw(), re.Raw(), half.Raw(), MPFR_RNDN);
            mpfr_add(v.Cx2.Raw(), width.Raw(), v.Cx1.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);  // the pixel size; the bottom edge follows below
            mpfr_mul_si(half.Raw(), v.Dot.Raw(), pictureHeight, MPFR_RNDN);
            mpfr_div_2ui(half.Raw(), half.Raw(), 1, MPFR_RNDN);
            mpfr_sub(v.Cy1.Raw(), im.Raw(), half.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);
            return v;
        },
        TrialPrecision(re, im, width));
}

void ResizeDeepWindow(DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight) {
    const mpfr_prec_t held = std::max({view.Cx1.Precision(), view.Cy1.Precision(), view.Cx2.Precision()});
    SetWindowPrecision(view, held);
    geometry::ResizeView(view, pictureWidth, pictureHeight);
    // A view the 80-bit engine draws keeps its numbers' precision: one taken from an 80-bit
    // view (held in 64 bits) keeps that view's pixel size, bit for bit, and so its picture.
    const mpfr_prec_t needed = PrecisionOfWindow(view);
    if (needed <= held || ExtendedResolves(view)) return;
    SetWindowPrecision(view, needed);  // the edges extended exactly
    geometry::ResizeView(view, pictureWidth, pictureHeight);
}
