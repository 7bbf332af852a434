#pragma once
// Yardsticks: the deep engine's loops that the program does not run, which the tests hold its
// fast paths to and the benchmarks measure them against. Linked into the tests and benchmarks
// (mirokan_yardsticks), never into the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/deep_view.h"
#include "deep/linear_steps.h"
#include "deep/reference_orbit.h"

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

// The scalar skipping loop of SkippingCounts for one pixel, with offset (dcRe, dcIm).
template <typename Real>
int32_t SkippingCount(const ReferenceOrbit& orbit, const LinearSteps<Real>& steps, Real dcRe, Real dcIm,
                      int32_t maxCount, SkipStatistics* statistics = nullptr);

// The counts of row y of a picture, every column, on one thread.
std::vector<int32_t> RowCounts(const DeepPicture& picture, int64_t y, int32_t maxCount);

// In the SIMD lanes (deep/skipping_lanes.h): counts[i] = PerturbedCount<double>(orbit, dcRe[i], dcIm, maxCount) for i < n, on the
// calling thread. The orbit must hold double values (else std::invalid_argument).
void PerturbedCountsLanes(const ReferenceOrbit& orbit, const double* dcRe, double dcIm, size_t n,
                          int32_t maxCount, int32_t* counts);

// The same for pixels of one row given by their columns: counts[i] is the count of the
// pixel whose real offset is columnOffsets[columns[i]]. This is what a deep picture's spans
// hold (DeepSpan::columns, and the picture's offsets of every column).
void PerturbedCountsOfColumns(const ReferenceOrbit& orbit, const std::vector<double>& columnOffsets,
                              const int32_t* columns, size_t n, double dcIm, int32_t maxCount,
                              int32_t* counts);

// The plain escape loop in the same lanes, z := z^2 + c from z = 0 until |z|^2 >= 4, of the
// points cRe[i] + cIm i, counted as EscapeCount counts: the floor the perturbation loop is
// measured against, since it does the least work an iteration can.
void EscapeCountsLanes(const double* cRe, double cIm, size_t n, int32_t maxCount, int32_t* counts);
