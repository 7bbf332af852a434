#include "nav/band.h"

PixelPoint BandCorner(PixelPoint drag, PixelPoint pointer, int32_t width, int32_t height) {
    const int64_t dx = std::llabs(static_cast<int64_t>(drag.x) - pointer.x);
    const int64_t dy = std::llabs(static_cast<int64_t>(drag.y) - pointer.y);
    const int32_t fitH = ScaledDiv(height, dx, width);
    PixelPoint corner = pointer;
    if (fitH < dy) {  // too tall for the picture's proportions
        corner.y = pointer.y < drag.y ? drag.y - fitH : drag.y + fitH;
    } else {
        // A picture of height 0 has no proportions to keep: the band collapses to a line.
        const int32_t fitW = ScaledDiv(width, dy, height);
        corner.x = pointer.x < drag.x ? drag.x - fitW : drag.x + fitW;
    }
    return corner;
}
