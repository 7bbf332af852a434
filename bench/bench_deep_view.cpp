// A whole deep picture counted as the program counts it: 1920 x 1080 pixels of width 1e-30
// about the centre of a spiral at 100,000 iterations, the reference orbit, its table of linear
// steps and every pixel on all threads (or as many as given). Prints the times, the share of
// iterations skipped, and checks that the pixels called interior (found to repeat a state
// exactly) do not escape when a sample of them is iterated by the plain loop to the limit.
//   bench_deep_view [--threads N] [--size WIDTH HEIGHT] [--iterations N] [--plain] [--check N]
// --plain counts every pixel without skipping (the plain perturbation loop) instead.
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/linear_steps.h"
#include "deep/perturbation.h"
#include "tests/support/yardsticks.h"

namespace {

const char* const kCentreRe = "-0.743643887037158704752191506114774";
const char* const kCentreIm = "0.131825904205311970493132056385139";
const char* const kWidth = "1e-30";

// Uses the steady clock, so a change of the system's time cannot distort a measurement.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Pixels are square: their size comes from the width alone, 1e-30 / 1920 or about 5.2e-34, and the
// height of the view follows from the number of rows.
DeepView CentredView(int32_t width, int32_t height) {
    // Working precision for reading the decimals and finding the corners. A pixel of 5.2e-34 is
    // about 2^-111, so 400 bits leave ample room below it for rounding.
    const mpfr_prec_t wide = 400;
    BigFloat pixel(wide);
    mpfr_div_si(pixel.Raw(), BigFloat::FromText(kWidth, wide)->Raw(), width, MPFR_RNDN);
    // The bits the view needs follow from the size of its coordinates, taken as 1, and the size of
    // a pixel.
    const mpfr_prec_t precision = PrecisionForView(BigFloat(1.0L, 64), pixel);
    // The pixel is rounded before the corners are derived from it, so they are built from exactly
    // the pixel size the view carries.
    pixel.SetPrecision(precision);
    // Puts the centre on pixel (width / 2, height / 2), which is (960, 540) by default. The
    // subtraction runs on the wide value, and the corner is rounded only afterwards.
    BigFloat left = *BigFloat::FromText(kCentreRe, wide) - pixel * (width / 2);
    BigFloat top = *BigFloat::FromText(kCentreIm, wide) - pixel * (height / 2);
    left.SetPrecision(precision);
    top.SetPrecision(precision);
    return {left, top, pixel};
}

struct Options {
    // A placeholder: Parse replaces it with TBB's default concurrency before it reads the
    // arguments.
    int threads = 0;
    int32_t width = 1920, height = 1080, maxCount = 100000, check = 200;
    bool plain = false;
};

Options Parse(int argc, char** argv) {
    Options o;
    o.threads = tbb::info::default_concurrency();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value fails this test and the ones after it, and so ends in the
        // usage message with exit status 2.
        if (a == "--threads" && i + 1 < argc) {
            o.threads = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 2 < argc) {
            o.width = std::atoi(argv[++i]);
            o.height = std::atoi(argv[++i]);
        } else if (a == "--iterations" && i + 1 < argc) {
            o.maxCount = std::atoi(argv[++i]);
        } else if (a == "--check" && i + 1 < argc) {
            o.check = std::atoi(argv[++i]);
        } else if (a == "--plain") {
            o.plain = true;
        } else {
            std::fprintf(stderr, "usage: bench_deep_view [--threads N] [--size W H] [--iterations N] [--plain] [--check N]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // The limit holds only while this object lives, so it must stay in scope for all the parallel
    // work in main.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(o.threads));
    const DeepView view = CentredView(o.width, o.height);
    const std::atomic<bool> never{false};

    const auto start = std::chrono::steady_clock::now();
    const auto reference = ComputeDeepReference(view, o.width, o.height, o.maxCount, never, {});
    const double referenceTime = Seconds(start);
    // The table alone, computed again for its share of that time.
    const auto tableStart = std::chrono::steady_clock::now();
    // Takes the reach from the table already made, so that the second computation covers the same
    // offsets. Without a table of double steps the reach is 0.
    const long double reach = reference->doubleSteps ? reference->doubleSteps->largestOffset : 0.0L;
    (void)ComputeLinearSteps<double>(reference->orbit, reach, never);
    const double tableTime = Seconds(tableStart);

    const auto pixelsStart = std::chrono::steady_clock::now();
    std::vector<int32_t> counts(static_cast<size_t>(o.width) * static_cast<size_t>(o.height));
    std::vector<int32_t> columns(static_cast<size_t>(o.width));
    // A span names its columns through a list. Here the list is every column in order, and all the
    // rows share it.
    for (int32_t x = 0; x < o.width; ++x) columns[static_cast<size_t>(x)] = x;
    if (o.plain) {
        // Rows are handed out one at a time because their cost can differ widely. Each task writes
        // only its own rows of counts, so no lock is needed.
        tbb::parallel_for(tbb::blocked_range<int32_t>(0, o.height, 1), [&](const tbb::blocked_range<int32_t>& rows) {
            for (int32_t y = rows.begin(); y < rows.end(); ++y) {
                const std::vector<int32_t> row = DeepCounts(view, reference->point, reference->orbit,
                                                            {0, y, o.width, 1}, o.maxCount, reference->kind);
                // The row number is widened before the multiplication, so the offset into a large
                // picture is not computed in 32 bits.
                std::copy(row.begin(), row.end(), counts.begin() + static_cast<ptrdiff_t>(y) * o.width);
            }
        });
    } else {
        const DeepPicture picture(view, reference, o.width);
        std::vector<DeepSpan> spans;
        for (int32_t y = 0; y < o.height; ++y) {
            // The span keeps raw pointers into columns and counts, so neither vector may be
            // resized before Counts is done. Row 2 of a picture 1920 wide starts at element 3840.
            spans.push_back({y, columns.data(), columns.size(), counts.data() + static_cast<size_t>(y) * o.width});
        }
        picture.Counts(spans.data(), spans.size(), o.maxCount, never);
    }
    const double pixelsTime = Seconds(pixelsStart);
    const double total = Seconds(start);

    int64_t iterations = 0;
    // Pixels that reach the limit carry maxCount + 1, so they are capped: 100001 adds 100000.
    for (const int32_t c : counts) iterations += std::min(c, o.maxCount);
    std::printf("%d x %d, width %s, %d iterations, %d threads, %s\n", o.width, o.height, kWidth, o.maxCount,
                o.threads, o.plain ? "plain loop" : "skipping");
    std::printf("reference orbit and table %.3f s (reference escapes at %d; the table alone %.3f s)\n",
                referenceTime, reference->orbit.escapedAt, tableTime);
    std::printf("pixels %.3f s, whole %.3f s\n", pixelsTime, total);
    std::printf("iterations counted %.4g, %.4g per second, %.4g per second per thread\n",
                static_cast<double>(iterations), static_cast<double>(iterations) / pixelsTime,
                static_cast<double>(iterations) / pixelsTime / o.threads);
    if (o.plain) return 0;

    // The same pixels again with statistics: the share skipped, and the pixels called interior.
    const DeepPicture picture(view, reference, o.width);
    // Statistics are gathered in a second pass, which keeps their cost out of the times above. Its
    // counts go to a separate vector, so the two passes can be compared.
    SkipStatistics statistics;
    std::vector<int32_t> again(counts.size());
    std::vector<DeepSpan> spans;
    for (int32_t y = 0; y < o.height; ++y) {
        spans.push_back({y, columns.data(), columns.size(), again.data() + static_cast<size_t>(y) * o.width});
    }
    picture.Counts(spans.data(), spans.size(), o.maxCount, never, &statistics);
    const int64_t never_escaping = std::count(counts.begin(), counts.end(), o.maxCount + 1);
    std::printf("skipped %.1f %% of the iterations by linear steps, %.1f %% in %lld pixels called interior "
                "(of %lld that reach the limit); the same counts again: %s\n",
                100.0 * static_cast<double>(statistics.skipped) / static_cast<double>(statistics.iterations),
                100.0 * static_cast<double>(statistics.interiorIterations) / static_cast<double>(statistics.iterations),
                static_cast<long long>(statistics.interiorPixels), static_cast<long long>(never_escaping),
                again == counts ? "yes" : "NO");

    // A sample of the pixels called interior, iterated by the plain loop to the limit.
    std::vector<size_t> limit;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == o.maxCount + 1) limit.push_back(i);
    }
    // Takes up to four candidates for each check asked for, since a pixel at the limit need not
    // have been called interior. The default 200 gives at most 800.
    const size_t tried = std::min(limit.size(), static_cast<size_t>(o.check) * 4);
    std::vector<int32_t> plain(tried, -1);  // -1: not called interior
    tbb::parallel_for(size_t{0}, tried, [&](size_t k) {
        // Spreads the sample evenly over the list: with 8000 pixels and 800 tried, k = 3 picks
        // entry 30. As k stays below tried, the index stays inside the list, and with an empty
        // list the body never runs.
        const size_t at = limit[k * limit.size() / tried];
        // Turns the index back into column and row: 3845 in a picture 1920 wide is column 5 of row
        // 2.
        const int64_t x = static_cast<int64_t>(at % static_cast<size_t>(o.width));
        const int64_t y = static_cast<int64_t>(at / static_cast<size_t>(o.width));
        const double dcRe = OffsetsAlong<double>(view.left, view.pixel, reference->point.re, x, 1)[0];
        const double dcIm = OffsetsAlong<double>(view.top, view.pixel, reference->point.im, y, 1)[0];
        // Fresh for each pixel, so interiorPixels tells about this one alone and the tasks share
        // no counter.
        SkipStatistics one;
        SkippingCount(reference->orbit, *reference->doubleSteps, dcRe, dcIm, o.maxCount, &one);
        // Only pixels called interior are iterated in full. Each task writes its own element, and
        // the others keep their -1.
        if (one.interiorPixels == 1) plain[k] = PerturbedCount(reference->orbit, dcRe, dcIm, o.maxCount);
    });
    const int64_t checked = std::count_if(plain.begin(), plain.end(), [](int32_t c) { return c >= 0; });
    // A count from 0 to maxCount means the pixel escaped. The -1 entries are left out, and
    // maxCount + 1 means it lasted to the limit.
    const int64_t escaped =
        std::count_if(plain.begin(), plain.end(), [&](int32_t c) { return c >= 0 && c <= o.maxCount; });
    std::printf("of %lld pixels called interior, iterated by the plain loop to the limit: %lld escape\n",
                static_cast<long long>(checked), static_cast<long long>(escaped));
    // The exit status lets a script notice a failure: it is 0 only if no sampled pixel escaped and
    // both passes gave the same counts.
    return escaped == 0 && again == counts ? 0 : 1;
}
