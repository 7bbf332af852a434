#pragma once
// One tick of the progressive renderer: ends a pass, or moves to the next row, or computes
// and paints one row of scan points.
#include <cstdint>
#include <vector>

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
    RowNotReady,        // the row's counts are still being computed: nothing changed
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

// One row of a pass, with everything its counts depend on: two rows with equal requests have
// equal counts.
struct RowRequest {
    Extended px;   // the real part of the row's first scan point (the left edge's)
    Extended dot;
    Extended py;   // the row's imaginary part, accumulated down the pass
    int32_t scanX;  // the row's first scan point (0)
    int32_t scanY, step, firstStep, width, height, maxCount;
    friend bool operator==(const RowRequest&, const RowRequest&) = default;
};

// Where the scan point stands after a row: past its last scan point.
struct RowEnd {
    Extended px;
    int32_t scanX;
};

// The points of a row that its pass computes, left to right: their columns and real parts,
// accumulated from the first by step x dot for every scan point, skipped or not, as the scan
// accumulates them.
RowEnd RowPoints(const RowRequest& row, std::vector<int32_t>& columns, std::vector<Extended>& reals);

// Where a tick gets a row's counts from.
class RowSource {
public:
    // The counts of the row's computed points, left to right; false when they are not ready
    // yet (the tick then paints nothing and asks again at the next tick).
    virtual bool Counts(const RowRequest& row, std::vector<int32_t>& counts) = 0;

protected:
    ~RowSource() = default;
};

// Computes each row when it is asked for, on the engine's threads.
class ComputingRowSource final : public RowSource {
public:
    explicit ComputingRowSource(CountEngine& engine) : engine_(engine) {}
    bool Counts(const RowRequest& row, std::vector<int32_t>& counts) override;

private:
    CountEngine& engine_;
    std::vector<int32_t> columns_;
    std::vector<Extended> reals_;
};

// The row's coordinates are accumulated, its counts taken from the source, then its blocks
// are painted from left to right. A row whose counts are not ready leaves the scan as it was.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       RowSource& rows);
// The same with each row computed on the spot by the engine, or on this thread alone.
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       CountEngine& engine);
TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink);
