#pragma once
// A view held in arbitrary precision, the precision it needs, and the hardware type its
// pixels' offsets from a reference point fit in.
#include <cstdint>
#include <type_traits>

#include "numbers/big_float.h"
#include "numbers/wide_float.h"

// The view's left and top edges and the size of one (square) pixel: pixel (x, y) is the
// point left + x * pixel, top + y * pixel, as in every other view of the program.
struct DeepView {
    BigFloat left, top, pixel;
};

// The bits a view needs so that neighbouring pixels are always distinct numbers: 64 (the
// 80-bit type's significand, which the shallow views are drawn in) plus log2 of how many
// pixels fit into the largest coordinate's magnitude, rounded up.
mpfr_prec_t PrecisionForView(const BigFloat& largestCoordinate, const BigFloat& pixel);

// The type a pixel's offset from the reference point (and every difference of its orbit from
// the reference's) is held in. double is the fastest; it holds offsets down to about 1e-290
// with its squares' products still in range. long double holds them to about 1e-4900.
// Below that only a number with a wider exponent does.
enum class DeltaKind { Double, LongDouble, WideExponent };
DeltaKind DeltaKindForPixel(const BigFloat& pixel);

// f(std::type_identity<Real>{}) for the type Real of the kind's deltas (double, long double,
// WideFloat): the one place a kind becomes a type, for code written once as a template on it,
// as in WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) { ... }).
template <class F>
decltype(auto) WithDeltaType(DeltaKind kind, F&& f) {
    switch (kind) {
        case DeltaKind::Double: return f(std::type_identity<double>{});
        case DeltaKind::LongDouble: return f(std::type_identity<long double>{});
        case DeltaKind::WideExponent: break;
    }
    return f(std::type_identity<WideFloat>{});
}

// The point of pixel (x, y) in the given precision, computed exactly as the view defines it.
struct DeepPoint {
    BigFloat re, im;
};
DeepPoint PointOfPixel(const DeepView& view, int64_t x, int64_t y, mpfr_prec_t precision);

// A number of the view rounded once to a delta type.
template <typename Real>
Real RoundedTo(const BigFloat& value) {
    if constexpr (std::is_same_v<Real, double>) {
        return value.ToDouble();
    } else if constexpr (std::is_same_v<Real, long double>) {
        return value.ToLongDouble();
    } else {
        const BigFloat::DoubleWithExponent parts = value.ToDoubleWithExponent();
        return WideFloat::FromParts(parts.mantissa, parts.exponent);
    }
}
