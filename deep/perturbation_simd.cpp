// Compiled once for every instruction set in the list Highway keeps for x86-64 (this file
// includes itself through foreach_target.h), and the best the processor has chosen at run
// time.
#include "deep/perturbation_simd.h"

#include "deep/perturbation.h"
#include "deep/skipping_loop.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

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

// Vectors in flight at once per thread. One iteration's operations each wait on the one
// before, so a single vector would leave the arithmetic units idle most of the time; several
// independent ones fill them (each loop says how many: Lane::kGroups).
constexpr size_t kGroups = 4;  // the most of any
// The most doubles a vector of any of the sets holds.
constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);
constexpr size_t kSlots = kGroups * kMaxLanes;
constexpr int64_t kIdle = -1;
// The offset of a lane without a pixel: its values are then NaN, which compares as neither
// escaping nor rebasing, so an idle lane never stops the loop (and costs what any lane does).
constexpr double kIdleOffset = std::numeric_limits<double>::quiet_NaN();

// f(0), f(1), ... f(K - 1) written out, with each index a constant: the groups' vectors are
// then each a variable of its own, held in registers, not an array in memory.
template <class F, size_t... I>
HWY_INLINE void Unrolled(F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<size_t, I>()), ...);
}
template <size_t K, class F>
HWY_INLINE void ForEachGroup(F&& f) {
    Unrolled(f, std::make_index_sequence<K>());
}

// The lanes' state between the vectors' runs, one entry per lane, and which pixel each lane
// holds, where it started and when it is to stop: the bookkeeping of taking pixels, done
// outside the vectors when a lane's pixel is done.
template <size_t kFields>
struct LaneBook {
    HWY_ALIGN double field[kFields][kSlots];
    HWY_ALIGN int64_t index[kSlots];  // the lane's iteration of the reference (if it has one)
    HWY_ALIGN double escaped[kSlots];  // all bits set where the pixel escaped
    int64_t pixel[kSlots];     // the index of the pixel, or kIdle
    int64_t deadline[kSlots];  // the loop's step at which the pixel reaches the limit
    int64_t started[kSlots];   // the loop's step at which it was taken
};

// Runs the pixels through the lanes of K groups of vectors: Lane says what a group holds
// (Group), how a lane starts a pixel (Start), how a group is saved to the book and loaded
// from it (Save, Load), and one iteration of a group (Iterate, giving where it escaped).
template <size_t K, class Lane>
void RunLanes(const Lane& lane, const Pixels& pixels, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    static_assert(K <= kGroups, "the book holds the lanes of kGroups groups");
    using Group = typename Lane::Group;
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t slots = K * lanes;
    LaneBook<Lane::kFields> book;
    Group groups[K];
    int64_t step = 0;
    size_t next = 0;
    size_t active = 0;
    const auto take = [&](size_t s) {
        const bool some = next < pixels.n;
        lane.Start(book, s, some ? pixels.At(next) : kIdleOffset);
        book.pixel[s] = some ? static_cast<int64_t>(next) : kIdle;
        book.started[s] = step;
        book.deadline[s] = some ? step + maxCount : std::numeric_limits<int64_t>::max();
        if (some) {
            ++next;
            ++active;
        }
    };
    const auto earliest = [&] {
        int64_t first = std::numeric_limits<int64_t>::max();
        for (size_t s = 0; s < slots; ++s) first = std::min(first, book.deadline[s]);
        return first;
    };
    for (size_t s = 0; s < slots; ++s) take(s);
    ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
    int64_t deadline = earliest();
    while (active > 0) {
        M escaped[K];
        bool anyEscaped = false;
        ForEachGroup<K>([&](auto g) {
            escaped[g] = lane.Iterate(groups[g]);
            anyEscaped |= !hn::AllFalse(d, escaped[g]);
        });
        ++step;
        if (HWY_LIKELY(!anyEscaped && step != deadline)) continue;

        // Some lane's pixel is done: its count out, the next pixel in.
        ForEachGroup<K>([&](auto g) {
            lane.Save(groups[g], book, g * lanes);
            hn::Store(hn::VecFromMask(d, escaped[g]), d, book.escaped + g * lanes);
        });
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &book.escaped[s], sizeof bits);
            const bool hasEscaped = bits != 0;
            if (!hasEscaped && step != book.deadline[s]) continue;
            if (book.pixel[s] != kIdle) {
                counts[book.pixel[s]] = hasEscaped ? static_cast<int32_t>(step - book.started[s]) : maxCount + 1;
                --active;
            }
            take(s);
        }
        ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
        deadline = earliest();
    }
}

