// The table of linear steps that lets deep pixels skip iterations, held against the
// iterations it replaces computed in arbitrary precision, and the skipping loop against the
// plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/linear_steps.h"
#include "deep/perturbation.h"
#include "tests/support/deep_crop.h"
#include "tests/support/numbers.h"

namespace {

// A size x size view of the given width about a centre.
DeepView CentredView(const std::string& re, const std::string& im, const std::string& width, int32_t size) {
    return CentredDeepCrop(re, im, width, size, 4000).view;
}


// A complex number in arbitrary precision, for the iterations a step replaces.
struct Exact {
    explicit Exact(mpfr_prec_t p) : re(p), im(p) {}
    BigFloat re, im;
};

// |a|^2 of an exact number, as a long double.
long double Norm(const Exact& a) {
    const long double re = a.re.ToLongDouble(), im = a.im.ToLongDouble();
    return re * re + im * im;
}

struct StepCase {
    const char* name;
    std::string re, im, width;
    int32_t maxCount;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class LinearStepsAgainstTheirIterations : public testing::TestWithParam<StepCase> {};

// Every step of the table, from a difference at its radius and an offset at the table's
// largest, lands where the iterations it replaces, d := 2 Z d + d^2 + dc computed exactly
// from the same values of Z, land, to within the tolerance per iteration of the size of its
// terms (the rounding the plain loop makes in as many iterations), and none of those
// iterations escapes or would rebase.
template <typename Real>
void CheckSteps(const DeepReference& reference, const LinearSteps<Real>& steps) {
    const OrbitValues<Real>& z = reference.orbit.Values<Real>();
    const mpfr_prec_t bits = 256;
    const long double tolerance = kLinearTolerance<Real>;
    int64_t checked = 0;
    long double worst = 0.0L;  // the largest error, in tolerances per iteration of the terms' size
    for (size_t level = 1; level < steps.levels.size(); ++level) {
        const int32_t length = int32_t{1} << level;
        for (size_t pick = 0; pick < 5; ++pick) {
            const size_t at = pick * (steps.SizeOf(level) - 1) / 4;
            const LinearStep<Real> s = steps.StepAt(z, level, at);
            if (!(s.radius > Real(0))) continue;
            const int32_t from = 1 + static_cast<int32_t>(at) * length;
            for (const double angle : {0.3, 1.9, 3.7, 5.2}) {
                // |Re d| + |Im d| just below the radius; |dc| just below the largest offset.
                const long double c = std::cos(angle), sn = std::sin(angle);
                const long double size = static_cast<long double>(s.radius) * 0.999L / (std::abs(c) + std::abs(sn));
                const Real dRe = static_cast<Real>(size * c), dIm = static_cast<Real>(size * sn);
                const long double offset = steps.largestOffset * 0.999L;
                const Real dcRe = static_cast<Real>(offset * std::cos(2.0 * angle + 1.0));
                const Real dcIm = static_cast<Real>(offset * std::sin(2.0 * angle + 1.0));
                Exact d(bits), next(bits), t(bits), u(bits);
                mpfr_set_ld(d.re.Raw(), dRe, MPFR_RNDN);
                mpfr_set_ld(d.im.Raw(), dIm, MPFR_RNDN);
                for (int32_t m = from; m < from + length; ++m) {
                    if (m > from) {
                        // The iterations jumped over neither escape nor rebase.
                        Exact whole(bits);
                        mpfr_set_ld(t.re.Raw(), z.re[static_cast<size_t>(m)], MPFR_RNDN);
                        mpfr_set_ld(t.im.Raw(), z.im[static_cast<size_t>(m)], MPFR_RNDN);
                        mpfr_add(whole.re.Raw(), d.re.Raw(), t.re.Raw(), MPFR_RNDN);
                        mpfr_add(whole.im.Raw(), d.im.Raw(), t.im.Raw(), MPFR_RNDN);
                        ASSERT_LT(Norm(whole), 4.0L) << "level " << level << " from " << from << " at " << m;
                        ASSERT_GE(Norm(whole), Norm(d)) << "level " << level << " from " << from << " at " << m;
                    }
                    // next = (2 Z + d) d + dc
                    mpfr_set_ld(t.re.Raw(), z.re[static_cast<size_t>(m)], MPFR_RNDN);
                    mpfr_set_ld(t.im.Raw(), z.im[static_cast<size_t>(m)], MPFR_RNDN);
                    mpfr_mul_2ui(t.re.Raw(), t.re.Raw(), 1, MPFR_RNDN);
                    mpfr_mul_2ui(t.im.Raw(), t.im.Raw(), 1, MPFR_RNDN);
                    mpfr_add(t.re.Raw(), t.re.Raw(), d.re.Raw(), MPFR_RNDN);
                    mpfr_add(t.im.Raw(), t.im.Raw(), d.im.Raw(), MPFR_RNDN);
                    mpfr_mul(next.re.Raw(), t.re.Raw(), d.re.Raw(), MPFR_RNDN);
                    mpfr_mul(u.re.Raw(), t.im.Raw(), d.im.Raw(), MPFR_RNDN);
                    mpfr_sub(next.re.Raw(), next.re.Raw(), u.re.Raw(), MPFR_RNDN);
                    mpfr_mul(next.im.Raw(), t.re.Raw(), d.im.Raw(), MPFR_RNDN);
                    mpfr_mul(u.im.Raw(), t.im.Raw(), d.re.Raw(), MPFR_RNDN);
                    mpfr_add(next.im.Raw(), next.im.Raw(), u.im.Raw(), MPFR_RNDN);
                    mpfr_set_ld(u.re.Raw(), dcRe, MPFR_RNDN);
                    mpfr_set_ld(u.im.Raw(), dcIm, MPFR_RNDN);
                    mpfr_add(d.re.Raw(), next.re.Raw(), u.re.Raw(), MPFR_RNDN);
                    mpfr_add(d.im.Raw(), next.im.Raw(), u.im.Raw(), MPFR_RNDN);
                }
                // The step's landing, in long double, against the exact one.
                const long double aRe = s.aRe, aIm = s.aIm, bRe = s.bRe, bIm = s.bIm;
                const long double linRe = (aRe * dRe - aIm * dIm) + (bRe * dcRe - bIm * dcIm);
                const long double linIm = (aRe * dIm + aIm * dRe) + (bRe * dcIm + bIm * dcRe);
                const long double errRe = linRe - d.re.ToLongDouble(), errIm = linIm - d.im.ToLongDouble();
                const long double error = std::hypot(errRe, errIm);
                const long double terms = std::hypot(aRe, aIm) * std::hypot(static_cast<long double>(dRe),
                                                                            static_cast<long double>(dIm)) +
                                          std::hypot(bRe, bIm) * std::hypot(static_cast<long double>(dcRe),
                                                                            static_cast<long double>(dcIm));
                const long double inTolerances = error / (terms * tolerance * length);
                worst = std::max(worst, inTolerances);
                EXPECT_LE(inTolerances, 4.0L) << "level " << level << " from " << from;
                ++checked;
            }
        }
    }
    std::printf("%lld steps checked over %zu levels; the largest error %.3Lg tolerances per iteration\n",
                static_cast<long long>(checked), steps.levels.size(), worst);
    EXPECT_GE(checked, 40);
}

TEST_P(LinearStepsAgainstTheirIterations, LandWithinTheRoundingOfThePlainLoop) {
    const StepCase& c = GetParam();
    constexpr int32_t kSize = 64;
    const DeepView view = CentredView(c.re, c.im, c.width, kSize);
    const std::atomic<bool> cancelled{false};
    const auto reference = ComputeDeepReference(view, kSize, kSize, c.maxCount, cancelled, {});
    ASSERT_TRUE(reference);
    if (reference->kind == DeltaKind::Double) {
        ASSERT_TRUE(reference->doubleSteps);
        CheckSteps(*reference, *reference->doubleSteps);
    } else {
        ASSERT_EQ(reference->kind, DeltaKind::LongDouble);
        ASSERT_TRUE(reference->longDoubleSteps);
        CheckSteps(*reference, *reference->longDoubleSteps);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, LinearStepsAgainstTheirIterations,
    testing::Values(StepCase{.name = "spiral, width 1e-25", .re = "-0.743643887037158704752191506114774",
                             .im = "0.131825904205311970493132056385139", .width = "1e-25", .maxCount = 20000},
                    StepCase{.name = "beside i, width 1e-20", .re = "1.1e-22", .im = OnePlus(22, "7"),
                             .width = "1e-20", .maxCount = 2000},
                    StepCase{.name = "beside i, width 1e-300", .re = "1.1e-302", .im = OnePlus(302, "7"),
                             .width = "1e-300", .maxCount = 2000}),
    [](const testing::TestParamInfo<StepCase>& info) {
        return std::string(info.param.re[0] == '-' ? "Spiral" : "BesideI") + std::to_string(info.index);
    });

// An orbit that passes next to |Z| = 2 at one iteration: no step may jump over it (a pixel
// beside it could escape there), every other one may skip.
TEST(LinearSteps, NoStepJumpsOverAnIterationNextToEscape) {
    ReferenceOrbit orbit;
    constexpr int32_t kEnd = 64, kNearTwo = 37;
    for (int32_t m = 0; m <= kEnd; ++m) {
        orbit.asDouble.re.push_back(m == kNearTwo ? 2.0 - std::ldexp(1.0, -45) : 0.5);
        orbit.asDouble.im.push_back(m == kNearTwo ? 0.0 : 0.25);
    }
    orbit.end = kEnd;
    const std::atomic<bool> cancelled{false};
    const auto steps = ComputeLinearSteps<double>(orbit, 1e-30L, cancelled);
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->levels.size(), 6u);  // 63 single steps: levels of 2 to 32 iterations
    for (size_t level = 1; level < steps->levels.size(); ++level) {
        const int32_t length = int32_t{1} << level;
        for (size_t at = 0; at < steps->SizeOf(level); ++at) {
            const int32_t from = 1 + static_cast<int32_t>(at) * length;
            const bool covers = from <= kNearTwo && kNearTwo < from + length;
            EXPECT_EQ(steps->RadiusAt(level, at) > 0.0, !covers) << "level " << level << " from " << from;
        }
    }
}

// The longest step a pixel may take is searched from the longest down, which finds it only if
// the radii of the steps from one iteration never grow with their length. An orbit whose first
// 1024 values have |2 Z| just above 2 and the next 1024 far below makes the coefficients of
// the step of 1024 iterations from 1 grow beyond double's range (the step is left out) while
// its radius is still above 0 in double, and the step of 2048 iterations from 1 has its
// coefficients back within range and a radius above 0 too: it must be left out as well.
TEST(LinearSteps, RadiiFromOneIterationNeverGrowWithTheStep) {
    ReferenceOrbit orbit;
    constexpr int32_t kHalf = 1024, kEnd = 2 * kHalf + 1;
    for (int32_t m = 0; m <= kEnd; ++m) {
        orbit.asDouble.re.push_back(m <= kHalf ? 1.001 : 0.25);
        orbit.asDouble.im.push_back(0.0);
    }
    orbit.end = kEnd;
    const std::atomic<bool> cancelled{false};
    const auto steps = ComputeLinearSteps<double>(orbit, 0.0L, cancelled);
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->levels.size(), 12u);
    EXPECT_FALSE(steps->levels[10][0].radius > 0.0);  // beyond double's range
    for (size_t level = 2; level < steps->levels.size(); ++level) {
        for (size_t at = 0; at < steps->SizeOf(level); ++at) {
            EXPECT_LE(steps->RadiusAt(level, at), steps->RadiusAt(level - 1, 2 * at))
                << "level " << level << " from " << 1 + (at << level);
        }
    }
}

// An orbit of that end whose values all stay at 0.5 + 0.25 i.
ReferenceOrbit StillOrbit(int32_t end) {
    ReferenceOrbit orbit;
    for (int32_t m = 0; m <= end; ++m) {
        orbit.asDouble.re.push_back(0.5);
        orbit.asDouble.im.push_back(0.25);
    }
    orbit.end = end;
    return orbit;
}

TEST(LinearSteps, StopWhenCancelled) {
    const ReferenceOrbit orbit = StillOrbit(100);
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(ComputeLinearSteps<double>(orbit, 1e-30L, cancelled));
    const std::atomic<bool> going{false};
    EXPECT_TRUE(ComputeLinearSteps<double>(orbit, 1e-30L, going));
}
// Whether two tables hold the same steps, bit for bit.
template <typename Real>
void ExpectSameSteps(const LinearSteps<Real>& a, const LinearSteps<Real>& b) {
    ASSERT_EQ(a.levels.size(), b.levels.size());
    ASSERT_EQ(a.pairRadii.size(), b.pairRadii.size());
    if (!a.pairRadii.empty()) {  // (an empty vector's data may be null, which memcmp may not have)
        EXPECT_EQ(std::memcmp(a.pairRadii.data(), b.pairRadii.data(), a.pairRadii.size() * sizeof(Real)), 0);
    }
    for (size_t level = 2; level < a.levels.size(); ++level) {
        ASSERT_EQ(a.levels[level].size(), b.levels[level].size()) << "level " << level;
        for (size_t at = 0; at < a.levels[level].size(); ++at) {
            const LinearStep<Real>& x = a.levels[level][at];
            const LinearStep<Real>& y = b.levels[level][at];
            const bool same = std::memcmp(&x.aRe, &y.aRe, sizeof(Real)) == 0 &&
                              std::memcmp(&x.aIm, &y.aIm, sizeof(Real)) == 0 &&
                              std::memcmp(&x.bRe, &y.bRe, sizeof(Real)) == 0 &&
                              std::memcmp(&x.bIm, &y.bIm, sizeof(Real)) == 0 &&
                              std::memcmp(&x.radius, &y.radius, sizeof(Real)) == 0;
            ASSERT_TRUE(same) << "level " << level << " at " << at;
        }
    }
}

// The table made beside the orbit, told of its values in pieces of every parity and size as
// the orbit goes, is the table made from the whole orbit, entry for entry, for an orbit that
// reaches the limit and for one that leaves the disc before it (whose levels give back what
// the limit would have needed).
TEST(LinearStepsAlongside, AreTheStepsOfTheWholeOrbit) {
    struct Case {
        const char* name;
        const char* re;
        const char* im;
        bool escapes;
    };
    const Case cases[] = {
        {.name = "inside", .re = "-0.743643887037158704752191506114774", .im = "0.131825904205311970493132056385139",
         .escapes = false},
        {.name = "escaping", .re = "-0.7436438870371587", .im = "0.1318259042053", .escapes = true},
    };
    constexpr int32_t kLimit = 30000;
    const std::atomic<bool> never{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeepPoint point{*BigFloat::FromText(c.re, 200), *BigFloat::FromText(c.im, 200)};
        const std::optional<ReferenceOrbit> orbit =
            ComputeReferenceOrbit(point, kLimit, 200, DeltaKind::Double, never, {});
        ASSERT_TRUE(orbit);
        ASSERT_EQ(orbit->end < kLimit, c.escapes);
        const auto whole = ComputeLinearSteps<double>(*orbit, 1e-31L, never);
        ASSERT_TRUE(whole);
        LinearStepsAlongside<double> alongside(1e-31L, kLimit, never);
        for (const int32_t stored : {1, 2, 3, 6, 7, 100, 101, 4097, 4098, 9999, 20000}) {
            if (stored <= orbit->end) alongside.Stored(*orbit, stored, false);
        }
        alongside.Stored(*orbit, orbit->end + 1, true);
        const auto made = alongside.Take();
        ASSERT_TRUE(made);
        ExpectSameSteps(*made, *whole);
        EXPECT_EQ(made->pairRadii.capacity(), made->pairRadii.size());
        for (const auto& level : made->levels) EXPECT_EQ(level.capacity(), level.size());
    }
}

// The orbit the tables below are made of: about the spiral's centre, in the bits its views
// need, to the limit (or its escape, for the point beside).
ReferenceOrbit OrbitOf(const char* re, const char* im, int32_t limit) {
    const std::atomic<bool> never{false};
    const DeepPoint point{*BigFloat::FromText(re, 200), *BigFloat::FromText(im, 200)};
    return *ComputeReferenceOrbit(point, limit, 200, DeltaKind::Double, never, {});
}

const char* const kInsideRe = "-0.743643887037158704752191506114774";
const char* const kInsideIm = "0.131825904205311970493132056385139";

// An orbit cut at an earlier end, of every parity and about the powers of two where the
// levels end, has for its table the whole orbit's table cut there.
TEST(LinearStepsCutTo, IsTheTableOfTheCutOrbit) {
    const std::atomic<bool> never{false};
    const ReferenceOrbit whole = OrbitOf(kInsideRe, kInsideIm, 20000);
    const auto table = ComputeLinearSteps<double>(whole, 1e-31L, never);
    ASSERT_TRUE(table);
    for (const int32_t end : {1, 2, 3, 4, 5, 6, 1023, 1024, 1025, 4097, 8192, 12345, 19999, 20000}) {
        SCOPED_TRACE(end);
        ReferenceOrbit cut = whole;
        cut.end = end;
        cut.asDouble.re.resize(static_cast<size_t>(end) + 1);
        cut.asDouble.im.resize(static_cast<size_t>(end) + 1);
        const auto fresh = ComputeLinearSteps<double>(cut, 1e-31L, never);
        ASSERT_TRUE(fresh);
        ExpectSameSteps(LinearStepsCutTo(*table, end), *fresh);
    }
}

// The table beside an orbit grown on after each end (as the Auto probe grows its reference) is
// after each growth the table of the orbit so far, entry for entry, as far as the orbit goes
// (up to the limit, or past the disc for the point beside).
TEST(LinearStepsAlongside, GrowWithTheOrbit) {
    const struct {
        const char* name;
        const char* re;
        const char* im;
    } cases[] = {
        {.name = "inside", .re = kInsideRe, .im = kInsideIm},
        {.name = "escaping", .re = "-0.7436438870371587", .im = "0.1318259042053"},
    };
    const std::atomic<bool> never{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeepPoint point{*BigFloat::FromText(c.re, 200), *BigFloat::FromText(c.im, 200)};
        GrowingReferenceOrbit orbit(point, 200, DeltaKind::Double);
        LinearStepsAlongside<double> alongside(1e-31L, 1000, never);
        const OrbitStored stored = [&](const ReferenceOrbit& sofar, int32_t count, bool last) {
            alongside.Stored(sofar, count, last);
        };
        for (const int32_t limit : {1000, 1001, 4096, 9999, 30000}) {
            SCOPED_TRACE(limit);
            alongside.GrowTo(limit);
            ASSERT_TRUE(orbit.GrowTo(limit, never, {}, stored));
            const auto grown = alongside.Table();
            const auto fresh = ComputeLinearSteps<double>(orbit.Orbit(), 1e-31L, never);
            ASSERT_TRUE(grown && fresh);
            ExpectSameSteps(*grown, *fresh);
        }
        EXPECT_EQ(orbit.Orbit().leftTheDisc, c.re != kInsideRe);
        const auto taken = alongside.Take();
        ASSERT_TRUE(taken);
        ExpectSameSteps(*taken, *ComputeLinearSteps<double>(orbit.Orbit(), 1e-31L, never));
        EXPECT_FALSE(alongside.Table()) << "taken, it is no longer there";
    }
}

// Cancelled, it makes no table; never told of the orbit's end, it stops its thread when it goes.
TEST(LinearStepsAlongside, StopWhenCancelledOrNotWanted) {
    const ReferenceOrbit orbit = StillOrbit(100);
    const std::atomic<bool> cancelled{true};
    LinearStepsAlongside<double> stopped(1e-30L, 100, cancelled);
    stopped.Stored(orbit, 101, true);
    EXPECT_FALSE(stopped.Take());
    const std::atomic<bool> going{false};
    LinearStepsAlongside<double> unfinished(1e-30L, 100, going);
    unfinished.Stored(orbit, 50, false);
}

// A reference given up while its table follows the orbit is not read once its values go (a
// table that went on reading them read freed memory: the sanitizer's build tells at once).
TEST(LinearStepsAlongside, AnOrbitGivenUpIsNotReadOnceItGoes) {
    const DeepView view = CentredView("-0.1", "0.1", "1e-30", 32);
    for (int round = 0; round < 8; ++round) {
        std::atomic<bool> cancelled{false};
        int calls = 0;
        const auto reference = ComputeDeepReference(view, 32, 32, 1 << 22, cancelled, [&](int32_t, int32_t) {
            if (++calls == 2 + round) cancelled = true;
        });
        EXPECT_FALSE(reference);
    }
}

}  // namespace
