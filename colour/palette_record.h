#pragma once
// The record a colour pattern's palette is made from.
#include "colour/palette_tables.h"
#include "platform/palette.h"

inline LogPalette PaletteRecordOf(int32_t colKind) {
    LogPalette record;
    record.palVersion = kPaletteVersion;
    record.palNumEntries = kPaletteSize;
    const PaletteTable& table = PaletteTableOf(colKind);
    record.palPalEntry.assign(table.begin(), table.end());
    return record;
}