// values[index[i]] in lane i. On AVX2 four loads put together: the hardware's gather of
// four doubles made the whole loop 1.5 times as slow on AMD's Zen 3. Elsewhere Highway's
// gather (emulated by loads on SSE4 and SSSE3).
HWY_INLINE V Gather(const double* HWY_RESTRICT values, VI index) {
#if HWY_TARGET == HWY_AVX2
    HWY_ALIGN int64_t at[4];
    hn::Store(index, DI(), at);
    const __m128d low = _mm_loadh_pd(_mm_load_sd(values + at[0]), values + at[1]);
    const __m128d high = _mm_loadh_pd(_mm_load_sd(values + at[2]), values + at[3]);
    return V{_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1)};
#else
    return hn::GatherIndex(D(), values, index);
#endif
}

// The perturbation loop of PerturbedCount<double>, lane by lane the same operations. Each
// lane holds the reference's values at its own iteration n and at n + 1, and fetches those
// at n + 2 while it computes: the fetch waits on nothing of the iteration, so it runs beside
// the arithmetic instead of in its chain, and a lane that rebases takes the values at 0 and 1
// instead.
struct PerturbationLane {
    // Its eight vectors a group fill the 16 registers of AVX2 with two groups (more
    // measured slower: the rest went to memory).
    static constexpr size_t kGroups = 2;
    static constexpr size_t kFields = 7;
    enum Field { kDRe, kDIm, kCRe, kAtRe, kAtIm, kNextRe, kNextIm };
    struct Group {
        V dRe, dIm, cRe, atRe, atIm, nextRe, nextIm;
        VI at;
    };
    const double* zRe;
    const double* zIm;
    int64_t end;
    double dcIm;

    template <class Book>
    void Start(Book& book, size_t s, double dc) const {
        book.field[kDRe][s] = book.field[kDIm][s] = 0.0;
        book.field[kCRe][s] = dc;
        book.field[kAtRe][s] = zRe[0];
        book.field[kAtIm][s] = zIm[0];
        book.field[kNextRe][s] = zRe[1];
        book.field[kNextIm][s] = zIm[1];
        book.index[s] = 0;
    }
    template <class Book>
    Group Load(const Book& book, size_t o) const {
        const D d;
        return {hn::Load(d, book.field[kDRe] + o),   hn::Load(d, book.field[kDIm] + o),
                hn::Load(d, book.field[kCRe] + o),   hn::Load(d, book.field[kAtRe] + o),
                hn::Load(d, book.field[kAtIm] + o),  hn::Load(d, book.field[kNextRe] + o),
                hn::Load(d, book.field[kNextIm] + o), hn::Load(DI(), book.index + o)};
    }
    template <class Book>
    void Save(const Group& g, Book& book, size_t o) const {
        const D d;
        hn::Store(g.dRe, d, book.field[kDRe] + o);
        hn::Store(g.dIm, d, book.field[kDIm] + o);
        hn::Store(g.cRe, d, book.field[kCRe] + o);
        hn::Store(g.atRe, d, book.field[kAtRe] + o);
        hn::Store(g.atIm, d, book.field[kAtIm] + o);
        hn::Store(g.nextRe, d, book.field[kNextRe] + o);
        hn::Store(g.nextIm, d, book.field[kNextIm] + o);
        hn::Store(g.at, DI(), book.index + o);
    }
    HWY_INLINE M Iterate(Group& g) const {
        const D d;
        const DI di;
        const VI one = hn::Set(di, 1);
        const VI last = hn::Set(di, end);
        // n + 1, and whether it is the reference's end, where the lane rebases whatever the
        // values (so the values past the end are never fetched).
        const VI at = hn::Add(g.at, one);
        const auto atEnd = hn::Eq(at, last);
        const VI ahead = hn::IfThenElse(atEnd, at, hn::Add(at, one));
        const V aheadRe = Gather(zRe, ahead);
        const V aheadIm = Gather(zIm, ahead);
        // 2 Z d + d^2 = (2 Z + d) d, as the scalar loop computes it.
        const V two = hn::Set(d, 2.0);
        const V twiceZPlusDRe = hn::Add(hn::Mul(g.atRe, two), g.dRe);
        const V twiceZPlusDIm = hn::Add(hn::Mul(g.atIm, two), g.dIm);
        const V nextRe = hn::Add(hn::Sub(hn::Mul(twiceZPlusDRe, g.dRe), hn::Mul(twiceZPlusDIm, g.dIm)), g.cRe);
        const V nextIm =
            hn::Add(hn::Add(hn::Mul(twiceZPlusDRe, g.dIm), hn::Mul(twiceZPlusDIm, g.dRe)), hn::Set(d, dcIm));
        const V zr = hn::Add(g.nextRe, nextRe);
        const V zi = hn::Add(g.nextIm, nextIm);
        const V norm = hn::Add(hn::Mul(zr, zr), hn::Mul(zi, zi));
        const M escaped = hn::Ge(norm, hn::Set(d, 4.0));
        const M rebase = hn::Or(hn::Lt(norm, hn::Add(hn::Mul(nextRe, nextRe), hn::Mul(nextIm, nextIm))),
                                hn::RebindMask(d, atEnd));
        // Most iterations no lane rebases (one lane in hundreds to thousands of iterations
        // does): branching on it, rather than always blending the rebased values in, keeps
        // the comparison out of the chain from one delta to the next.
        g.dRe = nextRe;
        g.dIm = nextIm;
        g.atRe = g.nextRe;
        g.atIm = g.nextIm;
        g.nextRe = aheadRe;
        g.nextIm = aheadIm;
        g.at = at;
        if (HWY_UNLIKELY(!hn::AllFalse(d, rebase))) {
            g.dRe = hn::IfThenElse(rebase, zr, g.dRe);
            g.dIm = hn::IfThenElse(rebase, zi, g.dIm);
            g.atRe = hn::IfThenElse(rebase, hn::Set(d, zRe[0]), g.atRe);
            g.atIm = hn::IfThenElse(rebase, hn::Set(d, zIm[0]), g.atIm);
            g.nextRe = hn::IfThenElse(rebase, hn::Set(d, zRe[1]), g.nextRe);
            g.nextIm = hn::IfThenElse(rebase, hn::Set(d, zIm[1]), g.nextIm);
            g.at = hn::IfThenZeroElse(hn::RebindMask(di, rebase), g.at);
        }
        return escaped;
    }
};

