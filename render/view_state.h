#pragma once
// View window, scan state and rendering settings of the main window. The main window inherits
// this plain record, so the members keep their names there and the pure operations take it.
#include <cstdint>

#include "render/extended.h"

struct RenderState {
    // View window: left, top, right and bottom edges and the size of one (square) pixel.
    Extended Cx1 = -2.0L;
    Extended Cy1 = -1.5L;
    Extended Cx2 = 1.0L;
    Extended Cy2 = 1.5L;
    Extended Dot = 0.0L;

    // Scan point: its complex coordinates (accumulated, never recomputed) and its pixel.
    Extended Px = -2.0L;
    Extended Py = -1.5L;
    int32_t ScanX = 0;
    int32_t ScanY = 0;
    int32_t Step = 1;       // block size of the current pass: 32, 16, 8, 4, 2 or 1
    int32_t FirstStep = 1;  // 1: plain drawing; 32: interlaced drawing

    // Rendering settings, read afresh for every point.
    int32_t MaxCount = 256;
    int32_t Thin = 1;
    int32_t ColKind = 0;

    // Scan point back to the top-left corner at the first pass; starts nothing.
    void ResetScan() {
        Px = Cx1;
        Py = Cy1;
        ScanX = 0;
        ScanY = 0;
        Step = FirstStep;
    }
};

// Size of one pixel: the real range first, then divided by the width as an exact extended.
inline Extended PixelSize(const RenderState& s, int32_t width) {
    return (s.Cx2 - s.Cx1) / static_cast<Extended>(width);
}

// Bottom edge from the top edge, the height and the pixel size (the product first).
inline Extended BottomEdge(const RenderState& s, int32_t height) {
    return static_cast<Extended>(height) * s.Dot + s.Cy1;
}

// The default view: real parts -2 to 1, top row at -1.5, scan point at the top-left corner.
// The step is left to the caller (start-up sets 1, Init the first pass).
inline void SetDefaultView(RenderState& s, int32_t width) {
    s.Cx1 = -2.0L;
    s.Cy1 = -1.5L;
    s.Px = s.Cx1;
    s.Py = s.Cy1;
    s.Cx2 = 1.0L;
    s.Cy2 = 1.5L;
    s.ScanX = 0;
    s.ScanY = 0;
    s.Dot = PixelSize(s, width);
}
