#pragma once
// Rubber-band arithmetic in picture pixels: the aspect-locked corner of the band, and the
// view a release selects.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "nav/zoom.h"
#include "render/view_state.h"

struct PixelPoint {
    int32_t x;
    int32_t y;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The largest rectangle with the picture's proportions (up to truncation) that has a corner
// at the press point and lies within the rectangle spanned by the press point and the pointer.
PixelPoint BandCorner(PixelPoint drag, PixelPoint pointer, int32_t width, int32_t height);

// Pixel arithmetic truncates towards zero; every divided operand here is non-negative. The
// products are formed in 64 bits so that far-off pointer positions cannot overflow.
inline int32_t ScaledDiv(int64_t a, int64_t b, int64_t divisor) {
    return divisor == 0 ? 0 : static_cast<int32_t>(a * b / divisor);
}

namespace geometry {

// Zooms to the selection from the press point to the release point. A release in the press
// column or row selects nothing (false): the view is unchanged. For the 80-bit view and the
// deep one alike.
template <class Window>
bool ZoomToSelection(Window& s, PixelPoint drag, PixelPoint release, int32_t width,
                     int32_t height) {
    if (release.x == drag.x || release.y == drag.y) return false;
    const int32_t left = std::min(drag.x, release.x);
    const int32_t right = std::max(drag.x, release.x);
    const int32_t top = std::min(drag.y, release.y);

    s.Cx2 = Times(right, s.Dot) + s.Cx1;
    s.Cx1 = Times(left, s.Dot) + s.Cx1;
    const int32_t bottom =
        ScaledDiv(static_cast<int64_t>(right) - left, height, width) + top;
    s.Cy2 = Times(bottom, s.Dot) + s.Cy1;
    s.Cy1 = Times(top, s.Dot) + s.Cy1;
    UpdatePixelSize(s, width);
    return true;
}

}  // namespace geometry

inline bool ZoomToSelection(ViewWindow& s, PixelPoint drag, PixelPoint release, int32_t width,
                            int32_t height) {
    return geometry::ZoomToSelection(s, drag, release, width, height);
}