void PerturbedLanes(const ReferenceOrbit& orbit, const Pixels pixels, double dcIm, int32_t maxCount,
                    int32_t* HWY_RESTRICT counts) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    // One lane: the scalar loop itself, which branches where the lanes blend, is faster.
    for (size_t i = 0; i < pixels.n; ++i) counts[i] = PerturbedCount<double>(orbit, pixels.At(i), dcIm, maxCount);
#else
    const PerturbationLane lane{orbit.asDouble.re.data(), orbit.asDouble.im.data(), orbit.end, dcIm};
    RunLanes<PerturbationLane::kGroups>(lane, pixels, maxCount, counts);
#endif
}

// The skipping loop of SkippingCounts<double> with its plain steps in the lanes. A lane does
// the plain loop's step, operation for operation, and tests where it lands as the scalar loop
// tests it; a lane that lands on anything but the next plain step (an escape, a rebase, the
// reference's end, the limit, or a |d| within the radius of a skip from there) goes to the
// scalar loop's own parts, which take that landing and the skips that follow it, and comes
// back for its next plain step (or takes the next pixel). The plain steps are the time:
// three quarters of the iterations are skipped in a few hundred skips a pixel, but the
// quarter left are done one by one.
struct SkippingLane {
    // One group of nine vectors: a lane leaves every few dozen steps, and with more groups
    // each leaving stops more lanes (measured: two groups 5-10 % slower, three slower still).
    static constexpr size_t kGroups = 1;
    enum Field { kDRe, kDIm, kCRe, kAtRe, kAtIm, kNextRe, kNextIm, kNextRadius, kFields };
    struct Group {
        V dRe, dIm, cRe, atRe, atIm, nextRe, nextIm, nextRadius;
        VI at;
    };
    const double* zRe;
    const double* zIm;
    // The radii of the steps of two iterations, five doubles apart (LinearStep's layout), and
    // their number: the one from iteration m (odd) is radii[(m - 1) / 2 * 5].
    const double* radii;
    int64_t pairs;
    int64_t end;
    double dcIm;

