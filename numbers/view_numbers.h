#pragma once
// The few operations the view's geometry does on its numbers, for the 80-bit view (Extended)
// and the deep one (BigFloat), so that the geometry is written once for both. The Extended
// forms are the very expressions the geometry has always used; the BigFloat ones round each
// result to the precision of the number they work on, which the view gives enough bits.
#include <cstdint>

#include "numbers/big_float.h"
#include "numbers/extended.h"

inline Extended Half(Extended x) { return x * 0.5L; }
inline Extended Twice(Extended x) { return x * 2.0L; }
// A whole number of steps: n x step, the product first.
inline Extended Times(int32_t n, Extended step) { return static_cast<Extended>(n) * step; }
inline Extended Over(Extended x, int32_t n) { return x / static_cast<Extended>(n); }
// A constant in the type of a number of the view.
inline Extended Constant(long double value, Extended) { return value; }

inline BigFloat Half(const BigFloat& x) {
    BigFloat result(x.Precision());
    mpfr_mul_2si(result.Raw(), x.Raw(), -1, MPFR_RNDN);
    return result;
}
inline BigFloat Twice(const BigFloat& x) {
    BigFloat result(x.Precision());
    mpfr_mul_2si(result.Raw(), x.Raw(), 1, MPFR_RNDN);
    return result;
}
inline BigFloat Times(int32_t n, const BigFloat& step) { return step * static_cast<long>(n); }
inline BigFloat Over(const BigFloat& x, int32_t n) {
    BigFloat result(x.Precision());
    mpfr_div_si(result.Raw(), x.Raw(), static_cast<long>(n), MPFR_RNDN);
    return result;
}
inline BigFloat Constant(long double value, const BigFloat& like) {
    return BigFloat(value, like.Precision());
}

// Size of one pixel: the real range first, then divided by the width.
template <class Window>
auto PixelSizeOf(const Window& v, int32_t width) {
    return Over(v.Cx2 - v.Cx1, width);
}

// Bottom edge from the top edge, the height and the pixel size (the product first).
template <class Window>
auto BottomEdgeOf(const Window& v, int32_t height) {
    return Times(height, v.Dot) + v.Cy1;
}
