#pragma once
// Logical palettes: made from a record of entries, selected into a drawing surface so that
// palette-index colours show its entries, and released when no surface holds them.
#include <cstdint>
#include <span>
#include <vector>

#include "render/escape.h"

inline constexpr uint16_t kPaletteVersion = 0x300;

// One colour of a palette.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
    friend constexpr bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The opaque pixel, as a 0xAARRGGBB word, that a colour value shows with a palette's entries:
// an index colour its entry (black when the palette has no such entry), any other colour its
// own red, green and blue. The window's surface and a render without a window both paint
// with it, so that their pixels are the same.
inline uint32_t PixelOf(ColourValue colour, std::span<const PaletteEntry> entries) {
    uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if ((colour & 0xFF000000u) == kPaletteIndexFlag) {
        const auto index = static_cast<size_t>(colour & 0x00FFFFFFu);
        const PaletteEntry none{0, 0, 0, 0};
        const PaletteEntry& e = index < entries.size() ? entries[index] : none;
        red = e.red;
        green = e.green;
        blue = e.blue;
    }
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// The record a palette is made from.
struct LogPalette {
    uint16_t version = 0;
    uint16_t entryCount = 0;
    std::vector<PaletteEntry> entries;
};

class LogicalPalette {
public:
    explicit LogicalPalette(std::vector<PaletteEntry> entries) : entries_(std::move(entries)) {}
    const std::vector<PaletteEntry>& Entries() const { return entries_; }
    int SelectedCount() const { return selectedIn_; }

private:
    friend class PaletteSelection;
    std::vector<PaletteEntry> entries_;
    int selectedIn_ = 0;
};

using PaletteHandle = LogicalPalette*;

// A palette from the record; none (nullptr) for a record of the wrong version or size.
PaletteHandle CreatePalette(const LogPalette& record);

// Releases a palette. A palette still selected into a surface is not released (false).
bool DeleteObject(PaletteHandle palette);

// How many palettes exist at the moment.
int LivePaletteCount();

// Which palette a surface has selected; a surface owns one of these.
class PaletteSelection {
public:
    PaletteSelection() = default;
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;
    ~PaletteSelection() { Select(nullptr); }

    // Selects a palette (or none) and returns the one selected before.
    PaletteHandle Select(PaletteHandle palette);
    PaletteHandle Selected() const { return selected_; }

private:
    PaletteHandle selected_ = nullptr;
};
