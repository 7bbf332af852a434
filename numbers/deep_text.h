#pragma once
// Deep numbers as the user reads and types them: in the position display's format, with the
// digits the display shows or with every digit the number holds, and typed text read in any
// number of digits.
#include <optional>
#include <string>
#include <string_view>

#include "numbers/big_float.h"
#include "numbers/number_text.h"

// 15 significant digits (or fewer, where asked for), as FloatToText shows an extended value,
// also beyond its range ("1E-1000").
std::string DeepShownText(const BigFloat& value, std::string_view decimalSeparator,
                          int significant = kShownDigits);
// As many digits as reading the text back at the number's precision needs to give exactly
// the number, in the same format.
std::string DeepFullText(const BigFloat& value, std::string_view decimalSeparator);

// Typed text as TextToFloat accepts it, with any number of digits, rounded to a precision that
// keeps every digit typed (at least the given one; at most the most a view within the deep
// limit has); nothing for a refused text.
std::optional<BigFloat> TextToBigFloat(std::string_view text, std::string_view decimalSeparator,
                                       mpfr_prec_t leastPrecision);
