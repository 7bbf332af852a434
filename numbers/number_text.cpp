#include "numbers/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kExpandedDigits = 18;

// The 18-digit expansion (rounded to nearest by the C library), then rounded half up to 15
// (or fewer).
ShownDecimal RoundToShownDigits(Extended magnitude, int significant) {
    char buffer[64] = {};
    // "d.ddddddddddddddddde[+-]xx", whatever the process's locale says a decimal point is
    std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific,
                  kExpandedDigits - 1);
    std::string expanded;
    expanded.push_back(buffer[0]);
    expanded.append(buffer + 2, kExpandedDigits - 1);
    return ShownDigits(expanded, std::atoi(buffer + 2 + kExpandedDigits) + 1, significant);
}

std::string FixedText(const ShownDecimal& d, std::string_view separator) {
    std::string text;
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent >= 1) {
        const int whole = d.exponent;
        text = d.digits.substr(0, std::min(n, whole));
        text.append(whole > n ? whole - n : 0, '0');
        if (n > whole) {
            text.append(separator);
            text.append(d.digits, whole, std::string::npos);
        }
    } else {
        text = "0";
        text.append(separator);
        text.append(-d.exponent, '0');
        text.append(d.digits);
    }
    return text;
}

std::string ScientificText(const ShownDecimal& d, std::string_view separator) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text.append(separator);
        text.append(d.digits, 1, std::string::npos);
    }
    text.push_back('E');
    text.append(std::to_string(d.exponent - 1));
    return text;
}

}  // namespace

std::string FloatToText(Extended value, std::string_view decimalSeparator, int significant) {
    // Once through the unit, so that a bit pattern it never makes itself (a pseudo-denormal,
    // an unnormal) is shown as the arithmetic sees it, not as the C library reads its bits.
    // Adding zero is not folded away: it changes -0 to +0, which reads "0" all the same.
    volatile Extended zero = 0.0L;
    value = value + zero;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0.0L) return "0";
    return DecimalText(std::signbit(value), RoundToShownDigits(std::fabs(value), significant), decimalSeparator);
}

ShownDecimal ShownDigits(const std::string& expanded, int exponent, int significant) {
    const size_t kept = static_cast<size_t>(significant);
    std::string digits = expanded.substr(0, kept);
    if (expanded.size() > kept && expanded[kept] >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');  // 999...9 carried into a new leading digit
            digits.pop_back();
            ++exponent;
        }
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return {digits, exponent};
}

std::string DecimalText(bool negative, ShownDecimal d, std::string_view decimalSeparator) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) return "0";
    std::string text = negative ? "-" : "";
    const bool fixed = d.exponent >= -3 && d.exponent <= 15;
    text += fixed ? FixedText(d, decimalSeparator) : ScientificText(d, decimalSeparator);
    return text;
}

std::optional<int64_t> WholeNumber(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}
