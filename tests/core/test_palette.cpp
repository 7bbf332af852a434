// The two colour tables, the record palettes are made from, and palette objects.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "colour/palette_record.h"
#include "colour/palette.h"

namespace {

struct Sample {
    int index;
    PaletteEntry four, eight;
};

PaletteEntry E(int r, int g, int b) { return palette_detail::Rgb(r, g, b); }

TEST(PaletteTables, SampleEntries) {
    const Sample samples[] = {
        {0, E(0, 0, 0), E(0, 0, 0)},         {1, E(0, 0, 16), E(16, 0, 0)},
        {15, E(0, 0, 240), E(240, 0, 0)},    {16, E(0, 0, 0), E(255, 0, 0)},
        {47, E(240, 240, 255), E(15, 135, 0)}, {63, E(240, 240, 0), E(0, 8, 240)},
        {64, E(0, 0, 0), E(0, 0, 255)},      {80, E(0, 0, 0), E(255, 255, 255)},
        {111, E(240, 240, 255), E(8, 120, 128)}, {112, E(0, 0, 0), E(0, 128, 128)},
        {127, E(240, 240, 0), E(0, 8, 8)},
    };
    // The pattern's number picks the table: 0 four colours, 1 eight colours.
    for (const Sample& s : samples) {
        EXPECT_EQ(PaletteTableOf(0)[s.index], s.four) << s.index;
        EXPECT_EQ(PaletteTableOf(1)[s.index], s.eight) << s.index;
    }
}

size_t DistinctColours(const PaletteTable& table) {
    std::set<std::tuple<int, int, int>> colours;
    for (const PaletteEntry& e : table) colours.insert({e.red, e.green, e.blue});
    return colours.size();
}

TEST(PaletteTables, StatedProperties) {
    for (int i = 64; i < 128; ++i) EXPECT_EQ(kFourColourTable[i], kFourColourTable[i - 64]) << i;
    for (int i : {0, 16, 48, 64, 80, 112}) EXPECT_EQ(kFourColourTable[i], E(0, 0, 0)) << i;
    EXPECT_EQ(DistinctColours(kFourColourTable), 62u);
    EXPECT_EQ(DistinctColours(kEightColourTable), 128u);
    for (const PaletteTable* table : {&kFourColourTable, &kEightColourTable}) {
        for (const PaletteEntry& e : *table) EXPECT_EQ(e.flags, 1);
    }
}

// A palette made from a pattern's record shows that pattern's colours in order; a record
// whose count is 0 or exceeds its entries makes none.
TEST(PaletteRecord, MakesThePatternsPaletteAndRefusesABadRecord) {
    for (int kind : {0, 1}) {
        PaletteHandle palette = CreatePalette(PaletteRecordOf(kind));
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(palette->Entries().size(), 128u);
        EXPECT_EQ(palette->Entries()[15], kind == 0 ? E(0, 0, 240) : E(240, 0, 0));
        EXPECT_EQ(palette->Entries()[127], kind == 0 ? E(240, 240, 0) : E(0, 8, 8));
        EXPECT_TRUE(DeleteObject(palette));
    }
    LogPalette shorter = PaletteRecordOf(0);  // the count, not the entries, says how many
    shorter.entryCount = 16;
    PaletteHandle sixteen = CreatePalette(shorter);
    ASSERT_NE(sixteen, nullptr);
    EXPECT_EQ(sixteen->Entries().size(), 16u);
    EXPECT_TRUE(DeleteObject(sixteen));
    LogPalette empty = PaletteRecordOf(0);
    empty.entryCount = 0;
    EXPECT_EQ(CreatePalette(empty), nullptr);
    LogPalette missingEntries = PaletteRecordOf(0);
    missingEntries.entries.pop_back();
    EXPECT_EQ(CreatePalette(missingEntries), nullptr);
}

// A palette selected into a surface is not released; once taken out, it is.
TEST(PaletteObjects, ReleasedOnlyWhenNoSurfaceHoldsThem) {
    const int before = LivePaletteCount();
    PaletteHandle first = CreatePalette(PaletteRecordOf(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Entries()[1], E(0, 0, 16));
    EXPECT_EQ(LivePaletteCount(), before + 1);
    PaletteHandle second = CreatePalette(PaletteRecordOf(1));
    {
        PaletteSelection surface;
        EXPECT_EQ(surface.Select(first), nullptr);
        EXPECT_FALSE(DeleteObject(first));
        EXPECT_EQ(surface.Select(second), first);
        EXPECT_TRUE(DeleteObject(first));
        EXPECT_FALSE(DeleteObject(second));
        EXPECT_EQ(LivePaletteCount(), before + 1);
    }  // the surface goes, and lets go of the second
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_EQ(LivePaletteCount(), before);
    LogPalette bad = PaletteRecordOf(0);
    bad.version = 0x200;
    EXPECT_EQ(CreatePalette(bad), nullptr);
}

// The pixel a colour value shows: an index colour its entry, black when the palette has no
// such entry or there is none; a direct colour (0x00BBGGRR) its own red, green and blue,
// whatever its top byte holds. The pixel of a count is thus the table's entry for it.
TEST(PixelOf, IndexColoursTakeTheirEntryDirectOnesTheirOwn) {
    const std::vector<PaletteEntry> entries = {E(1, 2, 3), E(200, 100, 50)};
    const struct {
        ColourValue colour;
        size_t entries;
        uint32_t pixel;
    } cases[] = {
        {PaletteIndex(0), 2, 0xFF010203u},  {PaletteIndex(1), 2, 0xFFC86432u},
        {PaletteIndex(2), 2, 0xFF000000u},  {PaletteIndex(0), 0, 0xFF000000u},
        {kBlack, 2, 0xFF000000u},           {0x00332211u, 2, 0xFF112233u},
        {0x02332211u, 0, 0xFF112233u},      {0x00FFFFFFu, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelOf(c.colour, std::span(entries.data(), c.entries)), c.pixel) << std::hex << c.colour;
    }
    for (const int32_t count : {1, 17, 200, 254}) {
        const ColourValue colour = ColourOfCount(count, 256, 1);
        const PaletteEntry& e = kEightColourTable[colour - kPaletteIndexFlag];
        EXPECT_EQ(PixelOf(colour, kEightColourTable),
                  0xFF000000u | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue) << count;
    }
}

}  // namespace
