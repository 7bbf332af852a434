#pragma once
// The real type of the 80-bit views: their every coordinate, the pixel size and every value of
// their iteration are held in it and never narrowed. Deep views hold their numbers in
// arbitrary precision instead, and their pixels' differences from the reference orbit in the
// narrowest type that holds them (double where it does: deep/deep_view.h's DeltaKind).
#include <limits>

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Mirokan needs the 80-bit extended type (64-bit significand) for long double");
