// The parts of the deep engine's SIMD lanes that every loop in them shares: the lanes' book
// between the vectors' runs, the driver that steps groups of vectors and settles the lanes that
// leave them, the gather, and what the lanes of both perturbation loops hold and do alike.
// Included per instruction set by each file that runs lanes (deep/skipping_lanes.cpp, the
// program's; the tests' and benchmarks' yardsticks), after hwy/highway.h, within their
// foreach_target.h pass; the include guard toggles per pass, as Highway's -inl.h files do.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "deep/escape_test.h"
#include "deep/reference_orbit.h"
#include "numbers/escape_rule.h"

// Once, outside the code compiled per instruction set.
#ifndef MIROKAN_DEEP_LANES_ONCE
#define MIROKAN_DEEP_LANES_ONCE
namespace mirokan_lanes {
// The pixels handed out in order: dc[i] or dc[columns[i]].
struct Pixels {
    const double* dc;
    const int32_t* columns;  // or null
    size_t n;
    double At(size_t i) const { return dc[columns ? static_cast<size_t>(columns[i]) : i]; }
};

// The loops read the orbit's values up to its end unchecked: they must be there.
inline void CheckDoubleValues(const ReferenceOrbit& orbit) {
    if (orbit.end < 1 || orbit.asDouble.re.size() != static_cast<size_t>(orbit.end) + 1 ||
        orbit.asDouble.im.size() != orbit.asDouble.re.size()) {
        throw std::invalid_argument("the reference orbit was computed for deltas of another type");
    }
}

}  // namespace mirokan_lanes
#endif

#if defined(MIROKAN_DEEP_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MIROKAN_DEEP_LANES_INL_H_
#undef MIROKAN_DEEP_LANES_INL_H_
#else
#define MIROKAN_DEEP_LANES_INL_H_
#endif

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
    HWY_ALIGN double leaving[kSlots];  // all bits set where the lane leaves the vectors
    int64_t pixel[kSlots];     // the index of the pixel, or kIdle
    int64_t deadline[kSlots];  // the loop's step at which the pixel reaches the limit
    int64_t started[kSlots];   // the loop's step at which it was taken
};

// Steps K groups of vectors until no lane holds a pixel (active, counted by the caller's
// parts): Lane says what a group holds (Group), how it is saved to the book and loaded from it
// (Save, Load), and one iteration of a group (Step, giving the lanes it leaves). Whenever
// some lane leaves or reaches its deadline, the groups go to the book, leave(s, leaves) settles
// each such lane there (its pixel's count, or the next part of its work, or the next pixel;
// leaves is false at the deadline), and the groups come back.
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
        M leaving[K];
        bool anyLeaves;
        do {
            anyLeaves = false;
            ForEachGroup<K>([&](auto g) {
                leaving[g] = lane.Step(groups[g]);
                anyLeaves |= !hn::AllFalse(d, leaving[g]);
            });
            ++now;
        } while (HWY_LIKELY(!anyLeaves && now != deadline));
        step = now;

        ForEachGroup<K>([&](auto g) {
            lane.Save(groups[g], book, g * lanes);
            hn::Store(hn::VecFromMask(d, leaving[g]), d, book.leaving + g * lanes);
        });
        for (size_t s = 0; s < slots; ++s) {
            uint64_t bits;
            std::memcpy(&bits, &book.leaving[s], sizeof bits);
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
            counts[book.pixel[s]] = escaped ? static_cast<int32_t>(step - book.started[s]) : NeverEscaped(maxCount);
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

}  // namespace HWY_NAMESPACE
}  // namespace mirokan_lanes
HWY_AFTER_NAMESPACE();

#endif  // MIROKAN_DEEP_LANES_INL_H_
