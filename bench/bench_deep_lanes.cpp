// The deep pixel loop of double deltas in SIMD lanes against the scalar loop and against the
// plain escape loop in the same lanes (z := z^2 + c, the least work an iteration can do),
// in iterations per second on one thread, on every instruction set this processor runs.
// The plain loop and the perturbation loop count the same pixels of a view that double
// still resolves (the centre of a spiral at width 1e-9), so they run over nearly the same
// iteration counts; the perturbation loops also run deep (width 1e-20). Every count of the
// lanes is checked against the scalar loop's before anything is timed.
//   bench_deep_lanes [--smoke] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deep/deep_view.h"
#include "deep/perturbation.h"
#include "deep/skipping_lanes.h"
#include "deep/reference_orbit.h"
#include "tests/support/deep_crop.h"
#include "tests/support/yardsticks.h"

namespace {

const char* const kSpiralRe = "-0.743643887037158704752191506114774";
const char* const kSpiralIm = "0.131825904205311970493132056385139";
// Pixels a deep picture hands a thread at a time.
constexpr size_t kPiece = 32;

struct Setup {
    std::string name;
    int32_t limit;
    ReferenceOrbit orbit;
    PixelOffsets<double> offsets;  // from the reference, the view's centre pixel
    std::vector<double> reals;     // the pixels' own points
    double centreIm;
    std::vector<double> imaginaries;
};

Setup SpiralView(const std::string& width, int32_t size, int32_t limit) {
    const DeepCrop crop = CentredDeepCrop(kSpiralRe, kSpiralIm, width, size);
    const DeepView& view = crop.view;
    const mpfr_prec_t precision = crop.precision;
    const DeepPoint reference = PointOfPixel(view, size / 2, size / 2, precision);
    const std::atomic<bool> cancelled{false};
    Setup s{"spiral " + std::to_string(size) + " x " + std::to_string(size) + ", width " + width + ", " +
                std::to_string(limit),
            limit,
            *ComputeReferenceOrbit(reference, limit, precision, DeltaKind::Double, cancelled, {}),
            OffsetsFromReference<double>(view, reference, {0, 0, size, size}),
            {},
            0.0,
            {}};
    for (int32_t x = 0; x < size; ++x) s.reals.push_back(PointOfPixel(view, x, 0, precision).re.ToDouble());
    for (int32_t y = 0; y < size; ++y) s.imaginaries.push_back(PointOfPixel(view, 0, y, precision).im.ToDouble());
    return s;
}

int64_t Iterations(const std::vector<int32_t>& counts, int32_t limit) {
    int64_t sum = 0;
    for (const int32_t count : counts) sum += std::min(count, limit);
    return sum;
}

std::vector<int32_t> Scalar(const Setup& s) {
    std::vector<int32_t> counts;
    for (const double row : s.offsets.rows)
        for (const double column : s.offsets.columns) counts.push_back(PerturbedCount<double>(s.orbit, column, row, s.limit));
    return counts;
}

// Whole rows at a time, or the pieces a deep picture hands out.
std::vector<int32_t> Lanes(const Setup& s, size_t piece) {
    const size_t width = s.offsets.columns.size();
    std::vector<int32_t> counts(width * s.offsets.rows.size());
    for (size_t y = 0; y < s.offsets.rows.size(); ++y) {
        for (size_t from = 0; from < width; from += piece) {
            PerturbedCountsLanes(s.orbit, s.offsets.columns.data() + from, s.offsets.rows[y],
                                 std::min(piece, width - from), s.limit, counts.data() + y * width + from);
        }
    }
    return counts;
}

std::vector<int32_t> Plain(const Setup& s) {
    const size_t width = s.reals.size();
    std::vector<int32_t> counts(width * s.imaginaries.size());
    for (size_t y = 0; y < s.imaginaries.size(); ++y) {
        EscapeCountsLanes(s.reals.data(), s.imaginaries[y], width, s.limit, counts.data() + y * width);
    }
    return counts;
}

template <typename Loop>
void Measure(benchmark::State& state, const Setup* s, int64_t target, Loop loop) {
    RunLanesOn(target);
    int64_t iterations = 0;
    for (auto _ : state) {
        const std::vector<int32_t> counts = loop(*s);
        iterations += Iterations(counts, s->limit);
        benchmark::DoNotOptimize(counts.data());
    }
    RunLanesOn(0);
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    const int32_t size = smoke ? 16 : 64;
    const int32_t limit = smoke ? 2000 : 20000;
    static const std::vector<Setup> views = {SpiralView("1e-9", size, limit), SpiralView("1e-20", size, limit)};
    const std::vector<SimdTarget> targets = CompiledSimdTargets();
    bool same = true;
    for (const SimdTarget& t : targets) {
        if (!t.supported) {
            std::fprintf(stderr, "%-6s not run by this processor: skipped\n", t.name.c_str());
            continue;
        }
        RunLanesOn(t.bits);
        for (const Setup& s : views) {
            const std::vector<int32_t> scalar = Scalar(s);
            const bool identical = Lanes(s, s.reals.size()) == scalar && Lanes(s, kPiece) == scalar;
            std::fprintf(stderr, "counts %-36s %-6s %s (%lld iterations; plain loop %lld)\n", s.name.c_str(),
                         t.name.c_str(), identical ? "identical" : "DIFFER",
                         static_cast<long long>(Iterations(scalar, s.limit)),
                         static_cast<long long>(Iterations(Plain(s), s.limit)));
            same = same && identical;
        }
    }
    RunLanesOn(0);
    if (!same) return 1;

    for (const Setup& s : views) {
        benchmark::RegisterBenchmark(("scalar/" + s.name).c_str(), Measure<decltype(&Scalar)>, &s, int64_t{0}, &Scalar)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        for (const SimdTarget& t : targets) {
            if (!t.supported) continue;
            const auto rows = [](const Setup& v) { return Lanes(v, v.reals.size()); };
            const auto pieces = [](const Setup& v) { return Lanes(v, kPiece); };
            benchmark::RegisterBenchmark(("lanes-" + t.name + "/" + s.name).c_str(), Measure<decltype(rows)>, &s,
                                         t.bits, rows)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("lanes-" + t.name + "-pieces/" + s.name).c_str(), Measure<decltype(pieces)>,
                                         &s, t.bits, pieces)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            if (&s == &views.front()) {
                benchmark::RegisterBenchmark(("plain-" + t.name + "/" + s.name).c_str(), Measure<decltype(&Plain)>, &s,
                                             t.bits, &Plain)
                    ->Unit(benchmark::kMillisecond)->UseRealTime();
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
