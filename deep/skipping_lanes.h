#pragma once
// The pixel loop of deep drawings in double deltas, run in the processor's SIMD lanes: the
// lanes iterate pixels side by side, each at its own iteration of the reference, and a lane
// whose pixel is done takes the next pixel at once, so the lanes stay full. (The plain
// perturbation loop and the plain escape loop in the same lanes, which only the tests and
// benchmarks run, are in tests/support/yardsticks.h.) The instruction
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

// SkippingCounts<double> with the plain steps in the lanes: the same counts (and the
// same statistics) for the pixels of one row, counts[k] that of the pixel with offset
// (dcRe[columns[k]], dcIm), on the calling thread. The skips, the rebasing and the tests for
// repeating states are those of the scalar loop, run for one lane at a time.
void SkippingCountsLanes(const ReferenceOrbit& orbit, const LinearSteps<double>& steps, const double* dcRe,
                         const int32_t* columns, size_t n, double dcIm, int32_t maxCount, int32_t* counts,
                         SkipStatistics* statistics = nullptr);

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
