// The pixel loop of double deltas in SIMD lanes, held against the scalar loop on every
// instruction set this processor runs: the same count for every pixel, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "deep/deep_view.h"
#include "deep/linear_steps.h"
#include "deep/perturbation.h"
#include "deep/skipping_lanes.h"
#include "deep/reference_orbit.h"
#include "tests/support/deep_crop.h"
#include "tests/support/yardsticks.h"
#include "tests/support/numbers.h"

namespace {


// A size x size crop about a centre and its offsets from a reference (the centre pixel, or
// the point given), with the reference's orbit in double values.
struct Crop {
    ReferenceOrbit orbit;
    PixelOffsets<double> offsets;
};

Crop MakeCrop(const std::string& re, const std::string& im, const std::string& width, int32_t size,
              int32_t maxCount, const std::string& referenceRe = {}, const std::string& referenceIm = {}) {
    const DeepCrop crop = CentredDeepCrop(re, im, width, size);
    const DeepView& view = crop.view;
    const mpfr_prec_t precision = crop.precision;
    const DeepPoint reference = referenceRe.empty()
                                    ? PointOfPixel(view, size / 2, size / 2, precision)
                                    : DeepPoint{NumberOf(referenceRe, precision), NumberOf(referenceIm, precision)};
    const std::atomic<bool> cancelled{false};
    // Double deltas even where the program would take long double ones (below about
    // 1e-290): the squares of the deltas then fall to subnormal numbers and to zero, which
    // the lanes must round as the scalar loop does.
    std::optional<ReferenceOrbit> orbit =
        ComputeReferenceOrbit(reference, maxCount, precision, DeltaKind::Double, cancelled, {});
    EXPECT_TRUE(orbit.has_value());
    return {orbit ? *orbit : ReferenceOrbit{},
            OffsetsFromReference<double>(view, reference, {0, 0, size, size})};
}

struct LaneCase {
    const char* name;
    std::string re, im, width;
    int32_t size, maxCount;
    std::string referenceRe = {}, referenceIm = {};
};

// About i at 1e-20 and 1e-300: the reference escapes long before many pixels, which rebase
// at its end. The minibrot of period 28 beside i, its reference at a neighbour's nucleus:
// its pixels keep their counts only by rebasing where they pass next to 0. A shallow
// spiral with its reference far outside the view, at -1.9: every pixel rebases again and
// again. The same with its reference at 0, whose orbit stays at 0: the deltas are then the
// pixels' own orbits, where a difference in the last bit of one operation grows into another
// count within a few thousand iterations. And the centre of a spiral at 1e-20, whose counts
// reach 20,000. And the tip of the antenna, -2, whose orbit stays on |z| = 2, and 1e-16 beside
// it, where every pixel stays within rounding of |z| = 2 for dozens of iterations: the lanes
// leave their vectors for the escape test there.
const LaneCase kCases[] = {
    {.name = "the antenna's tip, width 1e-20", .re = "-2", .im = "0", .width = "1e-20", .size = 32,
     .maxCount = 1000},
    {.name = "1e-16 beside the antenna's tip, width 1e-30", .re = "-1.9999999999999999", .im = "0",
     .width = "1e-30", .size = 32, .maxCount = 1000},
    {.name = "width 1e-20 beside i", .re = "1.1e-22", .im = OnePlus(22, "7"), .width = "1e-20", .size = 32,
     .maxCount = 2000},
    {.name = "width 1e-300 beside i", .re = "1.1e-302", .im = OnePlus(302, "7"), .width = "1e-300", .size = 32,
     .maxCount = 2000},
    {.name = "minibrot, width 1e-17", .re = "-0.000000000862148992430291424119091221456828737",
     .im = "1.000000002137268573525448959089252193035972490", .width = "1e-17", .size = 16, .maxCount = 4000,
     .referenceRe = "0.000000000479501295254609213917464978216630348",
     .referenceIm = "1.000000000656838711741631062814733030763960160"},
    {.name = "width 1e-3, reference at -1.9", .re = "-0.7436", .im = "0.1318", .width = "1e-3", .size = 32,
     .maxCount = 3000, .referenceRe = "-1.9", .referenceIm = "0"},
    {.name = "spiral, width 1e-9, reference at 0", .re = "-0.743643887037158704752191506114774",
     .im = "0.131825904205311970493132056385139", .width = "1e-9", .size = 32, .maxCount = 20000,
     .referenceRe = "0", .referenceIm = "0"},
    {.name = "spiral, width 1e-20", .re = "-0.743643887037158704752191506114774",
     .im = "0.131825904205311970493132056385139", .width = "1e-20", .size = 16, .maxCount = 20000},
};

std::vector<int32_t> ScalarCounts(const Crop& crop, int32_t maxCount) {
    std::vector<int32_t> counts;
    for (const double row : crop.offsets.rows) {
        for (const double column : crop.offsets.columns) {
            counts.push_back(PerturbedCount<double>(crop.orbit, column, row, maxCount));
        }
    }
    return counts;
}

std::vector<int32_t> LaneCounts(const Crop& crop, int32_t maxCount) {
    const size_t width = crop.offsets.columns.size();
    std::vector<int32_t> counts(width * crop.offsets.rows.size(), -12345);
    for (size_t y = 0; y < crop.offsets.rows.size(); ++y) {
        PerturbedCountsLanes(crop.orbit, crop.offsets.columns.data(), crop.offsets.rows[y], width, maxCount,
                             counts.data() + y * width);
    }
    return counts;
}

// The plain loop in double, in EscapeCount's order.
int32_t PlainDoubleCount(double px, double py, int32_t maxCount) {
    double zx = 0.0, zy = 0.0;
    for (int32_t i = 0; i < maxCount; ++i) {
        const double t = (zx * zx - zy * zy) + px;
        zy = (zx * 2.0) * zy + py;
        zx = t;
        if (zx * zx + zy * zy >= 4.0) return i + 1;
    }
    return maxCount + 1;
}

size_t Differing(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    return differing;
}

std::string TargetsText() {
    std::string text;
    for (const SimdTarget& t : CompiledSimdTargets()) {
        text += t.name + (t.supported ? " (" + std::to_string(t.lanes) + " lanes) " : " (not here) ");
    }
    return text;
}

}  // namespace

