// The resource files: crosshair cursors pixel for pixel, the start-up picture and the icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tools/cursor_file.h"

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, so a missing resource shows up as a failed size or parse check in the test.
std::string ReadFile(const std::string& name) {
    std::ifstream in(std::string(MIROKAN_RESOURCES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian field of up to four bytes, highest byte first: 80 00 00 00 gives 0x80. The
// cast stops a negative char from spreading its sign bits into v. Nothing checks the range, so
// callers first assert the file's size.
uint32_t Le(const std::string& b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

using Pixels = std::set<std::pair<int, int>>;

// The arms meet at (15, 15), which the set keeps once: 24 + 23 - 1 = 46 pixels.
Pixels Cross() {
    Pixels p;
    for (int y = 4; y <= 27; ++y) p.insert({15, y});
    for (int x = 4; x <= 26; ++x) p.insert({x, 15});
    return p;
}

Pixels Hourglass() {
    const std::map<int, std::set<int>> rows = {
        {19, {22, 30}}, {21, {23, 28, 29}}, {22, {23, 28, 29}}, {23, {24, 27, 28}},
        {24, {25, 26, 27}}, {25, {25, 26, 27}}, {26, {24, 27, 28}}, {27, {23, 28, 29}},
        {28, {23, 28, 29}}, {30, {22, 30}},
    };
    Pixels p;
    for (const auto& [y, columns] : rows) {
        for (int x : columns) p.insert({x, y});
    }
    for (int y : {18, 20, 29, 31}) {
        for (int x = 22; x <= 30; ++x) p.insert({x, y});
    }
    return p;
}

// A plain black or white pixel is reported but does not stop the scan, so one run names all of
// them.
Pixels InvertingPixels(const CursorImage& c) {
    Pixels p;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            EXPECT_TRUE(c.At(x, y) == CursorPixel::Invert || c.At(x, y) == CursorPixel::Transparent)
                << "plain black or white pixel at " << x << "," << y;
            if (c.At(x, y) == CursorPixel::Invert) p.insert({x, y});
        }
    }
    return p;
}

TEST(CursorResources, CrosshairsPixelForPixel) {
    Pixels busy = Cross();
    // The hourglass lies wholly right of column 15 and below row 15, so the two shapes share no
    // pixel.
    busy.merge(Hourglass());
    const std::pair<const char*, Pixels> cursors[] = {{"CROSS1.cur", Cross()}, {"CROSS2.cur", busy}};
    for (const auto& [name, expected] : cursors) {
        const auto cursor = ReadCursorFile(ReadFile(name));
        ASSERT_TRUE(cursor) << name;
        EXPECT_EQ(cursor->width, 32);
        EXPECT_EQ(cursor->height, 32);
        EXPECT_EQ(cursor->hotX, 16);
        EXPECT_EQ(cursor->hotY, 16);
        EXPECT_EQ(InvertingPixels(*cursor), expected) << name;
    }
    EXPECT_FALSE(ReadCursorFile("not a cursor"));
    // An icon has nearly the same layout as a cursor, but its type field is 1 instead of 2.
    EXPECT_FALSE(ReadCursorFile(ReadFile("MAINICON.ico")));
}

// 200 x 200, 4 bits per pixel, the 16 VGA colours, uncompressed, navy background.
TEST(PictureResources, StartUpPictureAndIcon) {
    const std::string bmp = ReadFile("startup.bmp");
    // 14 bytes of file header, 40 of bitmap header and 16 palette entries of 4: the pixels start
    // at 118.
    ASSERT_GE(bmp.size(), 118u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 18, 4), 200u);
    EXPECT_EQ(Le(bmp, 22, 4), 200u);
    EXPECT_EQ(Le(bmp, 28, 2), 4u);
    EXPECT_EQ(Le(bmp, 30, 4), 0u);
    EXPECT_EQ(Le(bmp, 54 + 4 * 4, 4), 0x000080u);  // entry 4, stored blue first: navy
    EXPECT_EQ(Le(bmp, 54 + 15 * 4, 4), 0xFFFFFFu);
    EXPECT_EQ(static_cast<uint8_t>(bmp[118]), 0x44);  // bottom-left pixels: navy

    const std::string ico = ReadFile("MAINICON.ico");
    // A 6-byte directory header and one 16-byte entry, then the image's 40-byte bitmap header at
    // 22.
    ASSERT_GE(ico.size(), 22u + 40u);
    EXPECT_EQ(Le(ico, 2, 2), 1u);  // an icon
    EXPECT_EQ(static_cast<uint8_t>(ico[6]), 32);
    EXPECT_EQ(static_cast<uint8_t>(ico[7]), 32);
    EXPECT_EQ(static_cast<uint8_t>(ico[8]), 16);  // colours
    EXPECT_EQ(Le(ico, 22 + 14, 2), 4u);           // bits per pixel
}

}  // namespace
