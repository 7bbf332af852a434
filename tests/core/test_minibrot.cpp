// The minibrot a view holds: nuclei against published ones, and at depth against iteration in
// arbitrary precision (the found view's centre pixel never escapes, the cusp is in the picture).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "nav/deep_geometry.h"
#include "nav/minibrot.h"
#include "nav/minibrot_seeker.h"
#include "tests/support/deep_brute_force.h"
#include "tests/support/numbers.h"

namespace {

constexpr int32_t kPicture = 200;
const std::atomic<bool> kNeverCancelled{false};

// The square view of that width about re + im i, in the precision it needs.
DeepWindow ViewAbout(const std::string& re, const std::string& im, const std::string& width) {
    const mpfr_prec_t wide = static_cast<mpfr_prec_t>(re.size() * 4 + 128);
    return DeepWindowAboutCentre(NumberOf(re, wide), NumberOf(im, wide), NumberOf(width, 64), kPicture, kPicture);
}

// |a - b| <= bound.
bool Within(const BigFloat& a, const std::string& b, const std::string& bound) {
    const mpfr_prec_t precision = a.Precision() + 64;
    BigFloat difference(precision);
    mpfr_sub(difference.Raw(), a.Raw(), NumberOf(b, precision).Raw(), MPFR_RNDN);
    return mpfr_cmpabs(difference.Raw(), NumberOf(bound, 64).Raw()) <= 0;
}

// The point nucleus + scale x t, in the precision of the view it is looked at in.
DeepPoint AlongAxis(const Minibrot& m, double t, mpfr_prec_t precision) {
    DeepPoint point{BigFloat(precision), BigFloat(precision)};
    BigFloat part(64);
    mpfr_mul_d(part.Raw(), m.scale.re.Raw(), t, MPFR_RNDN);
    mpfr_add(point.re.Raw(), m.nucleus.re.Raw(), part.Raw(), MPFR_RNDN);
    mpfr_mul_d(part.Raw(), m.scale.im.Raw(), t, MPFR_RNDN);
    mpfr_add(point.im.Raw(), m.nucleus.im.Raw(), part.Raw(), MPFR_RNDN);
    return point;
}

bool InView(const DeepWindow& v, const DeepPoint& p) {
    return v.Cx1 <= p.re && p.re <= v.Cx2 && v.Cy1 <= p.im && p.im <= v.Cy2;
}

// Newton's step at the nucleus, |f_c^p(0) / (d/dc f_c^p(0))|, iterated here on its own: how far
// the nucleus is from the true one, to first order.
BigFloat NewtonDistance(const Minibrot& m) {
    const mpfr_prec_t precision = m.nucleus.re.Precision();
    BigFloat zr(precision), zi(precision), dr(precision), di(precision), t(precision), u(precision);
    for (int32_t n = 0; n < m.period; ++n) {
        // dz = 2 z dz + 1, then z = z^2 + c
        mpfr_fmms(t.Raw(), zr.Raw(), dr.Raw(), zi.Raw(), di.Raw(), MPFR_RNDN);
        mpfr_fmma(u.Raw(), zr.Raw(), di.Raw(), zi.Raw(), dr.Raw(), MPFR_RNDN);
        mpfr_mul_2ui(dr.Raw(), t.Raw(), 1, MPFR_RNDN);
        mpfr_add_ui(dr.Raw(), dr.Raw(), 1, MPFR_RNDN);
        mpfr_mul_2ui(di.Raw(), u.Raw(), 1, MPFR_RNDN);
        mpfr_fmms(t.Raw(), zr.Raw(), zr.Raw(), zi.Raw(), zi.Raw(), MPFR_RNDN);
        mpfr_mul(u.Raw(), zr.Raw(), zi.Raw(), MPFR_RNDN);
        mpfr_add(zr.Raw(), t.Raw(), m.nucleus.re.Raw(), MPFR_RNDN);
        mpfr_mul_2ui(zi.Raw(), u.Raw(), 1, MPFR_RNDN);
        mpfr_add(zi.Raw(), zi.Raw(), m.nucleus.im.Raw(), MPFR_RNDN);
    }
    BigFloat z(64), dz(64), distance(64);
    mpfr_hypot(z.Raw(), zr.Raw(), zi.Raw(), MPFR_RNDN);
    mpfr_hypot(dz.Raw(), dr.Raw(), di.Raw(), MPFR_RNDN);
    mpfr_div(distance.Raw(), z.Raw(), dz.Raw(), MPFR_RNDN);
    return distance;
}

// Nuclei of low periods as published, to the digits given; the view about each holds no nucleus
// of a lower period.
struct KnownNucleus {
    const char* name;
    int32_t period;
    std::string viewRe, viewIm, width;
    std::string re, im;  // the nucleus
    std::string within;  // half a unit of the last digit given, or of the 135 bits the search holds
};
void PrintTo(const KnownNucleus& k, std::ostream* out) { *out << k.name; }

class KnownNuclei : public testing::TestWithParam<KnownNucleus> {};

TEST_P(KnownNuclei, FoundToEveryDigitGiven) {
    const KnownNucleus& k = GetParam();
    const MinibrotSearch search = FindMinibrot(ViewAbout(k.viewRe, k.viewIm, k.width), kPicture, kPicture,
                                               kNeverCancelled);
    ASSERT_EQ(search.outcome, MinibrotSearch::Outcome::Found);
    EXPECT_EQ(search.minibrot->period, k.period);
    EXPECT_TRUE(Within(search.minibrot->nucleus.re, k.re, k.within));
    EXPECT_TRUE(Within(search.minibrot->nucleus.im, k.im, k.within));
}

INSTANTIATE_TEST_SUITE_P(
    Minibrot, KnownNuclei,
    testing::Values(
        KnownNucleus{.name = "period 1, the main cardioid", .period = 1, .viewRe = "0.01", .viewIm = "0.02",
                     .width = "0.1", .re = "0", .im = "0", .within = "1e-39"},
        // The start-up view's corners lie beyond the disc of radius 2 from the first iteration.
        KnownNucleus{.name = "period 1 in the start-up view", .period = 1, .viewRe = "-0.5", .viewIm = "0",
                     .width = "3", .re = "0", .im = "0", .within = "1e-39"},
        KnownNucleus{.name = "period 2", .period = 2, .viewRe = "-1.01", .viewIm = "0.02", .width = "0.1",
                     .re = "-1", .im = "0", .within = "1e-39"},
        KnownNucleus{.name = "period 3 on the real axis, 41 digits", .period = 3, .viewRe = "-1.752",
                     .viewIm = "0.001", .width = "0.01", .re = "-1.7548776662466927600495088963585286918946",
                     .im = "0", .within = "0.6e-40"},
        KnownNucleus{.name = "period 3, the rabbit", .period = 3, .viewRe = "-0.12", .viewIm = "0.745",
                     .width = "0.01", .re = "-0.122561166876654", .im = "0.744861766619744",
                     .within = "0.6e-15"},
        KnownNucleus{.name = "period 4 off the real axis", .period = 4, .viewRe = "-0.1565", .viewIm = "1.0322",
                     .width = "0.002", .re = "-0.156520166833755", .im = "1.032247108922832",
                     .within = "0.6e-15"},
        KnownNucleus{.name = "period 4 on the real axis, a bulb", .period = 4, .viewRe = "-1.31",
                     .viewIm = "0.001", .width = "0.01", .re = "-1.310702641336833", .im = "0",
                     .within = "0.6e-15"},
        KnownNucleus{.name = "period 4 near the tip", .period = 4, .viewRe = "-1.9408", .viewIm = "0.0001",
                     .width = "0.002", .re = "-1.940799806529485", .im = "0", .within = "0.6e-15"},
        KnownNucleus{.name = "period 5 near the tip", .period = 5, .viewRe = "-1.98542", .viewIm = "0.0001",
                     .width = "0.0005", .re = "-1.985424253054205", .im = "0", .within = "0.6e-15"}));

// Views at depth, each holding a minibrot of the period given about a tenth of the view wide
// and off its centre: the real ones of each period nearest the tip of the set, and two about
// the speed view's spiral.
struct DepthCase {
    int32_t period;  // 0: not known beforehand
    std::string re, im, width;
};
void PrintTo(const DepthCase& d, std::ostream* out) { *out << "width " << d.width; }

class MinibrotAtDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(MinibrotAtDepth, IsAMinibrotAndItsViewShowsIt) {
    const DepthCase& d = GetParam();
    const DeepWindow view = ViewAbout(d.re, d.im, d.width);
    const MinibrotSearch search = FindMinibrot(view, kPicture, kPicture, kNeverCancelled, 20000);
    ASSERT_EQ(search.outcome, MinibrotSearch::Outcome::Found);
    const Minibrot& found = *search.minibrot;
    if (d.period != 0) {
        EXPECT_EQ(found.period, d.period);
    }
    const mpfr_prec_t bits = PrecisionOfWindow(view);
    EXPECT_TRUE(InView(view, AlongAxis(found, 0, bits)));

