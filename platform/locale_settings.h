#pragma once
// The decimal separator of the system's default locale, read once at start-up; the number
// text and the text-to-number conversion both use it.

// "." where the locale gives none, or one that is not a single plain character.
char DecimalSeparator();
void ReadDecimalSeparator();
// For tests: as if the locale gave this separator.
void SetDecimalSeparator(char separator);
