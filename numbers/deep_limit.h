#pragma once
// How deep a deep view may go, in one place: every way a view comes in (typed on the command
// line or into Point Input, zoomed to with the wheel, the band or Zoom In, read from a picture
// file) is held to it, and every picture file's record of a view within it reads back. A view
// beyond it would cost bits, time and memory without end (a width of 1e-99999999 needs some
// 332 million bits), and a number beyond the type's range would be taken as 0 or infinity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/big_float.h"

// A view's width may be as small as 2^-kDeepLimitBits, about 1.01e-301030; none of its numbers
// may be as large as 2^kDeepLimitBits, about 9.9e301029.
inline constexpr int64_t kDeepLimitBits = 1000000;
inline constexpr const char* kDeepestWidthText = "2^-1000000 (about 1.01e-301030)";
inline constexpr const char* kLargestNumberText = "2^1000000 (about 9.9e301029)";

// The most bits a view within the limit needs (PrecisionOfWindow): 64 and, from its largest
// number to its smallest pixel (the deepest width over a picture up to 2^31 pixels wide, its
// bottom edge up to 2^31 pixels below), both limits' bits, with some to spare.
inline constexpr mpfr_prec_t kMostDeepBits = 2 * kDeepLimitBits + 256;
// The longest text of a number of such a view, as DeepFullText writes it: a digit for each
// log10(2) = 0.30103 bits and one more, and the sign, point and exponent.
inline constexpr size_t kLongestDeepNumberText = static_cast<size_t>(kMostDeepBits) * 30103 / 100000 + 32;

enum class DeepLimitFault {
    None,
    TooDeep,   // a width below the deepest one
    TooLarge,  // a number at or beyond the largest one
};

// Of a number's text, as PlainNumberText gives it, from its digits and exponent alone, without
// reading it: TooLarge for a number certainly beyond the largest one, TooDeep for a width
// certainly below the deepest one; None otherwise (near a limit the number read decides).
DeepLimitFault TextLimitFault(std::string_view plain, bool isWidth);
// Of a number read: the same, exactly.
DeepLimitFault NumberLimitFault(const BigFloat& value, bool isWidth);

// What a refusal says: "is deeper than the deepest supported width, 2^-1000000 (about
// 1.01e-301030)", and the same in the window's language for its error box.
std::string DeepLimitText(DeepLimitFault fault);
std::string DeepLimitWindowText(DeepLimitFault fault);
