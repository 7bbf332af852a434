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

}  // namespace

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
    StoreValue(orbit_, kind_, state_->z.Re(), state_->z.Im());
}

GrowingReferenceOrbit::~GrowingReferenceOrbit() = default;

bool GrowingReferenceOrbit::GrowTo(int32_t maxCount, const std::atomic<bool>& cancelled,
                                   const OrbitProgress& progress) {
    for (int32_t i = orbit_.end; i < maxCount && orbit_.escapedAt == 0; ++i) {
        if (cancelled.load(std::memory_order_relaxed)) return false;
        const bool escaped = state_->z.StepAndEscaped();
        StoreValue(orbit_, kind_, state_->z.Re(), state_->z.Im());
        orbit_.end = i + 1;
        if (escaped) {
            orbit_.escapedAt = i + 1;
            break;
        }
        if (progress && (i + 1) % kProgressInterval == 0) progress(i + 1, maxCount);
    }
    if (progress) progress(orbit_.end, maxCount);
    return true;
}
