#include "nav/deep_window.h"

#include <algorithm>
#include <cmath>

namespace {

// The extended type's significand: a value converted from it is exact at this precision.
constexpr mpfr_prec_t kExtendedBits = 64;
// How many bits of the significand below the pixel the 80-bit engine may use up in rounding
// before its picture changes.
constexpr int64_t kExtendedSpareBits = 20;

const BigFloat& Larger(const BigFloat& a, const BigFloat& b) { return Abs(a) >= Abs(b) ? a : b; }

const BigFloat& LargestEdge(const DeepWindow& v) {
    return Larger(Larger(v.Cx1, v.Cx2), Larger(v.Cy1, v.Cy2));
}

}  // namespace

DeepWindow DeepWindowOf(const ViewWindow& view) {
    return {BigFloat(view.Cx1, kExtendedBits), BigFloat(view.Cy1, kExtendedBits),
            BigFloat(view.Cx2, kExtendedBits), BigFloat(view.Cy2, kExtendedBits),
            BigFloat(view.Dot, kExtendedBits)};
}

ViewWindow RoundedWindow(const DeepWindow& view) {
    ViewWindow rounded;
    rounded.Cx1 = view.Cx1.ToLongDouble();
    rounded.Cy1 = view.Cy1.ToLongDouble();
    rounded.Cx2 = view.Cx2.ToLongDouble();
    rounded.Cy2 = view.Cy2.ToLongDouble();
    rounded.Dot = view.Dot.ToLongDouble();
    return rounded;
}

DeepView DeepViewOf(const DeepWindow& view) { return {view.Cx1, view.Cy1, view.Dot}; }

mpfr_prec_t PrecisionOfWindow(const DeepWindow& view) {
    return PrecisionForView(LargestEdge(view), view.Dot);
}

void SetWindowPrecision(DeepWindow& view, mpfr_prec_t precision) {
    for (BigFloat* number : {&view.Cx1, &view.Cy1, &view.Cx2, &view.Cy2, &view.Dot}) {
        number->SetPrecision(precision);
    }
}

bool ExtendedResolves(const DeepWindow& view) {
    if (!IsDrawable(view)) return true;  // nothing deeper to draw: the 80-bit engine shows it
    // The pixel must be a normal extended number, far from the end of the type's range.
    if (view.Dot.Exponent() < -16000 || !std::isnormal(view.Dot.ToLongDouble())) return false;
    return PrecisionOfWindow(view) <= kExtendedBits + (kExtendedBits - kExtendedSpareBits);
}

bool IsDrawable(const DeepWindow& view) {
    for (const BigFloat* number : {&view.Cx1, &view.Cy1, &view.Cx2, &view.Cy2}) {
        if (!number->IsRegular() && !number->IsZero()) return false;
    }
    return view.Dot.IsRegular() && view.Dot > BigFloat(0.0L, 2);
}

DeepLimitFault ViewLimitFault(const DeepWindow& view) {
    for (const BigFloat* edge : {&view.Cx1, &view.Cy1, &view.Cx2}) {
        if (const DeepLimitFault fault = NumberLimitFault(*edge, false); fault != DeepLimitFault::None) return fault;
    }
    BigFloat width(std::max({view.Cx1.Precision(), view.Cy1.Precision(), view.Cx2.Precision()}));
    mpfr_sub(width.Raw(), view.Cx2.Raw(), view.Cx1.Raw(), MPFR_RNDN);
    return NumberLimitFault(width, true);
}

