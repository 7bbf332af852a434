#pragma once
// The frames of a zoom from one view to another. Each frame's view and limit come from the two
// views, the number of frames and the frame's own number alone, computed in arbitrary
// precision and rounded once at the end, so that a frame is the same wherever and in whatever
// order the frames are computed.
//
// The width of frame k is w_k = w0 * r^(k / (N - 1)) with r = w1 / w0, so the zoom's speed
// looks constant, and the zoom is about the one point that stays still on the screen. Every
// point at a fixed place of the screen (a corner, the centre) then moves as
//   z_k = z_0 + (z_1 - z_0) * (w0 - w_k) / (w0 - w1),
// which is p + (z_0 - p) * w_k / w0 with p = (c1 - r c0) / (1 - r) written so that frame 0 is
// the start and frame N - 1 the end exactly; with equal widths the view moves in equal steps.
#include <cstdint>

#include "nav/deep_window.h"
#include "render/view_state.h"

// A zoom: its two views at the frames' size, and how many frames it has (at least 1; a zoom of
// one frame is its start). Only the left, top and right edges of the views are read.
struct ZoomPath {
    DeepWindow start, end;
    int32_t width = 1, height = 1;
    int64_t frames = 1;
};

// Whether both views can be zoomed between: finite edges and a positive width.
bool IsZoomable(const DeepWindow& view);

// The view of frame k (0 <= k < frames) in arbitrary precision: its edges and the pixel size
// and bottom edge of the frames' size.
DeepWindow FrameWindow(const ZoomPath& path, int64_t k);

// The view of frame k as the 80-bit engine draws it: the deep view's edges each rounded once to
// the nearest extended value, the pixel size and bottom edge computed from them as a resized
// window computes them. Frame 0 is then the start view, frame N - 1 the end view, bit for bit.
ViewWindow RoundedFrame(const DeepWindow& frame, int32_t width, int32_t height);

// The iteration limit of frame k of N when it grows (or falls) with depth, log-linear from the
// start's limit to the end's. In normal mode each frame's limit is one of the table's powers
// of two, the nearest in log scale (a half towards the end's); in deep mode any whole
// number, the nearest to the log-linear value. The two limits are choices of the mode.
int32_t FrameIterations(int32_t startLimit, int32_t endLimit, int64_t frames, int64_t k, bool deep);
