// The fast escape count and the threaded engine give the plain loop's counts, bit for bit.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "render/count_engine.h"
#include "render/escape.h"
#include "render/fast_escape.h"
#include "render/pair_escape.h"

namespace {

struct View {
    const char* name;
    Extended left, top, width;
    int size;
    int32_t maxCount;
};

// Whole views, sampled on a grid accumulated as the renderer accumulates it.
TEST(EscapeCountFast, EqualsThePlainLoopOverWholeViews) {
    const View views[] = {
        {"start-up", -2.0L, -1.5L, 3.0L, 96, 4096},
        {"interior", -0.35L, -0.25L, 0.5L, 24, 65536},
        {"boundary", -0.7454296L, 0.113L, 1e-5L, 48, 8192},
        {"seahorse", -0.75L, -0.1L, 0.01L, 40, 131072},
        // Low limits, where most points end in the last bursts of the pair kernel.
        {"seahorse at 256", -0.75L, -0.1L, 0.01L, 200, 256},
        {"seahorse at 512", -0.75L, -0.1L, 0.01L, 200, 512},
        {"period-2 bulb edge", -1.26L, -0.01L, 0.02L, 40, 16384},
        {"limits", -2.0L, -1.5L, 3.0L, 32, 0},
        {"limit 1", -2.0L, -1.5L, 3.0L, 32, 1},
    };
    for (const View& v : views) {
        const Extended dot = v.width / static_cast<Extended>(v.size);
        std::vector<Extended> reals;
        Extended px = v.left;
        for (int x = 0; x < v.size; ++x, px = dot + px) reals.push_back(px);
        Extended py = v.top;
        int differingFast = 0, differingPairs = 0;
        std::vector<int32_t> pairs(reals.size());
        for (int y = 0; y < v.size; ++y, py = dot + py) {
            // Rows of every length, so that the pairs end in every way.
            const size_t n = reals.size() - static_cast<size_t>(y % 3);
            CountsPairwise(reals.data(), n, py, v.maxCount, pairs.data());
            for (size_t x = 0; x < n; ++x) {
                const int32_t plain = EscapeCount(reals[x], py, v.maxCount);
                differingFast += EscapeCountFast(reals[x], py, v.maxCount) != plain;
                differingPairs += pairs[x] != plain;
            }
        }
        EXPECT_EQ(differingFast, 0) << v.name;
        EXPECT_EQ(differingPairs, 0) << v.name;
    }
}

// Points where an orbit or its arithmetic is unusual: fixed points, exact cycles, zeros of
// either sign, denormals, huge and non-finite coordinates.
TEST(EscapeCountFast, EqualsThePlainLoopAtOddPoints) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended tiny = std::numeric_limits<Extended>::denorm_min();
    const std::pair<Extended, Extended> points[] = {
        {0.0L, 0.0L},   {-0.0L, -0.0L}, {-1.0L, 0.0L},  {-2.0L, 0.0L}, {0.25L, 0.0L},
        {-0.75L, 0.0L}, {0.0L, 1.0L},   {-0.1225611668766536L, 0.7448617666197442L},
        {tiny, tiny},   {-tiny, tiny},  {1e-4940L, -3e-4940L}, {2.0L, 2.0L},
        {1e4000L, 0.0L}, {inf, 0.0L},   {-inf, 1.0L},   {nan, 0.0L},   {0.0L, nan},
        {-1.75L, 0.0L}, {-1.7548776662466927L, 0.0L},
    };
    for (int32_t maxCount : {0, 1, 2, 63, 64, 65, 256, 131072}) {
        for (const auto& [x, y] : points) {
            const int32_t plain = EscapeCount(x, y, maxCount);
            EXPECT_EQ(EscapeCountFast(x, y, maxCount), plain)
                << static_cast<double>(x) << " + " << static_cast<double>(y) << "i at " << maxCount;
            // In a pair with a point that takes long, and with one that escapes at once.
            for (Extended partner : {-0.1L, 3.0L}) {
                const Extended row[] = {x, partner, x};
                int32_t counts[3];
                CountsPairwise(row, 3, y, maxCount, counts);
                EXPECT_EQ(counts[0], plain) << static_cast<double>(x) << " + " << static_cast<double>(y) << "i";
                EXPECT_EQ(counts[2], plain) << static_cast<double>(x) << " + " << static_cast<double>(y) << "i";
                EXPECT_EQ(counts[1], EscapeCount(partner, y, maxCount));
            }
        }
    }
}

