// The reference orbit and the perturbation pixel loop of deep views, held against iteration
// of every pixel in arbitrary precision.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <cmath>
#include <cstdio>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/deep_view.h"
#include "deep/linear_steps.h"
#include "deep/perturbation.h"
#include "deep/reference_orbit.h"
#include "render/escape.h"
#include "tests/support/deep_brute_force.h"
#include "tests/support/deep_crop.h"
#include "tests/support/yardsticks.h"
#include "tests/support/numbers.h"

namespace {

constexpr int32_t kCrop = 32;

// A view of size x size pixels about a centre, its pixel width / size, in the precision it
// needs; the reference is its centre pixel.
struct CropView {
    DeepView view;
    DeepPoint reference;
    mpfr_prec_t precision;
};

CropView CentredCrop(const std::string& re, const std::string& im, const std::string& width,
                     int32_t size = kCrop) {
    const DeepCrop crop = CentredDeepCrop(re, im, width, size);
    const DeepView& view = crop.view;
    const mpfr_prec_t precision = crop.precision;
    DeepPoint reference = PointOfPixel(view, size / 2, size / 2, precision);
    return {view, reference, precision};
}

ReferenceOrbit Orbit(const DeepPoint& c, int32_t maxCount, mpfr_prec_t precision, DeltaKind kind) {
    const std::atomic<bool> cancelled{false};
    std::optional<ReferenceOrbit> orbit = ComputeReferenceOrbit(c, maxCount, precision, kind, cancelled, {});
    EXPECT_TRUE(orbit.has_value());
    return orbit ? *orbit : ReferenceOrbit{};
}

// Whether every pixel of some 3 x 3 patch of a square crop differs between the two.
bool SomePatchAllWrong(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int32_t size) {
    std::vector<bool> wrong(a.size());
    for (size_t i = 0; i < a.size(); ++i) wrong[i] = a[i] != b[i];
    return ::SomePatchAllWrong(wrong, size, size);
}

int32_t Identical(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    int32_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    return same;
}

// Views near the boundary whose brute-force counts stay when every sample moves by a
// millionth of a pixel (near some points of the boundary a move of far less changes a few
// per cent of them, and no arithmetic can agree there). About i, a point of the boundary
// whose neighbourhood is alike at every depth: the references escape long before many of
// the pixels, so these pixels rebase onto the reference's start. And the centre of a spiral
// of the valley between the main bulbs, at counts near 10,000, whose pixels rebase whenever
// their orbits pass closer to 0 than the reference's; its counts are chaotic in places. And a
// minibrot of period 28 beside i, of width about 6e-19, with the reference at the nucleus of
// its neighbour of period 30, 2e-9 away: the reference never escapes, and at the 28th
// iteration it stands at 1.4 while the pixels pass next to 0, so the pixels hold their counts
// only by rebasing there (without it every count is wrong).
struct AgreementCase {
    const char* name;
    std::string re, im, width;
    int32_t maxCount;
    DeltaKind kind;
    int32_t size = kCrop;
    bool slow = false;  // many seconds of brute force: only with MIROKAN_SLOW_TESTS set
    bool escapesPastReference = true;  // the reference escapes and some pixel after it
    // A view where a few per cent of the counts change under a millionth of a pixel: held
    // to account on the pixels whose counts do not.
    bool chaotic = false;
    // A reference elsewhere than the centre pixel.
    std::string referenceRe = {}, referenceIm = {};
    // Whether the pixels skip iterations: not where the reference lies far off the picture,
    // so that every difference is far above what a linear step neglects.
    bool skips = true;
};

void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }


class DeepAgreement : public testing::TestWithParam<AgreementCase> {};

// The counts of a crop in deltas of the kind given.
std::vector<int32_t> CropCounts(const CropView& crop, int32_t size, int32_t maxCount, DeltaKind kind,
                                int32_t* referenceEscape) {
    const ReferenceOrbit orbit = Orbit(crop.reference, maxCount, crop.precision, kind);
    *referenceEscape = orbit.escapedAt;
    return DeepCounts(crop.view, crop.reference, orbit, {0, 0, size, size}, maxCount, kind);
}

