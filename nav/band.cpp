#include "nav/band.h"

#include "nav/zoom.h"

#include <algorithm>

namespace {

// Pixel arithmetic truncates towards zero; every divided operand here is non-negative. The
// products are formed in 64 bits so that far-off pointer positions cannot overflow.
int32_t ScaledDiv(int64_t a, int64_t b, int64_t divisor) {
    return divisor == 0 ? 0 : static_cast<int32_t>(a * b / divisor);
}

}  // namespace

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

bool ZoomToSelection(ViewWindow& s, PixelPoint drag, PixelPoint release, int32_t width,
                     int32_t height) {
    if (release.x == drag.x || release.y == drag.y) return false;
    const int32_t left = std::min(drag.x, release.x);
    const int32_t right = std::max(drag.x, release.x);
    const int32_t top = std::min(drag.y, release.y);

    s.Cx2 = static_cast<Extended>(right) * s.Dot + s.Cx1;
    s.Cx1 = static_cast<Extended>(left) * s.Dot + s.Cx1;
    const int32_t bottom =
        ScaledDiv(static_cast<int64_t>(right) - left, height, width) + top;
    s.Cy2 = static_cast<Extended>(bottom) * s.Dot + s.Cy1;
    s.Cy1 = static_cast<Extended>(top) * s.Dot + s.Cy1;
    UpdatePixelSize(s, width);
    return true;
}
