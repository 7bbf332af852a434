#pragma once
// The number text of every value shown to the user: general format, 15 significant digits;
// and the one reading of a whole number that the program's own texts hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/extended.h"

// The significant digits of the display's numbers.
inline constexpr int kShownDigits = 15;

// Fixed notation for 0.0001 <= |v| < 1e15, scientific otherwise ("1E15", "9.1552734375E-5").
// Infinities read "INF" and "-INF", a NaN "NAN". The digits do not depend on the process's
// locale; the separator is whatever text is given (a character of more than one byte too).
// Fewer significant digits may be asked for, where the whole text must fit a narrow place.
std::string FloatToText(Extended value, std::string_view decimalSeparator, int significant = kShownDigits);

// A decimal number: |value| = 0.d1d2...dn x 10^exponent, d1 not zero.
struct ShownDecimal {
    std::string digits;
    int exponent = 0;
};
// The digits of an expansion d1 d2 ... (its exponent as above) as the position display shows
// them: rounded half up to 15 (or the given number of) significant digits, trailing zeros
// dropped. Numbers of more precision than the extended type are shown the same way from their
// 18-digit expansion.
ShownDecimal ShownDigits(const std::string& expanded, int exponent, int significant = kShownDigits);
// A decimal in FloatToText's format, with all its digits (trailing zeros dropped); "0" for none.
std::string DecimalText(bool negative, ShownDecimal decimal, std::string_view decimalSeparator);

// A whole number as the command line and a view record write it: decimal digits, a minus
// before a negative one, and nothing else (no plus, no space, no other base). Nothing for any
// other text or for one beyond 64 bits; the caller checks the range it allows.
std::optional<int64_t> WholeNumber(std::string_view text);

// The pieces of a text between its separators: "1,2," gives "1", "2" and "".
std::vector<std::string> SplitText(const std::string& text, char separator);
