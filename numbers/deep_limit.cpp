#include "numbers/deep_limit.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// 2^kDeepLimitBits is 10^301029.9957: every number of 10^301030 or more is too large, every
// number below 10^301029 fits; a width below 10^-301030 is too deep, one of 10^-301029 or
// more is not.
constexpr int64_t kLargestSureDecade = 301028;
constexpr int64_t kDeepestSureDecade = -301029;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A written exponent, saturated far beyond any limit so that it cannot overflow.
int64_t WrittenExponent(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr int64_t kSaturated = int64_t{1} << 60;
    int64_t magnitude = 0;
    for (const char c : text) {
        if (!IsDigit(c)) break;
        magnitude = magnitude >= kSaturated / 10 ? kSaturated : std::min(kSaturated, magnitude * 10 + (c - '0'));
    }
    return negative ? -magnitude : magnitude;
}

// The decade d of a plain number text, 10^d <= |value| < 10^(d+1), from the place of its first
// digit that is not 0 and its exponent; nothing for zero.
std::optional<int64_t> Decade(std::string_view plain) {
    const size_t exponentAt = plain.find_first_of("eE");
    const std::string_view mantissa = plain.substr(0, exponentAt);
    const int64_t written = exponentAt == std::string_view::npos ? 0 : WrittenExponent(plain.substr(exponentAt + 1));
    const size_t point = mantissa.find('.');
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return std::nullopt;
    const size_t wholeEnd = point == std::string_view::npos ? mantissa.size() : point;
    // A digit before the point is worth 10^(places after it up to the point); one after it
    // 10^-(its place after the point).
    const int64_t place = first < wholeEnd ? static_cast<int64_t>(wholeEnd - first) - 1
                                           : -static_cast<int64_t>(first - point);
    return place + written;
}

}  // namespace

DeepLimitFault TextLimitFault(std::string_view plain, bool isWidth) {
    const std::optional<int64_t> decade = Decade(plain);
    if (!decade) return DeepLimitFault::None;
    if (*decade > kLargestSureDecade + 1) return DeepLimitFault::TooLarge;
    if (isWidth && *decade < kDeepestSureDecade - 1) return DeepLimitFault::TooDeep;
    return DeepLimitFault::None;
}

DeepLimitFault NumberLimitFault(const BigFloat& value, bool isWidth) {
    if (!value.IsRegular()) return DeepLimitFault::None;
    // 2^(e-1) <= |value| < 2^e.
    if (value.Exponent() > kDeepLimitBits) return DeepLimitFault::TooLarge;
    if (isWidth && value.Exponent() - 1 < -kDeepLimitBits) return DeepLimitFault::TooDeep;
    return DeepLimitFault::None;
}

std::string DeepLimitText(DeepLimitFault fault) {
    if (fault == DeepLimitFault::TooDeep) return std::string("is deeper than the deepest supported width, ") + kDeepestWidthText;
    return std::string("is not below the largest supported number, ") + kLargestNumberText;
}

std::string DeepLimitWindowText(DeepLimitFault fault) {
    if (fault == DeepLimitFault::TooDeep) return "幅は 2^-1000000 (約 1.01E-301030) より小さくできません";
    return "2^1000000 (約 9.9E301029) 以上の数は扱えません";
}
