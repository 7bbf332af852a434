#pragma once
// One iteration of a pixel's difference d from the reference orbit Z, and the pixel's value
// where it lands: written once for the scalar loops (PerturbedCount, and the skipping loop's
// plain steps and landings), so that they count alike, operation for operation. Every
// operation is one of Real, in this order (the program is built without contraction into fused
// multiply-adds), so a count depends on nothing but the orbit and the offset.
#include <cstdint>

// d := 2 Z d + d^2 + dc, as (2 Z + d) d + dc, from the reference's value Z at the pixel's
// iteration.
template <typename Real>
[[gnu::always_inline]] inline void PerturbedStep(const Real& zRe, const Real& zIm, const Real& dcRe,
                                                 const Real& dcIm, Real& dRe, Real& dIm) {
    const Real twiceZPlusDRe = zRe * Real(2.0) + dRe;
    const Real twiceZPlusDIm = zIm * Real(2.0) + dIm;
    const Real nextRe = (twiceZPlusDRe * dRe - twiceZPlusDIm * dIm) + dcRe;
    const Real nextIm = (twiceZPlusDRe * dIm + twiceZPlusDIm * dRe) + dcIm;
    dRe = nextRe;
    dIm = nextIm;
}

// The pixel's own value z = Z + d and |z|^2.
template <typename Real>
struct PixelValue {
    Real re, im, norm;
};

template <typename Real>
[[gnu::always_inline]] inline PixelValue<Real> PixelValueOf(const Real& zRe, const Real& zIm,
                                                            const Real& dRe, const Real& dIm) {
    const Real re = zRe + dRe;
    const Real im = zIm + dIm;
    return {re, im, re * re + im * im};
}

// Whether the pixel rebases onto the reference's start (d := z, n := 0): its value is closer to
// 0 than its difference, or the reference ends at its iteration n.
template <typename Real>
[[gnu::always_inline]] inline bool Rebases(const PixelValue<Real>& z, const Real& dRe, const Real& dIm,
                                           int32_t n, int32_t end) {
    return z.norm < dRe * dRe + dIm * dIm || n == end;
}
