#pragma once
// The escape rule every loop counts by, in every number type, 80-bit and deep alike: an orbit
// has escaped once |z|^2 = x^2 + y^2 reaches 4 (|z| reaches 2), and a point whose orbit has not
// within the limit of maxCount iterations has the count maxCount + 1. The one place to change
// it: the loops use these names, render/pair_kernel.S keeps the constant in its own data
// (mirokan_escape_norm), and tests/core/test_escape.cpp holds that copy to this one.
#include <cstdint>

inline constexpr double kEscapeRadius = 2.0;
inline constexpr double kEscapeNorm = kEscapeRadius * kEscapeRadius;  // |z|^2 at the radius

// Whether a squared magnitude has reached the escape radius, compared in the loop's own type.
template <typename Real>
[[gnu::always_inline]] inline bool HasEscaped(const Real& norm) {
    return norm >= Real(kEscapeNorm);
}

// The count of a point whose orbit never escaped within the limit.
constexpr int32_t NeverEscaped(int32_t maxCount) { return maxCount + 1; }
