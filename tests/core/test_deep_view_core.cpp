// The deep view as the window holds, shows and reads it, and the picture drawn from one
// reference: what the window and the batch renderer share.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include "deep/deep_picture.h"
#include "numbers/deep_text.h"
#include "nav/deep_window.h"
#include "deep/linear_steps.h"
#include "deep/perturbation.h"
#include "numbers/number_text.h"
#include "tests/support/yardsticks.h"
#include "tests/support/numbers.h"

namespace {

static_assert(std::numeric_limits<long double>::digits == 64);


// A view of the given width about a centre, square pixels over a size x size picture.
DeepWindow CentredWindow(const std::string& re, const std::string& im, const std::string& width, int32_t size) {
    const mpfr_prec_t wide = 4000;
    BigFloat range = NumberOf(width, wide);
    BigFloat pixel(wide);
    mpfr_div_si(pixel.Raw(), range.Raw(), size, MPFR_RNDN);
    DeepWindow w{NumberOf(re, wide) - pixel * (size / 2), NumberOf(im, wide) - pixel * (size / 2), BigFloat(wide),
                 BigFloat(wide), pixel};
    w.Cx2 = w.Cx1 + pixel * size;
    w.Cy2 = w.Cy1 + pixel * size;
    SetWindowPrecision(w, PrecisionOfWindow(w));
    return w;
}

TEST(DeepText, ShowsExtendedValuesAsTheDisplayDoes) {
    for (const long double value : {-2.0L, 0.01171875L, 3.0L, -1.5L, 1e-300L, 9.1552734375e-5L, 1e15L,
                                    0.1L, 123456789.123456789L, -0.7436438870371587047L}) {
        SCOPED_TRACE(static_cast<double>(value));
        EXPECT_EQ(DeepShownText(BigFloat(value, 64), ","), FloatToText(value, ","));
    }
}

TEST(DeepText, ShowsDepthsBeyondTheExtendedRange) {
    EXPECT_EQ(DeepShownText(NumberOf("1e-1000", 200), "."), "1E-1000");
    EXPECT_EQ(DeepShownText(NumberOf("-2.5e-99999", 200), "."), "-2.5E-99999");
    EXPECT_EQ(DeepShownText(NumberOf("0.99999999999999999", 200), "."), "1");
}

TEST(DeepText, FullTextReadsBackToTheSameNumber) {
    for (const char* text : {"-0.743643887037158704752191506114774", "1e-1000", "0.131825904205311970493132",
                             "-1.999999999999999999999999999999999999999e-5000"}) {
        const BigFloat value = NumberOf(text, 400);
        const std::string shown = DeepFullText(value, "・");
        auto back = TextToBigFloat(shown, "・", 400);
        ASSERT_TRUE(back) << shown;
        back->SetPrecision(400);
        EXPECT_EQ(*back, value) << shown;
    }
}

TEST(DeepText, TypedTextKeepsEveryDigit) {
    const std::string digits = "-0.74364388703715870475219150611477";
    const auto value = TextToBigFloat(" " + digits + " ", ".", 64);
    ASSERT_TRUE(value);
    // The last digit typed still counts.
    const auto nextUp = TextToBigFloat("-0.74364388703715870475219150611478", ".", 64);
    ASSERT_TRUE(nextUp);
    EXPECT_NE(*value, *nextUp);
    EXPECT_TRUE(TextToBigFloat("1,5e-3000", ",", 64));
    for (const char* refused : {"", "abc", "1.5.5", "1e99999999999999999999", "--1", "1 5"}) {
        EXPECT_FALSE(TextToBigFloat(refused, ".", 64)) << refused;
    }
}

TEST(DeepWindow, HoldsAnExtendedViewExactly) {
    ViewWindow view;
    SetDefaultView(view, 200);
    view.Cx1 = -0.7436438870371587047L;
    EXPECT_EQ(RoundedWindow(DeepWindowOf(view)), view);
}

// Equal views have the same five numbers, in whatever precision they are held; any number,
// the bottom edge too, tells two apart.
TEST(DeepWindow, EqualViewsHaveTheSameNumbers) {
    const DeepWindow view = CentredWindow("-0.743643887", "0.131825904", "1e-30", 200);
    DeepWindow wider = view;
    SetWindowPrecision(wider, PrecisionOfWindow(view) + 100);
    EXPECT_TRUE(wider == view);
    for (BigFloat DeepWindow::*number :
         {&DeepWindow::Cx1, &DeepWindow::Cy1, &DeepWindow::Cx2, &DeepWindow::Cy2, &DeepWindow::Dot}) {
        DeepWindow moved = wider;
        mpfr_nextabove((moved.*number).Raw());
        EXPECT_FALSE(moved == view);
    }
}

TEST(DeepWindow, TheExtendedEngineDrawsOnlyWhatItResolves) {
    EXPECT_TRUE(ExtendedResolves(CentredWindow("-0.5", "0", "3", 200)));
    EXPECT_TRUE(ExtendedResolves(CentredWindow("-0.743643887", "0.131825904", "1e-7", 1000)));
    EXPECT_FALSE(ExtendedResolves(CentredWindow("-0.743643887", "0.131825904", "1e-12", 1000)));
    EXPECT_FALSE(ExtendedResolves(CentredWindow("-0.743643887", "0.131825904", "1e-300", 1000)));
    EXPECT_FALSE(ExtendedResolves(CentredWindow("0", "0", "1e-4950", 200)));  // a pixel below the type's range
}

TEST(DeepWindow, PrecisionFollowsTheDepth) {
    const mpfr_prec_t shallow = PrecisionOfWindow(CentredWindow("-0.75", "0.1", "1e-20", 100));
    const mpfr_prec_t deep = PrecisionOfWindow(CentredWindow("-0.75", "0.1", "1e-1000", 100));
    EXPECT_NEAR(static_cast<double>(deep - shallow), 980 * 3.3219, 4);
}

// The picture's rows against the skipping loop's counts of the same pixels, reference and table.
TEST(DeepPicture, RowsAreTheEnginesCountsOfTheirPixels) {
    constexpr int32_t kSize = 24;
    const DeepWindow window = CentredWindow("-0.743643887037158704752191506114774",
                                            "0.131825904205311970493132056385139", "1e-25", kSize);
    const DeepView view = DeepViewOf(window);
    const std::atomic<bool> cancelled{false};
    const auto reference = ComputeDeepReference(view, kSize, kSize, 3000, cancelled, {});
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->kind, DeltaKind::Double);
    ASSERT_TRUE(reference->doubleSteps);
    const DeepPicture picture(view, reference, kSize);
    const PixelOffsets<double> offsets = OffsetsFromReference<double>(view, reference->point, {0, 0, kSize, kSize});
    std::vector<int32_t> whole;
    SkipStatistics statistics;
    for (const double im : offsets.rows) {
        for (const double re : offsets.columns) {
            whole.push_back(SkippingCount(reference->orbit, *reference->doubleSteps, re, im, 3000, &statistics));
        }
    }
    EXPECT_GT(statistics.skipped, statistics.iterations / 2);  // a view where skipping is what counts
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < kSize; ++y) {
        const std::vector<int32_t> row = RowCounts(picture, y, 3000);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    EXPECT_EQ(rows, whole);
    // Odd columns of one row, shared among threads, are the same counts.
    std::vector<int32_t> columns, counts(kSize / 2);
    for (int32_t x = 1; x < kSize; x += 2) columns.push_back(x);
    const DeepSpan span{5, columns.data(), columns.size(), counts.data()};
    picture.Counts(&span, 1, 3000, cancelled);
    for (size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(counts[i], whole[5 * kSize + columns[i]]);
}

// Every pixel is counted on its own, skipping or not: the same counts on any number of threads.
TEST(DeepPicture, TheSameOnAnyNumberOfThreads) {
    constexpr int32_t kSize = 48;
    const DeepWindow window = CentredWindow("-0.743643887037158704752191506114774",
                                            "0.131825904205311970493132056385139", "1e-30", kSize);
    const DeepView view = DeepViewOf(window);
    const std::atomic<bool> never{false};
    const auto reference = ComputeDeepReference(view, kSize, kSize, 20000, never, {});
    ASSERT_TRUE(reference);
    const DeepPicture picture(view, reference, kSize);
    std::vector<int32_t> columns(kSize);
    for (int32_t x = 0; x < kSize; ++x) columns[static_cast<size_t>(x)] = x;
    const auto counts = [&](int threads) {
        std::vector<int32_t> all(kSize * kSize);
        std::vector<DeepSpan> spans;
        for (int32_t y = 0; y < kSize; ++y) spans.push_back({y, columns.data(), columns.size(), all.data() + y * kSize});
        tbb::task_arena(threads).execute([&] { picture.Counts(spans.data(), spans.size(), 20000, never); });
        return all;
    };
    const std::vector<int32_t> one = counts(1);
    EXPECT_EQ(counts(3), one);
    EXPECT_EQ(counts(tbb::this_task_arena::max_concurrency()), one);
    EXPECT_GT(*std::max_element(one.begin(), one.end()), 5000);  // a view with work in it
}

TEST(DeepPicture, AReferenceServesViewsItLiesInAtItsDepth) {
    constexpr int32_t kSize = 64;
    // Inside the set: the orbit never escapes, so a higher limit needs a longer one.
    const DeepWindow window = CentredWindow("-0.1", "0.1", "1e-20", kSize);
    const std::atomic<bool> cancelled{false};
    const auto reference = ComputeDeepReference(DeepViewOf(window), kSize, kSize, 500, cancelled, {});
    ASSERT_TRUE(reference);
    EXPECT_TRUE(ReferenceServes(*reference, DeepViewOf(window), kSize, kSize, 500));
    EXPECT_TRUE(ReferenceServes(*reference, DeepViewOf(window), kSize, kSize, 200));
    EXPECT_FALSE(ReferenceServes(*reference, DeepViewOf(window), kSize, kSize, 1000));  // a higher limit
    const DeepWindow inside = CentredWindow("-0.1", "0.1", "1e-24", kSize);
    EXPECT_TRUE(ReferenceServes(*reference, DeepViewOf(inside), kSize, kSize, 500));
    const DeepWindow beside = CentredWindow("-0.1", "0.100000000000000000003", "1e-21", kSize);
    EXPECT_FALSE(ReferenceServes(*reference, DeepViewOf(beside), kSize, kSize, 500));
    const DeepWindow deeper = CentredWindow("-0.1", "0.1", "1e-60", kSize);
    EXPECT_FALSE(ReferenceServes(*reference, DeepViewOf(deeper), kSize, kSize, 500));  // too few bits
    // Zoomed out about the reference: its table of linear steps reaches pixels four times as
    // far as the picture's, not eight.
    EXPECT_TRUE(ReferenceServes(*reference, DeepViewOf(CentredWindow("-0.1", "0.1", "4e-20", kSize)), kSize, kSize, 500));
    EXPECT_FALSE(ReferenceServes(*reference, DeepViewOf(CentredWindow("-0.1", "0.1", "8e-20", kSize)), kSize, kSize, 500));
}

// A picture whose pixels lie farther from the reference than its table reaches is counted
// without skipping, as the plain loop counts it.
TEST(DeepPicture, PixelsBeyondTheTablesReachDoNotSkip) {
    constexpr int32_t kSize = 32;
    const DeepWindow made = CentredWindow("-0.743643887037158704752191506114774",
                                          "0.131825904205311970493132056385139", "1e-25", kSize);
    const std::atomic<bool> never{false};
    const auto reference = ComputeDeepReference(DeepViewOf(made), kSize, kSize, 5000, never, {});
    ASSERT_TRUE(reference);
    const DeepView wider = DeepViewOf(CentredWindow("-0.743643887037158704752191506114774",
                                                    "0.131825904205311970493132056385139", "1e-23", kSize));
    const DeepPicture picture(wider, reference, kSize);
    SkipStatistics statistics;
    std::vector<int32_t> columns(kSize), counts(kSize * kSize);
    for (int32_t x = 0; x < kSize; ++x) columns[static_cast<size_t>(x)] = x;
    std::vector<DeepSpan> spans;
    for (int32_t y = 0; y < kSize; ++y) spans.push_back({y, columns.data(), columns.size(), counts.data() + y * kSize});
    picture.Counts(spans.data(), spans.size(), 5000, never, &statistics);
    EXPECT_EQ(statistics.iterations, 0);  // nothing went through the skipping loop
    EXPECT_EQ(counts, DeepCounts(wider, reference->point, reference->orbit, {0, 0, kSize, kSize}, 5000,
                                 reference->kind));
}

}  // namespace
