#include "deep/reference_orbit.h"

#include "deep/escape_test.h"
#include "numbers/escape_rule.h"

#include <cmath>
#include <cstdint>

#include <sys/mman.h>
#include <type_traits>

namespace {

// How many iterations pass between two calls of the progress callback.
constexpr int32_t kProgressInterval = 4096;

// The share of |Z|^2 within which |Z|^2 - 4 from Z's values rounded to double may be off the
// one from arbitrary precision: the rounding of Z to double, of the squares and of the sums
// each add at most 2^-53 of |Z|^2, some 2^-51 in all (and the arbitrary precision's own
// roundings far less), so 2^-49 leaves room.
constexpr double kEstimateError = 0x1p-49;
// How far from 0 and from the end's margin |Z|^2 - 4 from doubles must be, as a share of
// |Z|^2, for the exact one to be left uncomputed: far beyond kEstimateError, so that the sign
// of either difference is certain, and far enough that the rounded values' |Z|^2 - 4 is within
// kExcessTolerance of the exact one (no value near the circle is kept there).
constexpr double kClearOfCircle = 0x1p-12;
static_assert(kClearOfCircle * kExcessTolerance >= 64.0 * kEstimateError);

// The orbit's state in arbitrary precision, with the squares of the last value kept, since
// both the escape test and the next step need them, and |Z|^2 - 4, made in arbitrary
// precision only where the values rounded to double leave in doubt which side of 4 (or of
// the end's margin) |Z|^2 lies on: a tenth of the time of an iteration, spent at few.
class OrbitIterator {
public:
    OrbitIterator(const DeepPoint& c, mpfr_prec_t precision)
        : cre_(c.re), cim_(c.im), zr_(precision), zi_(precision), zr2_(precision),
          zi2_(precision), product_(precision), excess_(precision) {
        mpfr_set_d(excess_.Raw(), -kEscapeNorm, MPFR_RNDN);  // Z = 0
    }

    // Z := Z^2 + C.
    void Step() {
        MultiplyRounded(product_.Raw(), zr_.Raw(), zi_.Raw());
        mpfr_mul_2ui(product_.Raw(), product_.Raw(), 1, MPFR_RNDN);
        mpfr_add(zi_.Raw(), product_.Raw(), cim_.Raw(), MPFR_RNDN);
        mpfr_sub(zr_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
        mpfr_add(zr_.Raw(), zr_.Raw(), cre_.Raw(), MPFR_RNDN);
        SquareRounded(zr2_.Raw(), zr_.Raw());
        SquareRounded(zi2_.Raw(), zi_.Raw());
        reD_ = zr_.ToDouble();
        imD_ = zi_.ToDouble();
        const double norm = reD_ * reD_ + imD_ * imD_;
        const double estimate = norm - kEscapeNorm;
        // (A NaN is in doubt, and an infinite norm clear: beyond any margin.)
        exact_ = !(std::abs(estimate) >= norm * kClearOfCircle &&
                   std::abs(estimate - kEscapeNorm * kOrbitBeyondCircle) >= norm * kClearOfCircle);
        if (exact_) {
            mpfr_add(excess_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
            mpfr_sub_d(excess_.Raw(), excess_.Raw(), kEscapeNorm, MPFR_RNDN);
        } else {
            estimate_ = estimate;
        }
    }
    // |Z|^2 >= 4: the point itself has escaped.
    bool Escaped() const { return exact_ ? mpfr_sgn(excess_.Raw()) >= 0 : estimate_ >= 0.0; }
    // |Z|^2 beyond 4 by more than kOrbitBeyondCircle of it.
    bool BeyondCircle() const {
        return exact_ ? mpfr_cmp_d(excess_.Raw(), kEscapeNorm * kOrbitBeyondCircle) > 0
                      : estimate_ > kEscapeNorm * kOrbitBeyondCircle;
    }
    const BigFloat& Re() const { return zr_; }
    const BigFloat& Im() const { return zi_; }
    // Z rounded to double.
    double ReDouble() const { return reD_; }
    double ImDouble() const { return imD_; }
    // |Z|^2 - 4 in arbitrary precision where it was made, else nothing: then the values
    // rounded to any of the delta types give it to within kExcessTolerance.
    const BigFloat* Excess() const { return exact_ ? &excess_ : nullptr; }

private:
    BigFloat cre_, cim_, zr_, zi_, zr2_, zi2_, product_, excess_;
    double reD_ = 0.0, imD_ = 0.0, estimate_ = -kEscapeNorm;
    bool exact_ = true;
};

template <typename Real>
Real Magnitude(Real x) {
    return x < Real(0.0) ? -x : x;
}

template <typename Real>
void Store(OrbitValues<Real>& values, const OrbitIterator& z) {
    if constexpr (std::is_same_v<Real, double>) {
        values.re.push_back(z.ReDouble());
        values.im.push_back(z.ImDouble());
    } else {
        values.re.push_back(RoundedTo<Real>(z.Re()));
        values.im.push_back(RoundedTo<Real>(z.Im()));
    }
    if (!z.Excess()) return;
    const Real exact = RoundedTo<Real>(*z.Excess());
    const Real rounded = RoundedExcess(values.re.back(), values.im.back());
    if (Magnitude(exact) * Real(kExcessTolerance) < Magnitude(rounded - exact)) {
        values.nearCircle.push_back({static_cast<int32_t>(values.re.size() - 1), exact});
    }
}

void StoreValue(ReferenceOrbit& orbit, DeltaKind kind, const OrbitIterator& z) {
    WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) { Store(orbit.Values<Real>(), z); });
}

// Asks for the memory of a large vector in huge pages where the system gives them: one fault
// for 2 MB instead of one for each 4 KB page as the orbit first touches it.
template <typename Real>
void AdviseHugePages(const std::vector<Real>& values) {
    constexpr uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<uintptr_t>(values.data()) + kPage - 1) & ~(kPage - 1);
    const auto end = reinterpret_cast<uintptr_t>(values.data() + values.capacity()) & ~(kPage - 1);
    if (end > begin + (uintptr_t{2} << 20)) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <typename Real>
void Reserve(OrbitValues<Real>& values, size_t count) {
    values.re.reserve(count);
    values.im.reserve(count);
    AdviseHugePages(values.re);
    AdviseHugePages(values.im);
}

template <typename Real>
void ShrinkToFit(OrbitValues<Real>& values) {
    values.re.shrink_to_fit();
    values.im.shrink_to_fit();
}

// Taken once, exactly: grown value by value, the vectors would ask for up to twice as much,
// and fail only after the iterations that filled them.
void ReserveValues(ReferenceOrbit& orbit, DeltaKind kind, int32_t maxCount) {
    const size_t count = static_cast<size_t>(maxCount) + 1;
    WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) { Reserve(orbit.Values<Real>(), count); });
}

