#pragma once
// One tick of the progressive renderer: ends a pass, or moves to the next row, or computes
// and paints one row of scan points.
#include <cstdint>

#include "render/count_engine.h"
#include "render/escape.h"
#include "render/view_state.h"

// Paints the block of the current scan point (ScanX, ScanY, Step) in a colour.
class ColourSink {
public:
    virtual void SetCol(ColourValue colour) = 0;

protected:
    ~ColourSink() = default;
};

enum class TickOutcome {
    RowComputed,        // the tick handled one row (with width 0: moved down, computed none)
    MovedBelowLastRow,  // the tick moved below the last row; the next one ends the pass
    PassEnded,          // the block size was halved; the next pass starts at the top-left
    DrawingComplete,    // the pass at block size 1 is done; the caller stops the timer
};

// Whether the scan point lies off the grid of the previous pass and so is computed now.
inline bool IsComputedInPass(int32_t scanX, int32_t scanY, int32_t step, int32_t firstStep) {
    const int32_t rowParity = (scanY / step) % 2;
    const int32_t columnParity = (scanX / step) % 2;
    return step == firstStep || rowParity != 0 || columnParity != 0;
}

// The block size of the pass whose point a finished drawing shows at a pixel: the first pass
// that computes the pixel as a scan point of its own. Later passes paint only blocks of
// their own points, so they leave the pixel alone.
inline int32_t PassOfPixel(int32_t x, int32_t y, int32_t firstStep) {
    for (int32_t step = firstStep; step > 1; step /= 2) {
        if (x % step == 0 && y % step == 0 && IsComputedInPass(x, y, step, firstStep)) return step;
    }
    return 1;
}

// The row's coordinates are accumulated first, in order; then its counts are computed (by the
// engine, on as many threads as it has); then its blocks are painted from left to right.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       CountEngine& engine);
// The same on this thread alone.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink);
