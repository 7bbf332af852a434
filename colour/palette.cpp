/*
 * Counts live palettes, and within each palette the selections holding it, which must reach zero
 * before deletion succeeds.
 */
#include "colour/palette.h"

namespace {
int livePalettes = 0;
}

PaletteHandle CreatePalette(const LogPalette& record) {
    // Surplus entries are accepted but dropped: entryCount 2 with 5 entries keeps the first two.
    if (record.version != kPaletteVersion || record.entryCount == 0 ||
        record.entries.size() < record.entryCount) {
        return nullptr;
    }
    ++livePalettes;
    return new LogicalPalette(std::vector<PaletteEntry>(
        record.entries.begin(), record.entries.begin() + record.entryCount));
}

bool DeleteObject(PaletteHandle palette) {
    if (palette == nullptr || palette->SelectedCount() > 0) return false;
    delete palette;
    --livePalettes;
    return true;
}

int LivePaletteCount() { return livePalettes; }

PaletteHandle PaletteSelection::Select(PaletteHandle palette) {
    PaletteHandle previous = selected_;
    // Reselecting the same palette lowers its count here and raises it below, leaving it
    // unchanged.
    if (previous != nullptr) --previous->selectedIn_;
    selected_ = palette;
    if (palette != nullptr) ++palette->selectedIn_;
    return previous;
}
