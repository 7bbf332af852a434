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
#include "deep/reference_orbit.h"

// The count of the pixel with offset (dcRe, dcIm) from the reference point, as EscapeCount
// counts: the number of the iteration after which |z|^2 first reached 4 (1 to maxCount), or
// maxCount + 1 if it never did. Every operation is one of Real, in this order (the program
// is built without contraction into fused multiply-adds), so the count depends on nothing but
// the orbit and the offset.
template <typename Real>
int32_t PerturbedCount(const ReferenceOrbit& orbit, Real dcRe, Real dcIm, int32_t maxCount) {
    const OrbitValues<Real>& reference = orbit.Values<Real>();
    const Real* zRe = reference.re.data();
    const Real* zIm = reference.im.data();
    Real dRe = 0.0;
    Real dIm = 0.0;
    int32_t n = 0;  // the reference's iteration the pixel stands at
    for (int32_t i = 0; i < maxCount; ++i) {
        // 2 Z d + d^2 = (2 Z + d) d.
        const Real twiceZPlusDRe = zRe[n] * Real(2.0) + dRe;
        const Real twiceZPlusDIm = zIm[n] * Real(2.0) + dIm;
        const Real nextRe = (twiceZPlusDRe * dRe - twiceZPlusDIm * dIm) + dcRe;
        const Real nextIm = (twiceZPlusDRe * dIm + twiceZPlusDIm * dRe) + dcIm;
        dRe = nextRe;
        dIm = nextIm;
        ++n;
        const Real zr = zRe[n] + dRe;
        const Real zi = zIm[n] + dIm;
        const Real norm = zr * zr + zi * zi;
        if (Escaped(reference, n, dRe, dIm, norm)) return i + 1;
        if (norm < dRe * dRe + dIm * dIm || n == orbit.end) {
            dRe = zr;
            dIm = zi;
            n = 0;
        }
    }
    return maxCount + 1;
}

// The offsets from the reference point of a rectangle of a view's pixels, each computed
// exactly in arbitrary precision and rounded once: the real part per column, the imaginary
// part per row.
template <typename Real>
struct PixelOffsets {
    std::vector<Real> columns, rows;
};

// The pixels from (firstColumn, firstRow), width x height of them.
struct PixelRectangle {
    int64_t firstColumn, firstRow;
    int32_t width, height;
};

// start + k * pixel - reference for k = first .. first + count - 1, each computed exactly in
// arbitrary precision and rounded once to Real.
template <typename Real>
std::vector<Real> OffsetsAlong(const BigFloat& start, const BigFloat& pixel, const BigFloat& reference,
                               int64_t first, int32_t count);

template <typename Real>
PixelOffsets<Real> OffsetsFromReference(const DeepView& view, const DeepPoint& reference,
                                        const PixelRectangle& pixels);

// The counts of the rectangle's pixels, row by row, in deltas of Real, the rows spread over
// the threads of the current task arena: every pixel is computed on its own, so the counts
// are the same on any number of threads. The orbit must hold values of Real (else
// std::invalid_argument); one computed to a lower limit than maxCount still serves, since
// the pixels rebase at its end.
template <typename Real>
std::vector<int32_t> PerturbedCounts(const ReferenceOrbit& orbit, const PixelOffsets<Real>& offsets,
                                     int32_t maxCount);

// The same for deltas of the kind given (the kind the orbit was computed for).
std::vector<int32_t> DeepCounts(const DeepView& view, const DeepPoint& reference,
                                const ReferenceOrbit& orbit, const PixelRectangle& pixels,
                                int32_t maxCount, DeltaKind kind);
