/*
 * Creates and deletes palettes, while selections keep a use count on each one that blocks its
 * deletion until it is back to 0.
 */
#include "platform/palette.h"

namespace {
int livePalettes = 0;
}

HPALETTE CreatePalette(const LogPalette& record) {
    // Surplus entries are accepted but not copied.
    if (record.palVersion != kPaletteVersion || record.palNumEntries == 0 ||
        record.palPalEntry.size() < record.palNumEntries) {
        return nullptr;
    }
    ++livePalettes;
    return new LogicalPalette(std::vector<PaletteEntry>(
        record.palPalEntry.begin(), record.palPalEntry.begin() + record.palNumEntries));
}

bool DeleteObject(HPALETTE palette) {
    if (palette == nullptr || palette->SelectedCount() > 0) return false;
    delete palette;
    --livePalettes;
    return true;
}

int LivePaletteCount() { return livePalettes; }

HPALETTE PaletteSelection::Select(HPALETTE palette) {
    HPALETTE previous = selected_;
    // Selecting the same palette again takes its count from 1 to 0 and back to 1.
    if (previous != nullptr) --previous->selectedIn_;
    selected_ = palette;
    if (palette != nullptr) ++palette->selectedIn_;
    return previous;
}
