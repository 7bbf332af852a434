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
    HWY_ALIGN double left[kSlots];  // all bits set where the lane left the vectors
    int64_t pixel[kSlots];     // the index of the pixel, or kIdle
    int64_t deadline[kSlots];  // the loop's step at which the pixel reaches the limit
    int64_t started[kSlots];   // the loop's step at which it was taken
};

// Steps K groups of vectors until no lane holds a pixel (active, counted by the caller's
// parts): Lane says what a group holds (Group), how it is saved to the book and loaded from it
// (Save, Load), and one iteration of a group (Step, giving the lanes it leaves). Whenever
// some lane leaves or reaches its deadline, the groups go to the book, leave(s, left) settles
// each such lane there (its pixel's count, or the next part of its work, or the next pixel;
// left is false at the deadline), and the groups come back.
template <size_t K, class Lane, class Leave>
HWY_INLINE void DriveLanes(const Lane& lane, LaneBook<Lane::kFields>& book, int64_t& step, const size_t& active,
                           Leave&& leave) {
    static_assert(K <= kGroups, "the book holds the lanes of kGroups groups");
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t slots = K * lanes;
    typename Lane::Group groups[K];
    const auto earliest = [&] {
        int64_t first = std::numeric_limits<int64_t>::max();
        for (size_t s = 0; s < slots; ++s) first = std::min(first, book.deadline[s]);
        return first;
    };
    ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
    int64_t deadline = earliest();
    // The steps counted here, where nothing else may change them, and handed to the callers'
    // parts when a lane leaves.
    int64_t now = step;
    while (active > 0) {
        M left[K];
        bool anyLeft;
        do {
            anyLeft = false;
            ForEachGroup<K>([&](auto g) {
                left[g] = lane.Step(groups[g]);
                anyLeft |= !hn::AllFalse(d, left[g]);
            });
            ++now;
        } while (HWY_LIKELY(!anyLeft && now != deadline));
        step = now;

        ForEachGroup<K>([&](auto g) {
            lane.Save(groups[g], book, g * lanes);
            hn::Store(hn::VecFromMask(d, left[g]), d, book.left + g * lanes);
        });
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &book.left[s], sizeof bits);
            if (bits == 0 && now != book.deadline[s]) continue;
            leave(s, bits != 0);
        }
        ForEachGroup<K>([&](auto g) { groups[g] = lane.Load(book, g * lanes); });
        deadline = earliest();
    }
}

