#include "numbers/big_float.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <limits>

#include <mpfr.h>

namespace {

// Digits that MPFR reads in base 10 with no decimal point, so that the locale never matters:
// the text's digits as one integer and the power of ten it is scaled by.
struct ScaledDigits {
    std::string digits;  // with the sign, if any
    long exponent;
};

bool ReadDigits(std::string_view& text, std::string& into) {
    size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    into.append(text.substr(0, n));
    text.remove_prefix(n);
    return n > 0;
}

// A signed whole number, every character of the text; saturated far beyond any exponent MPFR
// holds, so that the sum with the digits' scale cannot overflow and the value still rounds to
// zero or infinity.
std::optional<long> ReadExponent(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const long limit = std::numeric_limits<long>::max() / 4;
    long magnitude = 0;
    for (const char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        magnitude = magnitude >= limit / 10 ? limit : std::min(limit, magnitude * 10 + (ch - '0'));
    }
    return negative ? -magnitude : magnitude;
}

std::optional<ScaledDigits> ParseDecimal(std::string_view text) {
    ScaledDigits parsed{"", 0};
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        if (text[0] == '-') parsed.digits = "-";
        text.remove_prefix(1);
    }
    const bool whole = ReadDigits(text, parsed.digits);
    bool fraction = false;
    if (!text.empty() && text[0] == '.') {
        text.remove_prefix(1);
        const size_t before = parsed.digits.size();
        fraction = ReadDigits(text, parsed.digits);
        parsed.exponent = -static_cast<long>(parsed.digits.size() - before);
    }
    if (!whole && !fraction) return std::nullopt;
    if (!text.empty() && (text[0] == 'e' || text[0] == 'E')) {
        text.remove_prefix(1);
        const std::optional<long> written = ReadExponent(text);
        if (!written) return std::nullopt;
        parsed.exponent += *written;
        text = {};
    }
    if (!text.empty()) return std::nullopt;
    return parsed;
}

}  // namespace

BigFloat::BigFloat(mpfr_prec_t precision) {
    mpfr_init2(value_, precision);
    mpfr_set_zero(value_, 1);
}

BigFloat::BigFloat(long double value, mpfr_prec_t precision) {
    mpfr_init2(value_, precision);
    mpfr_set_ld(value_, value, MPFR_RNDN);
}

BigFloat::~BigFloat() { mpfr_clear(value_); }

BigFloat::BigFloat(const BigFloat& other) {
    mpfr_init2(value_, other.Precision());
    mpfr_set(value_, other.value_, MPFR_RNDN);
}

BigFloat::BigFloat(BigFloat&& other) noexcept {
    // The other keeps a number of the least precision, so that it can still be assigned to
    // and destroyed.
    mpfr_init2(value_, MPFR_PREC_MIN);
    mpfr_swap(value_, other.value_);
}

