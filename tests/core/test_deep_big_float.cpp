// Numbers of any precision, and the precision and delta type a deep view needs.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <algorithm>
#include <string>
#include <utility>

#include "numbers/big_float.h"
#include "deep/deep_view.h"
#include "tests/support/numbers.h"
#include "test_locale.h"

namespace {

// 1 + 2^-k: a number that needs k + 1 bits.
BigFloat OnePlusTwoToMinus(long k, mpfr_prec_t precision) {
    BigFloat value(1.0L, precision);
    // 2^-k is exact as a double down to 2^-1074, so the only rounding is that of the sum. The
    // precision must therefore be at least k + 1: for k = 100, 101 bits hold the sum, while at 100
    // bits it is a tie that rounds to 1.
    mpfr_add_d(value.Raw(), value.Raw(), std::ldexp(1.0, static_cast<int>(-k)), MPFR_RNDN);
    return value;
}

// The nearest double, read off the significand's limbs, is mpfr_get_d's: at the ties to even
// and just beside them, where rounding up carries into the next power of two, at every
// precision's limb layout, of either sign, and out of double's normal range.
TEST(BigFloat, TheNearestDoubleIsMpfrs) {
    const struct {
        const char* name;
        double base;
        long below;  // the bit, below base's last, added or taken away
    } cases[] = {
        {.name = "a tie, even", .base = 1.0, .below = 53},
        {.name = "a tie, odd", .base = 1.0 + 0x1p-52, .below = 53},
        {.name = "beside a tie", .base = 1.0 + 0x1p-52, .below = 54},
        {.name = "far below a tie", .base = 1.5, .below = 120},
        {.name = "a carry", .base = 2.0 - 0x1p-52, .below = 53},
        {.name = "small", .base = 0x1.8p-900, .below = 53},
        {.name = "subnormal", .base = 0x1p-1060, .below = 20},
        {.name = "beyond the range", .base = 0x1p1000, .below = 53},
    };
    for (const auto& c : cases) {
        for (const mpfr_prec_t precision : {53, 64, 65, 128, 170, 200, 1000}) {
            for (const double sign : {1.0, -1.0}) {
                for (const int way : {-1, 0, 1}) {
                    BigFloat value(precision);
                    mpfr_set_d(value.Raw(), c.base * sign, MPFR_RNDN);
                    mpfr_t tiny;
                    mpfr_init2(tiny, 64);
                    mpfr_set_d(tiny, sign, MPFR_RNDN);
                    mpfr_mul_2si(tiny, tiny, std::ilogb(c.base) - c.below, MPFR_RNDN);
                    mpfr_mul_si(tiny, tiny, way, MPFR_RNDN);
                    mpfr_add(value.Raw(), value.Raw(), tiny, MPFR_RNDN);
                    if (c.base == 0x1p1000) mpfr_mul_2ui(value.Raw(), value.Raw(), 100, MPFR_RNDN);
                    mpfr_clear(tiny);
                    const double expected = mpfr_get_d(value.Raw(), MPFR_RNDN);
                    EXPECT_EQ(std::bit_cast<uint64_t>(value.ToDouble()), std::bit_cast<uint64_t>(expected))
                        << c.name << ", " << precision << " bits, sign " << sign << ", way " << way;
                }
            }
        }
    }
}

// An operand of that precision holding a random number of so many significant bits, of either
// sign, scaled by a random power of two: short operands make products that are exact, or
// exactly half-way between two results (the ties), as often as not.
BigFloat RandomOperand(gmp_randstate_t random, mpfr_prec_t precision, mpfr_prec_t bits) {
    BigFloat value(precision);
    mpfr_t drawn;
    mpfr_init2(drawn, bits);
    mpfr_urandomb(drawn, random);
    mpfr_set(value.Raw(), drawn, MPFR_RNDN);
    mpfr_clear(drawn);
    const unsigned long turn = gmp_urandomm_ui(random, 64);
    mpfr_mul_2si(value.Raw(), value.Raw(), static_cast<long>(turn) - 32, MPFR_RNDN);
    if (turn % 2 == 1) mpfr_neg(value.Raw(), value.Raw(), MPFR_RNDN);
    return value;
}

// The products and squares made from the significands are mpfr_mul's and mpfr_sqr's, bit for
// bit: at precisions of whole limbs, one bit either side and between, from operands of every
// length up to the precision (the ties among them), and for a result that is an operand.
TEST(BigFloat, ProductsAreMpfrs) {
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, 27);
    int64_t checked = 0;
    for (const mpfr_prec_t precision : {53, 63, 64, 65, 127, 128, 129, 170, 192, 234, 256, 300, 1024, 1100}) {
        for (int k = 0; k < 400; ++k) {
            const mpfr_prec_t bitsA = 1 + static_cast<mpfr_prec_t>(gmp_urandomm_ui(random, precision));
            const mpfr_prec_t bitsB = k % 2 == 0 ? precision + 1 - bitsA : bitsA;
            const BigFloat a = RandomOperand(random, precision, bitsA);
            const BigFloat b = RandomOperand(random, precision, std::max<mpfr_prec_t>(1, std::min(bitsB, precision)));
            BigFloat expected(precision), product(precision), square(precision);
            mpfr_mul(expected.Raw(), a.Raw(), b.Raw(), MPFR_RNDN);
            MultiplyRounded(product.Raw(), a.Raw(), b.Raw());
            ASSERT_TRUE(mpfr_equal_p(product.Raw(), expected.Raw()) && mpfr_signbit(product.Raw()) ==
                        mpfr_signbit(expected.Raw())) << precision << " bits, " << a.ToText() << " x " << b.ToText();
            mpfr_sqr(expected.Raw(), a.Raw(), MPFR_RNDN);
            SquareRounded(square.Raw(), a.Raw());
            ASSERT_TRUE(mpfr_equal_p(square.Raw(), expected.Raw()) && !mpfr_signbit(square.Raw()))
                << precision << " bits, " << a.ToText() << " squared";
            BigFloat same = a;  // the result in place of its operand
            SquareRounded(same.Raw(), same.Raw());
            ASSERT_TRUE(mpfr_equal_p(same.Raw(), expected.Raw()));
            ++checked;
        }
    }
    gmp_randclear(random);
    // Zero, and operands of other precisions, are MPFR's to multiply.
    BigFloat zero(234), wide(300), result(234), expected(234);
    mpfr_set_d(wide.Raw(), 1.0 / 3.0, MPFR_RNDN);
    MultiplyRounded(result.Raw(), zero.Raw(), wide.Raw());
    EXPECT_TRUE(result.IsZero());
    MultiplyRounded(result.Raw(), wide.Raw(), wide.Raw());
    mpfr_mul(expected.Raw(), wide.Raw(), wide.Raw(), MPFR_RNDN);
    EXPECT_TRUE(result == expected);
    EXPECT_EQ(checked, 14 * 400);
}