// A real point c > 1/4 whose plain count (with a limit far above) is exactly n: the count
// falls as c grows beyond the cusp, so c is found by bisection.
Extended PointEscapingAt(int32_t n) {
    const int32_t limit = n + 1000;
    Extended inside = 0.25L, outside = 2.0L;  // counts above n, and at most n
    for (int i = 0; i < 200 && EscapeCount(inside, 0.0L, limit) != n; ++i) {
        const Extended middle = (inside + outside) * 0.5L;
        if (middle == inside || middle == outside) break;
        (EscapeCount(middle, 0.0L, limit) > n ? inside : outside) = middle;
    }
    return EscapeCount(inside, 0.0L, limit) == n ? inside : outside;
}

// A row whose points escape at every count from the limit - 1 to the limit + 64, shuffled
// among points of the set: the last iterations, the black counts and the kernel's bursts at
// the end of the loop all give the plain loop's counts.
TEST(EscapeCountFast, EqualsThePlainLoopAtEveryCountAroundTheLimit) {
    for (const int32_t maxCount : {256, 512, 4096}) {
        std::vector<Extended> row;
        for (int32_t n = maxCount - 1; n <= maxCount + 64; ++n) {
            const Extended c = PointEscapingAt(n);
            ASSERT_EQ(EscapeCount(c, 0.0L, n + 1000), n) << "no point escapes at " << n;
            row.push_back(c);
            if (n % 3 == 0) row.push_back(-0.1L);  // interior points between them
        }
        std::reverse(row.begin() + static_cast<long>(row.size() / 2), row.end());
        std::vector<int32_t> pairs(row.size()), threaded(row.size());
        CountsPairwise(row.data(), row.size(), 0.0L, maxCount, pairs.data());
        ThreadedCountEngine(3).Counts(row.data(), row.size(), 0.0L, maxCount, threaded.data());
        for (size_t i = 0; i < row.size(); ++i) {
            const int32_t plain = EscapeCount(row[i], 0.0L, maxCount);
            EXPECT_EQ(EscapeCountFast(row[i], 0.0L, maxCount), plain) << maxCount << " point " << i;
            EXPECT_EQ(pairs[i], plain) << maxCount << " point " << i;
            EXPECT_EQ(threaded[i], plain) << maxCount << " point " << i;
        }
    }
}

// The default pool is as large as the set of CPUs the process may run on (taskset, a
// container's CPU set), not the machine's count.
TEST(AvailableThreads, AreTheCpusOfTheAffinityMask) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    EXPECT_EQ(AvailableThreads(), static_cast<unsigned>(CPU_COUNT(&cpus)));
}

// Many rows on pools of different sizes: every count in its place, whatever thread made it.
TEST(ThreadedCountEngine, MatchesTheSerialEngine) {
    const int n = 333;
    std::vector<Extended> px(n);
    Extended p = -2.0L;
    for (int i = 0; i < n; ++i, p = (3.0L / n) + p) px[i] = p;
    SerialCountEngine serial;
    for (unsigned threads : {1u, 2u, 7u, 0u}) {
        ThreadedCountEngine engine(threads);
        EXPECT_EQ(engine.Threads(), threads == 0 ? AvailableThreads() : threads);
        for (int row = 0; row < 40; ++row) {
            const Extended py = -1.5L + row * 0.075L;
            const size_t count = static_cast<size_t>(1 + (row * 37) % n);  // rows of any length
            std::vector<int32_t> expected(count), got(count, -1);
            serial.Counts(px.data(), count, py, 512, expected.data());
            engine.Counts(px.data(), count, py, 512, got.data());
            ASSERT_EQ(got, expected) << "threads " << threads << " row " << row;
        }
    }
}

// Many rows in one call, as a batch render and the rows ahead ask for them: rows of every
// length (empty ones too) and neighbouring imaginary parts of both signs of zero, counted in
// one run of the pair kernel on one thread and shared out on several. A lane never pairs
// points of two rows, and the last point of each run goes on alone from where it stood.
TEST(ThreadedCountEngine, ManyRowsInOneCallGiveThePlainLoopsCounts) {
    struct Case {
        const char* name;
        Extended left, top, dot;
        int32_t maxCount;
    };
    const Case cases[] = {
        {"start-up", -2.0L, -1.5L, 3.0L / 90, 4096},
        {"boundary", -0.7454296L, 0.113L, 1e-5L / 90, 8192},
        {"seahorse at 300", -0.75L, -0.1L, 0.01L / 90, 300},
        {"about the real axis", -1.9L, -0.0L, 1e-3L, 2048},
    };
    for (const Case& c : cases) {
        std::vector<Extended> reals(90);
        Extended px = c.left;
        for (Extended& r : reals) {
            r = px;
            px = c.dot + px;
        }
        std::vector<Extended> pys;
        Extended py = c.top;
        for (int y = 0; y < 60; ++y, py = c.dot + py) pys.push_back(py);
        pys.insert(pys.begin() + 20, {0.0L, -0.0L, 0.0L});
        std::vector<std::vector<int32_t>> expected(pys.size());
        std::vector<size_t> lengths(pys.size());
        for (size_t y = 0; y < pys.size(); ++y) {
            lengths[y] = (y * 37) % (reals.size() + 1);
            for (size_t x = 0; x < lengths[y]; ++x) expected[y].push_back(EscapeCount(reals[x], pys[y], c.maxCount));
        }
        for (unsigned threads : {1u, 3u, 0u}) {
            std::vector<std::vector<int32_t>> got(pys.size());
            std::vector<RowSpan> spans;
            for (size_t y = 0; y < pys.size(); ++y) {
                got[y].assign(lengths[y], -1);
                spans.push_back({reals.data(), lengths[y], pys[y], got[y].data()});
            }
            ThreadedCountEngine(threads).Counts(spans.data(), spans.size(), c.maxCount);
            for (size_t y = 0; y < pys.size(); ++y) {
                ASSERT_EQ(got[y], expected[y]) << c.name << ", threads " << threads << ", row " << y;
            }
        }
    }
}