// Named in the messages of failed tests (in the namespace of the type).
void PrintTo(const SimdTarget& target, std::ostream* out) { *out << target.name; }

namespace {

// One run of the suite per instruction set compiled in; a set this processor lacks is
// skipped, not passed.
class Lanes : public testing::TestWithParam<SimdTarget> {
protected:
    void SetUp() override {
        if (!GetParam().supported) GTEST_SKIP() << GetParam().name << " is not run by this processor";
        RunLanesOn(GetParam().bits);
        ASSERT_EQ(LanesTargetName(), GetParam().name);
    }
    void TearDown() override { RunLanesOn(0); }
};

TEST_P(Lanes, CountAsTheScalarLoopOnDeepCrops) {
    std::printf("compiled: %s\n", TargetsText().c_str());
    for (const LaneCase& c : kCases) {
        const Crop crop = MakeCrop(c.re, c.im, c.width, c.size, c.maxCount, c.referenceRe, c.referenceIm);
        const std::vector<int32_t> scalar = ScalarCounts(crop, c.maxCount);
        const std::vector<int32_t> lanes = LaneCounts(crop, c.maxCount);
        const auto [lowest, highest] = std::minmax_element(scalar.begin(), scalar.end());
        std::printf("%s on %s: counts %d to %d, reference escapes at %d, %zu of %zu differ\n", c.name,
                    GetParam().name.c_str(), *lowest, *highest, crop.orbit.escapedAt, Differing(scalar, lanes),
                    scalar.size());
        EXPECT_EQ(lanes, scalar) << c.name;
        // Lanes that are refilled with pixels of different lengths, and rows that end.
        EXPECT_LT(*lowest, *highest) << c.name;
    }
}

// Every limit from none to a few, where the lanes stop together or at once, and an orbit
// shorter than the limit, rebased onto at its end.
TEST_P(Lanes, CountAsTheScalarLoopAtEveryLimitAndOrbitLength) {
    const Crop full = MakeCrop("-0.7436", "0.1318", "1e-3", 12, 3000);
    const Crop shorter = MakeCrop("-0.7436", "0.1318", "1e-3", 12, 50);
    ASSERT_EQ(shorter.orbit.end, 50);
    for (const int32_t limit : {-3, 0, 1, 2, 3, 7, 64, 1000, 3000}) {
        EXPECT_EQ(LaneCounts(full, limit), ScalarCounts(full, limit)) << "limit " << limit;
        EXPECT_EQ(LaneCounts(shorter, limit), ScalarCounts(shorter, limit)) << "limit " << limit;
    }
}

// Any number of pixels, fewer than the lanes or not a multiple of them, each where it
// belongs; and pixels given by their columns in any order, some twice.
TEST_P(Lanes, PutEveryCountInItsPlace) {
    const Crop crop = MakeCrop("-0.7436", "0.1318", "1e-3", 40, 3000, "-1.9", "0");
    const std::vector<double>& columns = crop.offsets.columns;
    const double row = crop.offsets.rows[7];
    for (const size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{9}, size_t{17}, size_t{40}}) {
        std::vector<int32_t> counts(n + 1, -1);
        PerturbedCountsLanes(crop.orbit, columns.data(), row, n, 3000, counts.data());
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(counts[i], PerturbedCount<double>(crop.orbit, columns[i], row, 3000)) << n << " pixels, " << i;
        }
        EXPECT_EQ(counts[n], -1) << "written past the last of " << n;
    }
    std::vector<int32_t> picked(60);
    std::mt19937 random(20);
    for (int32_t& column : picked) column = static_cast<int32_t>(random() % columns.size());
    std::vector<int32_t> counts(picked.size());
    PerturbedCountsOfColumns(crop.orbit, columns, picked.data(), picked.size(), row, 3000, counts.data());
    for (size_t i = 0; i < picked.size(); ++i) {
        EXPECT_EQ(counts[i], PerturbedCount<double>(crop.orbit, columns[static_cast<size_t>(picked[i])], row, 3000))
            << "column " << picked[i];
    }
}

