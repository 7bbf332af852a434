#include "batch/sequence_math.h"

#include <mpfr.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "colour/settings_table.h"
#include "nav/zoom.h"

namespace {

// Bits beyond those that make every sum and difference of the two views' edges exact: the
// room the roundings of an inner frame's power and quotient have, far below its pixel.
constexpr mpfr_prec_t kSpareBits = 64;

// The precision at which the edges of both views, their widths and every difference between
// them are exact: from the highest bit any edge has (one more for a carry) down to the lowest
// bit any edge has, and the spare bits below. It depends on the two views alone.
mpfr_prec_t PathPrecision(const ZoomPath& path) {
    int64_t high = std::numeric_limits<int64_t>::min();
    int64_t low = std::numeric_limits<int64_t>::max();
    for (const DeepWindow* view : {&path.start, &path.end}) {
        for (const BigFloat* edge : {&view->Cx1, &view->Cy1, &view->Cx2}) {
            if (!edge->IsRegular()) continue;  // zero has no bits
            high = std::max(high, edge->Exponent() + 1);
            low = std::min(low, edge->Exponent() - static_cast<int64_t>(edge->Precision()));
        }
    }
    if (high < low) return kSpareBits;  // every edge is zero: no view to zoom, refused earlier
    return static_cast<mpfr_prec_t>(std::min<int64_t>(high - low, MPFR_PREC_MAX - kSpareBits) + kSpareBits);
}

BigFloat At(const BigFloat& value, mpfr_prec_t precision) {
    BigFloat exact(precision);
    mpfr_set(exact.Raw(), value.Raw(), MPFR_RNDN);  // exact: the precision holds every bit
    return exact;
}

// k / (N - 1), the frame's place along the zoom; 0 for the one frame of a zoom of one.
BigFloat Place(int64_t frames, int64_t k, mpfr_prec_t precision) {
    BigFloat t(precision);
    if (frames < 2) return t;
    mpfr_set_si(t.Raw(), static_cast<long>(k), MPFR_RNDN);
    mpfr_div_si(t.Raw(), t.Raw(), static_cast<long>(frames - 1), MPFR_RNDN);
    return t;
}

// a^(1 - t) * b^t: exactly a at t = 0 and b at t = 1, log-linear between.
BigFloat LogLinear(const BigFloat& a, const BigFloat& b, const BigFloat& t, mpfr_prec_t precision) {
    BigFloat rest(precision), from(precision), to(precision);
    mpfr_ui_sub(rest.Raw(), 1, t.Raw(), MPFR_RNDN);
    mpfr_pow(from.Raw(), a.Raw(), rest.Raw(), MPFR_RNDN);
    mpfr_pow(to.Raw(), b.Raw(), t.Raw(), MPFR_RNDN);
    return from * to;
}

}  // namespace

bool IsZoomable(const DeepWindow& view) {
    for (const BigFloat* edge : {&view.Cx1, &view.Cy1, &view.Cx2}) {
        if (!edge->IsRegular() && !edge->IsZero()) return false;
    }
    return view.Cx2 > view.Cx1;
}

DeepWindow FrameWindow(const ZoomPath& path, int64_t k) {
    // The ends are the two views themselves, to the last bit of every number: the last frame
    // is the picture of the end view, file and all.
    if (k == 0) return path.start;
    if (k == path.frames - 1) return path.end;
    const mpfr_prec_t precision = PathPrecision(path);
    const BigFloat l0 = At(path.start.Cx1, precision), l1 = At(path.end.Cx1, precision);
    const BigFloat t0 = At(path.start.Cy1, precision), t1 = At(path.end.Cy1, precision);
    const BigFloat r0 = At(path.start.Cx2, precision), r1 = At(path.end.Cx2, precision);
    const BigFloat w0 = r0 - l0, w1 = r1 - l1;  // exact at this precision

    // How far along the way frame k is: 0 at the start, 1 at the end, exactly.
    const BigFloat t = Place(path.frames, k, precision);
    BigFloat along(precision);
    if (w0 == w1) {
        along = t;  // no zoom: equal steps
    } else {
        const BigFloat wk = LogLinear(w0, w1, t, precision);
        const BigFloat shrunk = w0 - wk, whole = w0 - w1;
        mpfr_div(along.Raw(), shrunk.Raw(), whole.Raw(), MPFR_RNDN);
    }
    DeepWindow frame{l0 + (l1 - l0) * along, t0 + (t1 - t0) * along, r0 + (r1 - r0) * along, BigFloat(precision),
                     BigFloat(precision)};
    mpfr_sub(frame.Dot.Raw(), frame.Cx2.Raw(), frame.Cx1.Raw(), MPFR_RNDN);
    mpfr_div_si(frame.Dot.Raw(), frame.Dot.Raw(), path.width, MPFR_RNDN);
    frame.Cy2 = frame.Cy1 + frame.Dot * static_cast<long>(path.height);
    return frame;
}

ViewWindow RoundedFrame(const DeepWindow& frame, int32_t width, int32_t height) {
    ViewWindow view;
    view.Cx1 = frame.Cx1.ToLongDouble();
    view.Cy1 = frame.Cy1.ToLongDouble();
    view.Cx2 = frame.Cx2.ToLongDouble();
    ResizeView(view, width, height);
    return view;
}

int32_t FrameIterations(int32_t startLimit, int32_t endLimit, int64_t frames, int64_t k, bool deep) {
    if (frames < 2 || startLimit == endLimit) return startLimit;
    if (!deep) {
        // Along the table's indices, whose values are the powers of two: rounded to the nearest,
        // a half towards the end's.
        const int64_t from = *kIterationChoices.IndexOf(startLimit);
        const int64_t to = *kIterationChoices.IndexOf(endLimit);
        const int64_t steps = std::llabs((to - from) * k), span = frames - 1;
        const int64_t rounded = (2 * steps + span) / (2 * span);
        return kIterationChoices.Value(static_cast<int>(from + (to > from ? rounded : -rounded)));
    }
    constexpr mpfr_prec_t kBits = 128;  // far more than a limit's 25 bits
    const BigFloat limit = LogLinear(BigFloat(startLimit, kBits), BigFloat(endLimit, kBits),
                                     Place(frames, k, kBits), kBits);
    const long whole = mpfr_get_si(limit.Raw(), MPFR_RNDN);
    return static_cast<int32_t>(std::clamp<long>(whole, 1, kDeepMostIterations));
}
