#include "deep/linear_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// A linear step as the table is built: in long double, whatever the delta type, with the
// magnitudes of its coefficients.
struct Step {
    long double aRe, aIm, bRe, bIm, aAbs, bAbs, radius;
};

// The part of a radius given up to what the bound leaves out: the difference of the linear
// step from the steps it replaces (at most the tolerance times their number, far below
// this) and the rounding of the table's own arithmetic.
constexpr long double kSlack = 0x1p-20L;
// A step whose reference value has |Z| this close to 2 may not be jumped over: the pixel
// beside it could escape there.
constexpr long double kEscapeMargin = 2.0L * (1.0L - 0x1p-40L);
// Entries between two looks at the cancellation flag.
constexpr size_t kCancelInterval = 65536;

// The single step from the reference's iteration m: d := 2 Z d + d^2 + dc, whose neglected
// d^2 is at most the tolerance times |2 Z d| while |d| <= tolerance |2 Z|.
Step SingleStep(long double zRe, long double zIm, long double tolerance) {
    Step s{2.0L * zRe, 2.0L * zIm, 1.0L, 0.0L, 0.0L, 1.0L, 0.0L};
    s.aAbs = std::hypot(s.aRe, s.aIm);
    const bool farFromEscape = std::hypot(zRe, zIm) < kEscapeMargin;
    s.radius = farFromEscape ? tolerance * s.aAbs * (1.0L - kSlack) : 0.0L;
    return s;
}

// x, then y: d := Ay (Ax d + Bx dc) + By dc. Valid where x is, and where x's result, at most
// |Ax| |d| + |Bx| |dc|, is within y's radius.
Step Merged(const Step& x, const Step& y, long double largestOffset) {
    Step s;
    s.aRe = y.aRe * x.aRe - y.aIm * x.aIm;
    s.aIm = y.aRe * x.aIm + y.aIm * x.aRe;
    s.bRe = (y.aRe * x.bRe - y.aIm * x.bIm) + y.bRe;
    s.bIm = (y.aRe * x.bIm + y.aIm * x.bRe) + y.bIm;
    s.aAbs = std::hypot(s.aRe, s.aIm);
    s.bAbs = std::hypot(s.bRe, s.bIm);
    const long double yRoom = (y.radius * (1.0L - kSlack) - x.bAbs * largestOffset) / x.aAbs;
    // A NaN or infinite coefficient (beyond the type's range) leaves no radius: std::max
    // and std::min keep their first argument against NaN.
    s.radius = std::min(x.radius, std::max(0.0L, yRoom));
    return s;
}

template <typename Real>
LinearStep<Real> Stored(const Step& s) {
    const LinearStep<Real> stored{static_cast<Real>(s.aRe), static_cast<Real>(s.aIm), static_cast<Real>(s.bRe),
                                  static_cast<Real>(s.bIm), static_cast<Real>(s.radius)};
    const bool finite = std::isfinite(stored.aRe) && std::isfinite(stored.aIm) && std::isfinite(stored.bRe) &&
                        std::isfinite(stored.bIm) && std::isfinite(stored.radius);
    if (!finite || !(stored.radius > Real(0))) return {Real(0), Real(0), Real(0), Real(0), Real(0)};
    return stored;
}

}  // namespace

template <typename Real>
std::optional<LinearSteps<Real>> ComputeLinearSteps(const ReferenceOrbit& orbit, long double largestOffset,
                                                    const std::atomic<bool>& cancelled) {
    const OrbitValues<Real>& values = orbit.Values<Real>();
    LinearSteps<Real> steps;
    steps.largestOffset = largestOffset;
    steps.levels.emplace_back();
    // The single steps from iteration 1 to end - 1 (the one from 0, where Z = 0, is never linear).
    std::vector<Step> level;
    for (int32_t m = 1; m < orbit.end; ++m) {
        level.push_back(SingleStep(values.re[static_cast<size_t>(m)], values.im[static_cast<size_t>(m)],
                                   kLinearTolerance<Real>));
    }
    while (level.size() >= 2) {
        std::vector<Step> merged(level.size() / 2);
        for (size_t i = 0; i < merged.size(); ++i) {
            if (i % kCancelInterval == 0 && cancelled.load(std::memory_order_relaxed)) return std::nullopt;
            merged[i] = Merged(level[2 * i], level[2 * i + 1], largestOffset);
        }
        level = std::move(merged);
        std::vector<LinearStep<Real>> stored(level.size());
        std::transform(level.begin(), level.end(), stored.begin(), Stored<Real>);
        steps.levels.push_back(std::move(stored));
    }
    if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    return steps;
}

