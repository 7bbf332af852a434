#pragma once
// Reads a monochrome cursor file (.cur): the hot spot and, for every pixel, whether it is
// transparent, black, white or inverts the screen under it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Numbers of the picture's screen cursors: the plain crosshair "CROSS1", and the busy one
// "CROSS2" while a drawing runs.
inline constexpr int kPlainCursor = 1;
inline constexpr int kBusyCursor = 2;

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
