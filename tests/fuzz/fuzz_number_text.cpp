// The number text of the position display, for any 80-bit pattern (zeros, denormals, the
// extremes, infinities, NaN and the encodings the unit never makes): never crashes, never
// longer than the longest text, and every finite value's text converts back to within the
// rounding to 15 digits. Infinities read "INF" or "-INF", NaN "NAN".
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "numbers/text_to_number.h"
#include "numbers/number_text.h"

// "-1.23456789012345E-4951": sign, 15 digits, separator, "E", sign, 4 exponent digits.
constexpr size_t kLongestText = 23;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    long double value = 0.0L;
    std::memcpy(&value, data, 10);
    const char separator = (size > 10 && (data[10] & 1)) ? ',' : '.';
    const std::string text = FloatToText(value, std::string(1, separator));
    if (text.empty() || text.size() > kLongestText) __builtin_trap();
    if (std::isnan(value)) {
        if (text != "NAN") __builtin_trap();
        return 0;
    }
    if (std::isinf(value)) {
        if (text != (value < 0 ? "-INF" : "INF")) __builtin_trap();
        return 0;
    }
    const auto back = TextToFloat(text, std::string(1, separator));
    if (!back) __builtin_trap();
    // The text rounds twice, to 18 digits and then half up to 15: half a unit in the 15th
    // digit plus half a unit in the 18th (at most 5.005e-15 of the value), then the reading
    // back, and the spacing of the denormals at the bottom of the range.
    const long double allowed =
        std::fabs(value) * 5.0051e-15L + std::numeric_limits<long double>::denorm_min();
    if (std::fabs(*back - value) > allowed) __builtin_trap();
    return 0;
}
