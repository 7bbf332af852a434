#include "nav/box_period.h"

#include "numbers/escape_rule.h"

namespace {

// How often the loop looks at the cancel flag: often enough that a cancelled search stops in
// well under a millisecond, seldom enough to cost nothing.
constexpr int32_t kCancelCheckEvery = 64;

// The corners in order round the rectangle.
std::array<BigComplex, 4> Corners(const DeepWindow& v, mpfr_prec_t precision) {
    return {BigComplex(v.Cx1, v.Cy1, precision), BigComplex(v.Cx2, v.Cy1, precision),
            BigComplex(v.Cx2, v.Cy2, precision), BigComplex(v.Cx1, v.Cy2, precision)};
}

// Whether the edge from a to b crosses the positive real axis (a ray from 0): its ends are on
// either side of the axis and the crossing point right of 0, which is the sign of the cross
// product a x b taken the way the edge goes. Every sign here is exact.
bool CrossesPositiveReal(const BigComplex& a, const BigComplex& b, BigFloat& cross) {
    const bool aAbove = mpfr_sgn(a.im.Raw()) > 0;
    const bool bAbove = mpfr_sgn(b.im.Raw()) > 0;
    if (aAbove == bAbove) return false;
    mpfr_fmms(cross.Raw(), a.re.Raw(), b.im.Raw(), a.im.Raw(), b.re.Raw(), MPFR_RNDN);
    const int sign = mpfr_sgn(cross.Raw());
    return bAbove ? sign > 0 : sign < 0;
}

}  // namespace

BoxPeriod::BoxPeriod(const DeepWindow& view, mpfr_prec_t precision)
    : c_(Corners(view, precision)),
      z_{BigComplex(precision), BigComplex(precision), BigComplex(precision), BigComplex(precision)},
      scratch_(precision) {}

bool BoxPeriod::AnyEscaped() {
    for (const BigComplex& z : z_) {
        SquaredMagnitude(z, magnitude_);
        // Beyond the escape radius: the corner's orbit no longer stands for the view's image.
        if (mpfr_cmp_d(magnitude_.Raw(), kEscapeNorm) > 0) return true;
    }
    return false;
}

// The crossing number of the ray from 0 along the positive reals: odd, 0 is inside. The
// signs of the corners' parts rule most iterations out first, at no cost.
bool BoxPeriod::GoesRoundZero() const {
    bool rePositive = false, reNegative = false, imPositive = false, imNegative = false;
    for (const BigComplex& z : z_) {
        const int re = mpfr_sgn(z.re.Raw()), im = mpfr_sgn(z.im.Raw());
        rePositive |= re > 0;
        reNegative |= re < 0;
        imPositive |= im > 0;
        imNegative |= im < 0;
    }
    if (!(rePositive && reNegative && imPositive && imNegative)) return false;
    // A correctly rounded cross product has the exact one's sign, at any precision.
    BigFloat cross(64);
    int crossings = 0;
    for (size_t i = 0; i < z_.size(); ++i) {
        crossings += CrossesPositiveReal(z_[i], z_[(i + 1) % z_.size()], cross) ? 1 : 0;
    }
    return crossings % 2 == 1;
}

std::optional<int32_t> BoxPeriod::Next(int32_t longest, const std::atomic<bool>& cancel) {
    while (!escaped_ && iterations_ < longest) {
        if (iterations_ % kCancelCheckEvery == 0 && cancel.load(std::memory_order_relaxed)) return std::nullopt;
        for (size_t i = 0; i < z_.size(); ++i) SquareAdd(z_[i], c_[i], scratch_);
        ++iterations_;
        // Round 0 first: at the first iteration the quadrilateral is the view itself, whose
        // corners may lie beyond the disc (the whole set's view) while it holds a nucleus.
        escaped_ = AnyEscaped();
        if (GoesRoundZero()) return iterations_;
        if (escaped_) return std::nullopt;
    }
    return std::nullopt;
}
