#include "deep/auto_iterations.h"

#include <algorithm>
#include <cmath>

namespace {

// The rung of a count: k with 2^(k-1) < count <= 2^k.
int RungOf(int32_t count) {
    int k = 0;
    while ((int64_t{1} << k) < count) ++k;
    return k;
}

constexpr int Log2(int32_t power) { return power <= 1 ? 0 : 1 + Log2(power / 2); }

// The share of the probe escaping beyond the probe limit: estimated from the last two rungs'
// shares where they fall fast enough, else at most u, the share not escaped by then.
double ShareBeyond(double last, double beforeLast, double notEscaped) {
    if (last == 0.0) return 0.0;
    const double fall = beforeLast > 0.0 ? last / beforeLast : 1.0;
    if (fall >= kAutoLargestRatio) return notEscaped;
    const double ratio = std::max(fall, kAutoLeastRatio);
    return std::min(notEscaped, last * ratio / (1.0 - ratio));
}

std::vector<int32_t> ProbeCounts(const DeepPicture& picture, const AutoProbeGrid& grid, int32_t probeLimit,
                                 const std::atomic<bool>& cancelled) {
    std::vector<int32_t> counts(grid.columns.size() * grid.rows.size());
    std::vector<DeepSpan> spans;
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        spans.push_back({grid.rows[r], grid.columns.data(), grid.columns.size(), counts.data() + r * grid.columns.size()});
    }
    picture.Counts(spans.data(), spans.size(), probeLimit, cancelled);
    return counts;
}

}  // namespace

AutoProbeGrid AutoProbeOf(int32_t width, int32_t height) {
    int32_t stride = 1;
    while ((int64_t{width + stride - 1} / stride) * ((height + stride - 1) / stride) > kAutoProbePixels) ++stride;
    AutoProbeGrid grid;
    for (int32_t x = stride / 2; x < width; x += stride) grid.columns.push_back(x);
    for (int32_t y = stride / 2; y < height; y += stride) grid.rows.push_back(y);
    return grid;
}

std::optional<int32_t> AutoLimitFromCounts(const std::vector<int32_t>& counts, int32_t probeLimit) {
    const int top = Log2(probeLimit);
    std::vector<int64_t> rungs(static_cast<size_t>(top) + 1, 0);
    int64_t notEscaped = 0;
    for (const int32_t count : counts) {
        if (count > probeLimit) {
            ++notEscaped;
        } else {
            ++rungs[static_cast<size_t>(RungOf(count))];
        }
    }
    const double n = static_cast<double>(std::max<size_t>(counts.size(), 1));
    const double notEscapedShare = static_cast<double>(notEscaped) / n;
    // Deep views' counts start far from 0: until two rungs past the first escapes have been
    // seen, the share beyond is taken as all those not escaped.
    const auto first = std::find_if(rungs.begin(), rungs.end(), [](int64_t r) { return r > 0; });
    const bool seen = first != rungs.end() && first - rungs.begin() <= top - 2;
    double beyond = notEscapedShare;
    if (probeLimit >= kAutoHighestLimit || notEscaped == 0) {
        beyond = 0.0;
    } else if (seen) {
        beyond = ShareBeyond(static_cast<double>(rungs[static_cast<size_t>(top)]) / n,
                             static_cast<double>(rungs[static_cast<size_t>(top - 1)]) / n, notEscapedShare);
    }
    // From the probe limit down: the share seen escaping past each L, while it is within the tolerance.
    const int lowest = Log2(kAutoLowestLimit);
    double past = beyond;
    std::optional<int32_t> limit;
    for (int m = top; m >= lowest; --m) {
        if (past > kAutoTolerance) break;
        limit = int32_t{1} << m;
        past += static_cast<double>(rungs[static_cast<size_t>(m)]) / n;
    }
    return limit;
}

std::optional<AutoIterations> ChooseAutoIterations(const DeepView& view, int32_t width, int32_t height,
                                                   const std::atomic<bool>& cancelled,
                                                   const OrbitProgress& progress) {
    const AutoProbeGrid grid = AutoProbeOf(width, height);
    // Each probe limit's reference is the one ComputeDeepReference makes for it, without the
    // iterations or the steps of the last one made again.
    GrowingDeepReference growing(view, width, height, cancelled);
    for (int32_t probeLimit = kAutoFirstProbeLimit;; probeLimit *= 2) {
        const auto reference = growing.GrowTo(probeLimit, progress);
        if (!reference) return std::nullopt;
        const DeepPicture picture(view, reference, width);
        const std::vector<int32_t> counts = ProbeCounts(picture, grid, probeLimit, cancelled);
        if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        if (const auto limit = AutoLimitFromCounts(counts, probeLimit)) {
            auto cut = ReferenceCutTo(reference, view, width, height, *limit, cancelled);
            if (!cut) return std::nullopt;
            return AutoIterations{*limit, std::move(cut), probeLimit};
        }
    }
}
