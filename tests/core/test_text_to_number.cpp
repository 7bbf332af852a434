// Typed text to an extended real, and the point input that uses it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nav/point_input.h"
#include "numbers/text_to_number.h"
#include "numbers/errors.h"

namespace {

struct Accepted {
    const char* text;
    const char* separator;
    Extended value;
};

TEST(TextToFloat, AcceptsTheGrammar) {
    const Accepted cases[] = {
        {" 1.5e-3 ", ".", 1.5e-3L},
        {"-2", ".", -2.0L},
        {"+0.5", ".", 0.5L},
        {"-1,5", ",", -1.5L},
        {"5.", ".", 5.0L},
        {".25", ".", 0.25L},
        {".", ".", 0.0L},          // the separator alone is a number: 0
        {"1e", ".", 1.0L},         // an exponent without digits counts as 0
        {"1E+", ".", 1.0L},
        {"2E3", ".", 2000.0L},
        {"   7", ".", 7.0L},
        {"0.1", ".", 0.1L},        // correctly rounded to extended, not through double
        {"1e-5000", ".", 0.0L},    // underflow is accepted
        {"1e4932", ".", 1e4932L},  // the largest decade still fits
        {"-0٫25", "٫", -0.25L},  // a separator of two bytes, as ps_AF has
        {"٫5e1", "٫", 5.0L},
    };
    for (const Accepted& c : cases) {
        const auto value = TextToFloat(c.text, c.separator);
        ASSERT_TRUE(value) << "'" << c.text << "'";
        EXPECT_EQ(*value, c.value) << "'" << c.text << "'";
    }
    EXPECT_GT(*TextToFloat("4e-4950", "."), 0.0L);  // a denormal, not 0
    EXPECT_EQ(*TextToFloat("0.1", "."), std::strtold("0.1", nullptr));
}

TEST(TextToFloat, RefusesEverythingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"1,5", "."},   {"1.5", ","},   {"0x10", "."},     {"１", "."},
        {"", "."},      {"   ", "."},   {"1e5000", "."},   {"-1e5000", "."},
        {"\t1", "."},   {"1 000", "."}, {"1,000.5", "."},  {"e5", "."},
        {"+-1", "."},   {"1e2.5", "."}, {"inf", "."},      {"nan", "."},
        {"0.5", "٫"}, {"0\xd9", "٫"},  {"0٫٫5", "٫"},
        {"1.5x", "."},  {"--1", "."},   {"1e++2", "."},    {"1..2", "."},
    };
    for (const auto& [text, separator] : cases) {
        EXPECT_FALSE(TextToFloat(text, separator)) << "'" << text << "' with " << separator;
    }
}

TEST(StrToFloat, RaisesTheConversionErrorWithTheTextAsTyped) {
    try {
        StrToFloat("1,5", ".");
        FAIL() << "accepted 1,5";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' は浮動小数点数ではありません");
    }
}

ViewWindow DefaultView() {
    ViewWindow s;
    SetDefaultView(s, 200);
    return s;
}

TEST(PointInput, SetsTheTypedView) {
    ViewWindow s = DefaultView();
    ApplyPointInput(s, {"0", "-1", "0.5"}, 200, ".");
    EXPECT_EQ(s.Cx1, 0.0L);
    EXPECT_EQ(s.Cy1, -1.0L);
    EXPECT_EQ(s.Cx2, 0.5L);
    EXPECT_EQ(s.Dot, 0.5L / 200.0L);
}

// A refused text in any box leaves the whole view as it was, and names the
// first refused box's text.
TEST(PointInput, ARefusedTextChangesNothing) {
    const PointTexts cases[] = {
        {"x", "-1", "0.5"}, {"0", "1,5", "0.5"}, {"0", "-1", ""}, {"0", "bad", "worse"},
    };
    const char* messages[] = {"'x'", "'1,5'", "''", "'bad'"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        ViewWindow s = DefaultView();
        const ViewWindow before = s;
        try {
            ApplyPointInput(s, cases[i], 200, ".");
            ADD_FAILURE() << "accepted case " << i;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()).find(messages[i]), 0u) << e.what();
        }
        EXPECT_TRUE(s == before);
    }
}

}  // namespace
