#pragma once
// Escape count of one point and the colour value it is painted with.
#include <cstdint>

#include "numbers/extended.h"
#include "numbers/escape_rule.h"

// Colour values of the drawing surface: 0 is black, 0x01000000 + i is entry i of the palette
// selected when the pixel is painted.
using ColourValue = uint32_t;
inline constexpr ColourValue kBlack = 0;
inline constexpr ColourValue kPaletteIndexFlag = 0x01000000;
inline constexpr int kPaletteEntries = 128;

inline constexpr ColourValue PaletteIndex(int index) {
    return kPaletteIndexFlag + static_cast<ColourValue>(index);
}

// The number of the iteration after which the orbit escaped (1 to maxCount), or
// NeverEscaped(maxCount) if it never did (numbers/escape_rule.h). Every step is an extended
// operation in this exact order.
inline int32_t EscapeCount(Extended px, Extended py, int32_t maxCount) {
    Extended zx = 0.0L;
    Extended zy = 0.0L;
    int32_t count = 1;
    for (int32_t i = 0; i < maxCount; ++i) {
        const Extended t = (zx * zx - zy * zy) + px;
        zy = (zx * 2.0L) * zy + py;
        zx = t;
        if (HasEscaped(zx * zx + zy * zy)) return count;
        ++count;
    }
    return count;
}

// Counts up to maxCount - 2 take a palette entry; the last two and the interior are black.
inline constexpr ColourValue ColourOfCount(int32_t count, int32_t maxCount, int32_t thin) {
    if (count > maxCount - 2) return kBlack;
    return PaletteIndex((count / thin) % kPaletteEntries);
}
