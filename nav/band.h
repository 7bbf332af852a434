#pragma once
// Rubber-band arithmetic in picture pixels: the aspect-locked corner of the band, and the
// view a release selects.
#include <cstdint>
#include <cstdlib>

#include "render/view_state.h"

struct PixelPoint {
    int32_t x;
    int32_t y;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The largest rectangle with the picture's proportions (up to truncation) that has a corner
// at the press point and lies within the rectangle spanned by the press point and the pointer.
PixelPoint BandCorner(PixelPoint drag, PixelPoint pointer, int32_t width, int32_t height);

// Zooms to the selection from the press point to the release point. A release in the press
// column or row selects nothing (false): the view is unchanged.
bool ZoomToSelection(ViewWindow& s, PixelPoint drag, PixelPoint release, int32_t width,
                     int32_t height);
