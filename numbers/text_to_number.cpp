/*
 * Turns typed number text into an extended value in two steps: a scan splits the text and checks
 * all of it, then the pieces are rebuilt with "." and "e" and handed to strtold_l. Because the
 * scan decides what is accepted, forms strtold would take by itself, such as "inf" or hexadecimal,
 * never reach it. A refusal travels up as an empty optional until StrToFloat turns it into an
 * exception.
 */
#include "numbers/text_to_number.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "numbers/errors.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of an accepted text, in the C library's plain notation.
struct NumberParts {
    bool negative = false;
    std::string mantissa;  // digits, with "." where the separator stood
    std::string exponent;  // sign and digits, empty for none
    bool hasDigits = false;
};

std::optional<NumberParts> Parse(std::string_view t, std::string_view separator) {
    size_t i = 0;
    auto digitsFrom = [&](std::string& out) {
        const size_t start = i;
        while (i < t.size() && IsDigit(t[i])) out.push_back(t[i++]);
        return i > start;
    };
    while (i < t.size() && t[i] == ' ') ++i;

    NumberParts parts;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) parts.negative = t[i++] == '-';
    parts.hasDigits = digitsFrom(parts.mantissa);
    bool hasSeparator = false;
    // The separator is matched as a whole text, so one of several bytes is stepped over in full;
    // an empty one would match anywhere and is ruled out first.
    if (!separator.empty() && t.substr(i).starts_with(separator)) {
        hasSeparator = true;
        i += separator.size();
        parts.mantissa.push_back('.');
        parts.hasDigits |= digitsFrom(parts.mantissa);
    }
    if (!parts.hasDigits && !hasSeparator) return std::nullopt;

    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        std::string sign;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) sign.push_back(t[i++]);
        std::string digits;
        // A sign without digits is dropped: "5E-" leaves the exponent empty and reads as 5.
        if (digitsFrom(digits)) parts.exponent = sign + digits;
    }
    while (i < t.size() && t[i] == ' ') ++i;
    if (i != t.size()) return std::nullopt;
    return parts;
}

// Correctly rounded conversion that ignores the process's locale.
Extended PlainStrtold(const std::string& text, bool& overflow) {
    static const locale_t plain = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    // Cleared first because a successful strtold leaves errno as it was. ERANGE is also reported
    // for underflow, so only an infinite result counts as overflow.
    errno = 0;
    const Extended value = strtold_l(text.c_str(), nullptr, plain);
    overflow = errno == ERANGE && std::isinf(value);
    return value;
}

}  // namespace

std::optional<std::string> PlainNumberText(std::string_view text, std::string_view decimalSeparator) {
    const auto parts = Parse(text, decimalSeparator);
    if (!parts) return std::nullopt;
    std::string plain = parts->negative ? "-" : "";
    // Returns before any exponent is added: with "," as separator, "-,E5" gives "-0".
    if (!parts->hasDigits) return plain + "0";  // the separator alone
    plain += parts->mantissa == "." ? "0" : parts->mantissa;
    if (!parts->exponent.empty()) plain += "e" + parts->exponent;
    return plain;
}

std::optional<Extended> TextToFloat(std::string_view text, std::string_view decimalSeparator) {
    const auto plain = PlainNumberText(text, decimalSeparator);
    if (!plain) return std::nullopt;
    bool overflow = false;
    const Extended value = PlainStrtold(*plain, overflow);
    if (overflow) return std::nullopt;
    return value;
}

Extended StrToFloat(const std::string& text, std::string_view decimalSeparator) {
    const auto value = TextToFloat(text, decimalSeparator);
    if (!value) ThrowNotANumber(text);
    return *value;
}

void ThrowNotANumber(const std::string& text) {
    throw EConvertError("'" + text + "' は浮動小数点数ではありません");
}
