#include "deep/linear_steps.h"

#include "deep/skipping_loop.h"
#include "numbers/escape_rule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// A linear step as the table is built: in long double, whatever the delta type, with the
// magnitudes of its coefficients (made only for the steps that are first halves of longer
// ones, since only those merges read them: WithMagnitudes).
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
constexpr long double kEscapeMargin = kEscapeRadius * (1.0L - 0x1p-40L);
// Entries between two looks at the cancellation flag.
constexpr size_t kCancelInterval = 65536;

// The square of kEscapeMargin, and how far from it |Z|^2 made of Z's parts must be for its
// side of it to be |Z|'s side of kEscapeMargin: far beyond the rounding of the square
// (2^-62) and of std::hypot (an ulp, 2^-63).
constexpr long double kEscapeMarginSquared = kEscapeMargin * kEscapeMargin;
constexpr long double kClearOfMargin = 0x1p-40L;

// std::hypot(zRe, zIm) < kEscapeMargin, the hypotenuse made only near the margin: a third of
// the time of making the table went to it.
bool WithinEscapeMargin(long double zRe, long double zIm) {
    const long double norm = zRe * zRe + zIm * zIm;
    if (norm < kEscapeMarginSquared * (1.0L - kClearOfMargin)) return true;
    if (norm > kEscapeMarginSquared * (1.0L + kClearOfMargin)) return false;
    return std::hypot(zRe, zIm) < kEscapeMargin;
}

// The single step from the reference's iteration m: d := 2 Z d + d^2 + dc, whose neglected
// d^2 is at most the tolerance times |2 Z d| while |d| <= tolerance |2 Z|.
Step SingleStep(long double zRe, long double zIm, long double tolerance) {
    const Coefficients c = SingleCoefficients(zRe, zIm);
    Step s{c.aRe, c.aIm, c.bRe, c.bIm, 0.0L, 1.0L, 0.0L};
    s.aAbs = std::hypot(s.aRe, s.aIm);
    const bool farFromEscape = WithinEscapeMargin(zRe, zIm);
    s.radius = farFromEscape ? tolerance * s.aAbs * (1.0L - kSlack) : 0.0L;
    return s;
}

// x, then y: d := Ay (Ax d + Bx dc) + By dc. Valid where x is, and where x's result, at most
// |Ax| |d| + |Bx| |dc|, is within y's radius.
Step Merged(const Step& x, const Step& y, long double largestOffset) {
    const Coefficients c = Composed({x.aRe, x.aIm, x.bRe, x.bIm}, {y.aRe, y.aIm, y.bRe, y.bIm});
    Step s{c.aRe, c.aIm, c.bRe, c.bIm, 0.0L, 0.0L, 0.0L};
    const long double yRoom = (y.radius * (1.0L - kSlack) - x.bAbs * largestOffset) / x.aAbs;
    // A NaN or infinite coefficient (beyond the type's range) leaves no radius: std::max
    // and std::min keep their first argument against NaN.
    s.radius = std::min(x.radius, std::max(0.0L, yRoom));
    return s;
}

// The step with its magnitudes, to be the first half of a longer one.
Step WithMagnitudes(Step s) {
    s.aAbs = std::hypot(s.aRe, s.aIm);
    s.bAbs = std::hypot(s.bRe, s.bIm);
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
    // Half as many steps of two as single steps, their radii alone kept; the levels of 4, 8,
    // ... steps hold fewer entries together than there are steps of two.
    const size_t pairs = static_cast<size_t>(std::max(end - 1, 0)) / 2;
    return pairs * (sizeof(Real) + sizeof(LinearStep<Real>));
}

namespace {

// The number of steps of two of an orbit of that end: from iterations 1, 3, 5, ... up to the
// last from which a step of two ends at or before end - 1's single step.
size_t PairsOf(int32_t end) { return static_cast<size_t>(std::max(end - 1, 0)) / 2; }

// The table without its levels left empty and the memory its orbit did not need.
template <typename Real>
LinearSteps<Real> Trimmed(LinearSteps<Real> steps) {
    while (steps.levels.size() > 2 && steps.levels.back().empty()) steps.levels.pop_back();
    if (steps.levels.size() == 2 && steps.pairRadii.empty()) steps.levels.pop_back();
    for (auto& level : steps.levels) {
        if (level.size() != level.capacity()) level.shrink_to_fit();
    }
    if (steps.pairRadii.size() != steps.pairRadii.capacity()) steps.pairRadii.shrink_to_fit();
    return steps;
}

// The table built from the single steps in order, merged as soon as both halves of a step are
// there: a step of 2^k is made when its second half is, from the first half held back. Each
// level's entries are the same as merging whole levels one after another would make, and the
// steps held take a few hundred bytes, not a level's worth.
template <typename Real>
class Builder {
public:
    Builder(long double largestOffset, int32_t maxCount) {
        steps_.largestOffset = largestOffset;
        steps_.levels.emplace_back();
        Reserve(maxCount);
    }

