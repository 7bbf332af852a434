/*
 * Computes iteration counts in plain, direct ways that tests and benchmarks can compare with the
 * deep engine. For a rectangle, the view and reference point become one offset per column and per
 * row, and each pixel then iterates from its pair of offsets against the shared, read-only orbit.
 * DeepCounts chains those two steps after turning a run-time delta kind into a type. SkippingCount
 * does one pixel with linear steps, and RowCounts instead asks a finished DeepPicture for a whole
 * row.
 */
#include "tests/support/yardsticks.h"

#include <atomic>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "deep/hand_over.h"
#include "deep/perturbation.h"
#include "deep/skipping_loop.h"

template <typename Real>
PixelOffsets<Real> OffsetsFromReference(const DeepView& view, const DeepPoint& reference,
                                        const PixelRectangle& pixels) {
    return {OffsetsAlong<Real>(view.left, view.pixel, reference.re, pixels.firstColumn, pixels.width),
            OffsetsAlong<Real>(view.top, view.pixel, reference.im, pixels.firstRow, pixels.height)};
}

template <typename Real>
std::vector<int32_t> PerturbedCounts(const ReferenceOrbit& orbit, const PixelOffsets<Real>& offsets,
                                     int32_t maxCount) {
    // The loop reads the orbit's values up to its end unchecked: they must be there.
    if (orbit.Values<Real>().re.size() != static_cast<size_t>(orbit.end) + 1) {
        // An orbit whose end is 100 must hold 101 values of Real, indices 0 to 100; any other size
        // stops here, before a pixel reads it.
        throw std::invalid_argument("the reference orbit was computed for deltas of another type");
    }
    const size_t width = offsets.columns.size();
    std::vector<int32_t> counts(width * offsets.rows.size());
    // Ranges split by whole rows, so no two tasks write the same element and the shared vector
    // needs no lock.
    HandedOverFor(tbb::blocked_range<size_t>(0, offsets.rows.size()), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y < rows.end(); ++y) {
            for (size_t x = 0; x < width; ++x) {
                // Row-major: with a width of 64, column 5 of row 2 lands at 2 * 64 + 5 = 133.
                counts[y * width + x] = PerturbedCount(orbit, offsets.columns[x], offsets.rows[y], maxCount);
            }
        }
    });
    return counts;
}

// The template bodies are visible only in this source, so a delta type used elsewhere must be
// instantiated here or the link fails.
template PixelOffsets<double> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                   const PixelRectangle&);
template PixelOffsets<long double> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                        const PixelRectangle&);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&, const PixelOffsets<double>&,
                                              int32_t);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&,
                                              const PixelOffsets<long double>&, int32_t);
template PixelOffsets<WideFloat> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                      const PixelRectangle&);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&,
                                              const PixelOffsets<WideFloat>&, int32_t);

std::vector<int32_t> DeepCounts(const DeepView& view, const DeepPoint& reference,
                                const ReferenceOrbit& orbit, const PixelRectangle& pixels,
                                int32_t maxCount, DeltaKind kind) {
    // The empty tag argument only carries the type: Real is deduced from it. A kind that doesn't
    // match the orbit's values ends in the exception of PerturbedCounts.
    return WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) {
        return PerturbedCounts(orbit, OffsetsFromReference<Real>(view, reference, pixels), maxCount);
    });
}

template <typename Real>
int32_t SkippingCount(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, Real dcRe, Real dcIm,
                      int32_t maxCount, SkipStatistics* statistics) {
    const skipping::Loop<Real> loop = skipping::LoopOf(orbit, steps, maxCount);
    skipping::Pixel<Real> p{dcRe, dcIm};
    // Count works on p in place, so the statistics and the returned count must be read after it.
    skipping::Count(p, loop);
    skipping::AddStatistics(p, maxCount, statistics);
    return p.count;
}

template int32_t SkippingCount(const ReferenceOrbit&, const LinearSteps<double>&, double, double, int32_t,
                               SkipStatistics*);
template int32_t SkippingCount(const ReferenceOrbit&, const LinearSteps<long double>&, long double, long double,
                               int32_t, SkipStatistics*);

std::vector<int32_t> RowCounts(const DeepPicture& picture, int64_t y, int32_t maxCount) {
    std::vector<int32_t> columns(static_cast<size_t>(picture.Width()));
    for (int32_t x = 0; x < picture.Width(); ++x) columns[static_cast<size_t>(x)] = x;
    std::vector<int32_t> counts(columns.size());
    // The span borrows both vectors by raw pointer; they must outlive the Counts call, which fills
    // counts through it.
    const DeepSpan span{y, columns.data(), columns.size(), counts.data()};
    const std::atomic<bool> never{false};
    // An arena of one slot, which the calling thread takes, keeps parallel work started inside
    // Counts on this thread. execute returns only when the work is done, so the captured locals
    // stay valid.
    tbb::task_arena single(1);
    single.execute([&] { picture.Counts(&span, 1, maxCount, never); });
    return counts;
}
