// The deep engine's loops in SIMD lanes that only the tests and benchmarks run, beside the
// program's skipping lanes: the plain perturbation loop (the count every fast path is held
// to, in lanes) and the plain escape loop (the floor the perturbation loop is measured
// against). Compiled per instruction set like deep/skipping_lanes.cpp, with its shared parts.
#include "tests/support/yardsticks.h"

#include "deep/perturbation.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/support/yardstick_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "deep/lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mirokan_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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
        return hn::Ge(hn::Add(g.zr2, g.zi2), hn::Set(d, kEscapeNorm));
    }
};

void EscapeLanes(const Pixels pixels, double cIm, int32_t maxCount, int32_t* HWY_RESTRICT counts) {
    RunLanes<EscapeLane::kGroups>(EscapeLane{cIm}, pixels, maxCount, counts);
}

}  // namespace HWY_NAMESPACE
}  // namespace mirokan_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mirokan_lanes {

HWY_EXPORT(PerturbedLanes);
HWY_EXPORT(EscapeLanes);

namespace {

void CountPerturbed(const ReferenceOrbit& orbit, const Pixels& pixels, double dcIm, int32_t maxCount,
                    int32_t* counts) {
    CheckDoubleValues(orbit);
    if (pixels.n == 0) return;
    if (maxCount <= 0) {  // no iteration at all, as the scalar loop does none
        std::fill(counts, counts + pixels.n, NeverEscaped(maxCount));
        return;
    }
    HWY_DYNAMIC_DISPATCH(PerturbedLanes)(orbit, pixels, dcIm, maxCount, counts);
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
        std::fill(counts, counts + n, NeverEscaped(maxCount));
        return;
    }
    HWY_DYNAMIC_DISPATCH(mirokan_lanes::EscapeLanes)({cRe, nullptr, n}, cIm, maxCount, counts);
}
#endif  // HWY_ONCE