BigFloat& BigFloat::operator=(const BigFloat& other) {
    if (this != &other) {
        mpfr_set_prec(value_, other.Precision());
        mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    return *this;
}

BigFloat& BigFloat::operator=(BigFloat&& other) noexcept {
    if (this != &other) mpfr_swap(value_, other.value_);
    return *this;
}

std::optional<BigFloat> BigFloat::FromText(std::string_view text, mpfr_prec_t precision) {
    const std::optional<ScaledDigits> parsed = ParseDecimal(text);
    if (!parsed) return std::nullopt;
    const std::string scaled = parsed->digits + "@" + std::to_string(parsed->exponent);
    BigFloat result(precision);
    char* end = nullptr;
    mpfr_strtofr(result.value_, scaled.c_str(), &end, 10, MPFR_RNDN);
    if (end != scaled.c_str() + scaled.size()) return std::nullopt;
    return result;
}

std::string BigFloat::ToText() const {
    if (mpfr_nan_p(value_)) return "nan";
    if (mpfr_inf_p(value_)) return mpfr_signbit(value_) ? "-inf" : "inf";
    if (mpfr_zero_p(value_)) return mpfr_signbit(value_) ? "-0" : "0";
    // With no digit count asked for, MPFR gives as many as reading back exactly needs.
    mpfr_exp_t exponent = 0;
    char* digits = mpfr_get_str(nullptr, &exponent, 10, 0, value_, MPFR_RNDN);
    std::string text(digits);
    mpfr_free_str(digits);
    const size_t first = text[0] == '-' ? 1 : 0;
    // 0.d1d2... x 10^e is d1.d2... x 10^(e-1).
    text.insert(first + 1, ".");
    return text + "e" + std::to_string(static_cast<long>(exponent) - 1);
}

void BigFloat::SetPrecision(mpfr_prec_t precision) { mpfr_prec_round(value_, precision, MPFR_RNDN); }

namespace {

// The double nearest value, read off its significand's top limb and whether any bit below it
// is set, for a regular value of at least two limbs well within double's normal range; the
// reference orbit rounds every value it stores, and mpfr_get_d's generality took a tenth of
// its time. Nothing elsewhere.
std::optional<double> NearestDoubleOfLimbs(mpfr_srcptr value) {
    static_assert(sizeof(mp_limb_t) == 8 && GMP_NUMB_BITS == 64);
    if (!mpfr_regular_p(value)) return std::nullopt;
    const mpfr_exp_t exponent = mpfr_get_exp(value);  // |value| = 0.1... x 2^exponent
    const mpfr_prec_t precision = mpfr_get_prec(value);
    if (exponent < -1000 || exponent > 1000 || precision <= 64) return std::nullopt;
    const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value));
    const size_t top = static_cast<size_t>((precision - 1) / 64);
    const uint64_t high = limbs[top];  // its top bit set
    bool below = false;                // a bit set below the top limb
    for (size_t k = 0; k < top && !below; ++k) below = limbs[k] != 0;
    uint64_t significand = high >> 11;  // 53 bits
    const uint64_t rest = high & 0x7ff, half = 0x400;
    if (rest > half || (rest == half && (below || (significand & 1) != 0))) ++significand;
    int64_t biased = exponent - 1 + 1023;
    if (significand >> 53) {  // rounded up to the next power of two
        significand >>= 1;
        ++biased;
    }
    const uint64_t sign = mpfr_signbit(value) ? uint64_t{1} << 63 : 0;
    return std::bit_cast<double>(sign | static_cast<uint64_t>(biased) << 52 | (significand & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

double BigFloat::ToDouble() const {
    if (const std::optional<double> nearest = NearestDoubleOfLimbs(value_)) return *nearest;
    return mpfr_get_d(value_, MPFR_RNDN);
}

BigFloat::DoubleWithExponent BigFloat::ToDoubleWithExponent() const {
    long exponent = 0;
    const double mantissa = mpfr_get_d_2exp(&exponent, value_, MPFR_RNDN);
    return {mantissa, exponent};
}

BigFloat::LongDoubleWithExponent BigFloat::ToLongDoubleWithExponent() const {
    long exponent = 0;
    const long double mantissa = mpfr_get_ld_2exp(&exponent, value_, MPFR_RNDN);
    return {mantissa, exponent};
}

BigFloat BigFloat::operator-() const {
    BigFloat result(Precision());
    mpfr_neg(result.value_, value_, MPFR_RNDN);
    return result;
}

// A result has the larger of its operands' precisions, so that no operation loses bits the
// operands had.
BigFloat operator+(const BigFloat& a, const BigFloat& b) {
    BigFloat result(std::max(a.Precision(), b.Precision()));
    mpfr_add(result.value_, a.value_, b.value_, MPFR_RNDN);
    return result;
}

BigFloat operator-(const BigFloat& a, const BigFloat& b) {
    BigFloat result(std::max(a.Precision(), b.Precision()));
    mpfr_sub(result.value_, a.value_, b.value_, MPFR_RNDN);
    return result;
}

BigFloat operator*(const BigFloat& a, const BigFloat& b) {
    BigFloat result(std::max(a.Precision(), b.Precision()));
    mpfr_mul(result.value_, a.value_, b.value_, MPFR_RNDN);
    return result;
}

BigFloat operator*(const BigFloat& a, long b) {
    BigFloat result(a.Precision());
    mpfr_mul_si(result.value_, a.value_, b, MPFR_RNDN);
    return result;
}

std::partial_ordering operator<=>(const BigFloat& a, const BigFloat& b) {
    if (mpfr_unordered_p(a.value_, b.value_)) return std::partial_ordering::unordered;
    const int order = mpfr_cmp(a.value_, b.value_);
    if (order < 0) return std::partial_ordering::less;
    if (order > 0) return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

BigFloat Abs(const BigFloat& value) {
    BigFloat result(value.Precision());
    mpfr_abs(result.Raw(), value.Raw(), MPFR_RNDN);
    return result;
}

namespace {

// The most limbs the direct products take (16 of 64 bits: 1024 bits); more go to MPFR.
constexpr size_t kMostProductLimbs = 16;

// Whether the direct product serves: regular operands of the result's precision, of at most
// kMostProductLimbs limbs, and exponents far from any limit of MPFR's.
bool DirectProductServes(mpfr_srcptr result, mpfr_srcptr a, mpfr_srcptr b) {
    const mpfr_prec_t precision = mpfr_get_prec(result);
    if (mpfr_get_prec(a) != precision || mpfr_get_prec(b) != precision) return false;
    if (precision > static_cast<mpfr_prec_t>(64 * kMostProductLimbs)) return false;
    if (!mpfr_regular_p(a) || !mpfr_regular_p(b)) return false;
    constexpr mpfr_exp_t kFar = mpfr_exp_t{1} << 28;
    return std::abs(mpfr_get_exp(a)) < kFar && std::abs(mpfr_get_exp(b)) < kFar;
}

// The exact product of two significands of n limbs (2n limbs, its top bit set after the shift
// that exponent records) rounded to the result's precision and stored as its value.
void StoreRounded(mpfr_ptr result, mp_limb_t* exact, size_t n, mpfr_exp_t exponent, bool negative) {
    // Each significand is in [1/2, 1): the product in [1/4, 1).
    if ((exact[2 * n - 1] >> 63) == 0) {
        mpn_lshift(exact, exact, static_cast<mp_size_t>(2 * n), 1);
        --exponent;
    }
    const mpfr_prec_t precision = mpfr_get_prec(result);
    const unsigned spare = static_cast<unsigned>(64 * n - static_cast<size_t>(precision));  // 0 to 63
    mp_limb_t* const kept = exact + n;  // the top n limbs, whose low spare bits go
    // The first bit dropped, and whether any below it is set: in the kept part's lowest limb
    // if it has spare bits, else the top one of the limbs below it.
    const mp_limb_t* const below = exact;  // n limbs
    bool roundBit = false, sticky = false;
    size_t belowWhole = n;  // the limbs below whose every bit is below the round bit
    if (spare > 0) {
        roundBit = ((kept[0] >> (spare - 1)) & 1) != 0;
        sticky = (kept[0] & ((mp_limb_t{1} << (spare - 1)) - 1)) != 0;
    } else {
        roundBit = (below[n - 1] >> 63) != 0;
        sticky = (below[n - 1] & ~(mp_limb_t{1} << 63)) != 0;
        belowWhole = n - 1;
    }
    for (size_t k = 0; k < belowWhole && !sticky; ++k) sticky = below[k] != 0;
    const mp_limb_t unit = mp_limb_t{1} << spare;  // the kept part's last bit
    kept[0] &= ~(unit - 1);
    if (roundBit && (sticky || (kept[0] & unit) != 0)) {
        if (mpn_add_1(kept, kept, static_cast<mp_size_t>(n), unit) != 0) {  // up to the next power of two
            kept[n - 1] = mp_limb_t{1} << 63;
            ++exponent;
        }
    }
    auto* const significand = static_cast<mp_limb_t*>(mpfr_custom_get_significand(result));
    // Limb by limb: a call of memmove for a few limbs took as long as the rounding.
    for (size_t k = 0; k < n; ++k) significand[k] = kept[k];
    mpfr_custom_init_set(result, negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, exponent, precision,
                         significand);
}

const mp_limb_t* Limbs(mpfr_srcptr value) {
    return static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value));
}

size_t LimbsOf(mpfr_srcptr value) { return static_cast<size_t>((mpfr_get_prec(value) + 63) / 64); }

}  // namespace

void MultiplyRounded(mpfr_ptr product, mpfr_srcptr a, mpfr_srcptr b) {
    if (!DirectProductServes(product, a, b)) {
        mpfr_mul(product, a, b, MPFR_RNDN);
        return;
    }
    const size_t n = LimbsOf(a);
    mp_limb_t exact[2 * kMostProductLimbs];
    mpn_mul_n(exact, Limbs(a), Limbs(b), static_cast<mp_size_t>(n));
    StoreRounded(product, exact, n, mpfr_get_exp(a) + mpfr_get_exp(b), mpfr_signbit(a) != mpfr_signbit(b));
}

void SquareRounded(mpfr_ptr square, mpfr_srcptr a) {
    if (!DirectProductServes(square, a, a)) {
        mpfr_sqr(square, a, MPFR_RNDN);
        return;
    }
    const size_t n = LimbsOf(a);
    mp_limb_t exact[2 * kMostProductLimbs];
    mpn_sqr(exact, Limbs(a), static_cast<mp_size_t>(n));
    StoreRounded(square, exact, n, 2 * mpfr_get_exp(a), false);
}
