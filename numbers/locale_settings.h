#pragma once
// The decimal separator of the system's default locale, read once at start-up; the number
// text and the text-to-number conversion both use it.

#include <string>

// The locale's decimal point as UTF-8 text, the whole character however many bytes it takes;
// "." where the locale gives none, or one that a number could not be told from (a digit, a
// space, a sign, an exponent letter).
const std::string& DecimalSeparator();
void ReadDecimalSeparator();
// For tests: as if the locale gave this separator.
void SetDecimalSeparator(const std::string& separator);
