#pragma once
// The one real type of the program: every coordinate, the pixel size and every value of the
// iteration are held in it and never narrowed.
#include <limits>

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Mirokan needs the 80-bit extended type (64-bit significand) for long double");
