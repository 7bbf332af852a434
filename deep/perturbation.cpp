/*
 * Computes how far each point of an evenly spaced run lies from the reference point, subtracting
 * in MPFR at a widened precision and leaving the hardware type only the small result.
 */
#include "deep/perturbation.h"

#include <algorithm>

namespace {

// How many bits a value's leading bit stands above the pixel's (0 for zero).
int64_t BitsAbovePixel(const BigFloat& value, const BigFloat& pixel) {
    if (!value.IsRegular()) return 0;
    // Exponents -1 and -100 give 99; a value below the pixel gives 0, so it never narrows the
    // precision.
    return std::max<int64_t>(0, value.Exponent() - pixel.Exponent());
}

}  // namespace

template <typename Real>
std::vector<Real> OffsetsAlong(const BigFloat& start, const BigFloat& pixel,
                               const BigFloat& reference, int64_t first, int32_t count) {
    std::vector<Real> offsets;
    offsets.reserve(static_cast<size_t>(count));
    // The exact difference's bits: its operands' and those the multiples of the pixel add.
    const mpfr_prec_t precision =
        std::max({start.Precision(), pixel.Precision() + 64, reference.Precision()}) +
        BitsAbovePixel(start, pixel) + BitsAbovePixel(reference, pixel) + 2;
    BigFloat offset(precision);
    for (int32_t k = 0; k < count; ++k) {
        // Multiplied afresh for each k, not stepped by adding the pixel, so no entry inherits
        // another's rounding.
        mpfr_mul_si(offset.Raw(), pixel.Raw(), static_cast<long>(first + k), MPFR_RNDN);
        mpfr_add(offset.Raw(), offset.Raw(), start.Raw(), MPFR_RNDN);
        // Subtracting before the conversion to Real keeps the low bits that cancellation leaves.
        mpfr_sub(offset.Raw(), offset.Raw(), reference.Raw(), MPFR_RNDN);
        offsets.push_back(RoundedTo<Real>(offset));
    }
    return offsets;
}

// The template's body is visible only here, so another Real needs its own instantiation to link.
template std::vector<double> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t, int32_t);
template std::vector<long double> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t,
                                               int32_t);
template std::vector<WideFloat> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t,
                                             int32_t);