// Runs the pixels through the lanes of K groups of vectors, each to its escape or the limit:
// Lane also says how a lane starts a pixel (Start), and its Step gives where it escaped.
template <size_t K, class Lane>
void RunLanes(const Lane& lane, const Pixels& pixels, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    const size_t slots = K * hn::Lanes(D());
    LaneBook<Lane::kFields> book;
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
    for (size_t s = 0; s < slots; ++s) take(s);
    // A lane's pixel is done: its count out, the next pixel in.
    DriveLanes<K>(lane, book, step, active, [&](size_t s, bool escaped) {
        if (book.pixel[s] != kIdle) {
            counts[book.pixel[s]] = escaped ? static_cast<int32_t>(step - book.started[s]) : maxCount + 1;
            --active;
        }
        take(s);
    });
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

// What the lanes of both perturbation loops hold and do alike. Each lane holds its d, the real
// part of its dc, the reference's values at its own iteration n and at n + 1, and fetches
// those at n + 2 while it computes: the fetch waits on nothing of the iteration, so it runs
// beside the arithmetic instead of in its chain.
struct PerturbationLaneParts {
    enum Field { kDRe, kDIm, kCRe, kAtRe, kAtIm, kNextRe, kNextIm, kFields };
    struct Group {
        V dRe, dIm, cRe, atRe, atIm, nextRe, nextIm;
        VI at;
    };
    // One iteration of every lane, d := 2 Z d + d^2 + dc as the scalar loop computes it, and
    // where it lands: z = Z + d and |z|^2, with |d|^2 for the rebasing.
    struct Landing {
        V dRe, dIm, zRe, zIm, norm, dNorm;
    };
    // The lanes' next iteration n + 1, whether it is the reference's end (where a lane
    // rebases whatever the values, so the values past the end are never fetched), and the
    // iteration after it (n + 1 again at the end) with the reference's values there.
    struct Ahead {
        VI at;
        hn::Mask<DI> atEnd;
        VI fetched;
        V re, im;
    };

    const double* zRe;
    const double* zIm;
    int64_t end;
    double dcIm;
    const OrbitValues<double>* values;  // for the escape test near |Z| = 2

    // A lane with difference d and offset dc at the reference's iteration n.
    template <class Book>
    void Put(Book& book, size_t s, double dRe, double dIm, double dc, int64_t n) const {
        book.field[kDRe][s] = dRe;
        book.field[kDIm][s] = dIm;
        book.field[kCRe][s] = dc;
        book.field[kAtRe][s] = zRe[n];
        book.field[kAtIm][s] = zIm[n];
        book.field[kNextRe][s] = zRe[n + 1];
        book.field[kNextIm][s] = zIm[n + 1];
        book.index[s] = n;
    }
    template <class Book>
    Group LoadGroup(const Book& book, size_t o) const {
        const D d;
        return {hn::Load(d, book.field[kDRe] + o),   hn::Load(d, book.field[kDIm] + o),
                hn::Load(d, book.field[kCRe] + o),   hn::Load(d, book.field[kAtRe] + o),
                hn::Load(d, book.field[kAtIm] + o),  hn::Load(d, book.field[kNextRe] + o),
                hn::Load(d, book.field[kNextIm] + o), hn::Load(DI(), book.index + o)};
    }
    template <class Book>
    void SaveGroup(const Group& g, Book& book, size_t o) const {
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
    HWY_INLINE Ahead Fetch(const Group& g) const {
        const DI di;
        const VI one = hn::Set(di, 1);
        const VI at = hn::Add(g.at, one);
        const auto atEnd = hn::Eq(at, hn::Set(di, end));
        const VI fetched = hn::IfThenElse(atEnd, at, hn::Add(at, one));
        return {at, atEnd, fetched, Gather(zRe, fetched), Gather(zIm, fetched)};
    }
    HWY_INLINE Landing Iterate(const Group& g) const {
        const D d;
        // 2 Z d + d^2 = (2 Z + d) d
        const V two = hn::Set(d, 2.0);
        const V twiceZPlusDRe = hn::Add(hn::Mul(g.atRe, two), g.dRe);
        const V twiceZPlusDIm = hn::Add(hn::Mul(g.atIm, two), g.dIm);
        Landing l;
        l.dRe = hn::Add(hn::Sub(hn::Mul(twiceZPlusDRe, g.dRe), hn::Mul(twiceZPlusDIm, g.dIm)), g.cRe);
        l.dIm = hn::Add(hn::Add(hn::Mul(twiceZPlusDRe, g.dIm), hn::Mul(twiceZPlusDIm, g.dRe)), hn::Set(d, dcIm));
        l.zRe = hn::Add(g.nextRe, l.dRe);
        l.zIm = hn::Add(g.nextIm, l.dIm);
        l.norm = hn::Add(hn::Mul(l.zRe, l.zRe), hn::Mul(l.zIm, l.zIm));
        l.dNorm = hn::Add(hn::Mul(l.dRe, l.dRe), hn::Mul(l.dIm, l.dIm));
        return l;
    }
    // The lanes that escaped at the landing, at the iteration ahead.at: Escaped of each lane,
    // which the vectors decide wherever |z|^2 is clear of 4, and the scalar test elsewhere.
    HWY_INLINE M EscapedAt(const Landing& l, const Ahead& ahead) const {
        const D d;
        const M near = hn::Ge(l.norm, hn::Set(d, kBelowCircle));
        if (HWY_LIKELY(hn::AllFalse(d, near))) return near;
        HWY_ALIGN double dRe[kMaxLanes], dIm[kMaxLanes], norm[kMaxLanes], escaped[kMaxLanes];
        HWY_ALIGN int64_t at[kMaxLanes];
        hn::Store(l.dRe, d, dRe);
        hn::Store(l.dIm, d, dIm);
        hn::Store(l.norm, d, norm);
        hn::Store(ahead.at, DI(), at);
        for (size_t k = 0; k < hn::Lanes(d); ++k) {
            escaped[k] = Escaped(*values, static_cast<int32_t>(at[k]), dRe[k], dIm[k], norm[k]) ? 1.0 : 0.0;
        }
        return hn::Ne(hn::Load(d, escaped), hn::Zero(d));
    }
    // The group one iteration on: at the landing, the fetched values next.
    HWY_INLINE static void MoveOn(Group& g, const Landing& l, const Ahead& ahead) {
        g.dRe = l.dRe;
        g.dIm = l.dIm;
        g.atRe = g.nextRe;
        g.atIm = g.nextIm;
        g.nextRe = ahead.re;
        g.nextIm = ahead.im;
        g.at = ahead.at;
    }
};

// The perturbation loop of PerturbedCount<double>, lane by lane the same operations; a lane
// that rebases takes the reference's values at 0 and 1 instead of those fetched.
struct PerturbationLane : PerturbationLaneParts {
    // Its eight vectors a group fill the 16 registers of AVX2 with two groups (more
    // measured slower: the rest went to memory).
    static constexpr size_t kGroups = 2;

    template <class Book>
    void Start(Book& book, size_t s, double dc) const {
        Put(book, s, 0.0, 0.0, dc, 0);
    }
    template <class Book>
    Group Load(const Book& book, size_t o) const {
        return LoadGroup(book, o);
    }
    template <class Book>
    void Save(const Group& g, Book& book, size_t o) const {
        SaveGroup(g, book, o);
    }
    HWY_INLINE M Step(Group& g) const {
        const D d;
        const Ahead ahead = Fetch(g);
        const Landing l = Iterate(g);
        const M escaped = EscapedAt(l, ahead);
        const M rebase = hn::Or(hn::Lt(l.norm, l.dNorm), hn::RebindMask(d, ahead.atEnd));
        MoveOn(g, l, ahead);
        // Most iterations no lane rebases (one lane in hundreds to thousands of iterations
        // does): branching on it, rather than always blending the rebased values in, keeps
        // the comparison out of the chain from one delta to the next.
        if (HWY_UNLIKELY(!hn::AllFalse(d, rebase))) {
            g.dRe = hn::IfThenElse(rebase, l.zRe, g.dRe);
            g.dIm = hn::IfThenElse(rebase, l.zIm, g.dIm);
            g.atRe = hn::IfThenElse(rebase, hn::Set(d, zRe[0]), g.atRe);
            g.atIm = hn::IfThenElse(rebase, hn::Set(d, zIm[0]), g.atIm);
            g.nextRe = hn::IfThenElse(rebase, hn::Set(d, zRe[1]), g.nextRe);
            g.nextIm = hn::IfThenElse(rebase, hn::Set(d, zIm[1]), g.nextIm);
            g.at = hn::IfThenZeroElse(hn::RebindMask(DI(), rebase), g.at);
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
    const PerturbationLane lane{
        {orbit.asDouble.re.data(), orbit.asDouble.im.data(), orbit.end, dcIm, &orbit.asDouble}};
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
struct SkippingLane : PerturbationLaneParts {
    // One group of nine vectors: a lane leaves every few dozen steps, and with more groups
    // each leaving stops more lanes (measured: two groups 5-10 % slower, three slower still).
    static constexpr size_t kGroups = 1;
    static constexpr size_t kNextRadius = PerturbationLaneParts::kFields;
    static constexpr size_t kFields = kNextRadius + 1;
    // The perturbation loop's group, and the radius of a skip from its lanes' next iteration
    // (where their step lands).
    struct Group : PerturbationLaneParts::Group {
        V nextRadius;
    };
    // The radii of the steps of two iterations and their number: the one from iteration m (odd)
    // is radii[(m - 1) / 2].
    const double* radii;
    int64_t pairs;

    // The radius of a skip from iteration m, 0 where none starts (no |d| is below it).
    double RadiusAt(int64_t m) const {
        if ((m & 1) == 0) return 0.0;
        const int64_t at = (m - 1) >> 1;
        return at < pairs ? radii[at] : 0.0;
    }
    template <class Book>
    void Put(Book& book, size_t s, double dRe, double dIm, double dc, int64_t n) const {
        PerturbationLaneParts::Put(book, s, dRe, dIm, dc, n);
        book.field[kNextRadius][s] = RadiusAt(n + 1);
    }
    template <class Book>
    Group Load(const Book& book, size_t o) const {
        return {LoadGroup(book, o), hn::Load(D(), book.field[kNextRadius] + o)};
    }
    template <class Book>
    void Save(const Group& g, Book& book, size_t o) const {
        SaveGroup(g, book, o);
        hn::Store(g.nextRadius, D(), book.field[kNextRadius] + o);
    }
    // One plain step of every lane, fetching the values of the iteration after the next while
    // it computes; true in the lanes that must go to the scalar parts.
    HWY_INLINE M Step(Group& g) const {
        const D d;
        const DI di;
        const VI one = hn::Set(di, 1);
        const Ahead ahead = Fetch(g);
        // The radius of a skip from the iteration fetched: at odd iterations within the
        // table, else 0.
        const VI pair = hn::ShiftRight<1>(hn::Sub(ahead.fetched, one));
        const auto hasPair = hn::And(hn::Eq(hn::And(ahead.fetched, one), one), hn::Lt(pair, hn::Set(di, pairs)));
        const VI radiusAt = hn::IfThenElseZero(hasPair, pair);
        const V aheadRadius = hn::IfThenElseZero(hn::RebindMask(d, hasPair), Gather(radii, radiusAt));
        // The scalar loop's step and landing, operation for operation.
        const Landing l = Iterate(g);
        const V size = hn::Add(hn::Abs(l.dRe), hn::Abs(l.dIm));
        // (A lane near |z| = 2 leaves too: the scalar parts test its escape.)
        const M leaves = hn::Or(hn::Or(hn::Ge(l.norm, hn::Set(d, kBelowCircle)), hn::Lt(l.norm, l.dNorm)),
                                hn::Or(hn::RebindMask(d, ahead.atEnd), hn::Lt(size, g.nextRadius)));
        MoveOn(g, l, ahead);
        g.nextRadius = aheadRadius;
        return leaves;
    }
};

template <size_t K>
void RunSkippingLanes(const SkippingLane& lane, const skipping::Loop<double>& loop, const Pixels& pixels,
                      int32_t maxCount, int32_t* HWY_RESTRICT counts, SkipStatistics* statistics) {
    const size_t slots = K * hn::Lanes(D());
    LaneBook<SkippingLane::kFields> book;
    skipping::Pixel<double> state[kSlots];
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
    for (size_t s = 0; s < slots; ++s) take(s);
    DriveLanes<K>(lane, book, step, active, [&](size_t s, bool) {
        if (book.pixel[s] == kIdle) {  // at the reference's end: back to its start
            lane.Put(book, s, kIdleOffset, kIdleOffset, kIdleOffset, 0);
            return;
        }
        skipping::Pixel<double>& p = state[s];
        p.dRe = book.field[PerturbationLaneParts::kDRe][s];
        p.dIm = book.field[PerturbationLaneParts::kDIm][s];
        p.n = static_cast<int32_t>(book.index[s]);
        p.i += step - book.started[s];
        if (!skipping::LandAndSkip(p, loop)) {
            resume(s);
            return;
        }
        counts[book.pixel[s]] = p.count;
        skipping::AddStatistics(p, maxCount, statistics);
        --active;
        take(s);
    });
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
    const SkippingLane lane{{orbit.asDouble.re.data(), orbit.asDouble.im.data(), orbit.end, dcIm, &orbit.asDouble},
                            hasPairs ? loop.pairRadii : &kNoRadius,
                            hasPairs ? static_cast<int64_t>(loop.sizes[1]) : 0};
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
    HWY_INLINE M Step(Group& g) const {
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
