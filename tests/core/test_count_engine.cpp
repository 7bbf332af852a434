// The fast escape count and the threaded engine give the plain loop's counts, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/count_engine.h"
#include "render/escape.h"
#include "render/fast_escape.h"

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
        {"period-2 bulb edge", -1.26L, -0.01L, 0.02L, 40, 16384},
        {"limits", -2.0L, -1.5L, 3.0L, 32, 0},
        {"limit 1", -2.0L, -1.5L, 3.0L, 32, 1},
    };
    for (const View& v : views) {
        const Extended dot = v.width / static_cast<Extended>(v.size);
        Extended py = v.top;
        int differing = 0;
        for (int y = 0; y < v.size; ++y, py = dot + py) {
            Extended px = v.left;
            for (int x = 0; x < v.size; ++x, px = dot + px) {
                differing += EscapeCountFast(px, py, v.maxCount) != EscapeCount(px, py, v.maxCount);
            }
        }
        EXPECT_EQ(differing, 0) << v.name;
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
    for (int32_t maxCount : {1, 2, 256, 131072}) {
        for (const auto& [x, y] : points) {
            EXPECT_EQ(EscapeCountFast(x, y, maxCount), EscapeCount(x, y, maxCount))
                << static_cast<double>(x) << " + " << static_cast<double>(y) << "i at " << maxCount;
        }
    }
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
        EXPECT_EQ(engine.Threads(), threads == 0 ? HardwareThreads() : threads);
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

}  // namespace
