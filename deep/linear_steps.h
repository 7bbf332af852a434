#pragma once
// Skipping iterations of the pixel loop. While a pixel's difference d from the reference is
// small against the reference itself, its square is below the rounding of the step
// d := 2 Z d + d^2 + dc, and the step is linear: d := A d + B dc. Runs of such steps compose
// into one linear step, so a pixel can jump many iterations at once. The table holds, over
// the reference's orbit, steps of 2, 4, 8, ... iterations, each with the radius within which
// it stands for the iterations it replaces: a pixel whose |d| is below it lands where the
// plain loop would (to within the rounding the plain loop itself makes), and none of the
// iterations it jumps over escapes or would rebase. The escape and the rebasing are then
// checked where the pixel lands, as the plain loop checks them after every iteration.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "deep/reference_orbit.h"

// d := A d + B dc, valid for every d with |Re d| + |Im d| < radius and every |dc| up to the
// table's bound.
template <typename Real>
struct LinearStep {
    Real aRe, aIm, bRe, bIm, radius;
};

// The coefficients of a linear step as the table makes them, in long double whatever the
// delta type: those of a single step, and of two steps one after the other.
struct Coefficients {
    long double aRe, aIm, bRe, bIm;
};

// d := 2 Z d + dc.
[[gnu::always_inline]] inline Coefficients SingleCoefficients(long double zRe, long double zIm) {
    return {2.0L * zRe, 2.0L * zIm, 1.0L, 0.0L};
}

// x, then y: d := Ay (Ax d + Bx dc) + By dc.
[[gnu::always_inline]] inline Coefficients Composed(const Coefficients& x, const Coefficients& y) {
    return {y.aRe * x.aRe - y.aIm * x.aIm, y.aRe * x.aIm + y.aIm * x.aRe,
            (y.aRe * x.bRe - y.aIm * x.bIm) + y.bRe, (y.aRe * x.bIm + y.aIm * x.bRe) + y.bIm};
}

// The step of two iterations from Z0 then Z1 as the table stores it: the same roundings from the
// same values wherever it is made (its radius left at 0).
template <typename Real>
[[gnu::always_inline]] inline LinearStep<Real> PairStep(Real zRe0, Real zIm0, Real zRe1, Real zIm1) {
    const Coefficients c = Composed(SingleCoefficients(zRe0, zIm0), SingleCoefficients(zRe1, zIm1));
    return {static_cast<Real>(c.aRe), static_cast<Real>(c.aIm), static_cast<Real>(c.bRe), static_cast<Real>(c.bIm),
            Real(0)};
}

template <typename Real>
struct LinearSteps {
    // levels[k][i] replaces the 2^k iterations from the reference's iteration 1 + i * 2^k
    // (so a pixel at iteration n can use level k if 2^k divides n - 1). levels[0] is empty:
    // a single step is done by the plain loop. Steps never reach past the orbit's end.
    // levels[1] is empty too: the steps of two, half the table's entries, keep only their
    // radii (pairRadii[i] for the step from 1 + 2i), and a pixel that takes one makes its
    // coefficients from the orbit's two values again (PairStep), at the cost of a few
    // multiplications: the table takes 24 bytes an iteration of the orbit, not 40.
    std::vector<std::vector<LinearStep<Real>>> levels;
    std::vector<Real> pairRadii;
    // The largest |dc| (the pixel's offset from the reference point) the radii allow for.
    long double largestOffset = 0.0L;

    // The number of steps of 2^level iterations, and the radius of the one from 1 + at 2^level
    // (for level >= 1).
    size_t SizeOf(size_t level) const { return level == 1 ? pairRadii.size() : levels[level].size(); }
    Real RadiusAt(size_t level, size_t at) const { return level == 1 ? pairRadii[at] : levels[level][at].radius; }
    // That step, its coefficients from the orbit's values for a step of two.
    LinearStep<Real> StepAt(const OrbitValues<Real>& orbit, size_t level, size_t at) const {
        if (level != 1) return levels[level][at];
        const size_t m = 1 + 2 * at;
        LinearStep<Real> s = PairStep(orbit.re[m], orbit.im[m], orbit.re[m + 1], orbit.im[m + 1]);
        s.radius = pairRadii[at];
        return s;
    }
};

