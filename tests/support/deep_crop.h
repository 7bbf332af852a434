#pragma once
// A small square view about a centre, as the deep engine's tests and benchmarks take their
// crops: pixel = width / size (rounded once), edges half the crop's pixels from the centre, all
// in the precision such a view needs near the set (|coordinate| < 2).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "numbers/big_float.h"
#include "deep/deep_view.h"

struct DeepCrop {
    DeepView view;
    mpfr_prec_t precision;
};

// The width is read (correctly rounded) at the wide precision and divided there, then the pixel
// rounded to the view's precision; std::invalid_argument for a text that is not a number.
inline DeepCrop CentredDeepCrop(const std::string& re, const std::string& im, const std::string& width,
                                int32_t size, mpfr_prec_t wide = 20000) {
    const auto read = [](const std::string& text, mpfr_prec_t precision) {
        auto value = BigFloat::FromText(text, precision);
        if (!value) throw std::invalid_argument("not a number: " + text);
        return *value;
    };
    BigFloat pixel(wide);
    mpfr_div_si(pixel.Raw(), read(width, wide).Raw(), size, MPFR_RNDN);
    const mpfr_prec_t precision = PrecisionForView(BigFloat(2.0L, 64), pixel);
    pixel.SetPrecision(precision);
    BigFloat left = read(re, precision) - pixel * (size / 2);
    BigFloat top = read(im, precision) - pixel * (size / 2);
    left.SetPrecision(precision);
    top.SetPrecision(precision);
    return {{left, top, pixel}, precision};
}