// The nice value a worker of the engine runs its work at. Waits until the task is gone too,
// so that nothing of it is left in flight when the test ends (the leak sanitizer would take
// it for a leak): the last copy of its guard, the task's own, says so when it goes.
int WorkerNice(ThreadedCountEngine& engine) {
    std::promise<int> nice;
    std::promise<void> gone;
    std::shared_ptr<void> guard(nullptr, [&gone](void*) { gone.set_value(); });
    engine.Enqueue([&nice, guard] { nice.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))); });
    guard.reset();
    const int value = nice.get_future().get();
    gone.get_future().wait();
    return value;
}

// Work done on the scheduler's workers can be made to yield to the threads of the process,
// the thread that asks included; asked for nothing, it runs as nice as the process.
TEST(ThreadedCountEngine, WorkersRunItsWorkAsNiceAsAsked) {
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ThreadedCountEngine plain(2);
    EXPECT_EQ(WorkerNice(plain), own);
    ThreadedCountEngine nicer(2, 5);
    EXPECT_GE(WorkerNice(nicer), std::min(own + 5, 19));
}

}  // namespace

namespace {

// The shrunk cardioid and bulb test stands in for the iteration only where the plain loop
// never escapes. Proven on dense samples just inside both trusted edges at the highest limit,
// where the orbits settle slowest; the samples are shared among the CPUs the process may use.
TEST(InsideMainComponents, TrustedOnlyWhereThePlainLoopNeverEscapes) {
    constexpr int kSamples = 1536;
    constexpr int32_t kLimit = 131072;
    std::vector<std::pair<Extended, Extended>> points;
    const Extended pi = 3.14159265358979323846264338327950288L;
    for (int k = 0; k < kSamples; ++k) {
        const Extended t = 2.0L * pi * k / kSamples;
        // On the trusted edge of the cardioid, a hair inside: mu = r e^(it), c = mu/2 - mu^2/4.
        const Extended r = kTrustedMultiplier * (1.0L - 1e-12L);
        const Extended muRe = r * std::cos(t), muIm = r * std::sin(t);
        points.push_back({muRe / 2 - (muRe * muRe - muIm * muIm) / 4, muIm / 2 - (muRe * muIm) / 2});
        // On the trusted edge of the period-2 bulb.
        const Extended radius = kTrustedMultiplier / 4 * (1.0L - 1e-12L);
        points.push_back({-1.0L + radius * std::cos(t), radius * std::sin(t)});
    }
    std::vector<int32_t> plain(points.size());
    std::vector<std::thread> threads;
    const unsigned n = AvailableThreads();
    for (unsigned w = 0; w < n; ++w) {
        threads.emplace_back([&, w] {
            for (size_t i = w; i < points.size(); i += n) {
                plain[i] = EscapeCount(points[i].first, points[i].second, kLimit);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    int trusted = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!InsideMainComponents(points[i].first, points[i].second)) continue;
        ++trusted;
        EXPECT_EQ(plain[i], kLimit + 1) << static_cast<double>(points[i].first) << " + "
                                        << static_cast<double>(points[i].second) << "i";
    }
    EXPECT_GT(trusted, static_cast<int>(points.size()) * 9 / 10);  // the samples are really inside

    // Beyond the trusted edges nothing is taken on trust.
    EXPECT_FALSE(InsideMainComponents(0.25L, 0.0L));    // the cusp
    EXPECT_FALSE(InsideMainComponents(-0.75L, 0.0L));   // where cardioid and bulb touch
    EXPECT_FALSE(InsideMainComponents(-1.25L, 0.0L));   // the bulb's far edge
    EXPECT_FALSE(InsideMainComponents(0.0L, 0.65L));
    EXPECT_TRUE(InsideMainComponents(0.0L, 0.0L));
    EXPECT_TRUE(InsideMainComponents(-1.0L, 0.0L));
}

}  // namespace
