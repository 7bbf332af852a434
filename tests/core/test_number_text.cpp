// The number text of the position display and the point input boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/number_text.h"

namespace {

struct Case {
    Extended value;
    const char* text;
};

// Rounding, the fixed/scientific boundaries and padding, each with the point as separator.
TEST(FloatToText, GeneralFormatWithFifteenDigits) {
    const Case cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {-2.0L, "-2"},
        {-1.5L, "-1.5"},
        {3.0L, "3"},
        {1.0L / 3.0L, "0.333333333333333"},
        {2.0L / 3.0L, "0.666666666666667"},
        {0.0001L, "0.0001"},
        {0.00001L, "1E-5"},
        {1e15L, "1E15"},
        {1e15L - 1.0L, "999999999999999"},
        {3.0L / 32768.0L, "9.1552734375E-5"},
        {3.0L / 16384.0L, "0.00018310546875"},
        {0.015L, "0.015"},
        {1234.5L, "1234.5"},
        {1e14L, "100000000000000"},
        {-1.5e-10L, "-1.5E-10"},
        {123456789012345678.0L, "1.23456789012346E17"},
        {0.9999999999999999L, "1"},         // carries into a new leading digit
        {9.9999999999999999e-5L, "0.0001"},  // and so moves into fixed notation
        {99999999999999.95L, "100000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToText(c.value, '.'), c.text) << "value " << static_cast<double>(c.value);
    }
}

// A decimal comma replaces the point only; whole numbers carry no separator at all.
TEST(FloatToText, DecimalCommaFromTheLocale) {
    EXPECT_EQ(FloatToText(3.0L, ','), "3");
    EXPECT_EQ(FloatToText(-1.5L, ','), "-1,5");
    EXPECT_EQ(FloatToText(3.0L / 32768.0L, ','), "9,1552734375E-5");
}

// Values that arise from a typed width like 1e4931 or a zero-width view.
TEST(FloatToText, ExtremesAndNonFiniteValues) {
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::infinity(), '.'), "INF");
    EXPECT_EQ(FloatToText(-std::numeric_limits<Extended>::infinity(), '.'), "-INF");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::quiet_NaN(), '.'), "NAN");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::max(), '.'), "1.18973149535723E4932");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::denorm_min(), '.'), "3.64519953188247E-4951");
}

// A pseudo-denormal bit pattern (exponent 0, integer bit set) is the value 2^-16382 x 1.0...
// to the arithmetic; the C library would print it as the denormal of the same bits.
TEST(FloatToText, ShowsEncodingsAsTheArithmeticSeesThem) {
    const unsigned char bits[10] = {0, 0, 0, 0xf6, 0xff, 0, 0, 0x80, 0, 0};
    Extended value;
    std::memcpy(&value, bits, sizeof bits);
    const Extended same = std::ldexp(static_cast<Extended>(0x800000fff6000000ULL), -16382 - 63);
    EXPECT_EQ(FloatToText(value, '.'), "3.36210354384486E-4932");
    EXPECT_EQ(FloatToText(same, '.'), "3.36210354384486E-4932");
}

}  // namespace
