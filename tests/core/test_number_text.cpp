// The number text of the position display and the point input boxes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "numbers/number_text.h"
#include "test_locale.h"

namespace {

struct Case {
    Extended value;
    const char* text;
};

// Rounding, the fixed/scientific boundaries and padding, with the point as separator.
const Case kTable[] = {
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

std::string WithSeparator(std::string text, const std::string& separator) {
    const size_t point = text.find('.');
    if (point != std::string::npos) text.replace(point, 1, separator);
    return text;
}

TEST(FloatToText, GeneralFormatWithFifteenDigits) {
    for (const Case& c : kTable) {
        EXPECT_EQ(FloatToText(c.value, "."), c.text) << "value " << static_cast<double>(c.value);
    }
}

// The toolkit makes the environment's locale the process's own. Whatever it is, the digits
// stay those of the table, and the separator is the whole of the locale's decimal point: two
// bytes in ps_AF (U+066B), a comma in de_DE. One case a locale, each skipped on its own, with
// the reason, where it can be neither found nor built.
class FloatToTextInLocale : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(FloatToTextInLocale, TheTableWithTheLocalesSeparator) {
    const auto [name, expectedSeparator] = GetParam();
    const TestLocale locale(LC_ALL, name);
    if (!locale.Ready()) GTEST_SKIP() << locale.WhyNot();
    const std::string separator = std::localeconv()->decimal_point;
    EXPECT_EQ(separator, expectedSeparator);
    for (const Case& c : kTable) {
        EXPECT_EQ(FloatToText(c.value, separator), WithSeparator(c.text, separator)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(OtherLocales, FloatToTextInLocale,
                         ::testing::Values(std::pair{"ps_AF.UTF-8", "\u066b"}, std::pair{"de_DE.UTF-8", ","}),
                         [](const auto& info) { return std::string(info.param.first, 2) + std::string(info.param.first + 3, 2); });

// A decimal comma replaces the point only; whole numbers carry no separator at all.
TEST(FloatToText, DecimalCommaFromTheLocale) {
    EXPECT_EQ(FloatToText(3.0L, ","), "3");
    EXPECT_EQ(FloatToText(-1.5L, ","), "-1,5");
    EXPECT_EQ(FloatToText(3.0L / 32768.0L, ","), "9,1552734375E-5");
}

// Fewer significant digits, for a text that must fit a narrow place: rounded half up from the
// number's own 18-digit expansion (not from the 15 shown), carrying into the exponent.
TEST(FloatToText, FewerSignificantDigits) {
    const struct {
        Extended value;
        int digits;
        const char* text;
    } cases[] = {
        {.value = 1.0L / 3.0L, .digits = 4, .text = "0.3333"},
        {.value = 2.0L / 3.0L, .digits = 1, .text = "0.7"},
        {.value = 0.99996L, .digits = 4, .text = "1"},
        {.value = 1.23454999999999996L, .digits = 5, .text = "1.2345"},  // 15 digits: 1.23455
        {.value = 9.87654321E-301L, .digits = 3, .text = "9.88E-301"},
        {.value = 9.996E-301L, .digits = 3, .text = "1E-300"},
        {.value = -2.5L, .digits = 15, .text = "-2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value, ".", c.digits), c.text) << c.digits;
}

// Values that arise from a typed width like 1e4931 or a zero-width view.
TEST(FloatToText, ExtremesAndNonFiniteValues) {
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::infinity(), "."), "INF");
    EXPECT_EQ(FloatToText(-std::numeric_limits<Extended>::infinity(), "."), "-INF");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::quiet_NaN(), "."), "NAN");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::max(), "."), "1.18973149535723E4932");
    EXPECT_EQ(FloatToText(std::numeric_limits<Extended>::denorm_min(), "."), "3.64519953188247E-4951");
}

// A pseudo-denormal bit pattern (exponent 0, integer bit set) is the value 2^-16382 x 1.0...
// to the arithmetic; the C library would print it as the denormal of the same bits.
TEST(FloatToText, ShowsEncodingsAsTheArithmeticSeesThem) {
    const unsigned char bits[10] = {0, 0, 0, 0xf6, 0xff, 0, 0, 0x80, 0, 0};
    Extended value;
    std::memcpy(&value, bits, sizeof bits);
    const Extended same = std::ldexp(static_cast<Extended>(0x800000fff6000000ULL), -16382 - 63);
    EXPECT_EQ(FloatToText(value, "."), "3.36210354384486E-4932");
    EXPECT_EQ(FloatToText(same, "."), "3.36210354384486E-4932");
}

}  // namespace
