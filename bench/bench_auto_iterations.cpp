// The Auto iteration limit against the doubling ladder, on the deep test views at two sizes:
// per view, the limit Auto chooses and its whole time (the probe and the picture), the picture
// at 16,777,216 (the largest limit), the least ladder limit whose picture differs from that one
// in at most 0.5 % of its pixels and its time, and the pixels Auto's picture differs in (and
// the share each ladder limit up to the least differs in).
//   bench_auto_iterations [--threads N] [--sizes WxH,WxH] [--views NAME,NAME]
// A pixel's count at a limit L is its count at the largest limit where that is at most L (else
// L + 1, not escaped), so the ladder's differences come from the one picture at the largest
// limit; Auto's is measured on its own picture.
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "deep/auto_iterations.h"
#include "deep/deep_picture.h"
#include "render/escape.h"

namespace {

struct View {
    const char* name;
    const char* re;
    const char* im;
    const char* width;
};

const View kViews[] = {
    {"1e-20", "1.1e-22", "1.00000000000000000000007", "1e-20"},
    {"1e-60", "1.1e-62", "1.000000000000000000000000000000000000000000000000000000000000007", "1e-60"},
    {"1e-300", "1.1e-302", nullptr, "1e-300"},
    {"1e-1000", "1.1e-1002", nullptr, "1e-1000"},
    {"spiral-1e-20", "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-20"},
    {"spiral-1e-30", "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-30"},
    {"minibrot-1e-17", "-0.000000000862148992430291424119091221456828737",
     "1.000000002137268573525448959089252193035972490", "1e-17"},
    {"minibrot-2e-18", "-0.000000000862148992430291424119091221456828737",
     "1.000000002137268573525448959089252193035972490", "2e-18"},
    // The minibrot of period 8007 beside the spiral's centre: in the picture, then filling it.
    {"minibrot-1e-31", "-0.7436438870371587047521915061147797782152562079481812891",
     "0.131825904205311970493132056385140678972952279328918968", "1e-31"},
    {"minibrot-3.6e-32", "-0.7436438870371587047521915061147797782152562079481812891",
     "0.131825904205311970493132056385140678972952279328918968", "3.58e-32"},
};

std::string ImaginaryOf(const View& v) {
    if (v.im != nullptr) return v.im;
    // 1 + 7 x 10^-(depth + 2), as the deep tests place the views beside i.
    const int zeros = std::atoi(std::strchr(v.width, '-') + 1) + 2;
    return "1." + std::string(static_cast<size_t>(zeros), '0') + "7";
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

DeepView CentredView(const View& v, int32_t width, int32_t height) {
    const mpfr_prec_t wide = 8000;
    BigFloat pixel(wide);
    mpfr_div_si(pixel.Raw(), BigFloat::FromText(v.width, wide)->Raw(), width, MPFR_RNDN);
    const mpfr_prec_t precision = PrecisionForView(BigFloat(2.0L, 64), pixel);
    pixel.SetPrecision(precision);
    BigFloat left = *BigFloat::FromText(v.re, precision) - pixel * (width / 2);
    BigFloat top = *BigFloat::FromText(ImaginaryOf(v), precision) - pixel * (height / 2);
    left.SetPrecision(precision);
    top.SetPrecision(precision);
    return {left, top, pixel};
}

const std::atomic<bool> kNever{false};

std::vector<int32_t> AllCounts(const DeepPicture& picture, int32_t width, int32_t height, int32_t maxCount) {
    std::vector<int32_t> counts(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = x;
    std::vector<DeepSpan> spans;
    for (int32_t y = 0; y < height; ++y) {
        spans.push_back({y, columns.data(), columns.size(), counts.data() + static_cast<size_t>(y) * width});
    }
    picture.Counts(spans.data(), spans.size(), maxCount, kNever);
    return counts;
}

// The picture's counts at the limit and its time, reference included.
// Times are the least of a few runs.
constexpr int kRuns = 5;

std::vector<int32_t> Render(const DeepView& view, int32_t width, int32_t height, int32_t maxCount, int runs,
                            double& seconds) {
    std::vector<int32_t> counts;
    seconds = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto reference = ComputeDeepReference(view, width, height, maxCount, kNever, {});
        const DeepPicture picture(view, reference, width);
        counts = AllCounts(picture, width, height, maxCount);
        seconds = std::min(seconds, Seconds(start));
    }
    return counts;
}

struct AutoRender {
    AutoIterations chosen;
    std::vector<int32_t> counts;
    double probeSeconds = 1e30, seconds = 1e30;
};

AutoRender RenderAuto(const DeepView& view, int32_t width, int32_t height) {
    AutoRender result;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        result.chosen = *ChooseAutoIterations(view, width, height, kNever, {});
        result.probeSeconds = std::min(result.probeSeconds, Seconds(start));
        const DeepPicture picture(view, result.chosen.reference, width);
        result.counts = AllCounts(picture, width, height, result.chosen.limit);
        result.seconds = std::min(result.seconds, Seconds(start));
    }
    return result;
}

// The share of pixels whose colour differs between counts a at limit la and b at lb.
double Differing(const std::vector<int32_t>& a, int32_t la, const std::vector<int32_t>& b, int32_t lb) {
    int64_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += ColourOfCount(a[i], la, 1) != ColourOfCount(b[i], lb, 1);
    return 100.0 * static_cast<double>(differ) / static_cast<double>(a.size());
}

// The counts at a lower limit, from those at a higher one.
std::vector<int32_t> AtLimit(const std::vector<int32_t>& counts, int32_t limit) {
    std::vector<int32_t> lower(counts.size());
    std::transform(counts.begin(), counts.end(), lower.begin(), [&](int32_t c) { return c > limit ? limit + 1 : c; });
    return lower;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = tbb::info::default_concurrency();
    std::vector<std::pair<int32_t, int32_t>> sizes = {{320, 180}, {640, 360}};
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                const auto w = static_cast<int32_t>(std::strtol(p, &end, 10));
                const auto h = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
                sizes.push_back({w, h});
                p = *end == ',' ? end + 1 : end;
            }
        } else if (a == "--views" && i + 1 < argc) {
            only = std::string(",") + argv[++i] + ",";
        } else {
            std::fprintf(stderr, "usage: bench_auto_iterations [--threads N] [--sizes WxH,WxH] [--views A,B]\n");
            return 2;
        }
    }
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    std::printf("%d threads; differing: %% of pixels whose colour differs from the picture at %d\n", threads,
                kAutoHighestLimit);
    std::printf("%-15s %-8s %9s %8s %7s %7s %7s | %9s %7s %7s | %8s\n", "view", "size", "auto", "probe", "auto s",
                "ratio", "differ", "least", "least s", "differ", "16M s");
    bool met = true;
    for (const View& v : kViews) {
        if (!only.empty() && only.find(std::string(",") + v.name + ",") == std::string::npos) continue;
        for (const auto& [width, height] : sizes) {
            const DeepView view = CentredView(v, width, height);
            double highestSeconds = 0;
            const auto highest = Render(view, width, height, kAutoHighestLimit, 1, highestSeconds);
            int32_t least = kAutoHighestLimit;
            std::string ladder;
            for (int32_t limit = kAutoLowestLimit; limit < kAutoHighestLimit; limit *= 2) {
                const double differing = Differing(AtLimit(highest, limit), limit, highest, kAutoHighestLimit);
                char rung[48];
                std::snprintf(rung, sizeof rung, " %d:%.3f", limit, differing);
                ladder += rung;
                if (differing <= 0.5) {
                    least = limit;
                    break;
                }
            }
            double leastSeconds = 0;
            const auto leastCounts = Render(view, width, height, least, kRuns, leastSeconds);
            const AutoRender autoRender = RenderAuto(view, width, height);
            const AutoIterations* const chosen = &autoRender.chosen;
            const double autoSeconds = autoRender.seconds, probeSeconds = autoRender.probeSeconds;
            const double autoDiffer = Differing(autoRender.counts, chosen->limit, highest, kAutoHighestLimit);
            const double leastDiffer = Differing(leastCounts, least, highest, kAutoHighestLimit);
            const double ratio = autoSeconds / leastSeconds;
            met = met && autoDiffer <= 0.5 && ratio <= 1.5;
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            std::printf("%-15s %-8s %9d %8d %7.3f %7.2f %6.3f%% | %9d %7.3f %6.3f%% | %8.2f\n", v.name, size.c_str(),
                        chosen->limit, chosen->probeLimit, autoSeconds, ratio, autoDiffer, least, leastSeconds,
                        leastDiffer, highestSeconds);
            std::printf("%-15s probe %.3f s of the %.3f s; the ladder's %% differing:%s\n", "", probeSeconds,
                        autoSeconds, ladder.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("%s\n", met ? "every view within 0.5 % and 1.5 x" : "NOT every view within 0.5 % and 1.5 x");
    return met ? 0 : 1;
}