// The counts of a crop as the program draws it: through a picture of one reference (at the
// crop's reference point) with its table of linear steps, skipping wherever the table lets.
std::vector<int32_t> PictureCounts(const CropView& crop, int32_t size, int32_t maxCount,
                                   SkipStatistics* statistics) {
    const std::atomic<bool> never{false};
    const auto reference = ComputeDeepReferenceAt(crop.view, size, size, crop.reference, maxCount, never, {});
    EXPECT_TRUE(reference);
    if (!reference) return {};
    const DeepPicture picture(crop.view, reference, size);
    std::vector<int32_t> columns(static_cast<size_t>(size)), counts(static_cast<size_t>(size * size));
    for (int32_t x = 0; x < size; ++x) columns[static_cast<size_t>(x)] = x;
    std::vector<DeepSpan> spans;
    for (int32_t y = 0; y < size; ++y) {
        spans.push_back({y, columns.data(), columns.size(), counts.data() + static_cast<size_t>(y * size)});
    }
    picture.Counts(spans.data(), spans.size(), maxCount, never, statistics);
    return counts;
}

TEST_P(DeepAgreement, CountsAreThoseOfArbitraryPrecision) {
    const AgreementCase& c = GetParam();
    if (c.slow && !std::getenv("MIROKAN_SLOW_TESTS")) GTEST_SKIP() << "set MIROKAN_SLOW_TESTS to run";
    const int32_t size = c.size;
    const int32_t pixels = size * size;
    CropView crop = CentredCrop(c.re, c.im, c.width, size);
    if (!c.referenceRe.empty()) {
        crop.reference = {NumberOf(c.referenceRe, crop.precision), NumberOf(c.referenceIm, crop.precision)};
    }
    ASSERT_EQ(DeltaKindForPixel(crop.view.pixel), c.kind);
    int32_t referenceEscape = 0;
    const std::vector<int32_t> counts = CropCounts(crop, size, c.maxCount, c.kind, &referenceEscape);
    // Wide-exponent deltas hold every depth: held against the same brute force too.
    int32_t wideReferenceEscape = 0;
    const std::vector<int32_t> wide =
        CropCounts(crop, size, c.maxCount, DeltaKind::WideExponent, &wideReferenceEscape);
    EXPECT_EQ(wideReferenceEscape, referenceEscape);
    // And as the program draws them, skipping iterations.
    SkipStatistics statistics;
    const std::vector<int32_t> drawn = PictureCounts(crop, size, c.maxCount, &statistics);

    const auto [brute, shifted] = BruteForceCountsOf(crop.view, size, size, c.maxCount);
    const int32_t stable = Identical(brute, shifted);
    int32_t same = Identical(brute, counts);
    int32_t wideSame = Identical(brute, wide);
    int32_t drawnSame = Identical(brute, drawn);
    int32_t judged = pixels;
    if (c.chaotic) {
        same = wideSame = drawnSame = 0;
        for (size_t i = 0; i < brute.size(); ++i) {
            if (brute[i] != shifted[i]) continue;
            same += brute[i] == counts[i];
            wideSame += brute[i] == wide[i];
            drawnSame += brute[i] == drawn[i];
        }
        judged = stable;
    }
    const auto [lowest, highest] = std::minmax_element(brute.begin(), brute.end());
    const double skippedShare =
        static_cast<double>(statistics.skipped) / static_cast<double>(std::max<int64_t>(1, statistics.iterations));
    std::printf("%s: %d of %d counts identical (%d with wide-exponent deltas, %d drawn skipping %.0f %% of the iterations, %lld found interior), %d of %d stable under a millionth of a pixel, counts %d to %d, reference escapes at %d\n",
                c.name, same, judged, wideSame, drawnSame, 100.0 * skippedShare,
                static_cast<long long>(statistics.interiorPixels), stable, pixels, *lowest, *highest,
                referenceEscape);
    ASSERT_GE(stable, pixels * (c.chaotic ? 900 : 995) / 1000) << "a view on which no arithmetic can agree";
    EXPECT_GE(same, judged * 99 / 100);
    EXPECT_GE(wideSame, judged * 99 / 100);
    EXPECT_GE(drawnSame, judged * 99 / 100);
    EXPECT_FALSE(SomePatchAllWrong(brute, counts, size));
    EXPECT_FALSE(SomePatchAllWrong(brute, wide, size));
    EXPECT_FALSE(SomePatchAllWrong(brute, drawn, size));
    // Drawn in double or long double deltas, the pixels skip: these counts rest on it.
    if (c.kind != DeltaKind::WideExponent && c.skips) {
        EXPECT_GT(skippedShare, 0.1);
    }
    // The view reaches past where its reference escapes, so the loop's rebasing at the
    // reference's end is what these counts rest on.
    if (c.escapesPastReference) {
        EXPECT_GT(referenceEscape, 0);
        EXPECT_GT(*highest, referenceEscape);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, DeepAgreement,
    testing::Values(
        AgreementCase{.name = "width 1e-20", .re = "1.1e-22", .im = OnePlus(22, "7"), .width = "1e-20",
                      .maxCount = 2000, .kind = DeltaKind::Double},
        AgreementCase{.name = "width 1e-60", .re = "1.1e-62", .im = OnePlus(62, "7"), .width = "1e-60",
                      .maxCount = 2000, .kind = DeltaKind::Double},
        AgreementCase{.name = "width 1e-300", .re = "1.1e-302", .im = OnePlus(302, "7"), .width = "1e-300",
                      .maxCount = 2000, .kind = DeltaKind::LongDouble},
        AgreementCase{.name = "width 1e-1000", .re = "1.1e-1002", .im = OnePlus(1002, "7"), .width = "1e-1000",
                      .maxCount = 5000, .kind = DeltaKind::LongDouble, .size = 16, .slow = true},
        AgreementCase{.name = "width 1e-5000", .re = "1.1e-5002", .im = OnePlus(5002, "7"), .width = "1e-5000",
                      .maxCount = 20000, .kind = DeltaKind::WideExponent, .size = 4, .slow = true,
                      .escapesPastReference = false},
        AgreementCase{.name = "spiral, width 1e-20", .re = "-0.743643887037158704752191506114774",
                      .im = "0.131825904205311970493132056385139", .width = "1e-20", .maxCount = 20000,
                      .kind = DeltaKind::Double, .slow = true, .escapesPastReference = false, .chaotic = true},
        AgreementCase{.name = "minibrot, width 1e-17", .re = "-0.000000000862148992430291424119091221456828737",
                      .im = "1.000000002137268573525448959089252193035972490", .width = "1e-17",
                      .maxCount = 4000, .kind = DeltaKind::Double, .size = 16, .escapesPastReference = false,
                      .referenceRe = "0.000000000479501295254609213917464978216630348",
                      .referenceIm = "1.000000000656838711741631062814733030763960160", .skips = false}),
    [](const testing::TestParamInfo<AgreementCase>& info) {
        const std::string depth = "Width1e" + info.param.width.substr(info.param.width.find('-') + 1);
        if (!info.param.referenceRe.empty()) return "Minibrot" + depth;
        return info.param.chaotic ? "Spiral" + depth : depth;
    });

// The tip of the antenna, c = -2, whose orbit 0, -2, 2, 2, ... stays on |z| = 2: the points
// right of it on the axis never escape, those beside the axis leave 2 only as their difference
// from it grows (by 4 an iteration), and those left of it escape at once. Every reference near
// it comes within rounding of |Z| = 2 and stays there, from inside or from outside (at the
// centres, and placed 1e-45 left of the tip and 1e-320 right of it), and so does one at
// c = (-1 + i sqrt 7) / 2, whose orbit 0, c, -2, 4 + c passes through -2. The pixels on the
// axis are not judged: a millionth of a pixel's move takes them off it, and their counts.
std::string RightOfMinusTwo(int digits) { return "-1." + std::string(static_cast<size_t>(digits), '9'); }
std::string LeftOfMinusTwo(int digits) { return "-2." + std::string(static_cast<size_t>(digits - 1), '0') + "1"; }

std::string HalfRootOfSeven() {
    BigFloat root(1400);
    mpfr_sqrt_ui(root.Raw(), 7, MPFR_RNDN);
    mpfr_div_2ui(root.Raw(), root.Raw(), 1, MPFR_RNDN);
    return root.ToText();
}

AgreementCase AtTheTip(const char* name, std::string re, const char* width, DeltaKind kind, bool referenceEscapes) {
    return {.name = name, .re = std::move(re), .im = "0", .width = width, .maxCount = 1000, .kind = kind,
            .escapesPastReference = referenceEscapes, .chaotic = true, .skips = false};
}

// The same with its reference elsewhere than the centre pixel, on the axis.
AgreementCase Placed(AgreementCase c, std::string referenceRe) {
    c.referenceRe = std::move(referenceRe);
    c.referenceIm = "0";
    return c;
}

// Just outside the circle |c| = 2 at 1.0752 + 1.6864i (1e-17 or 1e-32 right of it): the points
// beyond the circle escape at 1, the others at 2. The reference's values rounded to double lie
// inside it by 5e-16: every pixel within that of the circle, at 1e-30 all of them, has its
// rounded |z|^2 on the inner side of 4.
AgreementCase OnTheCircle(const char* name, int zeros, const char* width) {
    return {.name = name, .re = "1.0752" + std::string(static_cast<size_t>(zeros), '0') + "1", .im = "1.6864",
            .width = width, .maxCount = 1000, .kind = DeltaKind::Double, .escapesPastReference = false,
            .chaotic = true, .skips = false};
}

INSTANTIATE_TEST_SUITE_P(
    AntennaTip, DeepAgreement,
    testing::Values(AtTheTip("-2, width 1e-20", "-2", "1e-20", DeltaKind::Double, true),
                    AtTheTip("-2, width 1e-300", "-2", "1e-300", DeltaKind::LongDouble, true),
                    AtTheTip("1e-16 right, width 1e-30", RightOfMinusTwo(16), "1e-30", DeltaKind::Double, false),
                    AtTheTip("1e-16 left, width 1e-15", LeftOfMinusTwo(16), "1e-15", DeltaKind::Double, true),
                    AtTheTip("1e-30 right, width 1e-20", RightOfMinusTwo(30), "1e-20", DeltaKind::Double, false),
                    AtTheTip("1e-30 left, width 1e-20", LeftOfMinusTwo(30), "1e-20", DeltaKind::Double, true),
                    AtTheTip("1e-100 right, width 1e-90", RightOfMinusTwo(100), "1e-90", DeltaKind::Double, false),
                    AtTheTip("1e-100 left, width 1e-99", LeftOfMinusTwo(100), "1e-99", DeltaKind::Double, true),
                    AtTheTip("1e-300 right, width 1e-300", RightOfMinusTwo(300), "1e-300", DeltaKind::LongDouble,
                             false),
                    AtTheTip("1e-300 left, width 1e-299", LeftOfMinusTwo(300), "1e-299", DeltaKind::LongDouble,
                             true),
                    Placed(AtTheTip("-2, width 1e-30, reference 1e-45 left", "-2", "1e-30", DeltaKind::Double, true),
                           LeftOfMinusTwo(45)),
                    Placed(AtTheTip("-2, width 1e-300, reference 1e-320 right", "-2", "1e-300", DeltaKind::LongDouble,
                                    false),
                           RightOfMinusTwo(320)),
                    OnTheCircle("on the circle, width 1e-15", 12, "1e-15"),
                    OnTheCircle("on the circle, width 1e-30", 27, "1e-30"),
                    AgreementCase{.name = "landing on the tip, width 1e-30", .re = "-0.5", .im = HalfRootOfSeven(),
                                  .width = "1e-30", .maxCount = 1000, .kind = DeltaKind::Double,
                                  .escapesPastReference = false, .chaotic = true, .skips = false},
                    AgreementCase{.name = "landing on the tip, width 1e-200", .re = "-0.5", .im = HalfRootOfSeven(),
                                  .width = "1e-200", .maxCount = 1000, .kind = DeltaKind::Double,
                                  .escapesPastReference = false, .chaotic = true, .skips = false}),
    [](const testing::TestParamInfo<AgreementCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

// The reference point 0 has the orbit 0, 0, ...: every pixel's difference is then its own
// orbit, and the counts are those of EscapeCount, the rule for |z|^2 = 4 and the count of
// points that never escape included.
TEST(PerturbedCount, CountsAsTheProgramCounts) {
    const ReferenceOrbit origin = Orbit({BigFloat(64), BigFloat(64)}, 256, 64, DeltaKind::Double);
    const ReferenceOrbit originLong = Orbit({BigFloat(64), BigFloat(64)}, 256, 64, DeltaKind::LongDouble);
    ASSERT_EQ(origin.escapedAt, 0);
    for (const auto& [x, y] : {std::pair{-2.0, -1.5}, {-2.0, 0.0}, {0.0, 2.0}, {1.0, 0.0}, {0.5, 0.0},
                               {0.0, 0.0}, {-1.0, 0.0}, {0.25, 0.0}, {-0.75, 0.125}, {0.3, 0.5}}) {
        const int32_t expected = EscapeCount(x, y, 256);
        EXPECT_EQ(PerturbedCount<double>(origin, x, y, 256), expected) << x << " + " << y << "i";
        EXPECT_EQ(PerturbedCount<long double>(originLong, x, y, 256), expected) << x << " + " << y << "i";
    }
    EXPECT_EQ(PerturbedCount<double>(origin, -2.0, -1.5, 0), EscapeCount(-2.0L, -1.5L, 0));
    EXPECT_EQ(PerturbedCount<double>(origin, 0.0, 0.0, 0), EscapeCount(0.0L, 0.0L, 0));
}

TEST(ReferenceOrbit, EscapesAsThePointsCountAndKeepsItsValues) {
    const struct {
        long double re, im;
        int32_t escapedAt;
        // Where an orbit that escapes on |Z| = 2 ends: it goes on while it stays there.
        int32_t goesOnTo = 0;
    } cases[] = {{-2.0L, 0.0L, 1, 256}, {1.0L, 0.0L, 2, 3}, {0.5L, 0.0L, 5}, {0.3L, 0.5L, 0},
                 {0.0L, 0.0L, 0}, {-1.0L, 0.0L, 0}, {-0.75L, 0.125L, 0}, {0.26L, 0.0L, 0}};
    for (const auto& c : cases) {
        const DeepPoint point{BigFloat(c.re, 64), BigFloat(c.im, 64)};
        const ReferenceOrbit orbit = Orbit(point, 256, 64, DeltaKind::LongDouble);
        const int32_t expected = EscapeCount(c.re, c.im, 256);
        EXPECT_EQ(orbit.escapedAt, expected > 256 ? 0 : expected) << c.re << " + " << c.im << "i";
        const int32_t end = c.goesOnTo != 0 ? c.goesOnTo : std::min(expected, 256);
        EXPECT_EQ(orbit.end, end);
        EXPECT_EQ(orbit.leftTheDisc, expected <= 256 && end < 256);
        ASSERT_EQ(orbit.asLongDouble.re.size(), static_cast<size_t>(orbit.end) + 1);
        EXPECT_TRUE(orbit.asDouble.re.empty());
        EXPECT_EQ(orbit.asLongDouble.re[0], 0.0L);
        EXPECT_EQ(orbit.asLongDouble.re[1], c.re);
        EXPECT_EQ(orbit.asLongDouble.im[1], c.im);
        if (orbit.end >= 2) {
            EXPECT_EQ(orbit.asLongDouble.re[2], c.re * c.re - c.im * c.im + c.re);
        }
    }
    // The points 0.26 escapes at 30 iterations; a lower limit ends the orbit there.
    const ReferenceOrbit cut = Orbit({BigFloat(0.26L, 64), BigFloat(64)}, 20, 64, DeltaKind::Double);
    EXPECT_EQ(cut.escapedAt, 0);
    EXPECT_EQ(cut.end, 20);
    EXPECT_EQ(cut.asDouble.re.size(), 21u);
}

TEST(ReferenceOrbit, ComputedInTheViewsPrecision) {
    // 1e-30 beside -0.75 + 0.1i: at 64 bits the point is -0.75 + 0.1i itself, at 200 not,
    // and after a few hundred iterations the two orbits are apart.
    const mpfr_prec_t bits = 200;
    const DeepPoint near{NumberOf("-0.750000000000000000000000000001", bits), NumberOf("0.1", bits)};
    const DeepPoint rounded{NumberOf("-0.750000000000000000000000000001", 64), NumberOf("0.1", 64)};
    const ReferenceOrbit fine = Orbit(near, 2000, bits, DeltaKind::Double);
    const ReferenceOrbit coarse = Orbit(rounded, 2000, 64, DeltaKind::Double);
    EXPECT_NE(fine.asDouble.re, coarse.asDouble.re);
    EXPECT_EQ(fine.asDouble.re[1], -0.75);
}

TEST(ReferenceOrbit, ReportsProgressAndStopsWhenCancelled) {
    const DeepPoint origin{BigFloat(64), BigFloat(64)};
    std::atomic<bool> cancelled{false};
    std::vector<int32_t> reported;
    const OrbitProgress record = [&](int32_t done, int32_t limit) {
        EXPECT_EQ(limit, 20000);
        reported.push_back(done);
    };
    ASSERT_TRUE(ComputeReferenceOrbit(origin, 20000, 64, DeltaKind::Double, cancelled, record));
    EXPECT_EQ(reported, (std::vector<int32_t>{4096, 8192, 12288, 16384, 20000}));

    reported.clear();
    const OrbitProgress cancelOnFirst = [&](int32_t done, int32_t) {
        reported.push_back(done);
        cancelled = true;
    };
    EXPECT_FALSE(ComputeReferenceOrbit(origin, 20000, 64, DeltaKind::Double, cancelled, cancelOnFirst));
    EXPECT_EQ(reported, (std::vector<int32_t>{4096}));
    EXPECT_FALSE(ComputeReferenceOrbit(origin, 20000, 64, DeltaKind::Double, cancelled, {}));
}

// A shallow view near the boundary drawn by perturbation and by the program's 80-bit engine
// at the same points (each pixel's exact point rounded to 80 bits), with references at the
// centre, at a pixel that escapes early, and far away outside the view.
TEST(PerturbedCount, AShallowViewAsThe80BitEngineDrawsIt) {
    const mpfr_prec_t bits = 64;
    const CropView crop = CentredCrop("-0.7436", "0.1318", "1e-3");
    const int32_t maxCount = 3000;
    std::vector<int32_t> engine;
    for (int32_t y = 0; y < kCrop; ++y) {
        for (int32_t x = 0; x < kCrop; ++x) {
            const DeepPoint p = PointOfPixel(crop.view, x, y, 200);
            engine.push_back(EscapeCount(p.re.ToLongDouble(), p.im.ToLongDouble(), maxCount));
        }
    }
    const auto earliest = std::min_element(engine.begin(), engine.end()) - engine.begin();
    const DeepPoint early = PointOfPixel(crop.view, earliest % kCrop, earliest / kCrop, crop.precision);
    const struct {
        const char* name;
        DeepPoint reference;
    } references[] = {{"the centre", crop.reference},
                      {"the pixel that escapes first", early},
                      {"-1.9, far outside the view", {BigFloat(-1.9L, bits), BigFloat(bits)}}};
    for (const auto& r : references) {
        const ReferenceOrbit orbit = Orbit(r.reference, maxCount, crop.precision, DeltaKind::Double);
        const std::vector<int32_t> counts =
            DeepCounts(crop.view, r.reference, orbit, {0, 0, kCrop, kCrop}, maxCount, DeltaKind::Double);
        const int32_t same = Identical(engine, counts);
        std::printf("width 1e-3, reference at %s (escaping at %d): %d of %d counts as the 80-bit engine's\n",
                    r.name, orbit.escapedAt, same, kCrop * kCrop);
        EXPECT_GE(same, kCrop * kCrop * 99 / 100) << r.name;
        EXPECT_FALSE(SomePatchAllWrong(engine, counts, kCrop)) << r.name;
    }
}

// Within the range of double, wide-exponent deltas round as double ones do: the same counts.
TEST(PerturbedCounts, WideExponentDeltasCountAsDoubleOnesWhereBothHold) {
    const CropView crop = CentredCrop("-0.7436", "0.1318", "1e-3");
    int32_t escape = 0;
    const std::vector<int32_t> doubles = CropCounts(crop, kCrop, 3000, DeltaKind::Double, &escape);
    const std::vector<int32_t> wide = CropCounts(crop, kCrop, 3000, DeltaKind::WideExponent, &escape);
    EXPECT_EQ(doubles, wide);
}

TEST(WideFloat, RoundsAsDoubleWithinItsRange) {
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-400, 400);
    const auto draw = [&] { return std::ldexp(mantissa(random), exponent(random)); };
    for (int i = 0; i < 100000; ++i) {
        const double a = i % 7 == 0 ? 0.0 : draw();
        // Some pairs close in magnitude, so that sums cancel.
        const double b = i % 3 == 0 ? -a * (1.0 + std::ldexp(mantissa(random), -40)) : draw();
        const WideFloat wa(a), wb(b);
        const auto check = [&](double expected, const WideFloat& got, const char* what) {
            if (expected != 0.0 && !std::isnormal(expected)) return;  // beyond double's range
            ASSERT_EQ(got.ToDouble(), expected) << a << " " << what << " " << b;
        };
        check(a + b, wa + wb, "+");
        check(a - b, wa - wb, "-");
        check(a * b, wa * wb, "*");
        ASSERT_EQ(wa < wb, a < b) << a << " < " << b;
        ASSERT_EQ(wa >= wb, a >= b) << a << " >= " << b;
    }
}

TEST(WideFloat, HoldsNumbersFarBeyondEveryHardwareType) {
    const WideFloat threeQuarters = WideFloat::FromParts(0.75, -1000);  // 0.75 x 2^-1000
    const WideFloat fifth = threeQuarters * threeQuarters * threeQuarters * threeQuarters * threeQuarters;
    // 0.75^5 = 243/1024 = (243/256) x 2^-2, exactly.
    EXPECT_EQ(fifth.Mantissa(), 243.0 / 256.0);
    EXPECT_EQ(fifth.Exponent(), -5002);
    EXPECT_EQ(fifth.ToDouble(), 0.0);
    const WideFloat a = WideFloat::FromParts(0.5, -20000), b = WideFloat::FromParts(0.5, -20001);
    EXPECT_EQ(a + b, WideFloat::FromParts(0.75, -20000));
    EXPECT_EQ(a - a, WideFloat(0.0));
    EXPECT_EQ(a - b, b);
    EXPECT_TRUE(b < a && -a < b && a >= b && !(a < a));
    // A number 61 bits below the other leaves it as it is, as in double.
    EXPECT_EQ(WideFloat(1.0) + WideFloat::FromParts(0.5, -60), WideFloat(1.0));
    EXPECT_EQ(WideFloat(1.0) + WideFloat::FromParts(0.5, -52), WideFloat(1.0 + std::ldexp(1.0, -53)));
    // Read from a number of any precision with its exponent.
    const WideFloat read = RoundedTo<WideFloat>(NumberOf("3e-5000", 64));
    EXPECT_EQ(read.Exponent(), -16608);
    EXPECT_EQ(read.Mantissa(), NumberOf("3e-5000", 64).ToDoubleWithExponent().mantissa);
}

TEST(PerturbedCounts, AnOrbitOfAnotherTypeIsRefused) {
    const CropView crop = CentredCrop("-0.7436", "0.1318", "1e-3");
    const ReferenceOrbit orbit = Orbit(crop.reference, 100, crop.precision, DeltaKind::LongDouble);
    const PixelRectangle pixels{0, 0, 2, 2};
    EXPECT_THROW(DeepCounts(crop.view, crop.reference, orbit, pixels, 100, DeltaKind::Double),
                 std::invalid_argument);
    EXPECT_THROW(DeepCounts(crop.view, crop.reference, orbit, pixels, 100, DeltaKind::WideExponent),
                 std::invalid_argument);
    EXPECT_EQ(DeepCounts(crop.view, crop.reference, orbit, pixels, 100, DeltaKind::LongDouble).size(), 4u);
}

// An orbit computed to a lower limit serves a higher one: the pixels rebase at its end.
TEST(PerturbedCounts, AShorterOrbitServesAHigherLimit) {
    const CropView crop = CentredCrop("-0.7436", "0.1318", "1e-3");
    const ReferenceOrbit full = Orbit(crop.reference, 3000, crop.precision, DeltaKind::Double);
    const ReferenceOrbit shorter = Orbit(crop.reference, 50, crop.precision, DeltaKind::Double);
    ASSERT_EQ(shorter.end, 50);
    const PixelRectangle pixels{0, 0, kCrop, kCrop};
    const std::vector<int32_t> a = DeepCounts(crop.view, crop.reference, full, pixels, 3000, DeltaKind::Double);
    const std::vector<int32_t> b = DeepCounts(crop.view, crop.reference, shorter, pixels, 3000, DeltaKind::Double);
    EXPECT_GE(Identical(a, b), kCrop * kCrop * 99 / 100);
    EXPECT_GT(*std::max_element(b.begin(), b.end()), 50);
}

TEST(PerturbedCounts, TheSameOnAnyNumberOfThreads) {
    const CropView crop = CentredCrop("-0.7436", "0.1318", "1e-3");
    const ReferenceOrbit orbit = Orbit(crop.reference, 3000, crop.precision, DeltaKind::Double);
    const PixelOffsets<double> offsets =
        OffsetsFromReference<double>(crop.view, crop.reference, {0, 0, kCrop, kCrop});
    std::vector<int32_t> one, three, all;
    tbb::task_arena(1).execute([&] { one = PerturbedCounts(orbit, offsets, 3000); });
    tbb::task_arena(3).execute([&] { three = PerturbedCounts(orbit, offsets, 3000); });
    all = PerturbedCounts(orbit, offsets, 3000);
    EXPECT_EQ(one, three);
    EXPECT_EQ(one, all);
    EXPECT_GT(*std::max_element(one.begin(), one.end()), 100);  // a view with work in it
}

}  // namespace

// A minibrot and the pixels about it, drawn against a reference beside it: those inside
// rebase at every pass next to 0, their differences settle on a cycle, and the skipping loop
// finds their state repeated exactly and calls them interior at once. Every pixel so called
// never escapes in arbitrary precision either, and counts as the loop counts all of them:
// maxCount + 1.
TEST(SkippingCount, PixelsCalledInteriorNeverEscape) {
    const int32_t size = 16, maxCount = 3000;
    const CropView crop = CentredCrop("-0.000000000862148992430291424119091221456828737",
                                      "1.000000002137268573525448959089252193035972490", "2e-18", size);
    const DeepPoint beside{NumberOf("0.000000000479501295254609213917464978216630348", crop.precision),
                           NumberOf("1.000000000656838711741631062814733030763960160", crop.precision)};
    const std::atomic<bool> never{false};
    const auto reference = ComputeDeepReferenceAt(crop.view, size, size, beside, maxCount, never, {});
    ASSERT_TRUE(reference && reference->doubleSteps);
    const PixelOffsets<double> offsets = OffsetsFromReference<double>(crop.view, reference->point, {0, 0, size, size});
    const mpfr_prec_t bits = PrecisionForView(BigFloat(1.0L, 64), crop.view.pixel);
    int32_t interior = 0, escaping = 0;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            SkipStatistics one;
            const int32_t count = SkippingCount(reference->orbit, *reference->doubleSteps, offsets.columns[x],
                                                offsets.rows[y], maxCount, &one);
            escaping += count <= maxCount;
            if (one.interiorPixels == 0) continue;
            ++interior;
            EXPECT_EQ(count, maxCount + 1);
            EXPECT_EQ(PerturbedCount(reference->orbit, offsets.columns[x], offsets.rows[y], maxCount), maxCount + 1);
            EXPECT_EQ(BruteForceCount(PointOfPixel(crop.view, x, y, bits), maxCount), maxCount + 1)
                << "pixel " << x << ", " << y;
        }
    }
    std::printf("%d of %d pixels called interior, %d escape\n", interior, size * size, escaping);
    EXPECT_GE(interior, 10);
    EXPECT_GE(escaping, size * size / 2);
}
