#include "nav/deep_geometry.h"

#include <algorithm>
#include <functional>

#include "nav/zoom.h"
#include "numbers/deep_text.h"
#include "numbers/text_to_number.h"

// Every view here has its five numbers at one precision, so geometry::ResizeView rounds the pixel
// size and the bottom edge to the precision the view's numbers have.
namespace {

// Bits beyond those that hold the width beside the edges, for the first, trial view from which
// the precision the view needs is read: enough that its pixel size has the right magnitude
// whatever the picture's size.
constexpr mpfr_prec_t kTrialBits = 64;

BigFloat RoundedTo(const BigFloat& value, mpfr_prec_t precision) {
    BigFloat rounded(precision);
    mpfr_set(rounded.Raw(), value.Raw(), MPFR_RNDN);
    return rounded;
}

// The view made at a precision.
using ViewAt = std::function<DeepWindow(mpfr_prec_t)>;

// The view made at the precision it needs: read off a trial view with bits to spare, then made
// again until the precision suffices (once, or twice where rounding moved an edge across a
// power of two).
DeepWindow AtItsPrecision(const ViewAt& make, mpfr_prec_t trial) {
    mpfr_prec_t precision = PrecisionOfWindow(make(trial));
    for (;;) {
        DeepWindow view = make(precision);
        const mpfr_prec_t needed = PrecisionOfWindow(view);
        if (needed <= precision) return view;
        precision = needed;
    }
}

// The trial view's bits: the given numbers' and, where the width is far smaller than the
// coordinates (a deep view), as many more as it is below them, so that right - left is still
// the width.
mpfr_prec_t TrialPrecision(const BigFloat& x, const BigFloat& y, const BigFloat& width) {
    int64_t below = 0;
    for (const BigFloat* coordinate : {&x, &y}) {
        if (!coordinate->IsRegular() || !width.IsRegular()) continue;
        below = std::max(below, coordinate->Exponent() - width.Exponent());
    }
    return std::max({x.Precision(), y.Precision(), width.Precision()}) + static_cast<mpfr_prec_t>(below) + kTrialBits;
}

}  // namespace

DeepWindow DeepWindowOfEdges(const BigFloat& left, const BigFloat& top, const BigFloat& width,
                             int32_t pictureWidth, int32_t pictureHeight) {
    return AtItsPrecision(
        [&](mpfr_prec_t precision) {
            DeepWindow v{RoundedTo(left, precision), RoundedTo(top, precision), BigFloat(precision),
                         BigFloat(precision), BigFloat(precision)};
            mpfr_add(v.Cx2.Raw(), width.Raw(), v.Cx1.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);
            return v;
        },
        TrialPrecision(left, top, width));
}

DeepWindow DeepWindowAboutCentre(const BigFloat& re, const BigFloat& im, const BigFloat& width,
                                 int32_t pictureWidth, int32_t pictureHeight) {
    return AtItsPrecision(
        [&](mpfr_prec_t precision) {
            DeepWindow v{BigFloat(precision), BigFloat(precision), BigFloat(precision), BigFloat(precision),
                         BigFloat(precision)};
            BigFloat half(precision);  // half of a height or a width, exact
            mpfr_div_2ui(half.Raw(), width.Raw(), 1, MPFR_RNDN);
            mpfr_sub(v.Cx1.Raw(), re.Raw(), half.Raw(), MPFR_RNDN);
            mpfr_add(v.Cx2.Raw(), width.Raw(), v.Cx1.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);  // the pixel size; the bottom edge follows below
            mpfr_mul_si(half.Raw(), v.Dot.Raw(), pictureHeight, MPFR_RNDN);
            mpfr_div_2ui(half.Raw(), half.Raw(), 1, MPFR_RNDN);
            mpfr_sub(v.Cy1.Raw(), im.Raw(), half.Raw(), MPFR_RNDN);
            geometry::ResizeView(v, pictureWidth, pictureHeight);
            return v;
        },
        TrialPrecision(re, im, width));
}

void ResizeDeepWindow(DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight) {
    const mpfr_prec_t held = std::max({view.Cx1.Precision(), view.Cy1.Precision(), view.Cx2.Precision()});
    SetWindowPrecision(view, held);
    geometry::ResizeView(view, pictureWidth, pictureHeight);
    // A view the 80-bit engine draws keeps its numbers' precision: one taken from an 80-bit
    // view (held in 64 bits) keeps that view's pixel size, bit for bit, and so its picture.
    const mpfr_prec_t needed = PrecisionOfWindow(view);
    if (needed <= held || ExtendedResolves(view)) return;
    SetWindowPrecision(view, needed);  // the edges extended exactly
    geometry::ResizeView(view, pictureWidth, pictureHeight);
}

namespace {

constexpr size_t kWidthText = 2;

// The three texts read at least at the precision; the first text refused, and why, if any.
struct TypedNumbers {
    std::optional<std::array<BigFloat, 3>> numbers;
    size_t refusedText = 0;
    DeepLimitFault fault = DeepLimitFault::None;
};

TypedNumbers ReadTypedNumbers(const std::array<std::string_view, 3>& texts, std::string_view separator,
                              mpfr_prec_t precision) {
    std::array<BigFloat, 3> numbers;
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool isWidth = i == kWidthText;
        // Its digits and exponent first: a number far beyond the limit is never read.
        const auto plain = PlainNumberText(texts[i], separator);
        if (!plain) return {std::nullopt, i, DeepLimitFault::None};
        if (const auto fault = TextLimitFault(*plain, isWidth); fault != DeepLimitFault::None) return {std::nullopt, i, fault};
        auto number = TextToBigFloat(texts[i], separator, precision);
        if (!number) return {std::nullopt, i, DeepLimitFault::None};
        if (const auto fault = NumberLimitFault(*number, isWidth); fault != DeepLimitFault::None) return {std::nullopt, i, fault};
        numbers[i] = std::move(*number);
    }
    return {std::move(numbers)};
}

DeepWindow DeepWindowOfNumbers(const std::array<BigFloat, 3>& n, TypedPlace place, int32_t width, int32_t height) {
    return place == TypedPlace::Centre ? DeepWindowAboutCentre(n[0], n[1], n[2], width, height)
                                       : DeepWindowOfEdges(n[0], n[1], n[2], width, height);
}

// Typed numbers have at least an extended value's bits, and more for more digits.
constexpr mpfr_prec_t kLeastTypedBits = 64;

}  // namespace

TypedDeepView ReadTypedDeepView(const std::array<std::string_view, 3>& texts, std::string_view decimalSeparator,
                                TypedPlace place, int32_t pictureWidth, int32_t pictureHeight) {
    const TypedNumbers first = ReadTypedNumbers(texts, decimalSeparator, kLeastTypedBits);
    if (!first.numbers) return {std::nullopt, first.refusedText, first.fault};
    const mpfr_prec_t precision =
        PrecisionOfWindow(DeepWindowOfNumbers(*first.numbers, place, pictureWidth, pictureHeight));
    const TypedNumbers again = ReadTypedNumbers(texts, decimalSeparator, precision);
    if (!again.numbers) return {std::nullopt, again.refusedText, again.fault};
    DeepWindow view = DeepWindowOfNumbers(*again.numbers, place, pictureWidth, pictureHeight);
    // The width the view holds, right - left, decides at the very edge of the limit.
    if (const auto fault = ViewLimitFault(view); fault != DeepLimitFault::None) return {std::nullopt, kWidthText, fault};
    return {std::move(view)};
}
