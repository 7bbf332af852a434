#pragma once
// The "Auto" iteration limit of deep zoom: the limit of a view chosen from the view and the
// picture's size alone, so that the window and the batch, on any number of threads, choose the
// same limit and draw the same picture.
//
// The rule: a probe of the picture's own pixels (every s-th pixel across and down, starting
// s / 2 pixels in, s the smallest whole number that leaves at most kAutoProbePixels of them) is
// counted by the deep engine against the reference of the picture's centre, at the probe
// limits 1024, 2048, 4096, ... up to 16,777,216, until one tells the limit (the last one
// always does). At a probe limit R = 2^r, with e(k) the share of the probe escaping between
// 2^(k-1) (excluded) and 2^k (included), and u the share not escaped by R:
// - the share escaping beyond R is taken as 0 when u = 0 or R = 16,777,216; as u while no
//   escape has been seen at or below R / 4 (two rungs past the first escapes); as 0 when
//   e(r) = 0; else as e(r) q / (1 - q), q = e(r) / e(r - 1) (rungs' shares fall
//   geometrically about the set) but at least kAutoLeastRatio, at most u, and as u when q is
//   kAutoLargestRatio or more;
// - the limit is the least L = 2^m of 256 ... R whose share escaping beyond it (that share
//   plus e(m + 1) + ... + e(r)) is at most kAutoTolerance; none, and the next probe limit,
//   when even R's is more.
// Counts are exact and each pixel's own, so the probe, and with it the limit, depends on
// nothing else: not on the threads, nor on where the picture is drawn. The references of the
// probe limits are one orbit grown on, its table of linear steps growing beside it, and the
// limit's own (the one a picture drawn at that limit computes) is cut from them, so the probe
// costs the render no reference of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "deep/deep_picture.h"

// The most pixels the probe takes.
inline constexpr int64_t kAutoProbePixels = 4096;
// The estimated share of pixels escaping past the limit that the rule allows: the share of the
// picture whose colour the limit may change.
inline constexpr double kAutoTolerance = 0.005;
// The rungs' ratio from which the share beyond the probe limit is taken as all not escaped.
inline constexpr double kAutoLargestRatio = 0.75;
// The least ratio the rungs' shares are taken to fall by beyond the probe limit: about a
// minibrot they fall fast from the bulk of the picture, then slowly, by about a half, along
// its edge, and a tail taken from the fast fall leaves out several times what it holds.
inline constexpr double kAutoLeastRatio = 0.4;

// The first probe limit and the ladder's ends.
inline constexpr int32_t kAutoFirstProbeLimit = 1024;
inline constexpr int32_t kAutoLowestLimit = 256;
inline constexpr int32_t kAutoHighestLimit = 16777216;

// The probe's pixels, as columns and rows of the picture.
struct AutoProbeGrid {
    std::vector<int32_t> columns, rows;
};
AutoProbeGrid AutoProbeOf(int32_t width, int32_t height);

// The limit the probe's counts at the probe limit tell (counts of probeLimit + 1: not escaped
// by then); nothing when they do not tell it yet.
std::optional<int32_t> AutoLimitFromCounts(const std::vector<int32_t>& counts, int32_t probeLimit);

// The limit chosen, and the reference of the picture's centre for exactly that limit, as
// ComputeDeepReference makes it (the render draws against it without computing it again).
struct AutoIterations {
    int32_t limit = 0;
    std::shared_ptr<const DeepReference> reference;
    int32_t probeLimit = 0;  // where the probe stopped
};

// The view's limit by the rule, probing on the threads of the current task arena; nothing once
// cancelled. progress hears of each probe reference's orbit.
std::optional<AutoIterations> ChooseAutoIterations(const DeepView& view, int32_t width, int32_t height,
                                                   const std::atomic<bool>& cancelled,
                                                   const OrbitProgress& progress);