TEST(BigFloat, DecimalTextReadsBackToTheSameBits) {
    const struct {
        const char* text;
        mpfr_prec_t precision;
    } cases[] = {
        {"0.1", 64},
        {"-0.743643887037158704752191506114774", 200},
        {"1e-1000", 3400},
        {"-3.14159265358979323846264338327950288419716939937510582097494459230781640628", 300},
        {"123456789012345678901234567890", 100},
        {"2.5e100000", 64},
    };
    for (const auto& c : cases) {
        const BigFloat value = NumberOf(c.text, c.precision);
        const std::string written = value.ToText();
        const BigFloat back = NumberOf(written.c_str(), c.precision);
        EXPECT_TRUE(back == value) << c.text << " written as " << written;
        EXPECT_EQ(back.ToText(), written);
    }
}

TEST(BigFloat, EveryDigitOfTheTextCounts) {
    // Two texts that differ only in their 80th digit are distinct numbers at 300 bits and
    // the same at 64.
    const std::string common = "0.1234567890123456789012345678901234567890123456789012345678901234567890123456789";
    const BigFloat a = NumberOf((common + "1").c_str(), 300);
    const BigFloat b = NumberOf((common + "2").c_str(), 300);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(NumberOf((common + "1").c_str(), 64) == NumberOf((common + "2").c_str(), 64));
    // Text is rounded once, correctly: 1 + 2^-100 written out in full is read exactly.
    const BigFloat exact = OnePlusTwoToMinus(100, 101);
    EXPECT_TRUE(NumberOf(exact.ToText().c_str(), 101) == exact);
}

TEST(BigFloat, TextThatIsNoNumberIsRefused) {
    for (const char* text : {"", "-", ".", "1.2.3", "1e", "1e+", "e5", "1,5", " 1", "1 ", "0x10",
                             "1e5x", "nan", "--1", "1e--2"}) {
        EXPECT_FALSE(BigFloat::FromText(text, 64).has_value()) << "'" << text << "'";
    }
    for (const char* text : {"1.", ".5", "+2", "-0", "7E3", "1e+3", "000.000"}) {
        EXPECT_TRUE(BigFloat::FromText(text, 64).has_value()) << "'" << text << "'";
    }
    EXPECT_EQ(NumberOf("7E3", 64).ToDouble(), 7000.0);
    EXPECT_EQ(NumberOf(".5", 64).ToDouble(), 0.5);
}

