#include "deep/nucleus.h"

#include <vector>

namespace {

// Newton's method for a nucleus near its start doubles its correct bits each step; a start
// about the view's centre takes more steps until it is near.
constexpr int kMostNewtonSteps = 100;

// How far f_c^q(0) at a nucleus of period p is from f_c^p(0) for q to be ruled out: 2^32.
constexpr long kPeriodMarginBitsSquared = 64;

constexpr int32_t kCancelCheckEvery = 64;

bool Cancelled(int32_t n, const std::atomic<bool>& cancel) {
    return n % kCancelCheckEvery == 0 && cancel.load(std::memory_order_relaxed);
}

// f_c^p(0) and its derivative in c, in z's and dz's precision; false when cancelled.
bool OrbitAndDerivative(const BigComplex& c, int32_t period, BigComplex& z, BigComplex& dz, BigFloat& scratch,
                        const std::atomic<bool>& cancel) {
    mpfr_set_zero(z.re.Raw(), 1);
    mpfr_set_zero(z.im.Raw(), 1);
    mpfr_set_zero(dz.re.Raw(), 1);
    mpfr_set_zero(dz.im.Raw(), 1);
    for (int32_t n = 0; n < period; ++n) {
        if (Cancelled(n, cancel)) return false;
        TwiceProduct(dz, z, scratch);  // dz = 2 z dz + 1, from z before its step
        mpfr_add_ui(dz.re.Raw(), dz.re.Raw(), 1, MPFR_RNDN);
        SquareAdd(z, c, scratch);
    }
    return true;
}

}  // namespace

std::optional<BigComplex> NewtonNucleus(const BigComplex& start, int32_t period, const BigFloat& tolerance,
                                        const BigFloat& reach, const std::atomic<bool>& cancel) {
    const mpfr_prec_t precision = start.re.Precision();
    BigComplex c = start, z(precision), dz(precision), step(precision), away(64);
    BigFloat scratch(precision), s1(precision), s2(precision), length(64), limit(64), farthest(64);
    mpfr_sqr(limit.Raw(), tolerance.Raw(), MPFR_RNDN);
    mpfr_sqr(farthest.Raw(), reach.Raw(), MPFR_RNDN);
    bool last = false;  // the step after the first short one takes the nucleus to its last bits
    for (int k = 0; k < kMostNewtonSteps; ++k) {
        if (!OrbitAndDerivative(c, period, z, dz, scratch, cancel)) return std::nullopt;
        Quotient(step, z, dz, s1, s2);
        if (!step.re.IsRegular() && !step.re.IsZero()) return std::nullopt;  // dz was 0 or out of range
        if (!step.im.IsRegular() && !step.im.IsZero()) return std::nullopt;
        mpfr_sub(c.re.Raw(), c.re.Raw(), step.re.Raw(), MPFR_RNDN);
        mpfr_sub(c.im.Raw(), c.im.Raw(), step.im.Raw(), MPFR_RNDN);
        mpfr_sub(away.re.Raw(), c.re.Raw(), start.re.Raw(), MPFR_RNDN);
        mpfr_sub(away.im.Raw(), c.im.Raw(), start.im.Raw(), MPFR_RNDN);
        SquaredMagnitude(away, length);
        if (mpfr_cmp(length.Raw(), farthest.Raw()) > 0) return std::nullopt;
        if (last) return c;
        SquaredMagnitude(step, length);
        last = mpfr_cmp(length.Raw(), limit.Raw()) < 0;
    }
    return std::nullopt;
}

bool HasExactPeriod(const BigComplex& nucleus, int32_t period, const std::atomic<bool>& cancel) {
    const mpfr_prec_t precision = nucleus.re.Precision();
    BigComplex z(precision);
    BigFloat scratch(precision), magnitude(64), residual(64);
    // |z_q|^2 for the divisors q, in order; at most 2 log2(p) of them are below any p.
    std::vector<BigFloat> atDivisors;
    for (int32_t n = 1; n <= period; ++n) {
        if (Cancelled(n, cancel)) return false;
        SquareAdd(z, nucleus, scratch);
        if (period % n != 0) continue;
        SquaredMagnitude(z, magnitude);
        atDivisors.push_back(magnitude);
    }
    mpfr_mul_2ui(residual.Raw(), atDivisors.back().Raw(), kPeriodMarginBitsSquared, MPFR_RNDN);
    atDivisors.pop_back();
    for (const BigFloat& atDivisor : atDivisors) {
        if (mpfr_cmp(atDivisor.Raw(), residual.Raw()) <= 0) return false;
    }
    return true;
}

std::optional<BigComplex> MinibrotScale(const BigComplex& nucleus, int32_t period, const std::atomic<bool>& cancel) {
    // Along the cycle, l is the derivative of z_j in z_1 (the product of the 2 z before it) and
    // b the sum of the 1 / l; with l at the cycle's last point the scale is 1 / (b l^2): the
    // renormalised first return, z^2 + c near the nucleus in its own coordinates.
    const mpfr_prec_t precision = nucleus.re.Precision();
    BigComplex z(precision), l(64), b(64), inverse(64), one(64);
    BigFloat scratch(precision), small(64), s1(64), s2(64);
    mpfr_set_ui(l.re.Raw(), 1, MPFR_RNDN);
    mpfr_set_ui(b.re.Raw(), 1, MPFR_RNDN);
    mpfr_set_ui(one.re.Raw(), 1, MPFR_RNDN);
    for (int32_t j = 1; j < period; ++j) {
        if (Cancelled(j, cancel)) return std::nullopt;
        SquareAdd(z, nucleus, scratch);
        TwiceProduct(l, z, small);
        Quotient(inverse, one, l, s1, s2);
        mpfr_add(b.re.Raw(), b.re.Raw(), inverse.re.Raw(), MPFR_RNDN);
        mpfr_add(b.im.Raw(), b.im.Raw(), inverse.im.Raw(), MPFR_RNDN);
    }
    BigComplex squared(64), denominator(64), scale(64);
    Product(squared, l, l);
    Product(denominator, b, squared);
    Quotient(scale, one, denominator, s1, s2);
    return scale;
}