    const DeepWindow shown = MinibrotView(found, kPicture, kPicture);
    const mpfr_prec_t shownBits = PrecisionOfWindow(shown);
    BigFloat margin(64);  // 2^-16 of the found view's pixel
    mpfr_div_2ui(margin.Raw(), shown.Dot.Raw(), 16, MPFR_RNDN);
    EXPECT_LT(NewtonDistance(found), margin);

    // Interior, iterated far beyond the period: the centre pixel, and a point just inside the
    // cusp; a point just beyond the cusp escapes. The cusp itself is in the picture.
    const int32_t limit = 64 * found.period + 1000;
    const DeepView pixels = DeepViewOf(shown);
    EXPECT_EQ(BruteForceCount(PointOfPixel(pixels, kPicture / 2, kPicture / 2, shownBits), limit), limit + 1);
    EXPECT_EQ(BruteForceCount(AlongAxis(found, 0.2, shownBits), limit), limit + 1);
    EXPECT_LE(BruteForceCount(AlongAxis(found, 0.32, shownBits), limit), limit);
    EXPECT_TRUE(InView(shown, AlongAxis(found, 0.25, shownBits)));

    // At its own view the search finds it again.
    const MinibrotSearch again = FindMinibrot(shown, kPicture, kPicture, kNeverCancelled, 20000);
    ASSERT_EQ(again.outcome, MinibrotSearch::Outcome::Found);
    EXPECT_EQ(again.minibrot->period, found.period);
    EXPECT_TRUE(IsViewOfMinibrot(shown, MinibrotView(*again.minibrot, kPicture, kPicture)));
}

constexpr const char* kSpiralRe = "-0.743643887037158704752191506114774";
constexpr const char* kSpiralIm = "0.131825904205311970493132056385139";

INSTANTIATE_TEST_SUITE_P(
    Minibrot, MinibrotAtDepth,
    testing::Values(
    DepthCase{.period = 19,
     .re = "-1.9999999999461418825221255",
     .im = "6.270e-22", .width = "7.837e-21"},
    DepthCase{.period = 42,
     .re = "-1.9999999999999999999999992346301174235168591078027813",
     .im = "1.266e-49", .width = "1.583e-48"},
    DepthCase{.period = 83,
     .re = "-1.999999999999999999999999999999999999999999999999841725217925186453032809491610504877483993544457431140",
     .im = "5.415e-99", .width = "6.769e-98"},
    DepthCase{.period = 166,
     .re = "-1.9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999983078749918916221041401025893017681806551499718169654225536589422600332520375576740086821339757441295246",
     .im = "6.189e-199", .width = "7.736e-198"},
    DepthCase{.period = 251,
     .re = "-1.9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999988693369983158642865321246719315603771448643707873557341040050981186262468400995999265815810964821206649836645598068939074864484735224720345200351298914104",
     .im = "2.763e-301", .width = "3.454e-300"},
    DepthCase{.period = 0, .re = kSpiralRe, .im = kSpiralIm, .width = "1e-10"},
    DepthCase{.period = 0, .re = kSpiralRe, .im = kSpiralIm, .width = "1e-30"}));

TEST(Minibrot, NoneInAViewWithoutANucleus) {
    const struct {
        const char* name;
        std::string re, im, width;
        int32_t longest;
    } cases[] = {
        // Every point escapes at once.
        {.name = "outside the set", .re = "1", .im = "1", .width = "0.1", .longest = 20000},
        // Wholly inside the spiral's minibrot of period 8007, whose nucleus is outside the view.
        {.name = "inside a component", .re = kSpiralRe, .im = kSpiralIm, .width = "1e-100", .longest = 20000},
        // Period 3 is there, but longer than the periods looked for.
        {.name = "beyond the longest period", .re = "-1.752", .im = "0.001", .width = "0.01", .longest = 2},
    };
    for (const auto& c : cases) {
        const MinibrotSearch search =
            FindMinibrot(ViewAbout(c.re, c.im, c.width), kPicture, kPicture, kNeverCancelled, c.longest);
        EXPECT_EQ(search.outcome, MinibrotSearch::Outcome::NoneInView) << c.name;
        EXPECT_FALSE(search.minibrot) << c.name;
    }
}

TEST(Minibrot, ItsViewShowsItWholeInAWidePicture) {
    const MinibrotSearch search =
        FindMinibrot(ViewAbout("-1.752", "0.001", "0.01"), kPicture, kPicture, kNeverCancelled);
    ASSERT_TRUE(search.minibrot);
    // 400 x 100: the height spans four sizes, the width sixteen.
    const DeepWindow wide = MinibrotView(*search.minibrot, 400, 100);
    BigFloat height = wide.Cy2 - wide.Cy1, size = search.minibrot->Size();
    mpfr_div(height.Raw(), height.Raw(), size.Raw(), MPFR_RNDN);
    EXPECT_NEAR(height.ToDouble(), 4.0, 1e-9);
}

TEST(Minibrot, ACancelledSearchEndsAndSaysSo) {
    const std::atomic<bool> cancelled{true};
    const MinibrotSearch search = FindMinibrot(ViewAbout("-1.752", "0.001", "0.01"), kPicture, kPicture, cancelled);
    EXPECT_EQ(search.outcome, MinibrotSearch::Outcome::Cancelled);
}

// The seeker's thread: a search that would run for seconds (periods up to 2^22 in a view
// inside a component) stops soon after a cancel and reports nothing; one let run reports.
TEST(MinibrotSeeker, ACancelStopsTheSearchAndNothingIsReported) {
    MinibrotSeeker seeker;
    std::atomic<int> reports{0};
    seeker.Seek(ViewAbout(kSpiralRe, kSpiralIm, "1e-100"), kPicture, kPicture, 1 << 22,
                [&](const MinibrotSearch&) { ++reports; });
    EXPECT_TRUE(seeker.Seeking());
    seeker.Cancel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seeker.Seeking() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(seeker.Seeking());
    EXPECT_EQ(reports.load(), 0);

    std::mutex mutex;
    std::condition_variable reported;
    std::optional<int32_t> period;
    seeker.Seek(ViewAbout("-1.752", "0.001", "0.01"), kPicture, kPicture, 256, [&](const MinibrotSearch& result) {
        std::lock_guard lock(mutex);
        period = result.minibrot ? result.minibrot->period : -1;
        reported.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(reported.wait_for(lock, std::chrono::seconds(30), [&] { return period.has_value(); }));
    EXPECT_EQ(period, 3);
}

}  // namespace
