#pragma once
// The yardstick of the deep engine's tests: a point's count by iteration in arbitrary
// precision, every step at the point's precision, and the test for a glitch (a patch of wrong
// counts) as against chaos (single pixels).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "numbers/big_float.h"
#include "deep/deep_view.h"
#include "numbers/escape_rule.h"

// The count of one point, as EscapeCount counts.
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
        if (mpfr_cmp_d(norm.Raw(), kEscapeNorm) >= 0) return i + 1;
    }
    return NeverEscaped(maxCount);
}

// The counts of a view's width x height pixels, row by row, by brute force at 64 + log2(1 /
// pixel) bits: at the pixels' points, and at points a millionth of a pixel off them (right and
// up), since near some points of the boundary a move of far less changes a count, and no
// arithmetic can agree there.
struct BruteForceCounts {
    std::vector<int32_t> counts, shifted;
};

inline BruteForceCounts BruteForceCountsOf(const DeepView& view, int32_t width, int32_t height, int32_t maxCount) {
    const mpfr_prec_t bits = PrecisionForView(BigFloat(1.0L, 64), view.pixel);
    BigFloat shift(bits + 30);
    mpfr_div_ui(shift.Raw(), view.pixel.Raw(), 1000000, MPFR_RNDN);
    BruteForceCounts brute;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            brute.counts.push_back(BruteForceCount(PointOfPixel(view, x, y, bits), maxCount));
            DeepPoint moved = PointOfPixel(view, x, y, bits + 30);
            moved.re = moved.re + shift;
            moved.im = moved.im + shift;
            brute.shifted.push_back(BruteForceCount(moved, maxCount));
        }
    }
    return brute;
}

// Whether every pixel of some 3 x 3 patch of a width x height picture is wrong, wrong[y * width
// + x] saying which are: a glitch, not chaos.
inline bool SomePatchAllWrong(const std::vector<bool>& wrong, int32_t width, int32_t height) {
    for (int32_t y = 1; y + 1 < height; ++y) {
        for (int32_t x = 1; x + 1 < width; ++x) {
            bool allWrong = true;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    allWrong = allWrong && wrong[static_cast<size_t>((y + dy) * width + x + dx)];
                }
            }
            if (allWrong) return true;
        }
    }
    return false;
}
