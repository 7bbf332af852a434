#pragma once
// Typed text to an extended real. Accepted: spaces, an optional sign, digits with an optional
// decimal separator and more digits (at least a digit or the separator), an optional "E" or
// "e" with an optional sign and digits (none means 0), spaces, and nothing else. A value too
// large for the type is refused; one too small becomes 0 or a denormal.
#include <optional>
#include <string>
#include <string_view>

#include "numbers/extended.h"

// The separator may be any text (a character of more than one byte too).
std::optional<Extended> TextToFloat(std::string_view text, std::string_view decimalSeparator);

// The same, raising the conversion error "'text' は浮動小数点数ではありません" on refusal.
Extended StrToFloat(const std::string& text, std::string_view decimalSeparator);
// Raises that conversion error for the text.
[[noreturn]] void ThrowNotANumber(const std::string& text);

// An accepted text in the C library's plain notation ("-12.5e-3", "-0"), for conversion to
// numbers of other precisions; nothing for a refused one.
std::optional<std::string> PlainNumberText(std::string_view text, std::string_view decimalSeparator);
