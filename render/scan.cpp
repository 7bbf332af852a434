#include "render/scan.h"

#include <vector>

namespace {

// Completion: back to the first pass. Px and Py stay; every way of starting again sets them.
TickOutcome EndPass(RenderState& s) {
    if (s.Step == 1) {
        s.Step = s.FirstStep;
        s.ScanY = 0;
        s.ScanX = 0;
        return TickOutcome::DrawingComplete;
    }
    s.Step = s.Step / 2;
    s.ScanY = 0;
    s.ScanX = 0;
    s.Py = s.Cy1;
    s.Px = s.Cx1;
    return TickOutcome::PassEnded;
}

}  // namespace

bool ComputingRowSource::Counts(const RowRequest& row, std::vector<int32_t>& counts) {
    RowPoints(row, columns_, reals_);
    counts.resize(reals_.size());
    engine_.Counts(reals_.data(), reals_.size(), row.py, row.maxCount, counts.data());
    return true;
}

TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink) {
    SerialCountEngine engine;
    return RenderTick(s, width, height, sink, engine);
}

TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       CountEngine& engine) {
    ComputingRowSource rows(engine);
    return RenderTick(s, width, height, sink, rows);
}

TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       RowSource& rows) {
    if (s.ScanY >= height) return EndPass(s);

    // The row this tick is for: the next one once the current row is done. Nothing is
    // stored until its counts are there.
    const bool nextRow = s.ScanX >= width;
    const int32_t scanY = nextRow ? s.ScanY + s.Step : s.ScanY;
    const Extended py = nextRow ? NextCoordinate(s.Py, s.Step, s.Dot) : s.Py;
    if (scanY >= height) {
        s.ScanY = scanY;
        s.Py = py;
        s.Px = s.Cx1;
        s.ScanX = 0;
        return TickOutcome::MovedBelowLastRow;
    }

    const RowRequest row{nextRow ? s.Cx1 : s.Px, s.Dot, py, nextRow ? 0 : s.ScanX, scanY,
                         s.Step, s.FirstStep, width, height, s.MaxCount, s.DeepViewId};
    thread_local std::vector<int32_t> columns;
    thread_local std::vector<Extended> reals;
    thread_local std::vector<int32_t> counts;
    const RowEnd end = RowPoints(row, columns, reals);
    if (!columns.empty() && !rows.Counts(row, counts)) return TickOutcome::RowNotReady;

    s.ScanY = scanY;
    s.Py = py;
    // Painting reads the block from the scan point, so it visits each column in turn.
    for (size_t i = 0; i < columns.size(); ++i) {
        s.ScanX = columns[i];
        sink.SetCol(ColourOfCount(counts[i], s.MaxCount, s.Thin));
    }
    s.Px = end.px;
    s.ScanX = end.scanX;
    return TickOutcome::RowComputed;
}