// The skipping loop with its plain steps in the lanes: the counts and the statistics of the
// scalar skipping loop, on crops whose pixels skip most of their iterations (the centre of
// the spiral at 1e-30), whose reference escapes before them (beside i) or whose squared
// deltas fall to subnormal numbers (1e-300 in double deltas), or whose pixels stand within
// rounding of |z| = 2 (1e-16 beside the antenna's tip, -2); at limits that stop pixels in
// the middle of their runs and at limits they escape within; the columns given in an order
// of their own.
struct SkipCase {
    const char* name;
    std::string re, im, width;
    int32_t size;
    std::vector<int32_t> limits;  // the first the orbit's
};
const SkipCase kSkipCases[] = {
    {.name = "width 1e-20 beside i", .re = "1.1e-22", .im = OnePlus(22, "7"), .width = "1e-20", .size = 32,
     .limits = {2000, 667}},
    {.name = "1e-16 beside the antenna's tip, width 1e-30", .re = "-1.9999999999999999", .im = "0",
     .width = "1e-30", .size = 32, .limits = {1000, 100}},
    {.name = "width 1e-300 beside i", .re = "1.1e-302", .im = OnePlus(302, "7"), .width = "1e-300", .size = 32,
     .limits = {2000, 667}},
    {.name = "spiral, width 1e-30", .re = "-0.743643887037158704752191506114774",
     .im = "0.131825904205311970493132056385139", .width = "1e-30", .size = 24, .limits = {40000, 20000, 6667}},
};