    // Each level's memory taken once, at the most an orbit to the limit needs (again for an
    // orbit grown on).
    void Reserve(int32_t maxCount) {
        steps_.pairRadii.reserve(PairsOf(maxCount));
        size_t level = 1;
        for (size_t size = PairsOf(maxCount); size >= 1; size /= 2, ++level) {
            if (steps_.levels.size() == level) steps_.levels.emplace_back();
            if (level >= 2) steps_.levels[level].reserve(size);
        }
    }

    // The steps of two made of single steps from iterations up to lastStep (each from Z(m) to
    // Z(m + 1), read from re[m], im[m]); false once cancelled.
    bool AddThrough(const Real* re, const Real* im, int32_t lastStep, const std::atomic<bool>& cancelled) {
        while (2 + 2 * static_cast<int64_t>(pairs_) <= lastStep) {
            if (pairs_ % kCancelInterval == 0 && cancelled.load(std::memory_order_relaxed)) return false;
            const size_t m = 1 + 2 * pairs_;
            Add(1, pairs_, Merged(SingleStep(re[m], im[m], kLinearTolerance<Real>),
                                  SingleStep(re[m + 1], im[m + 1], kLinearTolerance<Real>), steps_.largestOffset));
            ++pairs_;
        }
        return true;
    }

    // The table, its levels without entries left out and the memory an orbit that ended before
    // the limit did not need given back.
    LinearSteps<Real> Finish() { return Trimmed(std::move(steps_)); }
    // The same, the table going on.
    LinearSteps<Real> SoFar() const { return Trimmed(steps_); }

private:
    // The step of 2^level iterations from 1 + index 2^level, stored, and the longer steps it
    // completes.
    void Add(size_t level, size_t index, Step step) {
        for (;; ++level, index /= 2) {
            LinearStep<Real> stored = Stored<Real>(step);
            // A step's radius is at most its first half's (Merged takes the smaller), and the
            // rounding to Real keeps that; but a half left out (beyond Real's range) has none,
            // and then neither has the step, so that the radii from one iteration never grow
            // with the step's length, which the pixel loop's search relies on. (The single
            // steps are not stored in Real, so none of them is left out.)
            if (level >= 2 && !(steps_.RadiusAt(level - 1, 2 * index) > Real(0))) stored = LinearStep<Real>{};
            if (level == 1) {
                steps_.pairRadii.push_back(stored.radius);
            } else {
                steps_.levels[level].push_back(stored);
            }
            if (index % 2 == 0) {
                firstHalves_[level] = WithMagnitudes(step);
                return;
            }
            step = Merged(firstHalves_[level], step, steps_.largestOffset);
        }
    }

    LinearSteps<Real> steps_;
    size_t pairs_ = 0;
    // The first half of the next step of each level, until its second half comes.
    Step firstHalves_[64] = {};
};

}  // namespace

template <typename Real>
std::optional<LinearSteps<Real>> ComputeLinearSteps(const ReferenceOrbit& orbit, long double largestOffset,
                                                    const std::atomic<bool>& cancelled) {
    const OrbitValues<Real>& values = orbit.Values<Real>();
    Builder<Real> builder(largestOffset, orbit.end);
    if (!builder.AddThrough(values.re.data(), values.im.data(), orbit.end - 1, cancelled)) return std::nullopt;
    if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    return builder.Finish();
}

template <typename Real>
LinearSteps<Real> LinearStepsCutTo(const LinearSteps<Real>& steps, int32_t end) {
    LinearSteps<Real> cut;
    cut.largestOffset = steps.largestOffset;
    // A step of 2^k iterations is made with the pair that ends it: of the cut orbit's pairs,
    // every 2^(k-1)-th.
    const size_t pairs = std::min(PairsOf(end), steps.pairRadii.size());
    cut.pairRadii.assign(steps.pairRadii.begin(), steps.pairRadii.begin() + static_cast<ptrdiff_t>(pairs));
    cut.levels.resize(steps.levels.size());
    for (size_t level = 2; level < steps.levels.size(); ++level) {
        const auto& whole = steps.levels[level];
        cut.levels[level].assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(pairs >> (level - 1)));
    }
    return Trimmed(std::move(cut));
}

// The thread and what the orbit's thread tells it.
template <typename Real>
struct LinearStepsAlongside<Real>::Work {
    Work(long double largestOffset, int32_t maxCount, const std::atomic<bool>& cancelledFlag)
        : builder(largestOffset, maxCount), cancelled(cancelledFlag) {}

