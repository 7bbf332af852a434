#include "deep/linear_steps.h"

#include "deep/skipping_loop.h"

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
// step from the steps it replaces (at most the tolerance times their number: 2^-37 x 2^24 =
// 2^-13 for the longest step of the longest orbit) and the rounding of the table's own
// arithmetic.
constexpr long double kSlack = 0x1p-12L;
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
size_t LinearStepsBytes(int32_t end) {
    // The levels of 2, 4, 8, ... steps hold fewer entries together than there are single
    // steps; they are merged from the steps of two, one level at a time.
    const size_t singleSteps = static_cast<size_t>(std::max(end - 1, 0));
    return singleSteps / 2 * sizeof(Step) + singleSteps * sizeof(LinearStep<Real>);
}

namespace {

// The level of steps just merged, stored in Real after the levels before it.
template <typename Real>
void AddLevel(LinearSteps<Real>& steps, const std::vector<Step>& level) {
    std::vector<LinearStep<Real>> stored(level.size());
    std::transform(level.begin(), level.end(), stored.begin(), Stored<Real>);
    // A step's radius is at most its first half's (Merged takes the smaller), and the
    // rounding to Real keeps that; but a half left out (beyond Real's range) has none,
    // and then neither has the step, so that the radii from one iteration never grow
    // with the step's length, which the pixel loop's search relies on. (The single steps
    // are not stored in Real, so none of them is left out.)
    const std::vector<LinearStep<Real>>& halves = steps.levels.back();
    if (!halves.empty()) {
        for (size_t i = 0; i < stored.size(); ++i) {
            if (!(halves[2 * i].radius > Real(0))) stored[i] = LinearStep<Real>{};
        }
    }
    steps.levels.push_back(std::move(stored));
}

}  // namespace

template <typename Real>
std::optional<LinearSteps<Real>> ComputeLinearSteps(const ReferenceOrbit& orbit, long double largestOffset,
                                                    const std::atomic<bool>& cancelled) {
    const OrbitValues<Real>& values = orbit.Values<Real>();
    LinearSteps<Real> steps;
    steps.largestOffset = largestOffset;
    steps.levels.emplace_back();
    // The steps of two from the single steps from iteration 1 to end - 1 (the one from 0,
    // where Z = 0, is never linear), made as they are needed: held, they would take twice
    // the memory of these.
    const auto single = [&](size_t m) {
        return SingleStep(values.re[m], values.im[m], kLinearTolerance<Real>);
    };
    std::vector<Step> level(static_cast<size_t>(std::max(orbit.end - 1, 0)) / 2);
    for (size_t i = 0; i < level.size(); ++i) {
        if (i % kCancelInterval == 0 && cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        level[i] = Merged(single(1 + 2 * i), single(2 + 2 * i), largestOffset);
    }
    if (!level.empty()) AddLevel(steps, level);
    while (level.size() >= 2) {
        // Merged in place: entry i is written after entries 2i and 2i + 1 are read, and no
        // later entry reads it, so the steps take the memory of one level, not of two.
        for (size_t i = 0; i < level.size() / 2; ++i) {
            if (i % kCancelInterval == 0 && cancelled.load(std::memory_order_relaxed)) return std::nullopt;
            level[i] = Merged(level[2 * i], level[2 * i + 1], largestOffset);
        }
        level.resize(level.size() / 2);
        AddLevel(steps, level);
    }
    if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    return steps;
}

namespace {

using namespace skipping;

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
            if (SkipMayStart(p, loop)) break;
        }
    }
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

template size_t LinearStepsBytes<double>(int32_t);
template size_t LinearStepsBytes<long double>(int32_t);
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
