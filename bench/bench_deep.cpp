// The deep engine: the reference orbit's time per depth, and the perturbation pixel loop's
// iterations per second on one thread in each delta type, on the centre of a spiral, plain
// and skipping iterations by linear steps (iterations counted per second, skipped or not).
//   bench_deep [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "deep/deep_picture.h"
#include "deep/deep_view.h"
#include "deep/perturbation.h"
#include "deep/reference_orbit.h"
#include "tests/support/deep_crop.h"
#include "tests/support/yardsticks.h"

namespace {

const char* const kSpiralRe = "-0.743643887037158704752191506114774";
const char* const kSpiralIm = "0.131825904205311970493132056385139";
constexpr int32_t kLimit = 20000;
// Even, so pixel (32, 32) lies half a picture from the left and top edges. One pass over the
// square counts 64 * 64 = 4096 pixels.
constexpr int32_t kSize = 64;

struct Setup {
    DeepView view;
    DeepPoint reference;
    mpfr_prec_t precision;
};

// A kSize x kSize view of the given width about the spiral's centre.
Setup SpiralView(const std::string& width) {
    // The width stays text all the way to here because the smallest one measured, 1e-5000, is
    // below the range of double and long double alike.
    const DeepCrop crop = CentredDeepCrop(kSpiralRe, kSpiralIm, width, kSize);
    const DeepView& view = crop.view;
    const mpfr_prec_t precision = crop.precision;
    // The reference is the point of pixel (32, 32), so the pixels of the square lie from 32 steps
    // before it to 31 steps after it along each axis.
    return {view, PointOfPixel(view, kSize / 2, kSize / 2, precision), precision};
}

void ReferenceOrbitAt(benchmark::State& state, std::string width) {
    const Setup s = SpiralView(width);
    const std::atomic<bool> cancelled{false};
    int32_t iterations = 0;
    for (auto _ : state) {
        // The orbit is computed anew in every pass, while the view and its precision are prepared
        // before the loop and stay out of the time. The cancel flag is never set, so it cannot cut
        // a pass short.
        const auto orbit = ComputeReferenceOrbit(s.reference, kLimit, s.precision, DeltaKind::Double,
                                                 cancelled, {});
        iterations = orbit->end;
        benchmark::DoNotOptimize(orbit);
    }
    state.counters["bits"] = static_cast<double>(s.precision);
    state.counters["iterations"] = iterations;
}

void PixelLoop(benchmark::State& state, std::string width, DeltaKind kind) {
    const Setup s = SpiralView(width);
    const std::atomic<bool> cancelled{false};
    // Computed once, outside the timed loop, and for the same delta kind that DeepCounts is given
    // below. The two must stay in step.
    const ReferenceOrbit orbit = *ComputeReferenceOrbit(s.reference, kLimit, s.precision, kind, cancelled, {});
    // An arena of one slot: the calling thread takes it, so any TBB work started inside execute
    // stays on that thread.
    tbb::task_arena one(1);
    int64_t iterations = 0;
    for (auto _ : state) {
        const std::vector<int32_t> counts = one.execute([&] {
            return DeepCounts(s.view, s.reference, orbit, {0, 0, kSize, kSize}, kLimit, kind);
        });
        // A count can exceed the limit, so it is capped before it is added: 20001 adds 20000.
        for (const int32_t count : counts) iterations += std::min(count, kLimit);
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

// The picture's pixels as the program counts them, skipping.
void SkippingLoop(benchmark::State& state, std::string width) {
    const Setup s = SpiralView(width);
    const std::atomic<bool> never{false};
    // The reference is the same point PixelLoop uses, and it is prepared before the timing starts,
    // so the rate covers the pixels alone.
    const auto reference = ComputeDeepReferenceAt(s.view, kSize, kSize, s.reference, kLimit, never, {});
    const DeepPicture picture(s.view, reference, kSize);
    tbb::task_arena one(1);
    int64_t iterations = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < kSize; ++y) {
            // A pixel adds its full count however much of it was skipped, which keeps this rate
            // comparable with PixelLoop's at the same width.
            for (const int32_t count : RowCounts(picture, y, kLimit)) iterations += std::min(count, kLimit);
        }
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(ReferenceOrbitAt, width_1e_20, std::string("1e-20"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReferenceOrbitAt, width_1e_300, std::string("1e-300"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReferenceOrbitAt, width_1e_1000, std::string("1e-1000"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReferenceOrbitAt, width_1e_5000, std::string("1e-5000"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PixelLoop, double_1e_20, std::string("1e-20"), DeltaKind::Double)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PixelLoop, long_double_1e_20, std::string("1e-20"), DeltaKind::LongDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkippingLoop, double_1e_20, std::string("1e-20"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkippingLoop, long_double_1e_300, std::string("1e-300"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PixelLoop, long_double_1e_300, std::string("1e-300"), DeltaKind::LongDouble)->Unit(benchmark::kMillisecond);
// The same width as double_1e_20 and long_double_1e_20, so the three rates differ by delta type
// and not by picture.
BENCHMARK_CAPTURE(PixelLoop, wide_exponent_1e_20, std::string("1e-20"), DeltaKind::WideExponent)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
