#pragma once
// Zoom by two about the centre and pan by half the view. Each stores the new edges and the
// pixel size of the new view; the new drawing (scan reset, renderer, position display) is the
// caller's.
#include <cstdint>

#include "render/view_state.h"

// The new view's pixel size, from its left and right edges.
inline void UpdatePixelSize(ViewWindow& s, int32_t width) { s.Dot = PixelSize(s, width); }

// Zoom in by two about the centre.
inline void ZoomInView(ViewWindow& s, int32_t width, int32_t height) {
    s.Cy2 = BottomEdge(s, height);
    const Extended midX = (s.Cx2 + s.Cx1) * 0.5L;
    const Extended midY = (s.Cy2 + s.Cy1) * 0.5L;
    s.Cx2 = (s.Cx2 + midX) * 0.5L;
    s.Cy2 = (s.Cy2 + midY) * 0.5L;
    s.Cx1 = (midX + s.Cx1) * 0.5L;
    s.Cy1 = (midY + s.Cy1) * 0.5L;
    UpdatePixelSize(s, width);
}

// Zoom out by two about the centre.
inline void ZoomOutView(ViewWindow& s, int32_t width, int32_t height) {
    s.Cy2 = BottomEdge(s, height);
    const Extended halfW = (s.Cx2 - s.Cx1) * 0.5L;
    const Extended halfH = (s.Cy2 - s.Cy1) * 0.5L;
    s.Cx2 = s.Cx2 + halfW;
    s.Cy2 = s.Cy2 + halfH;
    s.Cx1 = s.Cx1 - halfW;
    s.Cy1 = s.Cy1 - halfH;
    UpdatePixelSize(s, width);
}

// Zoom in by two about the picture point (x, y), which stays where it is in the picture: the
// left and top edges move by half the distance from them to the point.
inline void ZoomInAbout(ViewWindow& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    const Extended half = s.Dot * 0.5L;
    s.Cx1 = static_cast<Extended>(x) * half + s.Cx1;
    s.Cy1 = static_cast<Extended>(y) * half + s.Cy1;
    s.Cx2 = static_cast<Extended>(width) * half + s.Cx1;
    UpdatePixelSize(s, width);
    s.Cy2 = BottomEdge(s, height);
}

// Zoom out by two about the picture point (x, y), which stays where it is in the picture.
inline void ZoomOutAbout(ViewWindow& s, int32_t width, int32_t height, int32_t x, int32_t y) {
    const Extended twice = s.Dot * 2.0L;
    s.Cx1 = s.Cx1 - static_cast<Extended>(x) * s.Dot;
    s.Cy1 = s.Cy1 - static_cast<Extended>(y) * s.Dot;
    s.Cx2 = static_cast<Extended>(width) * twice + s.Cx1;
    UpdatePixelSize(s, width);
    s.Cy2 = BottomEdge(s, height);
}

// Pan right (+1) or left (-1) by half the width.
inline void PanHorizontally(ViewWindow& s, int32_t width, int direction) {
    const Extended halfW = (s.Cx2 - s.Cx1) * 0.5L;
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
inline void PanVertically(ViewWindow& s, int32_t width, int32_t height, int direction) {
    s.Cy2 = BottomEdge(s, height);
    const Extended halfH = (s.Cy2 - s.Cy1) * 0.5L;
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
inline void ResizeView(ViewWindow& s, int32_t width, int32_t height) {
    UpdatePixelSize(s, width);
    s.Cy2 = s.Cy1 + static_cast<Extended>(height) * s.Dot;
}
