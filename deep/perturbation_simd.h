#pragma once
// The pixel loop of deep drawings in double deltas, run in the processor's SIMD lanes: the
// lanes iterate pixels side by side, each at its own iteration of the reference, and a lane
// whose pixel is done takes the next pixel at once, so the lanes stay full. The instruction
// set is chosen when the loop first runs, from those the processor has (AVX-512, AVX2,
// SSE4, SSSE3; with none of them, plain SSE2 runs the scalar loop): one build runs on any
// x86-64. Every lane does the scalar loop's operations in its order, none fused, and
// compares as it compares, so the counts are those of PerturbedCount<double> on every
// instruction set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deep/linear_steps.h"
#include "deep/reference_orbit.h"

// counts[i] = PerturbedCount<double>(orbit, dcRe[i], dcIm, maxCount) for i < n, on the
// calling thread. The orbit must hold double values (else std::invalid_argument).
void PerturbedCountsLanes(const ReferenceOrbit& orbit, const double* dcRe, double dcIm, size_t n,
                          int32_t maxCount, int32_t* counts);

// The same for pixels of one row given by their columns: counts[i] is the count of the
// pixel whose real offset is columnOffsets[columns[i]]. This is what a deep picture's spans
// hold (DeepSpan::columns, and the picture's offsets of every column).
void PerturbedCountsOfColumns(const ReferenceOrbit& orbit, const std::vector<double>& columnOffsets,
                              const int32_t* columns, size_t n, double dcIm, int32_t maxCount,
                              int32_t* counts);

// SkippingCounts<double> with the plain steps in the same lanes: the same counts (and the
// same statistics) for the pixels of one row, counts[k] that of the pixel with offset
// (dcRe[columns[k]], dcIm), on the calling thread. The skips, the rebasing and the tests for
// repeating states are those of the scalar loop, run for one lane at a time.
void SkippingCountsLanes(const ReferenceOrbit& orbit, const LinearSteps<double>& steps, const double* dcRe,
                         const int32_t* columns, size_t n, double dcIm, int32_t maxCount, int32_t* counts,
                         SkipStatistics* statistics = nullptr);

// The plain escape loop in the same lanes, z := z^2 + c from z = 0 until |z|^2 >= 4, of the
// points cRe[i] + cIm i, counted as EscapeCount counts: the floor the perturbation loop is
// measured against, since it does the least work an iteration can.
void EscapeCountsLanes(const double* cRe, double cIm, size_t n, int32_t maxCount, int32_t* counts);

// The instruction sets the lanes are compiled for, best first, and whether this processor
// runs each.
struct SimdTarget {
    int64_t bits;  // the set's bit, for RunLanesOn
    std::string name;
    size_t lanes;  // doubles in one of its vectors
    bool supported;
};
std::vector<SimdTarget> CompiledSimdTargets();

// Runs the lanes, from now on and in every thread, on the given set only (for the tests and
// the benchmarks, which compare the sets); 0 goes back to the best the processor has. A set
// the processor lacks is refused (std::invalid_argument): it would stop the program.
void RunLanesOn(int64_t bits);
// The name of the set the lanes run on now.
std::string LanesTargetName();
