// Compiled once for every instruction set in the list Highway keeps for x86-64 (this file
// includes itself through foreach_target.h), and the best the processor has chosen at run
// time.
#include "deep/perturbation_simd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

// Once, outside the code compiled per instruction set.
#ifndef MIROKAN_DEEP_PERTURBATION_SIMD_ONCE
#define MIROKAN_DEEP_PERTURBATION_SIMD_ONCE
namespace mirokan_lanes {
// The pixels handed out in order: dc[i] or dc[columns[i]].
struct Pixels {
    const double* dc;
    const int32_t* columns;  // or null
    size_t n;
    double At(size_t i) const { return dc[columns ? static_cast<size_t>(columns[i]) : i]; }
};

}  // namespace mirokan_lanes
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "deep/perturbation_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace mirokan_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
using M = hn::Mask<D>;

// Vectors in flight at once per thread: one iteration's operations depend each on the one
// before, so a single vector would leave the arithmetic units waiting on every result. Two
// keep them busy without running out of registers (AVX2 has 16).
constexpr size_t kGroups = 2;
// The most doubles a vector of any of the sets holds.
constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);
constexpr size_t kSlots = kGroups * kMaxLanes;
constexpr int64_t kIdle = -1;
// The offset of a lane without a pixel: its values are then NaN, which compares as neither
// escaping nor rebasing, so an idle lane never stops the loop (and costs what any lane does).
constexpr double kIdleOffset = std::numeric_limits<double>::quiet_NaN();

// Which pixel each lane holds, where it started and when it is to stop: the bookkeeping of
// taking pixels, done outside the vectors when a lane's pixel is done.
struct LaneBook {
    int64_t pixel[kSlots];     // the index of the pixel, or kIdle
    int64_t deadline[kSlots];  // the loop's step at which the pixel reaches the limit
    int64_t started[kSlots];   // the loop's step at which it was taken
};

int64_t EarliestDeadline(const LaneBook& book, size_t slots) {
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (size_t s = 0; s < slots; ++s) earliest = std::min(earliest, book.deadline[s]);
    return earliest;
}

// The perturbation loop of PerturbedCount<double>, lane by lane the same operations.
void PerturbedLanes(const double* HWY_RESTRICT zRe, const double* HWY_RESTRICT zIm, int64_t end,
                    const Pixels pixels, double dcIm, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    const D d;
    const DI di;
    const size_t lanes = hn::Lanes(d);
    const size_t slots = kGroups * lanes;
    const V two = hn::Set(d, 2.0);
    const V four = hn::Set(d, 4.0);
    const V cIm = hn::Set(d, dcIm);
    const V startRe = hn::Set(d, zRe[0]);
    const V startIm = hn::Set(d, zIm[0]);
    const VI one = hn::Set(di, 1);
    const VI last = hn::Set(di, end);

    // Per group: the delta, the pixel's offset, the reference's value at the lane's own
    // iteration n, and n.
    V dRe[kGroups], dIm[kGroups], cRe[kGroups], atRe[kGroups], atIm[kGroups];
    VI at[kGroups];
    HWY_ALIGN double bufDRe[kSlots], bufDIm[kSlots], bufCRe[kSlots], bufAtRe[kSlots], bufAtIm[kSlots],
        bufEscaped[kSlots];
    HWY_ALIGN int64_t bufAt[kSlots];
    LaneBook book;

    int64_t step = 0;
    size_t next = 0;
    size_t active = 0;
    // A lane takes the next pixel, or idles.
    const auto take = [&](size_t s) {
        const bool some = next < pixels.n;
        bufDRe[s] = bufDIm[s] = 0.0;
        bufCRe[s] = some ? pixels.At(next) : kIdleOffset;
        bufAtRe[s] = zRe[0];
        bufAtIm[s] = zIm[0];
        bufAt[s] = 0;
        book.pixel[s] = some ? static_cast<int64_t>(next) : kIdle;
        book.started[s] = step;
        book.deadline[s] = some ? step + maxCount : std::numeric_limits<int64_t>::max();
        if (some) {
            ++next;
            ++active;
        }
    };
    const auto load = [&] {
        for (size_t g = 0; g < kGroups; ++g) {
            const size_t o = g * lanes;
            dRe[g] = hn::Load(d, bufDRe + o);
            dIm[g] = hn::Load(d, bufDIm + o);
            cRe[g] = hn::Load(d, bufCRe + o);
            atRe[g] = hn::Load(d, bufAtRe + o);
            atIm[g] = hn::Load(d, bufAtIm + o);
            at[g] = hn::Load(di, bufAt + o);
        }
    };
    for (size_t s = 0; s < slots; ++s) take(s);
    load();
    int64_t deadline = EarliestDeadline(book, slots);

    while (active > 0) {
        M escaped[kGroups];
        bool anyEscaped = false;
        for (size_t g = 0; g < kGroups; ++g) {
            // 2 Z d + d^2 = (2 Z + d) d, as the scalar loop computes it.
            const V twiceZPlusDRe = hn::Add(hn::Mul(atRe[g], two), dRe[g]);
            const V twiceZPlusDIm = hn::Add(hn::Mul(atIm[g], two), dIm[g]);
            const V nextRe = hn::Add(hn::Sub(hn::Mul(twiceZPlusDRe, dRe[g]), hn::Mul(twiceZPlusDIm, dIm[g])), cRe[g]);
            const V nextIm = hn::Add(hn::Add(hn::Mul(twiceZPlusDRe, dIm[g]), hn::Mul(twiceZPlusDIm, dRe[g])), cIm);
            at[g] = hn::Add(at[g], one);
            const V refRe = hn::GatherIndex(d, zRe, at[g]);
            const V refIm = hn::GatherIndex(d, zIm, at[g]);
            const V zr = hn::Add(refRe, nextRe);
            const V zi = hn::Add(refIm, nextIm);
            const V norm = hn::Add(hn::Mul(zr, zr), hn::Mul(zi, zi));
            escaped[g] = hn::Ge(norm, four);
            anyEscaped |= !hn::AllFalse(d, escaped[g]);
            const M rebase = hn::Or(hn::Lt(norm, hn::Add(hn::Mul(nextRe, nextRe), hn::Mul(nextIm, nextIm))),
                                    hn::RebindMask(d, hn::Eq(at[g], last)));
            dRe[g] = hn::IfThenElse(rebase, zr, nextRe);
            dIm[g] = hn::IfThenElse(rebase, zi, nextIm);
            atRe[g] = hn::IfThenElse(rebase, startRe, refRe);
            atIm[g] = hn::IfThenElse(rebase, startIm, refIm);
            at[g] = hn::IfThenZeroElse(hn::RebindMask(di, rebase), at[g]);
        }
        ++step;
        if (HWY_LIKELY(!anyEscaped && step != deadline)) continue;

        // Some lane's pixel is done: its count out, the next pixel in.
        for (size_t g = 0; g < kGroups; ++g) {
            const size_t o = g * lanes;
            hn::Store(dRe[g], d, bufDRe + o);
            hn::Store(dIm[g], d, bufDIm + o);
            hn::Store(cRe[g], d, bufCRe + o);
            hn::Store(atRe[g], d, bufAtRe + o);
            hn::Store(atIm[g], d, bufAtIm + o);
            hn::Store(at[g], di, bufAt + o);
            hn::Store(hn::VecFromMask(d, escaped[g]), d, bufEscaped + o);
        }
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &bufEscaped[s], sizeof bits);
            const bool hasEscaped = bits != 0;
            if (!hasEscaped && step != book.deadline[s]) continue;
            if (book.pixel[s] != kIdle) {
                counts[book.pixel[s]] = hasEscaped ? static_cast<int32_t>(step - book.started[s]) : maxCount + 1;
                --active;
            }
            take(s);
        }
        load();
        deadline = EarliestDeadline(book, slots);
    }
}