    // The radius of a skip from iteration m, 0 where none starts (no |d| is below it).
    double RadiusAt(int64_t m) const {
        if ((m & 1) == 0) return 0.0;
        const int64_t at = (m - 1) >> 1;
        return at < pairs ? radii[at * 5] : 0.0;
    }
    template <class Book>
    void Put(Book& book, size_t s, double dRe, double dIm, double dc, int64_t n) const {
        book.field[kDRe][s] = dRe;
        book.field[kDIm][s] = dIm;
        book.field[kCRe][s] = dc;
        book.field[kAtRe][s] = zRe[n];
        book.field[kAtIm][s] = zIm[n];
        book.field[kNextRe][s] = zRe[n + 1];
        book.field[kNextIm][s] = zIm[n + 1];
        book.field[kNextRadius][s] = RadiusAt(n + 1);
        book.index[s] = n;
    }
    template <class Book>
    Group Load(const Book& book, size_t o) const {
        const D d;
        return {hn::Load(d, book.field[kDRe] + o),       hn::Load(d, book.field[kDIm] + o),
                hn::Load(d, book.field[kCRe] + o),       hn::Load(d, book.field[kAtRe] + o),
                hn::Load(d, book.field[kAtIm] + o),      hn::Load(d, book.field[kNextRe] + o),
                hn::Load(d, book.field[kNextIm] + o),    hn::Load(d, book.field[kNextRadius] + o),
                hn::Load(DI(), book.index + o)};
    }
    template <class Book>
    void Save(const Group& g, Book& book, size_t o) const {
        const D d;
        hn::Store(g.dRe, d, book.field[kDRe] + o);
        hn::Store(g.dIm, d, book.field[kDIm] + o);
        hn::Store(g.atRe, d, book.field[kAtRe] + o);
        hn::Store(g.atIm, d, book.field[kAtIm] + o);
        hn::Store(g.nextRe, d, book.field[kNextRe] + o);
        hn::Store(g.nextIm, d, book.field[kNextIm] + o);
        hn::Store(g.nextRadius, d, book.field[kNextRadius] + o);
        hn::Store(g.at, DI(), book.index + o);
    }
    // One plain step of every lane, fetching the values of the iteration after the next while
    // it computes (as PerturbationLane does); true in the lanes that must go to the scalar parts.
    HWY_INLINE M Step(Group& g) const {
        const D d;
        const DI di;
        const VI one = hn::Set(di, 1);
        const VI at = hn::Add(g.at, one);
        const auto atEnd = hn::Eq(at, hn::Set(di, end));
        const VI ahead = hn::IfThenElse(atEnd, at, hn::Add(at, one));
        const V aheadRe = Gather(zRe, ahead);
        const V aheadIm = Gather(zIm, ahead);
        // The radius of a skip from there: at odd iterations within the table, else 0.
        const VI pair = hn::ShiftRight<1>(hn::Sub(ahead, one));
        const auto hasPair = hn::And(hn::Eq(hn::And(ahead, one), one), hn::Lt(pair, hn::Set(di, pairs)));
        const VI radiusAt = hn::IfThenElseZero(hasPair, hn::Add(hn::ShiftLeft<2>(pair), pair));
        const V aheadRadius = hn::IfThenElseZero(hn::RebindMask(d, hasPair), Gather(radii, radiusAt));
        // The scalar loop's step and landing, operation for operation.
        const V two = hn::Set(d, 2.0);
        const V twiceZPlusDRe = hn::Add(hn::Mul(g.atRe, two), g.dRe);
        const V twiceZPlusDIm = hn::Add(hn::Mul(g.atIm, two), g.dIm);
        const V nextRe = hn::Add(hn::Sub(hn::Mul(twiceZPlusDRe, g.dRe), hn::Mul(twiceZPlusDIm, g.dIm)), g.cRe);
        const V nextIm =
            hn::Add(hn::Add(hn::Mul(twiceZPlusDRe, g.dIm), hn::Mul(twiceZPlusDIm, g.dRe)), hn::Set(d, dcIm));
        const V zr = hn::Add(g.nextRe, nextRe);
        const V zi = hn::Add(g.nextIm, nextIm);
        const V norm = hn::Add(hn::Mul(zr, zr), hn::Mul(zi, zi));
        const V size = hn::Add(hn::Abs(nextRe), hn::Abs(nextIm));
        const M leaves = hn::Or(
            hn::Or(hn::Ge(norm, hn::Set(d, 4.0)), hn::Lt(norm, hn::Add(hn::Mul(nextRe, nextRe), hn::Mul(nextIm, nextIm)))),
            hn::Or(hn::RebindMask(d, atEnd), hn::Lt(size, g.nextRadius)));
        g.dRe = nextRe;
        g.dIm = nextIm;
        g.atRe = g.nextRe;
        g.atIm = g.nextIm;
        g.nextRe = aheadRe;
        g.nextIm = aheadIm;
        g.nextRadius = aheadRadius;
        g.at = at;
        return leaves;
    }
};