// The relative size of the neglected square against the linear term a step may have: 2^16
// rounding units of the delta type, so that a skip lands within about 1e-11 (relative) of
// where the plain steps would; only chaotic pixels' counts change, as a millionth of a
// pixel's move changes them. The experiment that chose it is in bench/RESULTS.md.
template <typename Real>
constexpr long double kLinearTolerance = 0x1p-37L;
template <>
inline constexpr long double kLinearTolerance<long double> = 0x1p-48L;

// The most bytes making the table of an orbit of that end takes at once: the table itself (the
// steps it is merged from are made as they are needed, a few at a time).
template <typename Real>
size_t LinearStepsBytes(int32_t end);

// The table of the orbit's values of Real for pixels whose offsets from the reference point
// are at most largestOffset in magnitude; nothing once cancelled is set.
template <typename Real>
std::optional<LinearSteps<Real>> ComputeLinearSteps(const ReferenceOrbit& orbit, long double largestOffset,
                                                    const std::atomic<bool>& cancelled);

// The table of the orbit cut at an earlier end, taken from the whole orbit's table: its
// entries are those of the steps that end within the cut orbit (an entry depends on nothing
// but the iterations it replaces and the offsets it allows for), so the table is the one
// ComputeLinearSteps makes of the cut orbit, entry for entry.
template <typename Real>
LinearSteps<Real> LinearStepsCutTo(const LinearSteps<Real>& steps, int32_t end);

// The same table made on a thread of its own while the orbit is computed, from its values as
// they are stored (Stored is the orbit's OrbitStored): the table is done soon after the orbit,
// not in as much time again after it. The same steps as ComputeLinearSteps, entry for entry:
// each is merged from the same two halves whenever it is made. An orbit grown on after it
// ended (GrowingReferenceOrbit) grows its table on with it: the entries already made are the
// longer orbit's too.
template <typename Real>
class LinearStepsAlongside {
public:
    // For an orbit of at most maxCount iterations; the table's memory is taken here, at once
    // (std::bad_alloc if it cannot be).
    LinearStepsAlongside(long double largestOffset, int32_t maxCount, const std::atomic<bool>& cancelled);
    ~LinearStepsAlongside();  // the thread stopped, if the orbit never ended
    LinearStepsAlongside(const LinearStepsAlongside&) = delete;
    LinearStepsAlongside& operator=(const LinearStepsAlongside&) = delete;

    // Before the orbit, having ended, is grown on to at most maxCount iterations: the memory
    // for that.
    void GrowTo(int32_t maxCount);
    // From the orbit's thread: its values 0 to stored - 1 are in place. The last call of the
    // orbit's growth waits for the table to reach its end, so that the values are not read
    // after it (once given up, with stored = 0, the table is made no further).
    void Stored(const ReferenceOrbit& sofar, int32_t stored, bool last);
    // The table of the orbit as far as it had grown at the last call; nothing if cancelled.
    std::optional<LinearSteps<Real>> Table() const;
    // The same, taken, after which the table grows no further.
    std::optional<LinearSteps<Real>> Take();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// What the skipping loop did for some pixels.
struct SkipStatistics {
    int64_t iterations = 0;          // every iteration counted, up to the limit
    int64_t skipped = 0;             // of those, the ones jumped over by linear steps
    int64_t interiorPixels = 0;      // pixels found to repeat a state exactly
    int64_t interiorIterations = 0;  // the iterations left to their limit when they did

    SkipStatistics& operator+=(const SkipStatistics& other) {
        iterations += other.iterations;
        skipped += other.skipped;
        interiorPixels += other.interiorPixels;
        interiorIterations += other.interiorIterations;
        return *this;
    }
};

// The counts of pixels of one row, as PerturbedCount counts (the same rebasing, the same escape
// test after every iteration or skip), skipping with the table wherever it is valid:
// counts[k] is that of the pixel with offset (dcRe[columns[k]], dcIm), for k < n, each |dc|
// within the table's largestOffset. A pixel whose state (its iteration of the reference and
// its difference) comes back exactly repeats itself for ever, since the loop's next state
// depends on nothing else: it can never escape, and is counted NeverEscaped(maxCount) at once,
// as the loop would count it at the limit.
template <typename Real>
void SkippingCounts(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, const Real* dcRe,
                    const int32_t* columns, size_t n, Real dcIm, int32_t maxCount, int32_t* counts,
                    SkipStatistics* statistics = nullptr);