// z := z^2 + c in the same lanes, the squares of one iteration reused by the next.
void EscapeLanes(const Pixels pixels, double cImValue, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t slots = kGroups * lanes;
    const V four = hn::Set(d, 4.0);
    const V cIm = hn::Set(d, cImValue);
    V zr[kGroups], zi[kGroups], zr2[kGroups], zi2[kGroups], cRe[kGroups];
    HWY_ALIGN double bufZr[kSlots], bufZi[kSlots], bufCRe[kSlots], bufEscaped[kSlots];
    LaneBook book;
    int64_t step = 0;
    size_t next = 0;
    size_t active = 0;
    const auto take = [&](size_t s) {
        const bool some = next < pixels.n;
        bufZr[s] = bufZi[s] = 0.0;
        bufCRe[s] = some ? pixels.At(next) : kIdleOffset;
        book.pixel[s] = some ? static_cast<int64_t>(next) : kIdle;
        book.started[s] = step;
        book.deadline[s] = some ? step + maxCount : std::numeric_limits<int64_t>::max();
        if (some) {
            ++next;
            ++active;
        }
    };
    const auto load = [&] {
        for (size_t g = 0; g < kGroups; ++g) {
            const size_t o = g * lanes;
            zr[g] = hn::Load(d, bufZr + o);
            zi[g] = hn::Load(d, bufZi + o);
            zr2[g] = hn::Mul(zr[g], zr[g]);
            zi2[g] = hn::Mul(zi[g], zi[g]);
            cRe[g] = hn::Load(d, bufCRe + o);
        }
    };
    for (size_t s = 0; s < slots; ++s) take(s);
    load();
    int64_t deadline = EarliestDeadline(book, slots);
    while (active > 0) {
        M escaped[kGroups];
        bool anyEscaped = false;
        for (size_t g = 0; g < kGroups; ++g) {
            const V product = hn::Mul(zr[g], zi[g]);
            zi[g] = hn::Add(hn::Add(product, product), cIm);
            zr[g] = hn::Add(hn::Sub(zr2[g], zi2[g]), cRe[g]);
            zr2[g] = hn::Mul(zr[g], zr[g]);
            zi2[g] = hn::Mul(zi[g], zi[g]);
            escaped[g] = hn::Ge(hn::Add(zr2[g], zi2[g]), four);
            anyEscaped |= !hn::AllFalse(d, escaped[g]);
        }
        ++step;
        if (HWY_LIKELY(!anyEscaped && step != deadline)) continue;
        for (size_t g = 0; g < kGroups; ++g) {
            const size_t o = g * lanes;
            hn::Store(zr[g], d, bufZr + o);
            hn::Store(zi[g], d, bufZi + o);
            hn::Store(cRe[g], d, bufCRe + o);
            hn::Store(hn::VecFromMask(d, escaped[g]), d, bufEscaped + o);
        }
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &bufEscaped[s], sizeof bits);
            const bool hasEscaped = bits != 0;
            if (!hasEscaped && step != book.deadline[s]) continue;
            if (book.pixel[s] != kIdle) {
                counts[book.pixel[s]] = hasEscaped ? static_cast<int32_t>(step - book.started[s]) : maxCount + 1;
                --active;
            }
            take(s);
        }
        load();
        deadline = EarliestDeadline(book, slots);
    }
}