TEST(BigFloat, ExponentsBeyondAnyRangeRoundToZeroOrInfinity) {
    EXPECT_TRUE(NumberOf("1e-99999999999999999", 64).IsZero());
    EXPECT_EQ(NumberOf("1e99999999999999999", 64).ToText(), "inf");
    EXPECT_EQ(NumberOf("-1e99999999999999999999999999", 64).ToText(), "-inf");
}

TEST(BigFloat, TheDecimalPointIsAPointInEveryLocale) {
    std::optional<BigFloat> value;
    std::string written;
    {
        const TestLocale german(LC_NUMERIC, "de_DE.UTF-8");
        if (!german.Ready()) GTEST_SKIP() << german.WhyNot();
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // a locale whose decimal point is not "."
        value = BigFloat::FromText("1.5", 64);
        written = BigFloat(0.25L, 64).ToText();
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->ToDouble(), 1.5);
    EXPECT_EQ(written, "2.50000000000000000000e-1");  // 21 digits: as many as reading 64 bits back needs
}

TEST(BigFloat, ArithmeticKeepsTheLargerPrecision) {
    // 1 + 2^-150 needs 151 bits: the 200 of the one operand hold it, the 64 of the other not.
    const BigFloat tiny(std::ldexp(1.0L, -150), 64);
    const BigFloat sum = BigFloat(1.0L, 200) + tiny;
    EXPECT_EQ(sum.Precision(), 200);
    // Taking the 1 away again leaves exactly 2^-150, which shows that the sum lost no bit.
    EXPECT_TRUE(sum - BigFloat(1.0L, 64) == tiny);
    // With 64 bits on both sides the numbers just above 1 are 2^-63 apart, so 2^-150 is rounded
    // away.
    EXPECT_TRUE(BigFloat(1.0L, 64) + tiny == BigFloat(1.0L, 64));
    EXPECT_EQ((BigFloat(3.0L, 64) * BigFloat(-2.5L, 64)).ToDouble(), -7.5);
    EXPECT_EQ((BigFloat(3.0L, 64) * 7L).ToDouble(), 21.0);
    EXPECT_EQ((-BigFloat(3.0L, 64)).ToDouble(), -3.0);
    EXPECT_EQ((BigFloat(3.0L, 64) - BigFloat(5.0L, 64)).ToDouble(), -2.0);
}

TEST(BigFloat, ComparisonsOrderAndNanIsUnordered) {
    const BigFloat a(1.0L, 64), b(2.0L, 300);
    // Equality goes by value alone: 1 at 64 bits equals 1 at 300.
    EXPECT_TRUE(a < b && b > a && a <= a && a >= a && a != b && a == BigFloat(1.0L, 300));
    BigFloat nan(64);
    mpfr_set_nan(nan.Raw());
    EXPECT_EQ(nan <=> a, std::partial_ordering::unordered);
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(nan.ToText(), "nan");
}

TEST(BigFloat, CopiesAndMovesKeepValueAndPrecision) {
    const BigFloat original = OnePlusTwoToMinus(150, 151);
    BigFloat copy(original);
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(copy.Precision(), 151);
    BigFloat moved(std::move(copy));
    EXPECT_TRUE(moved == original);
    copy = original;  // a moved-from number can be assigned to again
    EXPECT_TRUE(copy == original);
    BigFloat assigned(1.0L, 64);
    // Assignment takes over the source's precision. Had the target kept its 64 bits, 1 + 2^-150
    // would have been rounded to 1.
    assigned = moved;
    EXPECT_EQ(assigned.Precision(), 151);
    EXPECT_TRUE(assigned == original);
    BigFloat moveAssigned(64);
    moveAssigned = std::move(assigned);
    EXPECT_TRUE(moveAssigned == original);
    moveAssigned = moveAssigned;  // assignment to itself keeps the value
    EXPECT_TRUE(moveAssigned == original);
}

TEST(BigFloat, PrecisionChangeRoundsOrKeeps) {
    BigFloat value = OnePlusTwoToMinus(100, 101);
    value.SetPrecision(300);
    EXPECT_TRUE(value == OnePlusTwoToMinus(100, 101));
    // Growing adds only zero bits, but shrinking rounds: 2^-100 is far below the 2^-63 spacing at
    // 64 bits, so just the 1 remains.
    value.SetPrecision(64);
    EXPECT_EQ(value.Precision(), 64);
    EXPECT_TRUE(value == BigFloat(1.0L, 64));
}