template <size_t K>
void RunSkippingLanes(const SkippingLane& lane, const skipping::Loop<double>& loop, const Pixels& pixels,
                      int32_t maxCount, int32_t* HWY_RESTRICT counts, SkipStatistics* statistics) {
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t slots = K * lanes;
    LaneBook<SkippingLane::kFields> book;
    skipping::Pixel<double> state[kSlots];
    SkippingLane::Group groups[K];
    int64_t step = 0;
    size_t next = 0;
    size_t active = 0;
    // The lane's pixel goes on with plain steps from where it stands.
    const auto resume = [&](size_t s) {
        const skipping::Pixel<double>& p = state[s];
        lane.Put(book, s, p.dRe, p.dIm, p.dcRe, p.n);
        book.started[s] = step;
        book.deadline[s] = step + (maxCount - p.i);
    };
    const auto take = [&](size_t s) {
        if (next < pixels.n) {
            state[s] = skipping::Pixel<double>{pixels.At(next), lane.dcIm};
            book.pixel[s] = static_cast<int64_t>(next++);
            ++active;
            resume(s);  // a pixel's first step is plain: no skip starts at 0
        } else {
            lane.Put(book, s, kIdleOffset, kIdleOffset, kIdleOffset, 0);
            book.pixel[s] = kIdle;
            book.deadline[s] = std::numeric_limits<int64_t>::max();
        }
    };
    const auto earliest = [&] {
        int64_t first = std::numeric_limits<int64_t>::max();
        for (size_t s = 0; s < slots; ++s) first = std::min(first, book.deadline[s]);
        return first;
    };
    for (size_t s = 0; s < slots; ++s) take(s);
    ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
    int64_t deadline = earliest();
    while (active > 0) {
        M leaves[K];
        bool anyLeaves = false;
        ForEachGroup<K>([&](auto g) {
            leaves[g] = lane.Step(groups[g]);
            anyLeaves |= !hn::AllFalse(d, leaves[g]);
        });
        ++step;
        if (HWY_LIKELY(!anyLeaves && step != deadline)) continue;

        ForEachGroup<K>([&](auto g) {
            lane.Save(groups[g], book, g * lanes);
            hn::Store(hn::VecFromMask(d, leaves[g]), d, book.escaped + g * lanes);
        });
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &book.escaped[s], sizeof bits);
            if (bits == 0 && step != book.deadline[s]) continue;
            if (book.pixel[s] == kIdle) {  // at the reference's end: back to its start
                lane.Put(book, s, kIdleOffset, kIdleOffset, kIdleOffset, 0);
                continue;
            }
            skipping::Pixel<double>& p = state[s];
            p.dRe = book.field[SkippingLane::kDRe][s];
            p.dIm = book.field[SkippingLane::kDIm][s];
            p.n = static_cast<int32_t>(book.index[s]);
            p.i += step - book.started[s];
            if (!skipping::LandAndSkip(p, loop)) {
                resume(s);
                continue;
            }
            counts[book.pixel[s]] = p.count;
            skipping::AddStatistics(p, maxCount, statistics);
            --active;
            take(s);
        }
        ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
        deadline = earliest();
    }
}

void SkippingLanes(const ReferenceOrbit& orbit, const LinearSteps<double>& steps, const Pixels pixels, double dcIm,
                   int32_t maxCount, int32_t* HWY_RESTRICT counts, SkipStatistics* statistics) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    SkippingCounts<double>(orbit, steps, pixels.dc, pixels.columns, pixels.n, dcIm, maxCount, counts, statistics);
#else
    const skipping::Loop<double> loop = skipping::LoopOf(orbit, steps, maxCount);
    // A table without steps of two iterations has nothing to skip with: a radius of 0 stands in.
    static const double kNoRadius = 0.0;
    const bool hasPairs = loop.topLevel >= 1 && loop.sizes[1] > 0;
    const SkippingLane lane{orbit.asDouble.re.data(),
                            orbit.asDouble.im.data(),
                            hasPairs ? &loop.levels[1][0].radius : &kNoRadius,
                            hasPairs ? static_cast<int64_t>(loop.sizes[1]) : 0,
                            orbit.end,
                            dcIm};
    RunSkippingLanes<SkippingLane::kGroups>(lane, loop, pixels, maxCount, counts, statistics);
