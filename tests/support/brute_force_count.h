#pragma once
// The count of one point, every step in arbitrary precision at the point's precision, as
// EscapeCount counts: what every faster way of counting deep points is held to.
#include <algorithm>
#include <cstdint>

#include "deep/big_float.h"
#include "deep/deep_view.h"

inline int32_t BruteForceCount(const DeepPoint& c, int32_t maxCount) {
    const mpfr_prec_t precision = std::max(c.re.Precision(), c.im.Precision());
    BigFloat zr(precision), zi(precision), zr2(precision), zi2(precision), t(precision), norm(precision);
    for (int32_t i = 0; i < maxCount; ++i) {
        mpfr_mul(t.Raw(), zr.Raw(), zi.Raw(), MPFR_RNDN);
        mpfr_mul_2ui(t.Raw(), t.Raw(), 1, MPFR_RNDN);
        mpfr_add(zi.Raw(), t.Raw(), c.im.Raw(), MPFR_RNDN);
        mpfr_sub(zr.Raw(), zr2.Raw(), zi2.Raw(), MPFR_RNDN);
        mpfr_add(zr.Raw(), zr.Raw(), c.re.Raw(), MPFR_RNDN);
        mpfr_sqr(zr2.Raw(), zr.Raw(), MPFR_RNDN);
        mpfr_sqr(zi2.Raw(), zi.Raw(), MPFR_RNDN);
        mpfr_add(norm.Raw(), zr2.Raw(), zi2.Raw(), MPFR_RNDN);
        if (mpfr_cmp_ui(norm.Raw(), 4) >= 0) return i + 1;
    }
    return maxCount + 1;
}
