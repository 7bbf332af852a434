#pragma once
// One tick of the progressive renderer: ends a pass, or moves to the next row, or computes
// and paints one row of scan points.
#include <cstdint>
#include <vector>

#include "render/count_engine.h"
#include "render/escape.h"
#include "render/pass_geometry.h"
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
