// The skipping loop's plain steps in the SIMD lanes, the loop the program draws deep pictures
// of double deltas with. Compiled once for every instruction set in the list Highway keeps for
// x86-64 (this file includes itself through foreach_target.h), and the best the processor has
// chosen at run time; the parts every loop in lanes shares are deep/lanes-inl.h.
#include "deep/skipping_lanes.h"

#include "deep/skipping_loop.h"

#include <atomic>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "deep/skipping_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "deep/lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mirokan_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

int64_t TargetOfLanes() { return HWY_TARGET; }
size_t LanesOfTarget() { return hn::Lanes(D()); }

}  // namespace HWY_NAMESPACE
}  // namespace mirokan_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mirokan_lanes {

HWY_EXPORT(SkippingLanes);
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

std::vector<SimdTarget> CompiledSimdTargets() {
    const int64_t processor = mirokan_lanes::ProcessorTargets();
    std::vector<SimdTarget> targets;
    for (int64_t remaining = HWY_TARGETS; remaining != 0; remaining &= remaining - 1) {
        const int64_t bit = remaining & -remaining;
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