TEST(BigFloat, HardwareValuesAndValuesWithAnExponent) {
    const BigFloat third = NumberOf("0.33333333333333333333333333333333333", 200);
    EXPECT_EQ(third.ToDouble(), 1.0 / 3.0);
    EXPECT_EQ(third.ToLongDouble(), 1.0L / 3.0L);
    // 3 x 10^-5000 lies beyond both hardware types; with its exponent it is kept.
    const BigFloat deep = NumberOf("3e-5000", 64);
    EXPECT_EQ(deep.ToDouble(), 0.0);
    const BigFloat::DoubleWithExponent d = deep.ToDoubleWithExponent();
    const BigFloat::LongDoubleWithExponent ld = deep.ToLongDoubleWithExponent();
    // log2(3e-5000) = -16608.04..., so 3e-5000 = 0.97... x 2^-16608.
    EXPECT_EQ(d.exponent, -16608);
    EXPECT_EQ(ld.exponent, -16608);
    EXPECT_GE(d.mantissa, 0.5);
    EXPECT_LT(d.mantissa, 1.0);
    BigFloat rebuilt(ld.mantissa, 64);
    mpfr_mul_2si(rebuilt.Raw(), rebuilt.Raw(), static_cast<long>(ld.exponent), MPFR_RNDN);
    EXPECT_TRUE(rebuilt == deep);
    EXPECT_EQ(static_cast<double>(ld.mantissa), d.mantissa);
}

TEST(DeepView, PrecisionGrowsWithTheDepth) {
    const struct {
        const char* coordinate;
        const char* pixel;
        mpfr_prec_t bits;
    } cases[] = {
        // Bounded by the numbers' exponents: 2^0 <= 1.5 < 2^1 and 2^-10 <= 1.5 / 1024 < 2^-9,
        // so the ratio (1024) is below 2^11. The bound is at most one bit above the need.
        {"1.5", "0.00146484375", 64 + 11},
        {"0.75", "0.75", 64 + 1},
        {"2", "8", 64},  // a pixel far larger than the coordinate needs no extra bit
        {"1", "1e-300", 64 + 998},  // log2(1e300) = 996.6
        {"1", "1e-5000", 64 + 16611},  // log2(1e5000) = 16609.6
    };
    for (const auto& c : cases) {
        const mpfr_prec_t bits = PrecisionForView(NumberOf(c.coordinate, 64), NumberOf(c.pixel, 64));
        EXPECT_EQ(bits, c.bits) << c.coordinate << " / " << c.pixel;
        // Enough bits: the coordinate plus one pixel is a number of its own.
        const BigFloat coordinate = NumberOf(c.coordinate, bits);
        EXPECT_TRUE(coordinate + NumberOf(c.pixel, bits) != coordinate);
    }
    EXPECT_EQ(PrecisionForView(BigFloat(0.0L, 64), NumberOf("1e-9", 64)), 64);
}

TEST(DeepView, DeltaTypeFollowsThePixelSize) {
    EXPECT_EQ(DeltaKindForPixel(NumberOf("1e-20", 64)), DeltaKind::Double);
    EXPECT_EQ(DeltaKindForPixel(NumberOf("1e-289", 64)), DeltaKind::Double);
    EXPECT_EQ(DeltaKindForPixel(NumberOf("1e-291", 64)), DeltaKind::LongDouble);
    EXPECT_EQ(DeltaKindForPixel(NumberOf("1e-4900", 64)), DeltaKind::LongDouble);
    EXPECT_EQ(DeltaKindForPixel(NumberOf("1e-4910", 64)), DeltaKind::WideExponent);
}

TEST(DeepView, APixelsPointIsTheEdgePlusWholePixels) {
    const DeepView view{NumberOf("-0.75", 200), NumberOf("0.125", 200), NumberOf("1e-50", 200)};
    const DeepPoint p = PointOfPixel(view, 3, -2, 400);
    // Exact at 400 bits: the differences give back the whole pixels.
    EXPECT_TRUE(p.re - view.left == BigFloat(3.0L, 400) * view.pixel);
    EXPECT_TRUE(p.im - view.top == BigFloat(-2.0L, 400) * view.pixel);
    EXPECT_TRUE(p.re != view.left);
}

}  // namespace
