#pragma once
// The two 128-entry colour tables: eight runs of 16 entries, each a linear ramp in j = 0..15.
#include <array>
#include <cstdint>

#include "colour/palette.h"

inline constexpr int kPaletteSize = 128;
inline constexpr uint8_t kReservedFlag = 1;  // every entry is marked reserved
using PaletteTable = std::array<PaletteEntry, kPaletteSize>;

namespace palette_detail {

constexpr PaletteEntry Rgb(int r, int g, int b) {
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
            kReservedFlag};
}

// Four-colour pattern: black to blue, black to red, blue to near white, black to yellow,
// twice over, so the colours cycle every 64 indices.
constexpr PaletteEntry FourColourEntry(int index) {
    const int run = (index / 16) % 4;
    const int j = index % 16;
    switch (run) {
        case 0: return Rgb(0, 0, 16 * j);
        case 1: return Rgb(16 * j, 0, 0);
        case 2: return Rgb(16 * j, 16 * j, 255);
        default: return Rgb(16 * j, 16 * j, 0);
    }
}

// Eight-colour pattern: eight different ramps, all 128 entries distinct.
constexpr PaletteEntry EightColourEntry(int index) {
    const int run = index / 16;
    const int j = index % 16;
    switch (run) {
        case 0: return Rgb(16 * j, 0, 0);
        case 1: return Rgb(255, 16 * j, 0);
        case 2: return Rgb(255 - 16 * j, 255 - 8 * j, 0);
        case 3: return Rgb(0, 128 - 8 * j, 16 * j);
        case 4: return Rgb(16 * j, 16 * j, 255);
        case 5: return Rgb(255 - 8 * j, 255 - 16 * j, 255 - 8 * j);
        case 6: return Rgb(128 - 8 * j, 8 * j, 128);
        default: return Rgb(0, 128 - 8 * j, 128 - 8 * j);
    }
}

template <typename EntryOf>
constexpr PaletteTable MakeTable(EntryOf entryOf) {
    PaletteTable table{};
    for (int i = 0; i < kPaletteSize; ++i) table[i] = entryOf(i);
    return table;
}

}  // namespace palette_detail

inline constexpr PaletteTable kFourColourTable =
    palette_detail::MakeTable(palette_detail::FourColourEntry);
inline constexpr PaletteTable kEightColourTable =
    palette_detail::MakeTable(palette_detail::EightColourEntry);

// The table of a colour pattern: 0 four colours, 1 eight colours.
inline constexpr const PaletteTable& PaletteTableOf(int32_t colKind) {
    return colKind == 1 ? kEightColourTable : kFourColourTable;
}
