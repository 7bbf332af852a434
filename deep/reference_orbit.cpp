#include "deep/reference_orbit.h"

#include "deep/escape_test.h"

namespace {

// How many iterations pass between two calls of the progress callback.
constexpr int32_t kProgressInterval = 4096;

// The orbit's state in arbitrary precision, with the squares of the last value kept, since
// both the escape test and the next step need them, and |Z|^2 - 4.
class OrbitIterator {
public:
    OrbitIterator(const DeepPoint& c, mpfr_prec_t precision)
        : cre_(c.re), cim_(c.im), zr_(precision), zi_(precision), zr2_(precision),
          zi2_(precision), product_(precision), excess_(precision) {
        mpfr_set_si(excess_.Raw(), -4, MPFR_RNDN);  // Z = 0
    }

    // Z := Z^2 + C.
    void Step() {
        mpfr_mul(product_.Raw(), zr_.Raw(), zi_.Raw(), MPFR_RNDN);
        mpfr_mul_2ui(product_.Raw(), product_.Raw(), 1, MPFR_RNDN);
        mpfr_add(zi_.Raw(), product_.Raw(), cim_.Raw(), MPFR_RNDN);
        mpfr_sub(zr_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
        mpfr_add(zr_.Raw(), zr_.Raw(), cre_.Raw(), MPFR_RNDN);
        mpfr_sqr(zr2_.Raw(), zr_.Raw(), MPFR_RNDN);
        mpfr_sqr(zi2_.Raw(), zi_.Raw(), MPFR_RNDN);
        mpfr_add(excess_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
        mpfr_sub_ui(excess_.Raw(), excess_.Raw(), 4, MPFR_RNDN);
    }
    // |Z|^2 >= 4: the point itself has escaped.
    bool Escaped() const { return mpfr_sgn(excess_.Raw()) >= 0; }
    // |Z|^2 beyond 4 by more than kOrbitBeyondCircle of it.
    bool BeyondCircle() const { return mpfr_cmp_d(excess_.Raw(), 4.0 * kOrbitBeyondCircle) > 0; }
    const BigFloat& Re() const { return zr_; }
    const BigFloat& Im() const { return zi_; }
    const BigFloat& Excess() const { return excess_; }

private:
    BigFloat cre_, cim_, zr_, zi_, zr2_, zi2_, product_, excess_;
};

template <typename Real>
Real Magnitude(Real x) {
    return x < Real(0.0) ? -x : x;
}

template <typename Real>
void Store(OrbitValues<Real>& values, const BigFloat& re, const BigFloat& im, const BigFloat& excess) {
    values.re.push_back(RoundedTo<Real>(re));
    values.im.push_back(RoundedTo<Real>(im));
    const Real exact = RoundedTo<Real>(excess);
    const Real rounded = RoundedExcess(values.re.back(), values.im.back());
    if (Magnitude(exact) * Real(kExcessTolerance) < Magnitude(rounded - exact)) {
        values.nearCircle.push_back({static_cast<int32_t>(values.re.size() - 1), exact});
    }
}

void StoreValue(ReferenceOrbit& orbit, DeltaKind kind, const BigFloat& re, const BigFloat& im,
                const BigFloat& excess) {
    switch (kind) {
        case DeltaKind::Double: Store(orbit.asDouble, re, im, excess); break;
        case DeltaKind::LongDouble: Store(orbit.asLongDouble, re, im, excess); break;
        case DeltaKind::WideExponent: Store(orbit.asWide, re, im, excess); break;
    }
}

template <typename Real>
void Reserve(OrbitValues<Real>& values, size_t count) {
    values.re.reserve(count);
    values.im.reserve(count);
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
    switch (kind) {
        case DeltaKind::Double: Reserve(orbit.asDouble, count); break;
        case DeltaKind::LongDouble: Reserve(orbit.asLongDouble, count); break;
        case DeltaKind::WideExponent: Reserve(orbit.asWide, count); break;
    }
}

size_t ValueBytes(DeltaKind kind) {
    switch (kind) {
        case DeltaKind::Double: return sizeof(double);
        case DeltaKind::LongDouble: return sizeof(long double);
        case DeltaKind::WideExponent: return sizeof(WideFloat);
    }
    return 0;
}

}  // namespace

size_t OrbitBytes(int32_t maxCount, DeltaKind kind) {
    return 2 * (static_cast<size_t>(maxCount) + 1) * ValueBytes(kind);
}

std::optional<ReferenceOrbit> ComputeReferenceOrbit(const DeepPoint& c, int32_t maxCount,
                                                    mpfr_prec_t precision, DeltaKind kind,
                                                    const std::atomic<bool>& cancelled,
                                                    const OrbitProgress& progress) {
    GrowingReferenceOrbit orbit(c, precision, kind);
    if (!orbit.GrowTo(maxCount, cancelled, progress)) return std::nullopt;
    return orbit.Take();
}

struct GrowingReferenceOrbit::State {
    OrbitIterator z;
};

GrowingReferenceOrbit::GrowingReferenceOrbit(const DeepPoint& c, mpfr_prec_t precision, DeltaKind kind)
    : state_(std::make_unique<State>(State{OrbitIterator(c, precision)})), kind_(kind) {
    StoreValue(orbit_, kind_, state_->z.Re(), state_->z.Im(), state_->z.Excess());
}

GrowingReferenceOrbit::~GrowingReferenceOrbit() = default;

bool GrowingReferenceOrbit::GrowTo(int32_t maxCount, const std::atomic<bool>& cancelled,
                                   const OrbitProgress& progress) {
    if (orbit_.leftTheDisc) return true;
    ReserveValues(orbit_, kind_, maxCount);
    for (int32_t i = orbit_.end; i < maxCount; ++i) {
        if (cancelled.load(std::memory_order_relaxed)) return false;
        OrbitIterator& z = state_->z;
        z.Step();
        StoreValue(orbit_, kind_, z.Re(), z.Im(), z.Excess());
        orbit_.end = i + 1;
        if (orbit_.escapedAt == 0 && z.Escaped()) orbit_.escapedAt = i + 1;
        if (z.BeyondCircle()) {
            orbit_.leftTheDisc = true;
            break;
        }
        if (progress && (i + 1) % kProgressInterval == 0) progress(i + 1, maxCount);
    }
    if (orbit_.escapedAt != 0) {  // what the limit would have needed is given back
        ShrinkToFit(orbit_.asDouble);
        ShrinkToFit(orbit_.asLongDouble);
        ShrinkToFit(orbit_.asWide);
    }
    if (progress) progress(orbit_.end, maxCount);
    return true;
}