size_t ValueBytes(DeltaKind kind) {
    return WithDeltaType(kind, []<typename Real>(std::type_identity<Real>) { return sizeof(Real); });
}

}  // namespace

namespace {

// Tells whoever reads the orbit's values as they are stored of them, and makes the last call on
// every way out before the values go: at the end with every value, else (a cancellation, an
// exception) with none, since none is to be read any more.
class StoredTeller {
public:
    StoredTeller(const ReferenceOrbit& orbit, const OrbitStored& stored) : orbit_(orbit), stored_(stored) {}
    ~StoredTeller() { Tell(0); }
    StoredTeller(const StoredTeller&) = delete;
    StoredTeller& operator=(const StoredTeller&) = delete;

    void SoFar(int32_t count) const {
        if (stored_) stored_(orbit_, count, false);
    }
    // The orbit has ended.
    void Last() { Tell(orbit_.end + 1); }

private:
    void Tell(int32_t count) {
        if (!stored_ || told_) return;
        told_ = true;
        stored_(orbit_, count, true);
    }

    const ReferenceOrbit& orbit_;
    const OrbitStored& stored_;
    bool told_ = false;
};

}  // namespace

size_t OrbitBytes(int32_t maxCount, DeltaKind kind) {
    return 2 * (static_cast<size_t>(maxCount) + 1) * ValueBytes(kind);
}

std::optional<ReferenceOrbit> ComputeReferenceOrbit(const DeepPoint& c, int32_t maxCount,
                                                    mpfr_prec_t precision, DeltaKind kind,
                                                    const std::atomic<bool>& cancelled,
                                                    const OrbitProgress& progress,
                                                    const OrbitStored& stored) {
    GrowingReferenceOrbit orbit(c, precision, kind);
    if (!orbit.GrowTo(maxCount, cancelled, progress, stored)) return std::nullopt;
    return orbit.Take();
}

struct GrowingReferenceOrbit::State {
    OrbitIterator z;
};

GrowingReferenceOrbit::GrowingReferenceOrbit(const DeepPoint& c, mpfr_prec_t precision, DeltaKind kind)
    : state_(std::make_unique<State>(State{OrbitIterator(c, precision)})), kind_(kind) {
    StoreValue(orbit_, kind_, state_->z);
}

GrowingReferenceOrbit::~GrowingReferenceOrbit() = default;

bool GrowingReferenceOrbit::GrowTo(int32_t maxCount, const std::atomic<bool>& cancelled,
                                   const OrbitProgress& progress, const OrbitStored& stored) {
    StoredTeller told(orbit_, stored);  // before the values go, or move
    if (orbit_.leftTheDisc) {
        told.Last();
        return true;
    }
    ReserveValues(orbit_, kind_, maxCount);
    for (int32_t i = orbit_.end; i < maxCount; ++i) {
        if (cancelled.load(std::memory_order_relaxed)) return false;
        OrbitIterator& z = state_->z;
        z.Step();
        StoreValue(orbit_, kind_, z);
        orbit_.end = i + 1;
        if (orbit_.escapedAt == 0 && z.Escaped()) orbit_.escapedAt = i + 1;
        if (z.BeyondCircle()) {
            orbit_.leftTheDisc = true;
            break;
        }
        if ((i + 1) % kProgressInterval == 0) {
            told.SoFar(i + 2);
            if (progress) progress(i + 1, maxCount);
        }
    }
    told.Last();
    if (orbit_.escapedAt != 0) {  // what the limit would have needed is given back
        ShrinkToFit(orbit_.asDouble);
        ShrinkToFit(orbit_.asLongDouble);
        ShrinkToFit(orbit_.asWide);
    }
    if (progress) progress(orbit_.end, maxCount);
    return true;
}

