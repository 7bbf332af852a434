// The Auto iteration limit of deep zoom: the rule on counts, the probe's pixels, the references
// it grows and cuts (exactly those a render at the limit computes), and on small crops of the
// deep test views a limit whose picture is that of a far higher limit to within 0.5 %, the same
// on any number of threads.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "deep/auto_iterations.h"
#include "deep/deep_picture.h"
#include "render/escape.h"
#include "tests/support/deep_crop.h"
#include "tests/support/yardsticks.h"

namespace {

const std::atomic<bool> kNever{false};

// Counts of a probe: `share` of n pixels in each rung k (escaping at 2^k), the rest not escaped.
std::vector<int32_t> Probe(int32_t n, const std::vector<std::pair<int, int32_t>>& rungs, int32_t probeLimit) {
    std::vector<int32_t> counts;
    for (const auto& [k, pixels] : rungs) counts.insert(counts.end(), static_cast<size_t>(pixels), int32_t{1} << k);
    counts.resize(static_cast<size_t>(n), probeLimit + 1);
    return counts;
}

// The rule on probes made to tell one thing each.
TEST(AutoLimit, TheRuleOnProbes) {
    const struct {
        const char* name;
        int32_t probeLimit;
        std::vector<std::pair<int, int32_t>> rungs;  // rung, pixels of 10000
        std::optional<int32_t> limit;
    } cases[] = {
        {.name = "every pixel escapes in one rung", .probeLimit = 4096, .rungs = {{12, 10000}}, .limit = 4096},
        {.name = "a few pixels past the rest, within the tolerance", .probeLimit = 4096,
         .rungs = {{9, 9990}, {10, 5}, {11, 5}}, .limit = 512},
        {.name = "the same a few more: one rung up", .probeLimit = 4096, .rungs = {{9, 9940}, {10, 50}, {11, 10}},
         .limit = 1024},
        {.name = "nothing escaped yet", .probeLimit = 1024, .rungs = {}, .limit = std::nullopt},
        {.name = "the first escapes in the last rung but one", .probeLimit = 8192, .rungs = {{12, 5000}},
         .limit = std::nullopt},
        {.name = "a few pixels not escaped yet, within the tolerance", .probeLimit = 16384, .rungs = {{14, 9990}},
         .limit = 16384},
        {.name = "the same a few more", .probeLimit = 16384, .rungs = {{14, 9940}}, .limit = std::nullopt},
        {.name = "interior beside escapes long done", .probeLimit = 8192, .rungs = {{8, 9000}}, .limit = 256},
        {.name = "the rungs fall slowly: the tail beyond is unknown", .probeLimit = 8192,
         .rungs = {{8, 9000}, {12, 100}, {13, 90}}, .limit = std::nullopt},
        {.name = "the rungs fall fast: the tail beyond is estimated", .probeLimit = 8192,
         .rungs = {{8, 9900}, {12, 8}, {13, 1}}, .limit = 256},
        // About a minibrot (its view at 3.6e-32, probed to 2^19 and 2^20): the rungs fall fast,
        // then by a half along its edge, where the tail beyond holds more than the fast fall tells.
        {.name = "a fast fall is not taken to go on", .probeLimit = 1 << 19,
         .rungs = {{16, 5400}, {17, 2417}, {18, 353}, {19, 89}}, .limit = std::nullopt},
        {.name = "a fall by a half goes on", .probeLimit = 1 << 20,
         .rungs = {{16, 5400}, {17, 2417}, {18, 353}, {19, 89}, {20, 44}}, .limit = 1 << 20},
        {.name = "at the largest probe limit anything goes", .probeLimit = kAutoHighestLimit,
         .rungs = {{8, 5000}, {23, 3000}, {24, 1000}}, .limit = kAutoHighestLimit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutoLimitFromCounts(Probe(10000, c.rungs, c.probeLimit), c.probeLimit), c.limit) << c.name;
    }
}

// The probe is a grid of the picture's own pixels, as many as the rule allows and no fewer
// than the next stride leaves.
TEST(AutoLimit, TheProbeIsAGridOfThePicture) {
    for (const auto& [width, height] : {std::pair{1, 1}, {64, 64}, {65, 64}, {320, 180}, {1920, 1080}, {7, 5000}}) {
        const AutoProbeGrid grid = AutoProbeOf(width, height);
        const int64_t pixels = static_cast<int64_t>(grid.columns.size() * grid.rows.size());
        EXPECT_LE(pixels, kAutoProbePixels) << width << "x" << height;
        EXPECT_GE(pixels * 4, std::min<int64_t>(kAutoProbePixels, int64_t{width} * height) / 2)
            << width << "x" << height;
        EXPECT_LT(grid.columns.back(), width);
        EXPECT_LT(grid.rows.back(), height);
        EXPECT_TRUE(std::is_sorted(grid.columns.begin(), grid.columns.end()));
    }
    EXPECT_EQ(AutoProbeOf(64, 64).columns.size(), 64u);  // 4096 pixels: all of them
}

const char* const kSpiralRe = "-0.743643887037158704752191506114774";
const char* const kSpiralIm = "0.131825904205311970493132056385139";
const char* const kMinibrotRe = "-0.7436438870371587047521915061147797782152562079481812891";
const char* const kMinibrotIm = "0.131825904205311970493132056385140678972952279328918968";

std::vector<int32_t> AllCounts(const DeepPicture& picture, int32_t size, int32_t maxCount) {
    std::vector<int32_t> counts;
    for (int32_t y = 0; y < size; ++y) {
        const std::vector<int32_t> row = RowCounts(picture, y, maxCount);
        counts.insert(counts.end(), row.begin(), row.end());
    }
    return counts;
}

// An orbit grown limit by limit is the one computed to each limit at once, as is a reference
// grown with its table, and a reference cut to a lower limit is the one computed for it: the
// same orbit, table and counts.
TEST(AutoLimit, GrownAndCutReferencesAreTheFreshOnes) {
    const int32_t size = 48;
    const DeepCrop crop = CentredDeepCrop(kSpiralRe, kSpiralIm, "1e-20", size);
    const ReferencePlace place = CentreReferencePlace(crop.view, size, size);
    GrowingReferenceOrbit grown(place.point, place.precision, DeltaKindForPixel(crop.view.pixel));
    for (const int32_t limit : {1000, 5000, 20000}) {
        ASSERT_TRUE(grown.GrowTo(limit, kNever, {}));
        const auto fresh = ComputeReferenceOrbit(place.point, limit, place.precision,
                                                 DeltaKindForPixel(crop.view.pixel), kNever, {});
        ASSERT_TRUE(fresh);
        EXPECT_EQ(grown.Orbit().end, fresh->end);
        EXPECT_EQ(grown.Orbit().escapedAt, fresh->escapedAt);
        EXPECT_EQ(grown.Orbit().asDouble.re, fresh->asDouble.re) << limit;
        EXPECT_EQ(grown.Orbit().asDouble.im, fresh->asDouble.im) << limit;
    }
    GrowingDeepReference growing(crop.view, size, size, kNever);
    for (const int32_t limit : {1000, 5000, 20000}) {
        const auto reference = growing.GrowTo(limit, {});
        const auto fresh = ComputeDeepReference(crop.view, size, size, limit, kNever, {});
        ASSERT_TRUE(reference && fresh);
        EXPECT_EQ(reference->maxCount, limit);
        EXPECT_EQ(reference->orbit.asDouble.re, fresh->orbit.asDouble.re) << limit;
        ASSERT_TRUE(reference->doubleSteps && fresh->doubleSteps);
        EXPECT_EQ(reference->doubleSteps->pairRadii, fresh->doubleSteps->pairRadii) << limit;
        EXPECT_EQ(reference->doubleSteps->levels.size(), fresh->doubleSteps->levels.size()) << limit;
        EXPECT_EQ(AllCounts(DeepPicture(crop.view, reference, size), size, limit),
                  AllCounts(DeepPicture(crop.view, fresh, size), size, limit));
    }
    const auto high = ComputeDeepReference(crop.view, size, size, 40000, kNever, {});
    const auto fresh = ComputeDeepReference(crop.view, size, size, 16384, kNever, {});
    const auto cut = ReferenceCutTo(high, crop.view, size, size, 16384, kNever);
    ASSERT_TRUE(high && fresh && cut);
    ASSERT_EQ(high->orbit.escapedAt, 0) << "a reference that escapes would be no cut";
    EXPECT_EQ(cut->maxCount, 16384);
    EXPECT_EQ(cut->orbit.end, fresh->orbit.end);
    EXPECT_EQ(cut->orbit.asDouble.re, fresh->orbit.asDouble.re);
    ASSERT_TRUE(cut->doubleSteps && fresh->doubleSteps);
    EXPECT_EQ(cut->doubleSteps->levels.size(), fresh->doubleSteps->levels.size());
    EXPECT_EQ(AllCounts(DeepPicture(crop.view, cut, size), size, 16384),
              AllCounts(DeepPicture(crop.view, fresh, size), size, 16384));
    // One that escaped below the limit is kept whole, at the lower limit.
    const DeepCrop beside = CentredDeepCrop("1.1e-22", "1.00000000000000000000007", "1e-20", size);
    const auto escaped = ComputeDeepReference(beside.view, size, size, 4096, kNever, {});
    ASSERT_GT(escaped->orbit.escapedAt, 0);
    ASSERT_LT(escaped->orbit.escapedAt, 1000);
    const auto kept = ReferenceCutTo(escaped, beside.view, size, size, 1000, kNever);
    EXPECT_EQ(kept->maxCount, 1000);
    EXPECT_EQ(kept->orbit.asDouble.re, escaped->orbit.asDouble.re);
    EXPECT_EQ(kept->orbit.end, escaped->orbit.end);
}

// Cancelled while it grows, a reference grows no further, and says so at once when asked again
// (its table, given up with the orbit, is not waited for).
TEST(AutoLimit, AGrowingReferenceCancelledGrowsNoFurther) {
    const DeepCrop crop = CentredDeepCrop(kSpiralRe, kSpiralIm, "1e-20", 32);
    std::atomic<bool> cancelled{false};
    GrowingDeepReference growing(crop.view, 32, 32, cancelled);
    ASSERT_TRUE(growing.GrowTo(1000, {}));
    int calls = 0;
    EXPECT_FALSE(growing.GrowTo(1 << 22, [&](int32_t, int32_t) {
        if (++calls == 2) cancelled = true;
    }));
    EXPECT_FALSE(growing.GrowTo(1 << 22, {}));
}

// The share of pixels whose colour differs between the counts at two limits.
double Differing(const std::vector<int32_t>& a, int32_t la, const std::vector<int32_t>& b, int32_t lb) {
    int64_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += ColourOfCount(a[i], la, 1) != ColourOfCount(b[i], lb, 1);
    return static_cast<double>(differ) / static_cast<double>(a.size());
}

// On crops of the deep test views: the limit chosen is the same on 1, 3 and all threads, its
// reference the one a render at that limit computes, and its picture that of a limit 64 times
// higher (at most the largest) to within 0.5 % of the pixels.
TEST(AutoLimit, EnoughOnTheDeepTestViews) {
    const struct {
        const char* name;
        std::string re, im, width;
    } views[] = {
        {"beside i, 1e-60", "1.1e-62", "1." + std::string(62, '0') + "7", "1e-60"},
        {"beside i, 1e-1000", "1.1e-1002", "1." + std::string(1002, '0') + "7", "1e-1000"},
        {"spiral, 1e-20", kSpiralRe, kSpiralIm, "1e-20"},
        {"minibrot, 1e-17", "-0.000000000862148992430291424119091221456828737",
         "1.000000002137268573525448959089252193035972490", "1e-17"},
        // The minibrot of period 8007 beside the spiral's centre, in the picture and filling it.
        {"minibrot, 1e-31", kMinibrotRe, kMinibrotIm, "1e-31"},
        {"minibrot, 3.58e-32", kMinibrotRe, kMinibrotIm, "3.58e-32"},
    };
    const int32_t size = 40;
    for (const auto& v : views) {
        const DeepCrop crop = CentredDeepCrop(v.re, v.im, v.width, size);
        std::vector<int32_t> limits;
        std::optional<AutoIterations> chosen;
        for (const int threads : {1, 3, tbb::task_arena::automatic}) {
            tbb::task_arena arena(threads);
            arena.execute([&] { chosen = ChooseAutoIterations(crop.view, size, size, kNever, {}); });
            ASSERT_TRUE(chosen) << v.name;
            limits.push_back(chosen->limit);
        }
        EXPECT_EQ(limits, std::vector<int32_t>(3, limits[0])) << v.name;
        EXPECT_EQ(chosen->reference->maxCount, chosen->limit);
        const int32_t limit = chosen->limit;
        const std::vector<int32_t> counts = AllCounts(DeepPicture(crop.view, chosen->reference, size), size, limit);
        const auto fresh = ComputeDeepReference(crop.view, size, size, limit, kNever, {});
        EXPECT_EQ(counts, AllCounts(DeepPicture(crop.view, fresh, size), size, limit)) << v.name;
        const int32_t higher = std::min(limit * 64, int32_t{1} << 22);
        const auto far = ComputeDeepReference(crop.view, size, size, higher, kNever, {});
        const double differing = Differing(counts, limit, AllCounts(DeepPicture(crop.view, far, size), size, higher), higher);
        std::printf("%s: Auto chose %d (probe to %d), %.2f %% of the pixels differ at %d\n", v.name, limit,
                    chosen->probeLimit, 100.0 * differing, higher);
        EXPECT_LE(differing, 0.005) << v.name;
    }
}

}  // namespace
