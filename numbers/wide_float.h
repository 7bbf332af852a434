#pragma once
// A number with a double's significand and a 64-bit exponent: the deltas of views deeper
// than long double reaches (about 1e-4900), where every hardware type underflows. Each
// operation is rounded once, as the double operation on the significands is, so within the
// range of double it gives exactly the double results.
#include <cmath>
#include <cstdint>

class WideFloat {
public:
    WideFloat() = default;
    // From a double (and so from the small constants the pixel loop uses).
    WideFloat(double value) : mantissa_(value) { Normalise(); }  // NOLINT: implicit on purpose
    static WideFloat FromParts(double mantissa, int64_t exponent) {
        WideFloat value(mantissa);
        if (value.mantissa_ != 0.0) value.exponent_ += exponent;
        return value;
    }

    // mantissa x 2^exponent, the mantissa's magnitude in [0.5, 1), or 0 with exponent 0.
    double Mantissa() const { return mantissa_; }
    int64_t Exponent() const { return exponent_; }
    // The nearest double (0 or infinity beyond its range).
    double ToDouble() const;

    WideFloat operator-() const { return FromParts(-mantissa_, exponent_); }
    friend WideFloat operator*(const WideFloat& a, const WideFloat& b) {
        return FromParts(a.mantissa_ * b.mantissa_, a.exponent_ + b.exponent_);
    }
    friend WideFloat operator+(const WideFloat& a, const WideFloat& b);
    friend WideFloat operator-(const WideFloat& a, const WideFloat& b) { return a + -b; }
    friend bool operator<(const WideFloat& a, const WideFloat& b) { return (a - b).mantissa_ < 0.0; }
    friend bool operator>=(const WideFloat& a, const WideFloat& b) { return !(a < b); }
    friend bool operator==(const WideFloat& a, const WideFloat& b) = default;

private:
    void Normalise() {
        int shift = 0;
        mantissa_ = std::frexp(mantissa_, &shift);
        exponent_ = mantissa_ == 0.0 ? 0 : exponent_ + shift;
    }

    double mantissa_ = 0.0;
    int64_t exponent_ = 0;
};

inline WideFloat operator+(const WideFloat& a, const WideFloat& b) {
    if (b.mantissa_ == 0.0) return a;
    if (a.mantissa_ == 0.0) return b;
    const WideFloat& larger = a.exponent_ >= b.exponent_ ? a : b;
    const WideFloat& smaller = a.exponent_ >= b.exponent_ ? b : a;
    const int64_t apart = larger.exponent_ - smaller.exponent_;
    // Beyond 60 bits apart the smaller is below half the larger's last bit: the rounded sum
    // is the larger, as in double. Closer, the smaller's significand shifted is exact (at
    // least 2^-61), and the one double addition rounds the sum.
    if (apart > 60) return larger;
    const double aligned = std::ldexp(smaller.mantissa_, -static_cast<int>(apart));
    return WideFloat::FromParts(larger.mantissa_ + aligned, larger.exponent_);
}

inline double WideFloat::ToDouble() const {
    if (exponent_ > 2000) return mantissa_ * INFINITY;
    if (exponent_ < -2000) return mantissa_ * 0.0;
    return std::ldexp(mantissa_, static_cast<int>(exponent_));
}