#endif
}

// z := z^2 + c in the same lanes, the squares of one iteration reused by the next.
struct EscapeLane {
    static constexpr size_t kGroups = 4;  // of five vectors each
    static constexpr size_t kFields = 3;
    enum Field { kZr, kZi, kCRe };
    struct Group {
        V zr, zi, zr2, zi2, cRe;
    };
    double cIm;

    template <class Book>
    void Start(Book& book, size_t s, double c) const {
        book.field[kZr][s] = book.field[kZi][s] = 0.0;
        book.field[kCRe][s] = c;
    }
    template <class Book>
    Group Load(const Book& book, size_t o) const {
        const D d;
        const V zr = hn::Load(d, book.field[kZr] + o);
        const V zi = hn::Load(d, book.field[kZi] + o);
        return {zr, zi, hn::Mul(zr, zr), hn::Mul(zi, zi), hn::Load(d, book.field[kCRe] + o)};
    }
    template <class Book>
    void Save(const Group& g, Book& book, size_t o) const {
        const D d;
        hn::Store(g.zr, d, book.field[kZr] + o);
        hn::Store(g.zi, d, book.field[kZi] + o);
        hn::Store(g.cRe, d, book.field[kCRe] + o);
    }
    HWY_INLINE M Iterate(Group& g) const {
        const D d;
        const V product = hn::Mul(g.zr, g.zi);
        g.zi = hn::Add(hn::Add(product, product), hn::Set(d, cIm));
        g.zr = hn::Add(hn::Sub(g.zr2, g.zi2), g.cRe);
        g.zr2 = hn::Mul(g.zr, g.zr);
        g.zi2 = hn::Mul(g.zi, g.zi);
        return hn::Ge(hn::Add(g.zr2, g.zi2), hn::Set(d, 4.0));
    }
};

void EscapeLanes(const Pixels pixels, double cIm, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    RunLanes<EscapeLane::kGroups>(EscapeLane{cIm}, pixels, maxCount, counts);
}

int64_t TargetOfLanes() { return HWY_TARGET; }
size_t LanesOfTarget() { return hn::Lanes(D()); }

}  // namespace HWY_NAMESPACE
}  // namespace mirokan_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mirokan_lanes {

HWY_EXPORT(PerturbedLanes);
HWY_EXPORT(SkippingLanes);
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

// The loops read the orbit's values up to its end unchecked: they must be there.
void CheckDoubleValues(const ReferenceOrbit& orbit) {
    if (orbit.end < 1 || orbit.asDouble.re.size() != static_cast<size_t>(orbit.end) + 1 ||
        orbit.asDouble.im.size() != orbit.asDouble.re.size()) {
        throw std::invalid_argument("the reference orbit was computed for deltas of another type");
    }
}

void CountPerturbed(const ReferenceOrbit& orbit, const Pixels& pixels, double dcIm, int32_t maxCount,
                    int32_t* counts) {
    CheckDoubleValues(orbit);
    if (pixels.n == 0) return;
    if (maxCount <= 0) {  // no iteration at all, as the scalar loop does none
        std::fill(counts, counts + pixels.n, maxCount + 1);
        return;
    }
    HWY_DYNAMIC_DISPATCH(PerturbedLanes)(orbit, pixels, dcIm, maxCount, counts);
}

}  // namespace
}  // namespace mirokan_lanes

void SkippingCountsLanes(const ReferenceOrbit& orbit, const LinearSteps<double>& steps, const double* dcRe,
                         const int32_t* columns, size_t n, double dcIm, int32_t maxCount, int32_t* counts,
                         SkipStatistics* statistics) {
    mirokan_lanes::CheckDoubleValues(orbit);
    if (n == 0) return;
    if (maxCount <= 0) {  // as the scalar loop, which counts such pixels at once
        SkippingCounts<double>(orbit, steps, dcRe, columns, n, dcIm, maxCount, counts, statistics);
        return;
    }
    HWY_DYNAMIC_DISPATCH(mirokan_lanes::SkippingLanes)(orbit, steps, {dcRe, columns, n}, dcIm, maxCount, counts,
                                                       statistics);
}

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
