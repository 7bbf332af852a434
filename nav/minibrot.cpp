#include "nav/minibrot.h"

#include <algorithm>
#include <cmath>

#include "nav/box_period.h"
#include "nav/deep_geometry.h"
#include "deep/nucleus.h"

namespace {

// Bits beyond the view's for the corners' orbits and the nucleus: the orbits' rounding
// gathers over thousands of iterations, and the nucleus is to lie well within a pixel.
constexpr mpfr_prec_t kMarginBits = 64;
// Newton's last step is shorter than this part of a pixel: 2^-32.
constexpr long kNucleusPixelBits = 32;
// Candidates tried before the search gives up: the box method's first periods are those of
// nuclei in or just about the view; far later ones are of nuclei it cannot tell apart.
constexpr int kMostCandidates = 16;
// Times the precision may grow as the size tells how deep the minibrot's view is.
constexpr int kMostRefinements = 4;

BigFloat Copy(const BigFloat& value, mpfr_prec_t precision) {
    BigFloat copy(precision);
    mpfr_set(copy.Raw(), value.Raw(), MPFR_RNDN);
    return copy;
}

BigComplex CentreOf(const DeepWindow& v, mpfr_prec_t precision) {
    BigComplex centre(precision);
    mpfr_add(centre.re.Raw(), v.Cx1.Raw(), v.Cx2.Raw(), MPFR_RNDN);
    mpfr_div_2ui(centre.re.Raw(), centre.re.Raw(), 1, MPFR_RNDN);
    mpfr_add(centre.im.Raw(), v.Cy1.Raw(), v.Cy2.Raw(), MPFR_RNDN);
    mpfr_div_2ui(centre.im.Raw(), centre.im.Raw(), 1, MPFR_RNDN);
    return centre;
}

bool Inside(const DeepWindow& v, const BigComplex& c) {
    const auto between = [](const BigFloat& low, const BigFloat& value, const BigFloat& high) {
        return mpfr_lessequal_p(low.Raw(), value.Raw()) && mpfr_lessequal_p(value.Raw(), high.Raw());
    };
    return between(v.Cx1, c.re, v.Cx2) && between(v.Cy1, c.im, v.Cy2);
}

// A part of the pixel size: pixel x 2^-bits.
BigFloat PartOfPixel(const BigFloat& pixel, long bits) {
    BigFloat part(64);
    mpfr_div_2si(part.Raw(), pixel.Raw(), bits, MPFR_RNDN);
    return part;
}

BigComplex WithPrecision(const BigComplex& value, mpfr_prec_t precision) {
    return BigComplex(value.re, value.im, precision);
}

// The nucleus made exact to the bits the minibrot's own view needs: that view's precision
// follows from the size, which follows from the nucleus, so the two are made again until the
// precision stays (once, mostly).
std::optional<Minibrot> Refined(Minibrot found, int32_t width, int32_t height, const std::atomic<bool>& cancel) {
    for (int round = 0; round < kMostRefinements; ++round) {
        const DeepWindow view = MinibrotView(found, width, height);
        const mpfr_prec_t needed = PrecisionOfWindow(view) + kMarginBits;
        if (needed <= found.nucleus.re.Precision()) return found;
        const BigComplex start = WithPrecision(found.nucleus, needed);
        BigFloat reach = found.Size();
        auto nucleus = NewtonNucleus(start, found.period, PartOfPixel(view.Dot, kNucleusPixelBits), reach, cancel);
        if (!nucleus) return std::nullopt;
        auto scale = MinibrotScale(*nucleus, found.period, cancel);
        if (!scale) return std::nullopt;
        found.nucleus = std::move(*nucleus);
        found.scale = std::move(*scale);
    }
    return found;
}

}  // namespace

BigFloat Minibrot::Size() const {
    BigFloat size(64);
    mpfr_hypot(size.Raw(), scale.re.Raw(), scale.im.Raw(), MPFR_RNDN);
    return size;
}

