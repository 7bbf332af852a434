#pragma once
// A binary floating-point number of any precision: a thin owner of an MPFR number. Deep views
// need coordinates with more bits than any hardware type has; this type holds them and does
// the few operations the view and the reference orbit need, every one correctly rounded to
// the precision of its result.
#include <mpfr.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class BigFloat {
public:
    // Zero, with the given number of significant bits.
    explicit BigFloat(mpfr_prec_t precision = 64);
    // The value rounded to the given precision (exact from 64 bits on).
    BigFloat(long double value, mpfr_prec_t precision);
    ~BigFloat();
    BigFloat(const BigFloat& other);
    BigFloat(BigFloat&& other) noexcept;
    // Assignment takes the other's value and its precision.
    BigFloat& operator=(const BigFloat& other);
    BigFloat& operator=(BigFloat&& other) noexcept;

    // Decimal text ("-1.25", "3e-1000", "0.000…1", any number of digits) correctly rounded to
    // the precision; nothing for text that is not such a number. The decimal point is always
    // '.', whatever the locale.
    static std::optional<BigFloat> FromText(std::string_view text, mpfr_prec_t precision);
    // Decimal text that reads back, at this precision, to exactly this value ("-1.25e0",
    // "nan", "inf", "-inf").
    std::string ToText() const;

    mpfr_prec_t Precision() const { return mpfr_get_prec(value_); }
    // The value rounded to the new precision (exact when it grows).
    void SetPrecision(mpfr_prec_t precision);

    long double ToLongDouble() const { return mpfr_get_ld(value_, MPFR_RNDN); }
    // The nearest double, as mpfr_get_d rounds to nearest (ties to even).
    double ToDouble() const;
    // The value as mantissa x 2^exponent, the mantissa's magnitude in [0.5, 1) (0 for zero),
    // for values beyond the range of the hardware types.
    struct DoubleWithExponent {
        double mantissa;
        int64_t exponent;
    };
    struct LongDoubleWithExponent {
        long double mantissa;
        int64_t exponent;
    };
    DoubleWithExponent ToDoubleWithExponent() const;
    LongDoubleWithExponent ToLongDoubleWithExponent() const;

    bool IsZero() const { return mpfr_zero_p(value_) != 0; }
    bool IsRegular() const { return mpfr_regular_p(value_) != 0; }  // finite and not zero
    // The exponent e with 2^(e-1) <= |value| < 2^e; for a regular value only.
    int64_t Exponent() const { return mpfr_get_exp(value_); }

    BigFloat operator-() const;
    friend BigFloat operator+(const BigFloat& a, const BigFloat& b);
    friend BigFloat operator-(const BigFloat& a, const BigFloat& b);
    friend BigFloat operator*(const BigFloat& a, const BigFloat& b);
    friend BigFloat operator*(const BigFloat& a, long b);
    friend bool operator==(const BigFloat& a, const BigFloat& b) {
        return mpfr_equal_p(a.value_, b.value_) != 0;
    }
    friend std::partial_ordering operator<=>(const BigFloat& a, const BigFloat& b);

    // For the loops that cannot afford a temporary per operation (the reference orbit).
    mpfr_ptr Raw() { return value_; }
    mpfr_srcptr Raw() const { return value_; }

private:
    mpfr_t value_;
};

// |value| at its own precision.
BigFloat Abs(const BigFloat& value);

// product := a b and square := a^2, rounded to nearest (ties to even) at the result's
// precision: mpfr_mul's and mpfr_sqr's results, bit for bit, made from GMP's products of
// the significands directly where every operand has the result's precision and the values
// are regular, at a fraction of MPFR's cost for its generality (the reference orbit makes
// three an iteration); by MPFR elsewhere.
void MultiplyRounded(mpfr_ptr product, mpfr_srcptr a, mpfr_srcptr b);
void SquareRounded(mpfr_ptr square, mpfr_srcptr a);