namespace {

// What the skipping loop reads for every pixel: the orbit, and the table's levels as plain
// arrays.
constexpr int kMostLevels = 32;
template <typename Real>
struct Loop {
    const Real* zRe;
    const Real* zIm;
    const LinearStep<Real>* levels[kMostLevels];
    uint32_t sizes[kMostLevels];
    int topLevel;
    int32_t end;
    int32_t maxCount;
};

template <typename Real>
Loop<Real> LoopOf(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, int32_t maxCount) {
    const OrbitValues<Real>& reference = orbit.Values<Real>();
    Loop<Real> loop{reference.re.data(), reference.im.data(), {}, {}, 0, orbit.end, maxCount};
    // 2^31 iterations are more than any orbit has: the table never has as many levels.
    loop.topLevel = std::min(kMostLevels, static_cast<int>(steps.levels.size())) - 1;
    for (int k = 0; k <= loop.topLevel; ++k) {
        loop.levels[k] = steps.levels[static_cast<size_t>(k)].data();
        loop.sizes[k] = static_cast<uint32_t>(steps.levels[static_cast<size_t>(k)].size());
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

// The longest step from the pixel's iteration whose radius its |d| is within (0 if none): a
// step's radius is at most that of the first half it is made of, so the first level that
// fails ends the search.
template <typename Real>
[[gnu::always_inline]] inline int LongestStep(const Pixel<Real>& p, const Loop<Real>& loop) {
    if (p.n == 0) return 0;
    const uint32_t fromStart = static_cast<uint32_t>(p.n - 1);
    const int aligned = fromStart == 0 ? loop.topLevel : std::min(loop.topLevel, std::countr_zero(fromStart));
    const Real size = std::abs(p.dRe) + std::abs(p.dIm);
    int level = 0;
    while (level < aligned) {
        const uint32_t at = fromStart >> (level + 1);
        if (at >= loop.sizes[level + 1] || !(size < loop.levels[level + 1][at].radius)) break;
        ++level;
    }
    return level;
}

template <typename Real>
[[gnu::always_inline]] inline void Skip(Pixel<Real>& p, const Loop<Real>& loop, int level) {
    const LinearStep<Real>& s = loop.levels[level][static_cast<uint32_t>(p.n - 1) >> level];
    const Real nextRe = (s.aRe * p.dRe - s.aIm * p.dIm) + (s.bRe * p.dcRe - s.bIm * p.dcIm);
    const Real nextIm = (s.aRe * p.dIm + s.aIm * p.dRe) + (s.bRe * p.dcIm + s.bIm * p.dcRe);
    p.dRe = nextRe;
    p.dIm = nextIm;
    const int32_t length = int32_t{1} << level;
    p.n += length;
    p.i += length;
    p.skipped += length;
}

// The plain loop's step, operation for operation.
template <typename Real>
[[gnu::always_inline]] inline void PlainStep(Pixel<Real>& p, const Loop<Real>& loop) {
    const Real twiceZPlusDRe = loop.zRe[p.n] * Real(2.0) + p.dRe;
    const Real twiceZPlusDIm = loop.zIm[p.n] * Real(2.0) + p.dIm;
    const Real nextRe = (twiceZPlusDRe * p.dRe - twiceZPlusDIm * p.dIm) + p.dcRe;
    const Real nextIm = (twiceZPlusDRe * p.dIm + twiceZPlusDIm * p.dRe) + p.dcIm;
    p.dRe = nextRe;
    p.dIm = nextIm;
    ++p.n;
    ++p.i;
}

// Where the pixel lands after a skip or a step: the escape test, the rebasing, the cycle
// test and the limit, as the plain loop after every iteration. True once its count is known.
template <typename Real>
[[gnu::always_inline]] inline bool Land(Pixel<Real>& p, const Loop<Real>& loop) {
    const Real zr = loop.zRe[p.n] + p.dRe;
    const Real zi = loop.zIm[p.n] + p.dIm;
    const Real norm = zr * zr + zi * zi;
    if (norm >= Real(4.0)) {
        // No iteration a skip jumps over escapes: the pixel escaped at the one it landed on.
        p.count = p.i <= loop.maxCount ? static_cast<int32_t>(p.i) : loop.maxCount + 1;
        return true;
    }
    if (norm < p.dRe * p.dRe + p.dIm * p.dIm || p.n == loop.end) [[unlikely]] {
        p.dRe = zr;
        p.dIm = zi;
        p.n = 0;
        if (p.saved && p.dRe == p.savedRe && p.dIm == p.savedIm) {
            p.interior = true;
            p.count = loop.maxCount + 1;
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
        p.count = loop.maxCount + 1;
        return true;
    }
    return false;
}

// The pixel's count: skips wherever the table lets, plain steps elsewhere. Once a step is
// plain, the following ones are too until a skip may start again (at every other iteration,
// where the level of two steps is aligned), in a loop of their own.
template <typename Real>
void Count(Pixel<Real>& p, const Loop<Real>& loop) {
    if (p.i >= loop.maxCount) {
        p.count = loop.maxCount + 1;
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
            if (p.n > 0 && ((p.n - 1) & 1) == 0) {
                const uint32_t at = static_cast<uint32_t>(p.n - 1) >> 1;
                if (at < loop.sizes[1] && std::abs(p.dRe) + std::abs(p.dIm) < loop.levels[1][at].radius) break;
            }
        }
    }
}

template <typename Real>
void AddStatistics(const Pixel<Real>& p, int32_t maxCount, SkipStatistics* statistics) {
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

}  // namespace

template <typename Real>
int32_t SkippingCount(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, Real dcRe, Real dcIm,
                      int32_t maxCount, SkipStatistics* statistics) {
    const Loop<Real> loop = LoopOf(orbit, steps, maxCount);
    Pixel<Real> p{dcRe, dcIm};
    Count(p, loop);
    AddStatistics(p, maxCount, statistics);
    return p.count;
}

template <typename Real>
void SkippingCounts(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, const Real* dcRe,
                    const int32_t* columns, size_t n, Real dcIm, int32_t maxCount, int32_t* counts,
                    SkipStatistics* statistics) {
    const Loop<Real> loop = LoopOf(orbit, steps, maxCount);
    // (Two pixels in flight, a turn of each in turn, were slower: the loop is bound by its
    // branches, not by the latency of its arithmetic.)
    for (size_t k = 0; k < n; ++k) {
        Pixel<Real> p{dcRe[columns[k]], dcIm};
        Count(p, loop);
        AddStatistics(p, maxCount, statistics);
        counts[k] = p.count;
    }
}

template std::optional<LinearSteps<double>> ComputeLinearSteps(const ReferenceOrbit&, long double,
                                                               const std::atomic<bool>&);
template std::optional<LinearSteps<long double>> ComputeLinearSteps(const ReferenceOrbit&, long double,
                                                                    const std::atomic<bool>&);
template int32_t SkippingCount(const ReferenceOrbit&, const LinearSteps<double>&, double, double, int32_t,
                               SkipStatistics*);
template int32_t SkippingCount(const ReferenceOrbit&, const LinearSteps<long double>&, long double, long double,
                               int32_t, SkipStatistics*);
template void SkippingCounts(const ReferenceOrbit&, const LinearSteps<double>&, const double*, const int32_t*, size_t,
                             double, int32_t, int32_t*, SkipStatistics*);
template void SkippingCounts(const ReferenceOrbit&, const LinearSteps<long double>&, const long double*,
                             const int32_t*, size_t, long double, int32_t, int32_t*, SkipStatistics*);