int64_t TargetOfLanes() { return HWY_TARGET; }
size_t LanesOfTarget() { return hn::Lanes(D()); }

}  // namespace HWY_NAMESPACE
}  // namespace mirokan_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mirokan_lanes {

HWY_EXPORT(PerturbedLanes);
HWY_EXPORT(EscapeLanes);
HWY_EXPORT(TargetOfLanes);
HWY_EXPORT(LanesOfTarget);

namespace {

// The sets this processor runs, read before any restriction to one of them.
int64_t ProcessorTargets() {
    static const int64_t targets = hwy::SupportedTargets();
    return targets;
}

// The set RunLanesOn restricted the lanes to, or 0.
std::atomic<int64_t> restricted{0};

void CountPerturbed(const ReferenceOrbit& orbit, const Pixels& pixels, double dcIm, int32_t maxCount,
                    int32_t* counts) {
    // The loop reads the orbit's values up to its end unchecked: they must be there.
    if (orbit.asDouble.re.size() != static_cast<size_t>(orbit.end) + 1 ||
        orbit.asDouble.im.size() != orbit.asDouble.re.size()) {
        throw std::invalid_argument("the reference orbit was computed for deltas of another type");
    }
    if (pixels.n == 0) return;
    if (maxCount <= 0) {  // no iteration at all, as the scalar loop does none
        std::fill(counts, counts + pixels.n, maxCount + 1);
        return;
    }
    HWY_DYNAMIC_DISPATCH(PerturbedLanes)(orbit.asDouble.re.data(), orbit.asDouble.im.data(), orbit.end,
                                         pixels, dcIm, maxCount, counts);
}

}  // namespace
}  // namespace mirokan_lanes

void PerturbedCountsLanes(const ReferenceOrbit& orbit, const double* dcRe, double dcIm, size_t n,
                          int32_t maxCount, int32_t* counts) {
    mirokan_lanes::CountPerturbed(orbit, {dcRe, nullptr, n}, dcIm, maxCount, counts);
}

void PerturbedCountsOfColumns(const ReferenceOrbit& orbit, const std::vector<double>& columnOffsets,
                              const int32_t* columns, size_t n, double dcIm, int32_t maxCount,
                              int32_t* counts) {
    mirokan_lanes::CountPerturbed(orbit, {columnOffsets.data(), columns, n}, dcIm, maxCount, counts);
}

void EscapeCountsLanes(const double* cRe, double cIm, size_t n, int32_t maxCount, int32_t* counts) {
    if (n == 0) return;
    if (maxCount <= 0) {
        std::fill(counts, counts + n, maxCount + 1);
        return;
    }
    HWY_DYNAMIC_DISPATCH(mirokan_lanes::EscapeLanes)({cRe, nullptr, n}, cIm, maxCount, counts);
}

std::vector<SimdTarget> CompiledSimdTargets() {
    const int64_t processor = mirokan_lanes::ProcessorTargets();
    std::vector<SimdTarget> targets;
    for (int64_t left = HWY_TARGETS; left != 0; left &= left - 1) {
        const int64_t bit = left & -left;
        const bool supported = (processor & bit) != 0;
        size_t lanes = 0;
        if (supported) {  // asked of that set's own code
            hwy::SetSupportedTargetsForTest(bit);
            lanes = HWY_DYNAMIC_DISPATCH(mirokan_lanes::LanesOfTarget)();
        }
        targets.push_back({bit, hwy::TargetName(bit), lanes, supported});
    }
    hwy::SetSupportedTargetsForTest(mirokan_lanes::restricted.load());
    return targets;
}

void RunLanesOn(int64_t bits) {
    const bool one = bits != 0 && (bits & (bits - 1)) == 0;
    if (bits != 0 && (!one || (bits & HWY_TARGETS & mirokan_lanes::ProcessorTargets()) == 0)) {
        throw std::invalid_argument("an instruction set this processor or this build lacks");
    }
    mirokan_lanes::restricted = bits;
    hwy::SetSupportedTargetsForTest(bits);
}

std::string LanesTargetName() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(mirokan_lanes::TargetOfLanes)()); }
#endif  // HWY_ONCE