TEST_P(Lanes, SkipAsTheScalarSkippingLoop) {
    for (const SkipCase& c : kSkipCases) {
        SCOPED_TRACE(c.name);
        const Crop crop = MakeCrop(c.re, c.im, c.width, c.size, c.limits[0]);
        long double largest = 0.0L;
        for (const double row : crop.offsets.rows) {
            for (const double column : crop.offsets.columns) {
                largest = std::max(largest, std::hypot(static_cast<long double>(column), static_cast<long double>(row)));
            }
        }
        const std::atomic<bool> cancelled{false};
        const std::optional<LinearSteps<double>> steps =
            ComputeLinearSteps<double>(crop.orbit, largest * (1.0L + 0x1p-40L), cancelled);
        ASSERT_TRUE(steps.has_value());
        std::vector<int32_t> columns(crop.offsets.columns.size());
        std::iota(columns.begin(), columns.end(), 0);
        std::shuffle(columns.begin(), columns.end(), std::mt19937(7));
        size_t escaped = 0;
        for (const int32_t maxCount : c.limits) {
            SCOPED_TRACE(maxCount);
            SkipStatistics scalar, lanes;
            size_t differing = 0;
            for (const double row : crop.offsets.rows) {
                std::vector<int32_t> expected(columns.size()), counts(columns.size(), -12345);
                SkippingCounts<double>(crop.orbit, *steps, crop.offsets.columns.data(), columns.data(),
                                       columns.size(), row, maxCount, expected.data(), &scalar);
                SkippingCountsLanes(crop.orbit, *steps, crop.offsets.columns.data(), columns.data(), columns.size(),
                                    row, maxCount, counts.data(), &lanes);
                differing += Differing(expected, counts);
                escaped += static_cast<size_t>(
                    std::count_if(expected.begin(), expected.end(), [&](int32_t n) { return n <= maxCount; }));
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(lanes.iterations, scalar.iterations);
            EXPECT_EQ(lanes.skipped, scalar.skipped);
            EXPECT_EQ(lanes.interiorPixels, scalar.interiorPixels);
            EXPECT_EQ(lanes.interiorIterations, scalar.interiorIterations);
            EXPECT_GT(scalar.skipped, scalar.iterations / 10);  // not a case where nothing skips
        }
        EXPECT_GT(escaped, 0u);  // nor one where nothing escapes
    }
}

// The yardstick of the benchmarks counts as the plain loop does.
TEST_P(Lanes, PlainEscapeLoopCountsAsThePlainLoop) {
    std::vector<double> reals;
    for (int32_t x = 0; x < 203; ++x) reals.push_back(-2.0 + x * (2.6 / 202));
    for (const double y : {-1.5, -0.6, 0.0, 0.1318, 1.0}) {
        for (const int32_t limit : {0, 1, 5, 4096}) {
            std::vector<int32_t> counts(reals.size());
            EscapeCountsLanes(reals.data(), y, reals.size(), limit, counts.data());
            for (size_t i = 0; i < reals.size(); ++i) {
                ASSERT_EQ(counts[i], PlainDoubleCount(reals[i], y, limit)) << reals[i] << " + " << y << "i, " << limit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, Lanes, testing::ValuesIn(CompiledSimdTargets()),
                         [](const testing::TestParamInfo<SimdTarget>& info) { return info.param.name; });

TEST(LanesOf, TheProcessorAreChosenAndEveryCompiledSetIsKnown) {
    const std::vector<SimdTarget> targets = CompiledSimdTargets();
    ASSERT_FALSE(targets.empty());
    // A fallback every x86-64 runs, and the best set the processor has is the one chosen.
    EXPECT_TRUE(targets.back().supported);
    const auto best = std::find_if(targets.begin(), targets.end(), [](const SimdTarget& t) { return t.supported; });
    EXPECT_EQ(LanesTargetName(), best->name);
    for (const SimdTarget& t : targets) {
        if (!t.supported) {
            EXPECT_THROW(RunLanesOn(t.bits), std::invalid_argument) << t.name;
        }
    }
    EXPECT_EQ(LanesTargetName(), best->name);
}

TEST(LanesOf, AnOrbitOfAnotherTypeIsRefused) {
    const std::atomic<bool> cancelled{false};
    const DeepPoint point{BigFloat(-0.75L, 64), BigFloat(0.1L, 64)};
    const ReferenceOrbit orbit = *ComputeReferenceOrbit(point, 100, 64, DeltaKind::LongDouble, cancelled, {});
    const double dc = 0.0;
    int32_t count = 0;
    EXPECT_THROW(PerturbedCountsLanes(orbit, &dc, 0.0, 1, 100, &count), std::invalid_argument);
}

}  // namespace
