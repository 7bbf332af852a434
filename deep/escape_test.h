#pragma once
// The escape test of the deep pixel loops: whether the pixel's z = Z(n) + d has escaped by the
// program's rule (numbers/escape_rule.h: |z|^2 >= kEscapeNorm, which is 4), as the program
// counts escapes. Rounding z to the delta type loses every bit of d below those of Z, so
// wherever |z| is within rounding of 2 the rounded |z|^2 may lie on the wrong side of 4. Mostly that is a chance of one pixel in billions; but a reference that comes
// within rounding of |Z| = 2 (c = -2, whose orbit 0, -2, 2, 2, ... stays there, and every
// point near it) has its pixels beside it for many iterations, and every one of them would
// take the reference's side. There the test is made on the parts of |z|^2 - 4 instead.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "deep/reference_orbit.h"
#include "numbers/escape_rule.h"

// The share of 4 within which the rounded |z|^2 may be on the wrong side: Z's rounding and
// the sum's are each at most 2^-53 of |z| (2^-64 in long double), and the squares and their
// sum add three roundings of 2^-53, so the rounded |z|^2 is within about 2^-50 of the exact
// one (as a share of it). Four times that leaves room.
constexpr double kNearCircle = 0x1p-48;
constexpr double kBelowCircle = kEscapeNorm * (1.0 - kNearCircle);
constexpr double kBeyondCircle = kEscapeNorm * (1.0 + kNearCircle);

// The reference orbit goes on past its escape until |Z|^2 is beyond 4 by this share of it
// (see ReferenceOrbit::end). A pixel beside it that has not escaped by then has |z| < 2 while
// |Z| > 2 (1 + 2^-11): it is as far from the reference as that, and the rebasing at the end
// rounds its z by a share of 2^-42 of the distance. An orbit ended within rounding of the
// circle would have the pixels beside it that stay near the circle too (those about the
// antenna's tip, -2, whose distance from it grows by 4 an iteration) rebase with that
// distance rounded to a few bits: their counts were off by one.
constexpr double kOrbitBeyondCircle = 0x1p-10;

// How far |Z|^2 - 4 from the rounded values may be off the exact one's (as a share of it)
// before the orbit keeps the exact one (see CircleExcess).
constexpr double kExcessTolerance = 0x1p-30;

// |Z|^2 - 4 from the rounded values.
template <typename Real>
inline Real RoundedExcess(Real zRe, Real zIm) {
    return (zRe * zRe + zIm * zIm) - Real(kEscapeNorm);
}

// |Z(n)|^2 - 4: as the orbit kept it from arbitrary precision where the rounded values put it
// off, else from them.
template <typename Real>
Real ReferenceExcess(const OrbitValues<Real>& values, int32_t n) {
    const std::vector<CircleExcess<Real>>& kept = values.nearCircle;
    const auto at = std::lower_bound(kept.begin(), kept.end(), n,
                                     [](const CircleExcess<Real>& e, int32_t index) { return e.at < index; });
    if (at != kept.end() && at->at == n) return at->excess;
    return RoundedExcess(values.re[static_cast<size_t>(n)], values.im[static_cast<size_t>(n)]);
}

// |Z(n) + d|^2 - 4 = (|Z(n)|^2 - 4) + 2 Re(conj(Z(n)) d) + |d|^2: beside a reference near the
// circle every part is small, and d's bits are all in it.
template <typename Real>
[[gnu::noinline]] Real ExcessOverFour(const OrbitValues<Real>& values, int32_t n, Real dRe, Real dIm) {
    const Real zRe = values.re[static_cast<size_t>(n)];
    const Real zIm = values.im[static_cast<size_t>(n)];
    const Real cross = (zRe * dRe + zIm * dIm) * Real(2.0);
    return ReferenceExcess(values, n) + (cross + (dRe * dRe + dIm * dIm));
}

// Whether the pixel at the reference's iteration n with difference d has escaped, given norm,
// |Z(n) + d|^2 as the loop rounded it: that decides wherever it is clear of 4 (every
// iteration but a few in billions, and a NaN never escapes), the parts elsewhere.
template <typename Real>
[[gnu::always_inline]] inline bool Escaped(const OrbitValues<Real>& values, int32_t n, Real dRe, Real dIm,
                                           Real norm) {
    if (!(norm >= Real(kBelowCircle))) return false;
    if (Real(kBeyondCircle) < norm) return true;
    return ExcessOverFour(values, n, dRe, dIm) >= Real(0.0);
}
