#pragma once
// The pixel loop of a deep drawing: each pixel iterates its difference d from the reference
// orbit Z in hardware arithmetic, d(n+1) = 2 Z(n) d(n) + d(n)^2 + dc, where dc is the pixel's
// offset from the reference point. Whenever |Z + d| < |d| the pixel's own value is closer to 0
// than its difference, so the pixel rebases onto the reference's start (d := Z + d, n := 0):
// the difference then never grows into the reference's magnitude, where its rounding would
// show, and one reference serves every pixel without detecting glitches. A reference that
// escapes before the limit is rebased onto at its end alike.
#include <cstdint>
#include <vector>

#include "deep/deep_view.h"
#include "deep/escape_test.h"
#include "deep/perturbed_step.h"
#include "deep/reference_orbit.h"
#include "numbers/escape_rule.h"

// The count of the pixel with offset (dcRe, dcIm) from the reference point, as EscapeCount
// counts: the number of the iteration after which the orbit escaped (1 to maxCount), or
// NeverEscaped(maxCount) if it never did; each iteration is deep/perturbed_step.h's.
template <typename Real>
int32_t PerturbedCount(const ReferenceOrbit& orbit, Real dcRe, Real dcIm, int32_t maxCount) {
    const OrbitValues<Real>& reference = orbit.Values<Real>();
    const Real* zRe = reference.re.data();
    const Real* zIm = reference.im.data();
    Real dRe = 0.0;
    Real dIm = 0.0;
    int32_t n = 0;  // the reference's iteration the pixel stands at
    for (int32_t i = 0; i < maxCount; ++i) {
        PerturbedStep(zRe[n], zIm[n], dcRe, dcIm, dRe, dIm);
        ++n;
        const PixelValue<Real> z = PixelValueOf(zRe[n], zIm[n], dRe, dIm);
        if (Escaped(reference, n, dRe, dIm, z.norm)) return i + 1;
        if (Rebases(z, dRe, dIm, n, orbit.end)) {
            dRe = z.re;
            dIm = z.im;
            n = 0;
        }
    }
    return NeverEscaped(maxCount);
}

// start + k * pixel - reference for k = first .. first + count - 1, each computed exactly in
// arbitrary precision and rounded once to Real.
template <typename Real>
std::vector<Real> OffsetsAlong(const BigFloat& start, const BigFloat& pixel, const BigFloat& reference,
                               int64_t first, int32_t count);