MinibrotSearch FindMinibrot(const DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight,
                            const std::atomic<bool>& cancel, int32_t longestPeriod) {
    const mpfr_prec_t precision = PrecisionOfWindow(view) + kMarginBits;
    const BigComplex centre = CentreOf(view, precision);
    const BigFloat tolerance = PartOfPixel(view.Dot, kNucleusPixelBits);
    BigFloat reach(64);  // Newton's steps stay within the view's width of its centre
    mpfr_sub(reach.Raw(), view.Cx2.Raw(), view.Cx1.Raw(), MPFR_RNDN);
    BoxPeriod periods(view, precision);
    const auto ended = [&] {
        return MinibrotSearch{cancel.load() ? MinibrotSearch::Outcome::Cancelled : MinibrotSearch::Outcome::NoneInView, {}};
    };
    for (int candidate = 0; candidate < kMostCandidates; ++candidate) {
        const std::optional<int32_t> period = periods.Next(longestPeriod, cancel);
        if (!period) break;
        auto nucleus = NewtonNucleus(centre, *period, tolerance, reach, cancel);
        if (!nucleus || !Inside(view, *nucleus) || !HasExactPeriod(*nucleus, *period, cancel)) continue;
        auto scale = MinibrotScale(*nucleus, *period, cancel);
        if (!scale) break;
        auto refined = Refined(Minibrot{*period, std::move(*nucleus), std::move(*scale)}, pictureWidth,
                               pictureHeight, cancel);
        if (!refined) continue;
        return {MinibrotSearch::Outcome::Found, std::move(refined)};
    }
    return ended();
}

DeepWindow MinibrotView(const Minibrot& minibrot, int32_t pictureWidth, int32_t pictureHeight) {
    BigFloat width = minibrot.Size();
    mpfr_mul_ui(width.Raw(), width.Raw(), 4, MPFR_RNDN);
    if (pictureWidth > pictureHeight) {  // the height spans four sizes; the width more
        mpfr_mul_si(width.Raw(), width.Raw(), pictureWidth, MPFR_RNDN);
        mpfr_div_si(width.Raw(), width.Raw(), pictureHeight, MPFR_RNDN);
    }
    return DeepWindowAboutCentre(minibrot.nucleus.re, minibrot.nucleus.im, width, pictureWidth, pictureHeight);
}

bool IsViewOfMinibrot(const DeepWindow& view, const DeepWindow& minibrotView) {
    const mpfr_prec_t precision = std::max(PrecisionOfWindow(view), PrecisionOfWindow(minibrotView)) + kMarginBits;
    const BigComplex here = CentreOf(view, precision), there = CentreOf(minibrotView, precision);
    BigFloat apart(64), ratio(64), width(precision), otherWidth(precision);
    mpfr_sub(apart.Raw(), here.re.Raw(), there.re.Raw(), MPFR_RNDN);
    mpfr_hypot(apart.Raw(), apart.Raw(), Copy(here.im - there.im, 64).Raw(), MPFR_RNDN);
    if (mpfr_cmpabs(apart.Raw(), view.Dot.Raw()) > 0) return false;
    mpfr_sub(width.Raw(), view.Cx2.Raw(), view.Cx1.Raw(), MPFR_RNDN);
    mpfr_sub(otherWidth.Raw(), minibrotView.Cx2.Raw(), minibrotView.Cx1.Raw(), MPFR_RNDN);
    mpfr_div(ratio.Raw(), width.Raw(), otherWidth.Raw(), MPFR_RNDN);
    return std::abs(ratio.ToDouble() - 1.0) <= 1.0 / 16;
}

namespace {

// A coordinate to the bits that set it apart at the view's pixel size, and 64 more; one below
// 2^-64 of a pixel (an imaginary part Newton's rounding left on the real axis) is 0 there.
BigFloat ForPixel(const BigFloat& coordinate, const BigFloat& pixel) {
    BigFloat tiny(64);
    mpfr_div_2ui(tiny.Raw(), pixel.Raw(), 64, MPFR_RNDN);
    if (mpfr_cmpabs(coordinate.Raw(), tiny.Raw()) < 0) return BigFloat(64);
    return Copy(coordinate, PrecisionForView(coordinate, pixel));
}

}  // namespace

BigComplex NucleusForView(const Minibrot& minibrot, const DeepWindow& minibrotView) {
    BigComplex nucleus(64);
    nucleus.re = ForPixel(minibrot.nucleus.re, minibrotView.Dot);
    nucleus.im = ForPixel(minibrot.nucleus.im, minibrotView.Dot);
    return nucleus;
}
