#pragma once
// Logical palettes: made from a record of entries, selected into a drawing surface so that
// palette-index colours show its entries, and released when no surface holds them.
#include <cstdint>
#include <vector>

#include "colour/palette_tables.h"

inline constexpr uint16_t kPaletteVersion = 0x300;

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
