#pragma once
// Zoom by two about the centre and pan by half the view. Each stores the new edges and the
// pixel size of the new view; the new drawing (scan reset, renderer, position display) is the
// caller's. The geometry is written once, in namespace geometry, for the 80-bit view and the
// deep one (DeepWindow): the 80-bit view's numbers come out as they always have, the deep
// view's with the bits its numbers are given. The 80-bit view's functions keep their plain
// names.
#include <cstdint>

#include "numbers/view_numbers.h"
#include "render/view_state.h"

namespace geometry {

// The new view's pixel size, from its left and right edges.
template <class Window>
void UpdatePixelSize(Window& s, int32_t width) {
    s.Dot = PixelSizeOf(s, width);
}

// Zoom in by two about the centre.
template <class Window>
void ZoomInView(Window& s, int32_t width, int32_t height) {
    s.Cy2 = BottomEdgeOf(s, height);
    const auto midX = Half(s.Cx2 + s.Cx1);
    const auto midY = Half(s.Cy2 + s.Cy1);
    s.Cx2 = Half(s.Cx2 + midX);
    s.Cy2 = Half(s.Cy2 + midY);
    s.Cx1 = Half(midX + s.Cx1);
    s.Cy1 = Half(midY + s.Cy1);
    UpdatePixelSize(s, width);
}

// Zoom out by two about the centre.
template <class Window>
void ZoomOutView(Window& s, int32_t width, int32_t height) {
    s.Cy2 = BottomEdgeOf(s, height);
    const auto halfW = Half(s.Cx2 - s.Cx1);
    const auto halfH = Half(s.Cy2 - s.Cy1);
    s.Cx2 = s.Cx2 + halfW;
    s.Cy2 = s.Cy2 + halfH;
    s.Cx1 = s.Cx1 - halfW;
    s.Cy1 = s.Cy1 - halfH;
    UpdatePixelSize(s, width);
}

// Zoom in by two about the picture point (x, y), which stays where it is in the picture: the
// left and top edges move by half the distance from them to the point.
template <class Window>
void ZoomInAbout(Window& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    const auto half = Half(s.Dot);
    s.Cx1 = Times(x, half) + s.Cx1;
    s.Cy1 = Times(y, half) + s.Cy1;
    s.Cx2 = Times(width, half) + s.Cx1;
    UpdatePixelSize(s, width);
    s.Cy2 = BottomEdgeOf(s, height);
}

// Zoom out by two about the picture point (x, y), which stays where it is in the picture.
template <class Window>
void ZoomOutAbout(Window& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    const auto twice = Twice(s.Dot);
    s.Cx1 = s.Cx1 - Times(x, s.Dot);
    s.Cy1 = s.Cy1 - Times(y, s.Dot);
    s.Cx2 = Times(width, twice) + s.Cx1;
    UpdatePixelSize(s, width);
    s.Cy2 = BottomEdgeOf(s, height);
}

// Pan right (+1) or left (-1) by half the width.
template <class Window>
void PanHorizontally(Window& s, int32_t width, int direction) {
    const auto halfW = Half(s.Cx2 - s.Cx1);
    if (direction > 0) {
        s.Cx2 = s.Cx2 + halfW;
        s.Cx1 = s.Cx1 + halfW;
    } else {
        s.Cx2 = s.Cx2 - halfW;
        s.Cx1 = s.Cx1 - halfW;
    }
    UpdatePixelSize(s, width);
}

// Pan down (+1, larger imaginary parts) or up (-1) by half the visible height.
template <class Window>
void PanVertically(Window& s, int32_t width, int32_t height, int direction) {
    s.Cy2 = BottomEdgeOf(s, height);
    const auto halfH = Half(s.Cy2 - s.Cy1);
    if (direction > 0) {
        s.Cy2 = s.Cy2 + halfH;
        s.Cy1 = s.Cy1 + halfH;
    } else {
        s.Cy2 = s.Cy2 - halfH;
        s.Cy1 = s.Cy1 - halfH;
    }
    UpdatePixelSize(s, width);
}

// The view keeps its left, top and right edges at a new picture size: the pixel size follows
// the width and the bottom edge the height.
template <class Window>
void ResizeView(Window& s, int32_t width, int32_t height) {
    UpdatePixelSize(s, width);
    s.Cy2 = s.Cy1 + Times(height, s.Dot);
}

}  // namespace geometry

inline void UpdatePixelSize(ViewWindow& s, int32_t width) { geometry::UpdatePixelSize(s, width); }
inline void ZoomInView(ViewWindow& s, int32_t width, int32_t height) {
    geometry::ZoomInView(s, width, height);
}
inline void ZoomOutView(ViewWindow& s, int32_t width, int32_t height) {
    geometry::ZoomOutView(s, width, height);
}
inline void ZoomInAbout(ViewWindow& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    geometry::ZoomInAbout(s, width, height, x, y);
}
inline void ZoomOutAbout(ViewWindow& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    geometry::ZoomOutAbout(s, width, height, x, y);
}
inline void PanHorizontally(ViewWindow& s, int32_t width, int direction) {
    geometry::PanHorizontally(s, width, direction);
}
inline void PanVertically(ViewWindow& s, int32_t width, int32_t height, int direction) {
    geometry::PanVertically(s, width, height, direction);
}
inline void ResizeView(ViewWindow& s, int32_t width, int32_t height) {
    geometry::ResizeView(s, width, height);
}
