// The escape-count engine against the plain loop: one thread, all threads, on fixed views.
// Every count is checked against the plain loop's before anything is timed.
//   bench_kernel [--smoke] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>

#include "bench/views.h"
#include "render/count_engine.h"
#include "render/escape.h"

namespace {

// Counts are stored row after row, so point c of measured row r sits at r * reals.size() + c. The
// engine variants fill the same layout, which lets CountsMatch compare whole vectors with ==.
std::vector<int32_t> PlainCounts(const BenchView& v, const ViewPoints& p) {
    std::vector<int32_t> counts;
    for (Extended y : p.imaginaries)
        for (Extended x : p.reals) counts.push_back(EscapeCount(x, y, v.maxCount));
    return counts;
}

std::vector<int32_t> EngineCounts(CountEngine& engine, const BenchView& v, const ViewPoints& p) {
    // Sized in full before the first call, because each row is written through a raw pointer into
    // its own slice and the buffer must not move.
    std::vector<int32_t> counts(p.reals.size() * p.imaginaries.size());
    for (size_t r = 0; r < p.imaginaries.size(); ++r) {
        engine.Counts(p.reals.data(), p.reals.size(), p.imaginaries[r], v.maxCount,
                      counts.data() + r * p.reals.size());
    }
    return counts;
}

// The measured rows handed out sixteen at a time, as a batch render hands them.
std::vector<int32_t> EngineCountsInBlocks(CountEngine& engine, const BenchView& v, const ViewPoints& p) {
    constexpr size_t kBlock = 16;
    std::vector<int32_t> counts(p.reals.size() * p.imaginaries.size());
    std::vector<RowSpan> spans;
    for (size_t first = 0; first < p.imaginaries.size(); first += kBlock) {
        spans.clear();
        // The last block may be short: 100 measured rows make six blocks of 16 and one of 4.
        for (size_t r = first; r < std::min(p.imaginaries.size(), first + kBlock); ++r) {
            spans.push_back({p.reals.data(), p.reals.size(), p.imaginaries[r], counts.data() + r * p.reals.size()});
        }
        engine.Counts(spans.data(), spans.size(), v.maxCount);
    }
    return counts;
}

void Plain(benchmark::State& state, BenchView v) {
    const ViewPoints p = PointsOf(v);
    for (auto _ : state) benchmark::DoNotOptimize(PlainCounts(v, p));
    // Counts only the measured points, not the whole picture: 800 x 800 with a rowStride of 4
    // gives 200 rows, so 160000 points.
    state.counters["points"] = static_cast<double>(p.reals.size() * p.imaginaries.size());
    state.counters["threads"] = 1;
}

void Engine(benchmark::State& state, BenchView v, unsigned threads) {
    const ViewPoints p = PointsOf(v);
    // Built outside the timed loop, so that setting up the engine is not part of the figure.
    ThreadedCountEngine engine(threads);
    for (auto _ : state) benchmark::DoNotOptimize(EngineCounts(engine, v, p));
    state.counters["points"] = static_cast<double>(p.reals.size() * p.imaginaries.size());
    // Read back from the engine rather than from the argument, since the engine-all runs pass 0.
    state.counters["threads"] = engine.Threads();
}

void EngineBlocks(benchmark::State& state, BenchView v) {
    const ViewPoints p = PointsOf(v);
    ThreadedCountEngine engine(0);
    for (auto _ : state) benchmark::DoNotOptimize(EngineCountsInBlocks(engine, v, p));
    state.counters["points"] = static_cast<double>(p.reals.size() * p.imaginaries.size());
    state.counters["threads"] = engine.Threads();
}

// Identical counts everywhere, or no figures at all.
bool CountsMatch(const std::vector<BenchView>& views) {
    bool all = true;
    for (const BenchView& v : views) {
        const ViewPoints p = PointsOf(v);
        const auto plain = PlainCounts(v, p);
        for (unsigned threads : {1u, 0u}) {
            ThreadedCountEngine engine(threads);
            const bool same = EngineCounts(engine, v, p) == plain &&
                              EngineCountsInBlocks(engine, v, p) == plain;
            std::fprintf(stderr, "counts %-30s threads %-3u %s\n", v.name.c_str(), engine.Threads(),
                         same ? "identical" : "DIFFER");
            // A mismatch does not end the loop, so the report on stderr still covers every view
            // and both thread settings.
            all = all && same;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
            // Closes the gap so that the benchmark library sees only the remaining arguments: with
            // one flag after --smoke, argc goes from 3 to 2 and that flag moves to argv[1].
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    const auto views = BenchViews(smoke);
    // Runs before anything is registered; a single differing count ends the program with status 1
    // and no timings.
    if (!CountsMatch(views)) return 1;

    for (const BenchView& v : views) {
        // The iteration count is fixed, which keeps the slow plain loop to one pass per view. Real
        // time is used because the main thread's CPU time would leave out work done on other
        // threads.
        benchmark::RegisterBenchmark(("plain/" + v.name).c_str(), Plain, v)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("engine-1/" + v.name).c_str(), Engine, v, 1u)
            ->Unit(benchmark::kMillisecond)->Iterations(smoke ? 1 : 2)->UseRealTime();
        benchmark::RegisterBenchmark(("engine-all/" + v.name).c_str(), Engine, v, 0u)
            ->Unit(benchmark::kMillisecond)->Iterations(smoke ? 1 : 3)->UseRealTime();
        benchmark::RegisterBenchmark(("engine-blocks/" + v.name).c_str(), EngineBlocks, v)
            ->Unit(benchmark::kMillisecond)->Iterations(smoke ? 1 : 3)->UseRealTime();
    }
    // Flags such as a name filter are read here and applied by the run that follows, so the
    // registrations above must already be in place.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
