// The search for the minibrot a view holds, as Position > To Minibrot and --find-minibrot run
// it: about the spiral of the speed target at widths 1e-10, 1e-30 and 1e-100 on a 200 x 200
// picture, periods up to 100,000. Prints, per view, what was found (the period, the size, the
// nucleus's distance from the centre in widths) or that no nucleus lies in the view, and the
// time of the whole search, best of three. The spiral's centre lies inside the minibrot of
// period 8007 found at 1e-30 (its nucleus some 6e-33 away): a view 1e-100 wide about it holds
// no nucleus at all, and the search ends when the corners' orbits reach the longest period.
//   bench_minibrot [--longest N] [WIDTH...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/views.h"
#include "nav/deep_geometry.h"
#include "numbers/deep_text.h"
#include "nav/minibrot.h"

namespace {

constexpr int32_t kPicture = 200;
constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

DeepWindow ViewOfWidth(const std::string& width) {
    const mpfr_prec_t wide = 400;
    return DeepWindowAboutCentre(*BigFloat::FromText(kSpiralCentreRe, wide), *BigFloat::FromText(kSpiralCentreIm, wide),
                                 *BigFloat::FromText(width, 64), kPicture, kPicture);
}

void Measure(const std::string& width, int32_t longest) {
    const DeepWindow view = ViewOfWidth(width);
    const std::atomic<bool> never{false};
    double best = 1e300;
    MinibrotSearch search;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        search = FindMinibrot(view, kPicture, kPicture, never, longest);
        best = std::min(best, Seconds(start));
    }
    if (!search.minibrot) {
        std::printf("width %-7s no nucleus of period up to %d in the view   %8.3f s\n", width.c_str(), longest, best);
        return;
    }
    const Minibrot& m = *search.minibrot;
    std::printf("width %-7s period %7d  size %s   %8.3f s\n", width.c_str(), m.period,
                DeepShownText(m.Size(), ".").c_str(), best);
}

}  // namespace

int main(int argc, char** argv) {
    int32_t longest = 100000;
    std::vector<std::string> widths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--longest") == 0 && i + 1 < argc) {
            longest = std::atoi(argv[++i]);
        } else {
            widths.emplace_back(argv[i]);
        }
    }
    if (widths.empty()) widths = {"1e-10", "1e-30", "1e-100"};
    for (const std::string& width : widths) Measure(width, longest);
    return 0;
}
