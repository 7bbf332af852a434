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

// Screen cursors of the picture: the plain crosshair, and the busy one while drawing.
inline constexpr int kPlainCursor = 1;
inline constexpr int kBusyCursor = 2;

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

// The row's coordinates are accumulated first, in order; then its counts are computed (by the
// engine, on as many threads as it has); then its blocks are painted from left to right.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       CountEngine& engine);
// The same on this thread alone.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink);
