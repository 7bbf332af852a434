#pragma once
// The skipping loop's parts, for the loops that run it: one pixel at a time (Count, run by
// SkippingCounts) and the SIMD lanes, which do the plain steps side by side and hand a lane to these parts
// wherever it lands on something other than a plain step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "deep/escape_test.h"
#include "deep/linear_steps.h"
#include "deep/perturbed_step.h"
#include "deep/reference_orbit.h"
#include "numbers/escape_rule.h"

namespace skipping {

// What the skipping loop reads for every pixel: the orbit, and the table's levels as plain
// arrays.
constexpr int kMostLevels = 32;
template <typename Real>
struct Loop {
    const Real* zRe;
    const Real* zIm;
    const LinearStep<Real>* levels[kMostLevels];  // none for level 1: pairRadii
    const Real* pairRadii;
    uint32_t sizes[kMostLevels];
    int topLevel;
    int32_t end;
    int32_t maxCount;
    const OrbitValues<Real>* values;  // for the escape test near |Z| = 2
};

template <typename Real>
inline Loop<Real> LoopOf(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, int32_t maxCount) {
    const OrbitValues<Real>& reference = orbit.Values<Real>();
    Loop<Real> loop{reference.re.data(), reference.im.data(), {}, steps.pairRadii.data(), {}, 0, orbit.end,
                    maxCount, &reference};
    // 2^31 iterations are more than any orbit has: the table never has as many levels.
    loop.topLevel = std::min(kMostLevels, static_cast<int>(steps.levels.size())) - 1;
    for (int k = 0; k <= loop.topLevel; ++k) {
        loop.levels[k] = steps.levels[static_cast<size_t>(k)].data();
        loop.sizes[k] = static_cast<uint32_t>(steps.SizeOf(static_cast<size_t>(k)));
    }
    return loop;
}

// One pixel's state in the skipping loop.
template <typename Real>
struct Pixel {
    Real dcRe, dcIm;
    Real dRe = 0.0, dIm = 0.0;
    int32_t n = 0;   // the reference's iteration the pixel stands at
    int64_t i = 0;   // the iterations done
    int64_t skipped = 0;
    // Brent's cycle detection on the states just after a rebase: the state after the 1st, 2nd,
    // 4th, 8th, ... rebase, compared with every later one. Between two rebases n only grows,
    // so a state that comes back comes back after a rebase, where n = 0.
    Real savedRe = 0.0, savedIm = 0.0;
    int64_t rebases = 0, nextSave = 1;
    bool saved = false;
    int32_t count = 0;
    bool interior = false;
};

// The longest step from the pixel's iteration whose radius its |d| is within (0 if none). The
// radii of the steps from one iteration never grow with the step's length (see
// ComputeLinearSteps), so the steps within are those up to some length, and the search goes
// down from the longest the iteration's alignment allows: a pixel that lands after a step
// is mostly within the longest there, or one or two below it, where a search up from the
// shortest would go through every level.
template <typename Real>
[[gnu::always_inline]] inline int LongestStep(const Pixel<Real>& p, const Loop<Real>& loop) {
    if (p.n == 0) return 0;
    const uint32_t fromStart = static_cast<uint32_t>(p.n - 1);
    int level = fromStart == 0 ? loop.topLevel : std::min(loop.topLevel, std::countr_zero(fromStart));
    const Real size = std::abs(p.dRe) + std::abs(p.dIm);
    for (; level >= 2; --level) {
        const uint32_t at = fromStart >> level;
        if (at < loop.sizes[level] && size < loop.levels[level][at].radius) return level;
    }
    if (level < 1) return 0;
    const uint32_t pair = fromStart >> 1;
    return pair < loop.sizes[1] && size < loop.pairRadii[pair] ? 1 : 0;
}

template <typename Real>
[[gnu::always_inline]] inline void Skip(Pixel<Real>& p, const Loop<Real>& loop, int level) {
    const LinearStep<Real> s = level == 1 ? PairStep(loop.zRe[p.n], loop.zIm[p.n], loop.zRe[p.n + 1], loop.zIm[p.n + 1])
                                          : loop.levels[level][static_cast<uint32_t>(p.n - 1) >> level];
    const Real nextRe = (s.aRe * p.dRe - s.aIm * p.dIm) + (s.bRe * p.dcRe - s.bIm * p.dcIm);
    const Real nextIm = (s.aRe * p.dIm + s.aIm * p.dRe) + (s.bRe * p.dcIm + s.bIm * p.dcRe);
    p.dRe = nextRe;
    p.dIm = nextIm;
    const int32_t length = int32_t{1} << level;
    p.n += length;
    p.i += length;
    p.skipped += length;
}

// The plain loop's step, the same statement as PerturbedCount's.
template <typename Real>
[[gnu::always_inline]] inline void PlainStep(Pixel<Real>& p, const Loop<Real>& loop) {
    PerturbedStep(loop.zRe[p.n], loop.zIm[p.n], p.dcRe, p.dcIm, p.dRe, p.dIm);
    ++p.n;
    ++p.i;
}

// Where the pixel lands after a skip or a step: the escape test, the rebasing, the cycle
// test and the limit, as the plain loop after every iteration. True once its count is known.
template <typename Real>
[[gnu::always_inline]] inline bool Land(Pixel<Real>& p, const Loop<Real>& loop) {
    const PixelValue<Real> z = PixelValueOf(loop.zRe[p.n], loop.zIm[p.n], p.dRe, p.dIm);
    if (Escaped(*loop.values, p.n, p.dRe, p.dIm, z.norm)) {
        // No iteration a skip jumps over escapes: the pixel escaped at the one it landed on.
        p.count = p.i <= loop.maxCount ? static_cast<int32_t>(p.i) : NeverEscaped(loop.maxCount);
        return true;
    }
    if (Rebases(z, p.dRe, p.dIm, p.n, loop.end)) [[unlikely]] {
        p.dRe = z.re;
        p.dIm = z.im;
        p.n = 0;
        if (p.saved && p.dRe == p.savedRe && p.dIm == p.savedIm) {
            p.interior = true;
            p.count = NeverEscaped(loop.maxCount);
            return true;
        }
        if (++p.rebases == p.nextSave) {
            p.saved = true;
            p.savedRe = p.dRe;
            p.savedIm = p.dIm;
            p.nextSave *= 2;
        }
    }
    if (p.i >= loop.maxCount) {
        p.count = NeverEscaped(loop.maxCount);
        return true;
    }
    return false;
}

template <typename Real>
inline void AddStatistics(const Pixel<Real>& p, int32_t maxCount, SkipStatistics* statistics) {
    if (!statistics) return;
    if (p.interior) {
        ++statistics->interiorPixels;
        statistics->interiorIterations += maxCount - p.i;
        statistics->iterations += maxCount;
        statistics->skipped += p.skipped;
        return;
    }
    // A last skip may reach past the limit: what lies beyond it is not counted.
    const int64_t beyond = std::max<int64_t>(0, p.i - maxCount);
    statistics->iterations += std::min<int64_t>(p.i, maxCount);
    statistics->skipped += p.skipped - beyond;
}


// Whether a skip may start where the pixel stands after a plain step: at every other
// iteration, where the level of two steps is aligned, if its |d| is within that step's radius.
template <typename Real>
[[gnu::always_inline]] inline bool SkipMayStart(const Pixel<Real>& p, const Loop<Real>& loop) {
    if (p.n == 0 || ((p.n - 1) & 1) != 0) return false;
    const uint32_t at = static_cast<uint32_t>(p.n - 1) >> 1;
    return at < loop.sizes[1] && std::abs(p.dRe) + std::abs(p.dIm) < loop.pairRadii[at];
}

// The plain steps LandAndSkip takes itself before it hands the pixel back.
constexpr int kPlainStepsHere = 4;

// What follows a plain step: its landing, then the skips that may start there, as Count does.
// True once the count is known; false when the next step is plain again.
// A few plain steps are taken here too before the lanes get the pixel back, after the skips
// and after a landing where none starts (a rebase): many runs of plain steps between skips
// are of two steps (where the reference passes near 0), not worth the trip to the lanes and
// back.
template <typename Real>
inline bool LandAndSkip(Pixel<Real>& p, const Loop<Real>& loop) {
    if (Land(p, loop)) return true;
    bool skips = SkipMayStart(p, loop);
    for (;;) {
        const int level = skips ? LongestStep(p, loop) : 0;
        if (level >= 1) {
            Skip(p, loop, level);
            if (Land(p, loop)) return true;
            continue;
        }
        skips = true;
        for (int k = 0;; ++k) {
            if (k == kPlainStepsHere) return false;
            PlainStep(p, loop);
            if (Land(p, loop)) return true;
            if (SkipMayStart(p, loop)) break;
        }
    }
}

// The pixel's count: skips wherever the table lets, plain steps elsewhere. Once a step is
// plain, the following ones are too until a skip may start again (at every other iteration,
// where the level of two steps is aligned), in a loop of their own.
template <typename Real>
inline void Count(Pixel<Real>& p, const Loop<Real>& loop) {
    if (p.i >= loop.maxCount) {
        p.count = NeverEscaped(loop.maxCount);
        return;
    }
    for (;;) {
        const int level = LongestStep(p, loop);
        if (level >= 1) {
            Skip(p, loop, level);
            if (Land(p, loop)) return;
            continue;
        }
        for (;;) {
            PlainStep(p, loop);
            if (Land(p, loop)) return;
            if (SkipMayStart(p, loop)) break;
        }
    }
}

}  // namespace skipping