    // Merges the steps as the values come, telling each time it has caught up with them,
    // until a stop or the cancellation.
    void Run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            told.wait(lock, [&] { return stopped || lastStep > done; });
            if (stopped) return;
            const Real* const re = values.re;
            const Real* const im = values.im;
            const int32_t through = lastStep;
            lock.unlock();
            const bool going = builder.AddThrough(re, im, through, cancelled);
            lock.lock();
            done = through;
            given = !going;
            caughtUp.notify_one();
            if (!going) return;
        }
    }

    // Waits until the steps are made as far as they were told (or will not be: cancelled, or
    // the orbit given up).
    void CatchUp(std::unique_lock<std::mutex>& lock) {
        caughtUp.wait(lock, [&] { return given || stopped || done >= lastStep; });
    }

    struct Values {
        const Real* re = nullptr;
        const Real* im = nullptr;
    };

    Builder<Real> builder;
    const std::atomic<bool>& cancelled;
    std::mutex mutex;
    std::condition_variable told, caughtUp;
    Values values;          // where the orbit's values are
    int32_t lastStep = 0;   // the last iteration a single step may be made from
    int32_t done = 0;       // the single steps made, up to there
    bool stopped = false;   // the table is not wanted, or taken
    bool given = false;     // cancelled: no steps are made any more
    std::thread thread;
};

template <typename Real>
LinearStepsAlongside<Real>::LinearStepsAlongside(long double largestOffset, int32_t maxCount,
                                                 const std::atomic<bool>& cancelled)
    : work_(std::make_unique<Work>(largestOffset, maxCount, cancelled)) {
    work_->thread = std::thread([work = work_.get()] { work->Run(); });
}

template <typename Real>
LinearStepsAlongside<Real>::~LinearStepsAlongside() {
    if (!work_->thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(work_->mutex);
        work_->stopped = true;
    }
    work_->told.notify_one();
    work_->thread.join();
}

template <typename Real>
void LinearStepsAlongside<Real>::GrowTo(int32_t maxCount) {
    std::unique_lock<std::mutex> lock(work_->mutex);
    work_->CatchUp(lock);  // the builder is idle: its memory may move
    work_->builder.Reserve(maxCount);
}

template <typename Real>
void LinearStepsAlongside<Real>::Stored(const ReferenceOrbit& sofar, int32_t stored, bool last) {
    const OrbitValues<Real>& values = sofar.Values<Real>();
    const bool givenUp = last && stored == 0;  // the values are going
    {
        std::unique_lock<std::mutex> lock(work_->mutex);
        work_->stopped = work_->stopped || givenUp;
        if (!givenUp) {
            work_->values = {values.re.data(), values.im.data()};
            // Z(stored - 1) is in place, and the orbit's end is at least there, so single steps
            // up to stored - 2 are in the table; at the end, up to the end's.
            work_->lastStep = last ? sofar.end - 1 : stored - 2;
        }
        work_->told.notify_one();
        if (last && !givenUp) work_->CatchUp(lock);
    }
    if (givenUp && work_->thread.joinable()) work_->thread.join();
}

template <typename Real>
std::optional<LinearSteps<Real>> LinearStepsAlongside<Real>::Table() const {
    const std::lock_guard<std::mutex> lock(work_->mutex);
    if (work_->given || work_->stopped || work_->cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    return work_->builder.SoFar();
}

template <typename Real>
std::optional<LinearSteps<Real>> LinearStepsAlongside<Real>::Take() {
    {
        const std::lock_guard<std::mutex> lock(work_->mutex);
        if (work_->given || work_->stopped || work_->cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        work_->stopped = true;
    }
    work_->told.notify_one();
    work_->thread.join();
    return work_->builder.Finish();
}

namespace {

using namespace skipping;

}  // namespace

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
template LinearSteps<double> LinearStepsCutTo(const LinearSteps<double>&, int32_t);
template LinearSteps<long double> LinearStepsCutTo(const LinearSteps<long double>&, int32_t);
template class LinearStepsAlongside<double>;
template class LinearStepsAlongside<long double>;
template std::optional<LinearSteps<double>> ComputeLinearSteps(const ReferenceOrbit&, long double,
                                                               const std::atomic<bool>&);
template std::optional<LinearSteps<long double>> ComputeLinearSteps(const ReferenceOrbit&, long double,
                                                                    const std::atomic<bool>&);
template void SkippingCounts(const ReferenceOrbit&, const LinearSteps<double>&, const double*, const int32_t*, size_t,
                             double, int32_t, int32_t*, SkipStatistics*);
template void SkippingCounts(const ReferenceOrbit&, const LinearSteps<long double>&, const long double*,
                             const int32_t*, size_t, long double, int32_t, int32_t*, SkipStatistics*);
