#pragma once
// Reads a monochrome cursor file (.cur): the hot spot and, for every pixel, whether it is
// transparent, black, white or inverts the screen under it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class CursorPixel : uint8_t { Transparent, Black, White, Invert };

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<CursorPixel> pixels;  // row by row from the top-left
    CursorPixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Nothing for bytes that are not a one-image, 1-bit cursor file.
std::optional<CursorImage> ReadCursorFile(std::string_view bytes);
