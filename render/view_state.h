#pragma once
// The three records the renderer works on: the view window (which rectangle of the plane the
// picture shows), the scan state (which point is computed next, in which pass) and the
// rendering settings. The main window inherits all three, so the members keep their names
// there, and the pure operations take only the records they need.
#include <cstdint>

#include "numbers/extended.h"

// Block size of the first pass of an interlaced drawing; a plain drawing's is 1.
inline constexpr int32_t kInterlacedStep = 32;

// Left, top, right and bottom edges and the size of one (square) pixel.
struct ViewWindow {
    Extended Cx1 = -2.0L;
    Extended Cy1 = -1.5L;
    Extended Cx2 = 1.0L;
    Extended Cy2 = 1.5L;
    Extended Dot = 0.0L;
    friend bool operator==(const ViewWindow&, const ViewWindow&) = default;
};

// What a drawing is computed and coloured with, read afresh for every point.
struct RenderSettings {
    int32_t MaxCount = 256;  // iteration limit
    int32_t Thin = 1;        // thinning divisor
    int32_t ColKind = 0;     // colour pattern: 0 four colours, 1 eight colours
    int32_t FirstStep = 1;   // 1: plain drawing; kInterlacedStep: interlaced drawing
    friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

// The scan point: its complex coordinates (accumulated, never recomputed), its pixel and
// the block size of the current pass.
struct ScanState {
    Extended Px = -2.0L;
    Extended Py = -1.5L;
    int32_t ScanX = 0;
    int32_t ScanY = 0;
    int32_t Step = 1;  // 32, 16, 8, 4, 2 or 1

    // Back to the top-left corner of the current pass (Start); the block size stays.
    void ToTopOfPass(const ViewWindow& view) {
        ScanX = 0;
        ScanY = 0;
        Px = view.Cx1;
        Py = view.Cy1;
    }
    // Back to the top-left corner of the first pass: a new drawing.
    void ToFirstPass(const ViewWindow& view, int32_t firstStep) {
        Px = view.Cx1;
        Py = view.Cy1;
        ScanX = 0;
        ScanY = 0;
        Step = firstStep;
    }
};

struct RenderState : ViewWindow, ScanState, RenderSettings {
    // In deep zoom beyond what 80 bits resolve, the deep view the rows are counted for (the
    // view above is its rounding); 0: the rows are counted from the view above.
    uint64_t DeepViewId = 0;
    // Scan point back to the top-left corner at the first pass; starts nothing.
    void ResetScan() { ToFirstPass(*this, FirstStep); }
};

// Size of one pixel: the real range first, then divided by the width as an exact extended.
inline Extended PixelSize(const ViewWindow& v, int32_t width) {
    return (v.Cx2 - v.Cx1) / static_cast<Extended>(width);
}

// Bottom edge from the top edge, the height and the pixel size (the product first).
inline Extended BottomEdge(const ViewWindow& v, int32_t height) {
    return static_cast<Extended>(height) * v.Dot + v.Cy1;
}

// The default view: real parts -2 to 1, top row at -1.5.
inline void SetDefaultView(ViewWindow& v, int32_t width) {
    v.Cx1 = -2.0L;
    v.Cy1 = -1.5L;
    v.Cx2 = 1.0L;
    v.Cy2 = 1.5L;
    v.Dot = PixelSize(v, width);
}
