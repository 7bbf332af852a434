// Escape counts and the colour value a count is painted with.
#include <gtest/gtest.h>

#include "numbers/escape_rule.h"
#include "render/escape.h"

#if defined(__x86_64__)
extern "C" const double mirokan_escape_norm;  // render/pair_kernel.S's copy of the rule's norm
#endif

namespace {

#if defined(__x86_64__)
// The assembly kernel cannot include the rule: its own constant must be the rule's.
TEST(EscapeRule, TheAssemblyKernelComparesWithTheRulesNorm) {
    EXPECT_EQ(mirokan_escape_norm, kEscapeNorm);
}
#endif

struct EscapeCase {
    Extended x, y;
    int32_t count;
};

TEST(EscapeCount, CountsTheIterationThatReachesFour) {
    const EscapeCase cases[] = {
        {-2.0L, -1.5L, 1},   // |z|^2 = 6.25 after the first iteration
        {-2.0L, 0.0L, 1},    // exactly 4 counts as escaped
        {0.0L, 2.0L, 1},
        {1.0L, 0.0L, 2},     // z = 1, then 2
        {0.5L, 0.0L, 5},     // 0.5, 0.75, 1.0625, 1.62890625, 3.15...
        {0.0L, 0.0L, 257},   // never escapes
        {-1.0L, 0.0L, 257},  // a cycle 0, -1, 0, ...
        {0.25L, 0.0L, 257},  // the cusp creeps towards 0.5
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeCount(c.x, c.y, 256), c.count)
            << static_cast<double>(c.x) << " + " << static_cast<double>(c.y) << "i";
    }
}

TEST(EscapeCount, NoIterationBelowALimitOfOne) {
    EXPECT_EQ(EscapeCount(-2.0L, -1.5L, 0), 1);
    EXPECT_EQ(ColourOfCount(1, 0, 1), kBlack);
    EXPECT_EQ(ColourOfCount(1, 1, 1), kBlack);
}

struct ColourCase {
    int32_t count, maxCount, thin;
    ColourValue colour;
};

// The last two iterations paint black like the interior; the index wraps at 128.
TEST(ColourOfCount, PaletteIndexOrBlack) {
    const ColourCase cases[] = {
        {1, 256, 1, PaletteIndex(1)},   {1, 256, 2, PaletteIndex(0)},
        {128, 256, 1, PaletteIndex(0)}, {129, 256, 1, PaletteIndex(1)},
        {254, 256, 1, PaletteIndex(126)}, {255, 256, 1, kBlack},
        {256, 256, 1, kBlack},          {257, 256, 1, kBlack},
        {254, 256, 32, PaletteIndex(7)}, {131070, 131072, 1, PaletteIndex(131070 % 128)},
        {131071, 131072, 1, kBlack},
    };
    for (const ColourCase& c : cases) {
        EXPECT_EQ(ColourOfCount(c.count, c.maxCount, c.thin), c.colour)
            << "count " << c.count << " max " << c.maxCount << " thin " << c.thin;
    }
}

}  // namespace
