#include "numbers/deep_text.h"

#include <algorithm>
#include <cmath>

#include "numbers/text_to_number.h"
#include "numbers/number_text.h"
#include "numbers/deep_limit.h"

namespace {

// The 18 digits the display rounds from.
constexpr size_t kExpandedDigits = 18;

// The significant digits (no sign) and the exponent of 0.d1d2... x 10^exponent; digits 0
// asks for as many as read back exactly.
ShownDecimal Expansion(const BigFloat& value, size_t digits) {
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, digits, value.Raw(), MPFR_RNDN);
    std::string expanded(text[0] == '-' ? text + 1 : text);
    mpfr_free_str(text);
    return {expanded, static_cast<int>(exponent)};
}

// "NAN", "INF" and "-INF" as the display shows them, or nothing for a regular number.
std::optional<std::string> SpecialText(const BigFloat& value) {
    if (mpfr_nan_p(value.Raw())) return "NAN";
    if (mpfr_inf_p(value.Raw())) return mpfr_signbit(value.Raw()) ? "-INF" : "INF";
    if (value.IsZero()) return "0";
    return std::nullopt;
}

bool Negative(const BigFloat& value) { return mpfr_signbit(value.Raw()) != 0; }

}  // namespace

std::string DeepShownText(const BigFloat& value, std::string_view decimalSeparator, int significant) {
    if (const auto special = SpecialText(value)) return *special;
    const ShownDecimal expanded = Expansion(value, kExpandedDigits);
    return DecimalText(Negative(value), ShownDigits(expanded.digits, expanded.exponent, significant),
                       decimalSeparator);
}

std::string DeepFullText(const BigFloat& value, std::string_view decimalSeparator) {
    if (const auto special = SpecialText(value)) return *special;
    return DecimalText(Negative(value), Expansion(value, 0), decimalSeparator);
}

std::optional<BigFloat> TextToBigFloat(std::string_view text, std::string_view decimalSeparator,
                                       mpfr_prec_t leastPrecision) {
    const auto plain = PlainNumberText(text, decimalSeparator);
    if (!plain) return std::nullopt;
    // Each decimal digit carries log2(10) < 3.33 bits; 64 more keep the last one's rounding. No
    // view within the limit needs more bits than the most it may have, however many digits.
    const size_t digits = static_cast<size_t>(std::count_if(plain->begin(), plain->end(), [](char c) {
        return c >= '0' && c <= '9';
    }));
    const size_t digitBits = std::min(digits * 10 / 3 + 64, static_cast<size_t>(kMostDeepBits));
    const mpfr_prec_t precision = std::max(leastPrecision, static_cast<mpfr_prec_t>(digitBits));
    auto value = BigFloat::FromText(*plain, precision);
    if (!value || !(value->IsRegular() || value->IsZero())) return std::nullopt;
    return value;
}
