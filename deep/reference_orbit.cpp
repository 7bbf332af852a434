#include "deep/reference_orbit.h"

namespace {

// How many iterations pass between two calls of the progress callback.
constexpr int32_t kProgressInterval = 4096;

// The orbit's state in arbitrary precision, with the squares of the last value kept, since
// both the escape test and the next step need them.
class OrbitIterator {
public:
    OrbitIterator(const DeepPoint& c, mpfr_prec_t precision)
        : cre_(c.re), cim_(c.im), zr_(precision), zi_(precision), zr2_(precision),
          zi2_(precision), product_(precision), norm_(precision) {}

    // Z := Z^2 + C; then whether |Z|^2 >= 4.
    bool StepAndEscaped() {
        mpfr_mul(product_.Raw(), zr_.Raw(), zi_.Raw(), MPFR_RNDN);
        mpfr_mul_2ui(product_.Raw(), product_.Raw(), 1, MPFR_RNDN);
        mpfr_add(zi_.Raw(), product_.Raw(), cim_.Raw(), MPFR_RNDN);
        mpfr_sub(zr_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
        mpfr_add(zr_.Raw(), zr_.Raw(), cre_.Raw(), MPFR_RNDN);
        mpfr_sqr(zr2_.Raw(), zr_.Raw(), MPFR_RNDN);
        mpfr_sqr(zi2_.Raw(), zi_.Raw(), MPFR_RNDN);
        mpfr_add(norm_.Raw(), zr2_.Raw(), zi2_.Raw(), MPFR_RNDN);
        return mpfr_cmp_ui(norm_.Raw(), 4) >= 0;
    }
    const BigFloat& Re() const { return zr_; }
    const BigFloat& Im() const { return zi_; }

private:
    BigFloat cre_, cim_, zr_, zi_, zr2_, zi2_, product_, norm_;
};

template <typename Real>
void Store(OrbitValues<Real>& values, const BigFloat& re, const BigFloat& im) {
    values.re.push_back(RoundedTo<Real>(re));
    values.im.push_back(RoundedTo<Real>(im));
}

void StoreValue(ReferenceOrbit& orbit, DeltaKind kind, const BigFloat& re, const BigFloat& im) {
    switch (kind) {
        case DeltaKind::Double: Store(orbit.asDouble, re, im); break;
        case DeltaKind::LongDouble: Store(orbit.asLongDouble, re, im); break;
        case DeltaKind::WideExponent: Store(orbit.asWide, re, im); break;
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
    ReferenceOrbit orbit;
    ReserveValues(orbit, kind, maxCount);
    OrbitIterator z(c, precision);
    StoreValue(orbit, kind, z.Re(), z.Im());
    for (int32_t i = 0; i < maxCount; ++i) {
        if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        const bool escaped = z.StepAndEscaped();
        StoreValue(orbit, kind, z.Re(), z.Im());
        orbit.end = i + 1;
        if (escaped) {
            orbit.escapedAt = i + 1;
            break;
        }
        if (progress && (i + 1) % kProgressInterval == 0) progress(i + 1, maxCount);
    }
    if (orbit.escapedAt != 0) {  // what the limit would have needed is given back
        ShrinkToFit(orbit.asDouble);
        ShrinkToFit(orbit.asLongDouble);
        ShrinkToFit(orbit.asWide);
    }
    if (progress) progress(orbit.end, maxCount);
    return orbit;
}
