#pragma once
// The record a colour pattern's palette is made from.
#include "colour/palette_tables.h"
#include "colour/palette.h"

inline LogPalette PaletteRecordOf(int32_t colKind) {
    LogPalette record;
    record.version = kPaletteVersion;
    record.entryCount = kPaletteSize;
    const PaletteTable& table = PaletteTableOf(colKind);
    record.entries.assign(table.begin(), table.end());
    return record;
}
