// The main window's palette.
#include "app/unit1.h"
#include "colour/palette_record.h"

// Builds the palette of the current pattern and makes it the one the renderer paints with.
void TForm1::SetPal() {
    const LogPalette record = PaletteRecordOf(ColKind);
    const PaletteHandle previous = Pal;
    Pal = CreatePalette(record);
    // The picture's surface lets go of the old palette before it is released.
    if (Image1->GetCanvas().Palette().Selected() == previous) {
        SelectPalette(Image1->GetCanvas(), Pal, false);
    }
    if (previous != nullptr) DeleteObject(previous);
}
