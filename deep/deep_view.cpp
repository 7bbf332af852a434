#include "deep/deep_view.h"

#include <algorithm>

namespace {

// Pixel sizes from 2^-963 (about 1e-290) on fit double deltas; from 2^-16300 (about 1e-4907)
// on, long double ones, leaving 80 bits of headroom above its smallest normal number for the
// products with the reference's small values.
constexpr int64_t kSmallestDoublePixelExponent = -963;
constexpr int64_t kSmallestLongDoublePixelExponent = -16300;

// 64 bits: the 80-bit type's significand.
constexpr mpfr_prec_t kBaseBits = 64;

}  // namespace

mpfr_prec_t PrecisionForView(const BigFloat& largestCoordinate, const BigFloat& pixel) {
    if (!pixel.IsRegular() || !largestCoordinate.IsRegular()) return kBaseBits;
    // |coordinate| < 2^ec and pixel >= 2^(ep - 1), so log2(|coordinate| / pixel) < ec - ep + 1.
    const int64_t ratioBits = largestCoordinate.Exponent() - pixel.Exponent() + 1;
    return kBaseBits + static_cast<mpfr_prec_t>(std::max<int64_t>(0, ratioBits));
}

DeltaKind DeltaKindForPixel(const BigFloat& pixel) {
    if (!pixel.IsRegular()) return DeltaKind::Double;
    if (pixel.Exponent() > kSmallestDoublePixelExponent) return DeltaKind::Double;
    if (pixel.Exponent() > kSmallestLongDoublePixelExponent) return DeltaKind::LongDouble;
    return DeltaKind::WideExponent;
}

DeepPoint PointOfPixel(const DeepView& view, int64_t x, int64_t y, mpfr_prec_t precision) {
    DeepPoint point{BigFloat(precision), BigFloat(precision)};
    BigFloat step(precision);
    mpfr_mul_si(step.Raw(), view.pixel.Raw(), static_cast<long>(x), MPFR_RNDN);
    mpfr_add(point.re.Raw(), view.left.Raw(), step.Raw(), MPFR_RNDN);
    mpfr_mul_si(step.Raw(), view.pixel.Raw(), static_cast<long>(y), MPFR_RNDN);
    mpfr_add(point.im.Raw(), view.top.Raw(), step.Raw(), MPFR_RNDN);
    return point;
}
